// The installer as a user runs it: quorvix-publish writes a mirror, nginx
// serves it on 127.0.0.1, quorvix-installer-cli runs in a game folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "support/http_server.h"
#include "support/process_runner.h"
#include "support/sandbox.h"

namespace quorvix {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::RunProcess;

// The script touches "$0.ran", a marker next to wherever the script itself lies, so the test can
// tell from the disk that it ran; the same bytes are compared after download.
const std::string kSetup = "#!/bin/sh\ntouch \"$0.ran\"\necho setup started\n";
// The marker is made in the working directory, and the test looks for it under game/, so this
// passes only if the updater starts in the game folder.
const std::string kUpdater = "#!/bin/sh\ntouch updater.ran\n";
// This is compared with the whole of stdout, so any further output on stdout fails the check.
constexpr char kReady[] = "Setup has been downloaded. Install now!\n";

// Each test gets its own root holding a release tree, an empty game folder and a run folder used
// as XDG_RUNTIME_DIR, which keeps the per-user lock inside the sandbox.
class InstallerE2E : public test::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    fs::create_directories(Path("release/data"));
    fs::create_directories(Path("game"));
    fs::create_directories(Path("run"));
    Write("release/data/sound.pak", std::string(200000, 's'));
    Write("release/readme.txt", "read me\n");
    Write("setup/quorvix-setup.sh", kSetup);
    Write("setup/Talmeth.exe", "launcher build 2\n");
    // A fatal failure here ends SetUp, and gtest then skips the test body.
    ASSERT_EQ(Tool({QUORVIX_MAKE_RAR, Path("setup/setup.rar"), Path("setup/quorvix-setup.sh") + "=setup/setup.sh"}).exitCode, 0);
  }
  void TearDown() override {
    // nginx is stopped only if Serve set a work folder; the helper script is loaded into a new
    // shell each time, so start and stop share state only through that folder.
    if (!nginxWork.empty()) RunProcess({"/bin/bash", "-c", ". '" QUORVIX_SOURCE_DIR "/scripts/lib/nginx.sh'; stop_nginx '" + nginxWork + "'"});
    Sandbox::TearDown();
  }

  ProcessResult Tool(const std::vector<std::string>& argv) { return RunProcess(argv); }

  // Options come first, then the release folder and the output folder; Serve serves www, so
  // published files show up under /install/.
  void Publish(bool withLauncher = false) {
    std::vector<std::string> argv = {QUORVIX_PUBLISH, "--setup-program", Path("setup/quorvix-setup.sh"),
                                     "--setup-archive", Path("setup/setup.rar")};
    if (withLauncher) argv.insert(argv.end(), {"--launcher", Path("setup/Talmeth.exe")});
    argv.insert(argv.end(), {Path("release"), Path("www/install")});
    const ProcessResult published = Tool(argv);
    // A fatal assertion in a helper returns only from the helper, and the calling test goes on.
    ASSERT_EQ(published.exitCode, 0) << published.err;
  }

  void Serve() {
    // Set before starting, so TearDown stops nginx even when the start fails partway.
    nginxWork = Path("nginx");
    // The script's NGINX_PORT is visible to echo only because both run in the same shell; stdout
    // then holds just the port, and stoi reads the leading digits and throws on anything else.
    const ProcessResult started = RunProcess(
        {"/bin/bash", "-c", ". '" QUORVIX_SOURCE_DIR "/scripts/lib/nginx.sh'; start_nginx '" + Path("www") +
                                "' '" + nginxWork + "' && echo $NGINX_PORT"});
    ASSERT_EQ(started.exitCode, 0) << started.err;
    port = std::stoi(started.out);
  }

  std::string Template() const { return "http://127.0.0.1:" + std::to_string(port) + "/install/%s"; }

  // Runs an installer binary copied into the game folder.
  ProcessResult Install(const std::vector<std::string>& args, const char* binary = QUORVIX_CLI) {
    const std::string installed = Path("game/") + fs::path(binary).filename().string();
    // overwrite_existing lets one test install twice into the same folder.
    fs::copy_file(binary, installed, fs::copy_options::overwrite_existing);
    std::vector<std::string> argv = {installed};
    argv.insert(argv.end(), args.begin(), args.end());
    // Started from elsewhere: the installer must work in its own folder anyway.
    return RunProcess(argv, root.string(),
                      {{"XDG_RUNTIME_DIR", Path("run")}, {"QUORVIX_TEST_MIRROR_TEMPLATE", Template()}});
  }

  // Each access-log line such as "GET /install/version.zip HTTP/1.1" yields /install/version.zip,
  // in log order.
  std::vector<std::string> Requests() {
    std::vector<std::string> paths;
    const std::string log = test::ReadAll(nginxWork + "/access.log");
    const std::regex request("\"GET ([^ ]+) ");
    for (std::sregex_iterator it(log.begin(), log.end(), request), end; it != end; ++it) paths.push_back((*it)[1]);
    return paths;
  }

  std::string nginxWork;
  int port = 0;
};

TEST_F(InstallerE2E, AFreshInstallThenASecondRunThatFindsEverythingCurrent) {
  Publish();
  Serve();
  const ProcessResult first = Install({"url", Template()});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out, kReady);
  // Progress lines go to stderr, which leaves stdout with only the final line.
  EXPECT_NE(first.err.find("Initiating Download..\nPreparing Download..\n"), std::string::npos) << first.err;
  EXPECT_NE(first.err.find("Downloading data/sound.pak\n"), std::string::npos) << first.err;
  EXPECT_EQ(test::ReadAll(Path("game/QuorvixInstaller/data/sound.pak")), std::string(200000, 's'));
  EXPECT_EQ(test::ReadAll(Path("game/QuorvixInstaller/quorvix-setup.sh")), kSetup);
  EXPECT_FALSE(fs::exists(Path("QuorvixInstaller")));  // nothing where it was started from
  // Counted first, so only the second run's requests are compared.
  const size_t before = Requests().size();

  const ProcessResult second = Install({"url", Template()});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, "Setup was already downloaded. Install now!\n");
  const auto requests = Requests();
  EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<long>(before), requests.end()),
            std::vector<std::string>{"/install/version.zip"});
}

TEST_F(InstallerE2E, InstallStartsTheSetupProgram) {
  Publish();
  Serve();
  // --install starts the setup program without waiting for it, so the marker is polled.
  const ProcessResult run = Install({"url", Template(), "--install"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The marker is polled for up to 200 × 10 ms, two seconds in all.
  for (int i = 0; i < 200 && !fs::exists(Path("game/QuorvixInstaller/quorvix-setup.sh.ran")); ++i)
    usleep(10000);
  EXPECT_TRUE(fs::exists(Path("game/QuorvixInstaller/quorvix-setup.sh.ran")));
}

TEST_F(InstallerE2E, ACorruptedItemOnTheOnlyMirrorStopsTheRun) {
  Publish();
  // The readme archive is replaced with HTML, which will not unpack; the local name readme.txt
  // becomes readme.zip, as the message expects.
  test::WriteAll(Path("www/install/readme.txt.zip"), "<html>not found</html>");
  Serve();
  const ProcessResult run = Install({"url", Template(), "--install"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  const std::string incomplete = "Incomplete Download: " + Path("game/QuorvixInstaller/readme.zip") + "\n";
  const size_t at = run.err.find(incomplete);
  ASSERT_NE(at, std::string::npos) << run.err;
  // With only one mirror the connect error has to follow the incomplete-download line.
  EXPECT_NE(run.err.find("Error: Unable to connect to the server.\nCheck your internet connection.\n", at),
            std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(Path("game/QuorvixInstaller/quorvix-setup.sh")));
}

TEST_F(InstallerE2E, TheLauncherUpdateIsHandedToTheUpdater) {
  Publish(/*withLauncher=*/true);
  Serve();
  // Build 1 in the game folder is out of date against the published build 2.
  Write("game/Talmeth.exe", "launcher build 1\n");
  Write("game/TalmethUpdate.exe", kUpdater);
  // owner_all gives read, write and execute, so the updater script can run.
  fs::permissions(Path("game/TalmethUpdate.exe"), fs::perms::owner_all);
  // The test build takes its built-in mirror from the environment; no "url",
  // so the self-update is on.
  const ProcessResult run = Install({}, QUORVIX_CLI_E2E);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // The new launcher is written as Talmeth.new beside the old one, and the run leaves stdout empty
  // instead of reporting ready.
  EXPECT_EQ(test::ReadAll(Path("game/Talmeth.new")), "launcher build 2\n");
  for (int i = 0; i < 200 && !fs::exists(Path("game/updater.ran")); ++i) usleep(10000);
  EXPECT_TRUE(fs::exists(Path("game/updater.ran")));

  // With noselfupdate the launcher is skipped with a warning, and the run goes on to the ready
  // line.
  const ProcessResult skipped = Install({"noselfupdate"}, QUORVIX_CLI_E2E);
  EXPECT_EQ(skipped.exitCode, 0) << skipped.err;
  EXPECT_NE(skipped.err.find("Warning: Skipping Launcher Update\n"), std::string::npos) << skipped.err;
  EXPECT_EQ(skipped.out, kReady);
}

TEST_F(InstallerE2E, ASecondCopyIsRefusedWhileTheFirstRuns) {
  // A mirror that accepts the connection and never answers keeps the first copy busy.
  test::SilentServer silent;
  // Template() now points at the silent server; nginxWork stays empty, so TearDown skips stopping
  // nginx.
  port = silent.port();

  // The first copy in a folder of its own: one lock per user, whatever the folder.
  fs::create_directories(Path("other"));
  fs::copy_file(QUORVIX_CLI, Path("other/quorvix-installer-cli"));
  // Started with the same XDG_RUNTIME_DIR but without the mirror variable, from a folder other
  // than game/.
  const int first = test::StartProcess({Path("other/quorvix-installer-cli"), "url", Template()},
                                       {{"XDG_RUNTIME_DIR", Path("run")}});
  silent.AcceptOne();  // the first copy holds its lock by now
  const ProcessResult second = Install({"url", Template()});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_EQ(second.err, "Quorvix: The launcher is already running.\n");
  // The first copy is still waiting on the silent server, so it is stopped by hand.
  EXPECT_TRUE(test::ProcessRunning(first));
  test::StopProcess(first);
}

TEST_F(InstallerE2E, HelpAndRefusedReleases) {
  const ProcessResult help = RunProcess({QUORVIX_CLI, "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("url TEMPLATE"), std::string::npos);

  // Each name gets a fresh bad folder, so only that one file is published at a time.
  for (const char* bad : {"patch_7.bin", "Talmeth.dll", "version.zip.txt", "../../x"}) {
    fs::remove_all(Path("bad"));
    const std::string file = Path("bad/") + bad;
    fs::create_directories(fs::path(file).parent_path());
    test::WriteAll(file, "x");
    const ProcessResult published = Tool({QUORVIX_PUBLISH, "--setup-program", Path("setup/quorvix-setup.sh"),
                                          "--setup-archive", Path("setup/setup.rar"), Path("bad"), Path("out")});
    // "../../x" lands outside bad/, which leaves nothing there to refuse, so the publisher exits
    // with 0.
    const bool climbs = std::string(bad).rfind("..", 0) == 0;  // outside the release folder: never listed
    EXPECT_EQ(published.exitCode, climbs ? 0 : 1) << bad << published.err;
  }
}

}  // namespace
}  // namespace quorvix
