// The terminal installer against mirrors that lie, break or attack. For every
// case: the process ends by itself within its limit, with a clear message and
// the right exit status; nothing is written outside the program folder; no
// unverified file is kept or started.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/version_list.h"
#include "support/archive_writers.h"
#include "support/http_server.h"
#include "support/process_runner.h"
#include "support/sandbox.h"
#include "transfer/file_crc32.h"

namespace quorvix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// CRC-32 seeded with 0 over the bytes, the same value the version list entries carry.
uint32_t Crc(const std::string& bytes) { return Crc32(0, bytes.data(), bytes.size()); }

// The script touches a file named after itself plus ".ran", so that file proves the setup program
// was started.
const std::string kSetup = "#!/bin/sh\ntouch \"$0.ran\"\n";
const std::string kData(20000, 'd');
// The message expected on standard error when a download cannot be completed.
const std::string kConnect = "Error: Unable to connect to the server.";

// How a mirror answers: whole bytes, a body shorter than declared, headers with no body, an
// endless chunked body, a redirect back to itself, or a redirect to the second server.
enum class Serve { Bytes, CutShort, HeadersThenNothing, Forever, RedirectLoop, RedirectElsewhere };

struct Served {
  Serve how = Serve::Bytes;
  std::string bytes;
};

// change edits the good release's served files and listing before version.zip is built from the
// listing.
struct Case {
  const char* what;
  std::function<void(std::map<std::string, Served>&, std::vector<VersionEntry>&)> change;
  int exitCode;
  std::vector<std::string> says;  // in this order on standard error
  bool install = true;            // --install
  // The flag fields are in effect only when the case sets them, since aggregate initialisation
  // leaves the rest at these defaults.
  bool selfUpdate = false;        // no "url": the test build's default mirror, self-update on
};

class HostileMirror : public test::Sandbox {
 protected:
  // Copies the built CLI into the game folder so that it becomes the program folder; the second
  // server serves stored bytes under any name for the redirect case.
  void SetUp() override {
    Sandbox::SetUp();
    fs::create_directories(Path("game"));
    fs::create_directories(Path("run"));
    fs::copy_file(QUORVIX_CLI_E2E, Path("game/quorvix-installer-cli"));
    other.routes().Get(R"(/m/(.*))", [this](const httplib::Request& q, httplib::Response& s) {
      std::lock_guard lock(filesLock);
      s.set_content(files.at(q.matches[1].str()).bytes, "application/zip");
    });
    server.routes().Get(R"(/m/(.*))", [this](const httplib::Request& q, httplib::Response& s) { Answer(q, s); });
  }

  // Unknown names get a 404. The Served value is copied under the lock and the lock is released
  // before a slow provider runs, so the test can rewrite files between runs.
  void Answer(const httplib::Request& q, httplib::Response& s) {
    const std::string name = q.matches[1].str();
    std::unique_lock lock(filesLock);
    if (!files.count(name)) {
      s.status = 404;
      return;
    }
    const Served served = files.at(name);
    lock.unlock();
    // HeadersThenNothing polls this pointer so a stall ends early once the server is shutting
    // down.
    auto* stopping = &server;
    switch (served.how) {
      case Serve::Bytes:
        s.set_content(served.bytes, "application/zip");
        break;
      case Serve::CutShort:
        // The response declares 5000 bytes more than it sends, then the provider returns false to
        // end it short.
        s.set_content_provider(served.bytes.size() + 5000, "application/zip",
                               [served](size_t, size_t, httplib::DataSink& sink) {
                                 sink.write(served.bytes.data(), served.bytes.size());
                                 return false;
                               });
        break;
      case Serve::HeadersThenNothing:
        s.set_content_provider(1000, "application/zip", [stopping](size_t, size_t, httplib::DataSink&) {
          // Sleeps up to 300 times 100 ms with no bytes sent after the headers.
          for (int i = 0; i < 300 && !stopping->Stopping(); ++i) std::this_thread::sleep_for(100ms);
          return false;
        });
        break;
      case Serve::Forever:
        s.set_chunked_content_provider("application/zip", [](size_t offset, httplib::DataSink& sink) {
          static const std::string block(256 * 1024, 'x');
          // Sends 256 KiB chunks until the offset passes 200 MiB, far above the 4 MiB file limit
          // set in Run.
          return offset < (size_t{200} << 20) && sink.write(block.data(), block.size());
        });
        break;
      case Serve::RedirectLoop:
        s.set_redirect("/m/" + name, 302);
        break;
      case Serve::RedirectElsewhere:
        // The other server serves the same bytes, so following this redirect is expected to
        // succeed.
        s.set_redirect(other.Url("/m/" + name), 302);
        break;
    }
  }

  // The good release; each case changes it.
  void Release(const Case& c) {
    std::lock_guard lock(filesLock);
    // The listing holds the remote name, local name and CRC; the cases edit it by index, with 1
    // for setup.rar and 2 for data.bin.
    const std::string rar = test::MakeRar4({{.name = "setup/setup.exe", .data = kSetup}});
    std::vector<VersionEntry> entries = {{"setup.exe", "setup.exe", Crc(kSetup)},
                                         {"setup.rar.zip", "setup.rar", Crc(rar)},
                                         {"data.bin.zip", "data.bin", Crc(kData)}};
    files = {{"setup.rar.zip", {Serve::Bytes, test::MakeZip({{.name = "setup.rar", .data = rar}})}},
             {"data.bin.zip", {Serve::Bytes, test::MakeZip({{.name = "data.bin", .data = kData}})}}};
    // The change runs before version.zip is built, so edited names and CRCs end up in the listing
    // the installer reads.
    c.change(files, entries);
    files["version.zip"].bytes = test::MakeZip({{.name = "version.dat", .data = *EncodeVersionList(1, 0, entries)}});
  }

  // Without "url" the installer uses the test build's default mirror template; the environment
  // sets the runtime folder, a 2-second stall limit and a 4 MiB file limit, and the process is
  // killed after 90 s.
  test::ProcessResult Run(const Case& c) {
    const std::string mirror = server.Url("/m/%s");
    std::vector<std::string> argv = {Path("game/quorvix-installer-cli")};
    if (!c.selfUpdate) argv.insert(argv.end(), {"url", mirror});
    if (c.install) argv.push_back("--install");
    return test::RunProcess(argv, root.string(),
                            {{"XDG_RUNTIME_DIR", Path("run")},
                             {"QUORVIX_TEST_MIRROR_TEMPLATE", mirror},
                             {"QUORVIX_TEST_STALL_SECONDS", "2"},
                             {"QUORVIX_TEST_MAX_FILE_BYTES", std::to_string(4 << 20)}},
                            90s);
  }

  // Everything below the sandbox outside the program folder (and the lock's folder).
  std::vector<std::string> Outside() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(root)) {
      const std::string name = e.path().filename().string();
      if (name != "game" && name != "run") found.push_back(name);
    }
    return found;
  }

  std::mutex filesLock;  // the test writes between runs, the server reads
  std::map<std::string, Served> files;
  test::TestServer server;
  test::TestServer other;  // another loopback port
};

std::string Text(const char* bytes) { return bytes; }

TEST_F(HostileMirror, EveryCaseEndsCleanlyInsideTheProgramFolder) {
  // Replaces data.bin's local name in the listing with the given path.
  auto listing = [](const char* local) {
    return [local](std::map<std::string, Served>&, std::vector<VersionEntry>& e) { e[2].localName = local; };
  };
  // Changes only how data.bin.zip is served, keeping its listed CRC.
  auto data = [](Served served) {
    return [served](std::map<std::string, Served>& f, std::vector<VersionEntry>&) { f["data.bin.zip"] = served; };
  };
  // Replaces setup.rar and updates its CRC, so the download passes verification and any failure
  // comes from extraction.
  auto setupArchive = [](std::string rar) {
    return [rar](std::map<std::string, Served>& f, std::vector<VersionEntry>& e) {
      e[1].crc = Crc(rar);
      f["setup.rar.zip"] = {Serve::Bytes, test::MakeZip({{.name = "setup.rar", .data = rar}})};
    };
  };
  const std::string incomplete = "Incomplete Download: GAME/version.zip";
  const std::string itemIncomplete = "Incomplete Download: GAME/QuorvixInstaller/data.zip";
  const std::string mismatch = "CRC Mismatched: GAME/QuorvixInstaller/data.bin";
  const std::string ready = "Setup has been downloaded. Install now!";
  const std::string missing = "WARNING: Installer not found";
  // 50 MiB of zeros declared as 20000 bytes.
  std::string bomb = test::MakeZip({{.name = "data.bin", .data = std::string(50 << 20, '\0'), .declaredSize = 20000}});

  const Case cases[] = {
      {"absolute name", listing("/tmp/evil.bin"), 1, {incomplete, kConnect}},
      {"drive letter", listing("C:evil.bin"), 1, {incomplete, kConnect}},
      {"climbing name", listing("../../evil.bin"), 1, {incomplete, kConnect}},
      {"backslash climbing", listing("..\\..\\evil.bin"), 1, {incomplete, kConnect}},
      {"entry climbs out", data({Serve::Bytes, test::MakeZip({{.name = "../../../evil.bin", .data = kData}})}),
       1, {mismatch, kConnect}},
      {"bomb past its declared size", data({Serve::Bytes, bomb}), 1, {mismatch, kConnect}},
      {"huge declared size", data({Serve::Bytes, test::MakeZip({{.name = "data.bin", .data = std::string(50 << 20, '\0'),
                                                                  .declaredSize = 0xFFFFFFFFu}})}),
       1, {mismatch, kConnect}},
      {"html page with 200", data({Serve::Bytes, "<html><body>Not here</body></html>"}), 1, {itemIncomplete, kConnect}},
      {"body cut short", data({Serve::CutShort, test::MakeZip({{.name = "data.bin", .data = kData}})}), 1, {kConnect}},
      {"headers then nothing", data({Serve::HeadersThenNothing, ""}), 1, {kConnect}},
      {"data forever", data({Serve::Forever, ""}), 1, {kConnect}},
      {"redirect loop", data({Serve::RedirectLoop, ""}), 1, {kConnect}},
      {"redirect to another port", data({Serve::RedirectElsewhere, test::MakeZip({{.name = "data.bin", .data = kData}})}),
       0, {}},
      {"encrypted setup archive", setupArchive(test::MakeRar4({{.name = "setup.exe", .data = kSetup, .encrypted = true}})),
       1, {missing}},
      {"truncated setup archive", setupArchive(test::MakeRar4({{.name = "setup.exe", .data = kSetup}}).substr(0, 60)),
       1, {missing}},
      {"setup archive not a RAR", setupArchive(test::MakeZip({{.name = "setup.exe", .data = kSetup}})), 1, {missing}},
      {"launcher above the program folder",
       [](auto& f, auto& e) {
         // A launcher path above the program folder fails the self-update run with exit 1.
         e.push_back({"Talmeth.exe.zip", "../../Talmeth.exe", Crc("launcher")});
         f["Talmeth.exe.zip"] = {Serve::Bytes, test::MakeZip({{.name = "Talmeth.new", .data = "launcher"}})};
       },
       1, {incomplete, kConnect}, true, true},
      {"launcher elsewhere in the program folder",
       [](auto& f, auto& e) {
         // A launcher path elsewhere inside the program folder is skipped with a warning, and the
         // run still exits 0.
         e.push_back({"Talmeth.exe.zip", "../bin/Talmeth.exe", Crc("launcher")});
         f["Talmeth.exe.zip"] = {Serve::Bytes, test::MakeZip({{.name = "Talmeth.new", .data = "launcher"}})};
       },
       0, {"Warning: Skipping Launcher Update"}, true, true},
  };
  for (const Case& c : cases) {
    // Removing earlier downloads stops a previous case's verified files from satisfying this case.
    fs::remove_all(Path("game/QuorvixInstaller"));
    Release(c);
    const auto start = std::chrono::steady_clock::now();
    const test::ProcessResult run = Run(c);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.err;
    // Well inside the 90 s kill limit, so stalls must be cut short by the installer's own limits.
    EXPECT_LT(took, 40s) << c.what;
    size_t at = 0;
    for (std::string says : c.says) {
      // GAME stands for the program folder's real path in the expected messages.
      if (auto game = says.find("GAME"); game != std::string::npos) says.replace(game, 4, Path("game"));
      const size_t found = run.err.find(says, at);
      EXPECT_NE(found, std::string::npos) << c.what << ": no \"" << says << "\" in\n" << run.err;
      // Searching resumes from the last match, so the messages must appear in the listed order; a
      // message not found does not move the position.
      at = found == std::string::npos ? at : found;
    }
    // The install-ready message comes whenever the run got that far.
    const bool reachedReady = c.exitCode == 0 || (!c.says.empty() && c.says.back() == missing);
    EXPECT_EQ(run.out, reachedReady ? ready + "\n" : "") << c.what;
    EXPECT_TRUE(Outside().empty()) << c.what << ": " << Outside().front();
    // Nothing unverified stays: no stray entry, no oversized file, no setup
    // program that is not the listed one.
    for (const auto& e : fs::recursive_directory_iterator(Path("game"))) {
      const std::string name = e.path().filename().string();
      EXPECT_EQ(name.find("evil"), std::string::npos) << c.what << ": " << e.path();
      EXPECT_NE(name, "Talmeth.new") << c.what;
      const bool fetched = e.path().string().find("QuorvixInstaller") != std::string::npos;
      // The same 4 MiB limit passed to the installer through QUORVIX_TEST_MAX_FILE_BYTES.
      if (fetched && e.is_regular_file()) EXPECT_LE(e.file_size(), size_t{4} << 20) << c.what << ": " << e.path();
    }
    const std::string program = Path("game/QuorvixInstaller/setup.exe");
    // Any setup.exe left behind must match the listed CRC.
    if (fs::exists(program)) EXPECT_EQ(FileCrc32(program), Crc(kSetup)) << c.what;
    // A failed run must not have started the setup script.
    if (c.exitCode != 0) EXPECT_FALSE(fs::exists(program + ".ran")) << c.what;
  }
}

}  // namespace
}  // namespace quorvix
