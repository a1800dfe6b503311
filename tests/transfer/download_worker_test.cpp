/*
 * Tests the Downloader against a loopback test server whose routes act out good replies, HTTP
 * failures, redirects, stalls and endless streams. Each test fills the MirrorList with URL
 * templates, starts a download and waits for the worker to go idle. It then checks what reached
 * the hand-off, which templates survived, how often each server path was hit and which messages
 * the desktop recorded. Routes are added before the first Url call starts the server. TearDown
 * destroys the Downloader before the sandbox folder goes.
 */
#include "transfer/download_worker.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/recording_desktop.h"
#include "support/http_server.h"
#include "support/sandbox.h"

namespace quorvix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Sleeps in short steps until `stop` says so or `limit` has passed.
void WaitWhile(const std::function<bool()>& keepWaiting, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (keepWaiting() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
}

void AddRoutes(test::TestServer& server) {
  auto& r = server.routes();
  // Echoes the captured name after "A:", so the file's contents show which name was fetched.
  r.Get(R"(/a/(.*))", [](const httplib::Request& q, httplib::Response& s) {
    s.set_content("A:" + q.matches[1].str(), "application/zip");
  });
  // Sends only the status, with no body.
  r.Get(R"(/missing/.*)", [](const httplib::Request&, httplib::Response& s) { s.status = 404; });
  r.Get(R"(/moved/(.*))", [](const httplib::Request& q, httplib::Response& s) {
    // Both 301 and 302 lead to /a/ with the same name, so each must end with the same bytes as a
    // direct fetch.
    s.set_redirect("/a/" + q.matches[1].str(), 301);
  });
  r.Get(R"(/found/(.*))", [](const httplib::Request& q, httplib::Response& s) {
    s.set_redirect("/a/" + q.matches[1].str(), 302);
  });
  r.Get(R"(/partial/.*)", [](const httplib::Request&, httplib::Response& s) {
    s.status = 206;
    s.set_content("part", "application/zip");
  });
  r.Get(R"(/nocontent/.*)", [](const httplib::Request&, httplib::Response& s) { s.status = 204; });
  // Announces 1000 bytes, sends 10 and closes.
  r.Get(R"(/short/.*)", [](const httplib::Request&, httplib::Response& s) {
    // Returning false after the first write ends the reply with 990 of the announced bytes never
    // sent.
    s.set_content_provider(1000, "application/zip", [](size_t, size_t, httplib::DataSink& sink) {
      sink.write("0123456789", 10);
      return false;
    });
  });
  // Sends one byte, then nothing until the server stops (20 s at most).
  r.Get(R"(/stall/.*)", [&server](const httplib::Request&, httplib::Response& s) {
    // Stopping turns true first in the server's destructor, which lets this handler return before
    // the listening thread is joined.
    s.set_content_provider(1000, "application/zip", [&server](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset == 0) return sink.write("0", 1);
      WaitWhile([&] { return !server.Stopping(); }, 20s);
      return false;
    });
  });
  // Redirects to itself, so only a redirect limit ends it.
  r.Get(R"(/loop/(.*))", [](const httplib::Request& q, httplib::Response& s) {
    s.set_redirect("/loop/" + q.matches[1].str(), 302);
  });
  // Sends without end (100 MiB at most, so the test server stops by itself).
  r.Get(R"(/forever/.*)", [](const httplib::Request&, httplib::Response& s) {
    s.set_chunked_content_provider("application/zip", [](size_t offset, httplib::DataSink& sink) {
      static const std::string block(64 * 1024, 'f');
      // Offset counts the bytes already sent; the provider ends after just over 100 MiB.
      if (offset > (size_t{100} << 20)) return false;
      return sink.write(block.data(), block.size());
    });
  });
  r.Get(R"(/chunked/.*)", [](const httplib::Request&, httplib::Response& s) {
    s.set_chunked_content_provider("application/zip", [](size_t offset, httplib::DataSink& sink) {
      // Three 10-byte chunks, at offsets 0, 10 and 20, then done: the 30 bytes the first test
      // expects.
      if (offset < 30) sink.write("0123456789", 10);
      else sink.done();
      return true;
    });
  });
}

class DownloadTest : public test::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    AddRoutes(server);
    downloader = std::make_unique<Downloader>(board, mirrors, TransferSettings{3, 2, 10, 1 << 20});
    // The hand-off runs on the worker thread, so each path is recorded under the lock before the
    // test's own onHandOff runs.
    downloader->SetHandOff([this](const std::string& path, bool& failed) {
      std::lock_guard lock(handedLock);
      handed.push_back(path);
      if (onHandOff) onHandOff(path, failed);
    });
  }
  void TearDown() override {
    // The Downloader goes first so its worker has stopped before the folder it writes to is
    // removed.
    downloader.reset();
    Sandbox::TearDown();
  }
  void Fetch(const std::string& remote, const std::string& local) {
    downloader->StartDownload(remote, local);
    // An ASSERT here leaves only Fetch; the calling test keeps running after a failure.
    ASSERT_TRUE(downloader->WaitIdle(20s)) << "the download never ended";
  }
  std::vector<std::string> Handed() {
    std::lock_guard lock(handedLock);
    return handed;
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (const auto& m : desktop.Messages()) captions.push_back(m.caption + ": " + m.text);
    return captions;
  }
  const std::string kConnect = std::string("Error: ") + kConnectFailedText;

  test::TestServer server;
  RecordingDesktop desktop;
  StatusBoard board{desktop};
  MirrorList mirrors;
  std::unique_ptr<Downloader> downloader;
  std::mutex handedLock;
  std::vector<std::string> handed;
  std::function<void(const std::string&, bool&)> onHandOff;
};

TEST_F(DownloadTest, ResponsesThatCountAsDelivered) {
  for (const char* folder : {"/a/", "/moved/", "/found/", "/chunked/"}) {
    mirrors.Clear();
    mirrors.Append(server.Url(folder) + "%s");
    // Cleared without the lock; the worker is idle between fetches.
    handed.clear();
    Fetch("item.zip", Path("item.zip"));
    EXPECT_EQ(Handed(), std::vector<std::string>{Path("item.zip")}) << folder;
    EXPECT_EQ(mirrors.Size(), 1u) << folder;
    // The chunked route sends its 30 bytes; every other folder ends at /a/ and gets the echo.
    const std::string expected = folder == std::string("/chunked/") ? "012345678901234567890123456789"
                                                                    : "A:item.zip";
    EXPECT_EQ(test::ReadAll(Path("item.zip")), expected) << folder;
  }
  EXPECT_TRUE(desktop.Messages().empty());
}

TEST_F(DownloadTest, FailuresDropTheTemplateForGood) {
  // Each folder must fail on the first name, be dropped from the list, and leave /a/ to deliver
  // both names.
  for (const char* folder : {"/missing/", "/partial/", "/nocontent/", "/short/", "/loop/", "/forever/"}) {
    mirrors.Clear();
    mirrors.Append(server.Url(folder) + "%s");
    mirrors.Append(server.Url("/a/%s"));
    Fetch("first.zip", Path("first.zip"));
    Fetch("second.zip", Path("second.zip"));
    EXPECT_GE(server.Hits(std::string(folder) + "first.zip"), 1) << folder;
    EXPECT_LE(server.Hits(std::string(folder) + "first.zip"), 11) << folder;  // redirects: 10 at most
    // Even the endless stream must leave no more than 1 MiB on disk.
    EXPECT_LE(fs::file_size(Path("first.zip")), size_t{1} << 20) << folder;
    EXPECT_EQ(server.Hits(std::string(folder) + "second.zip"), 0) << folder;  // never tried again
    EXPECT_EQ(test::ReadAll(Path("second.zip")), "A:second.zip") << folder;
    EXPECT_EQ(mirrors.Size(), 1u) << folder;
  }
  EXPECT_TRUE(desktop.Messages().empty());
}

TEST_F(DownloadTest, TheOnlyTemplateFailingEndsWithTheConnectionMessage) {
  mirrors.Append(server.Url("/missing/%s"));
  Fetch("version.zip", "version.zip");
  EXPECT_TRUE(Handed().empty());
  // A 404 on the only template gives just the connection message.
  EXPECT_EQ(Captions(), std::vector<std::string>{kConnect});
  // Every later download finds the list empty at once.
  Fetch("other.zip", Path("other.zip"));
  EXPECT_EQ(server.Hits("/missing/other.zip"), 0);
  // The second fetch adds a second message and sends no request.
  EXPECT_EQ(desktop.Messages().size(), 2u);
}

TEST_F(DownloadTest, ConnectionRefusedAndBadTemplatesFailOver) {
  // The port was just closed, so connecting is refused.
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/%s";
  // Besides the refused port, the list holds two conversions, a non-%s conversion, an overlong
  // template, one with no conversion and a file: scheme. Each must be passed over in favour of the
  // working template.
  for (const std::string& bad : {refused, server.Url("/a/%s%s"), server.Url("/a/%d%s"),
                                 server.Url("/a/") + std::string(300, 'x') + "%s",
                                 server.Url("/a/no-conversion"), std::string("file:///etc/%s")}) {
    mirrors.Clear();
    mirrors.Append(bad);
    mirrors.Append(server.Url("/a/%s"));
    Fetch("f.zip", Path("f.zip"));
    EXPECT_EQ(test::ReadAll(Path("f.zip")), "A:f.zip") << bad;
    // The bad template is dropped, so the working one becomes first.
    EXPECT_EQ(mirrors.First(), server.Url("/a/%s")) << bad;
  }
  // %% in a template gives a literal percent sign.
  EXPECT_EQ(BuildUrl("http://h/100%%/%s", "x"), "http://h/100%/x");
}

TEST_F(DownloadTest, AHandOffThatFailsRetriesFromTheNextTemplateThenGivesUp) {
  mirrors.Append(server.Url("/a/%s"));
  mirrors.Append(server.Url("/moved/%s"));
  // Each hand-off shows its own message and marks the file failed, which sends the downloader on
  // to the next template.
  onHandOff = [this](const std::string& path, bool& failed) {
    board.ShowMessage(path, "Incomplete Download");
    failed = true;
  };
  Fetch("item.zip", Path("item.zip"));
  EXPECT_EQ(Handed().size(), 2u);
  // Two failed hand-offs, one per template, then the connection message once the list is used up.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Incomplete Download: " + Path("item.zip"),
                                                  "Incomplete Download: " + Path("item.zip"),
                                                  kConnect}));
  EXPECT_EQ(server.Hits("/a/item.zip"), 2);  // once directly, once through the redirect
}

TEST_F(DownloadTest, BackslashesReachTheHandOffAsSlashesWithFoldersMade) {
  mirrors.Append(server.Url("/a/%s"));
  // The target uses backslashes; the worker must turn them into slashes and create the missing
  // folders.
  Fetch("data/sound.pak", root.string() + "\\Quorvix Installer\\data\\sound.zip");
  EXPECT_EQ(Handed(), std::vector<std::string>{Path("Quorvix Installer/data/sound.zip")});
  EXPECT_EQ(test::ReadAll(Path("Quorvix Installer/data/sound.zip")), "A:data/sound.pak");
}

TEST_F(DownloadTest, AChainOfHandOffsRunsOneTransferAtATime) {
  mirrors.Append(server.Url("/a/%s"));
  std::atomic<int> next{0};
  // Each hand-off starts the next download from inside the callback, up to f4. All five write
  // f.zip, so its final contents show the last transfer finished last.
  onHandOff = [&](const std::string&, bool&) {
    if (++next < 5) downloader->StartDownload("f" + std::to_string(next.load()), Path("f.zip"));
  };
  Fetch("f0", Path("f.zip"));
  EXPECT_EQ(Handed().size(), 5u);
  EXPECT_EQ(test::ReadAll(Path("f.zip")), "A:f4");
}

TEST_F(DownloadTest, AnUnwritableTargetStopsWithoutTouchingTheTemplates) {
  mirrors.Append(server.Url("/a/%s"));
  // A file where the target's folder should be makes the folders impossible to create.
  Write("blocker", "a file where a folder should be");
  Fetch("f.zip", Path("blocker/f.zip"));
  EXPECT_EQ(Captions(), std::vector<std::string>{std::string("Error: ") + kNoWritePermissionText});
  EXPECT_EQ(mirrors.Size(), 1u);
  // The failure comes before any request is sent.
  EXPECT_EQ(server.Hits("/a/f.zip"), 0);
}

TEST_F(DownloadTest, QuietTransfersLeaveTheFileBarAlone) {
  mirrors.Append(server.Url("/a/%s"));
  // A quiet transfer must neither show the file bar nor write transfer text.
  board.quietTransfer = true;
  Fetch("version.zip", Path("version.zip"));
  EXPECT_FALSE(board.fileProgress.IsVisible());
  EXPECT_EQ(board.fileProgress.Values().upper, 100);
  EXPECT_EQ(board.TransferText(), "");
  EXPECT_FALSE(board.transferTextChanged);

  board.quietTransfer = false;
  Fetch("item.zip", Path("item.zip"));
  EXPECT_TRUE(board.fileProgress.IsVisible());
  // A normal transfer shows the bar and leaves the completion text.
  EXPECT_EQ(board.TransferText(), "Download completed.\n");
}

TEST_F(DownloadTest, AStalledServerFailsOverWithinTheStallLimit) {
  mirrors.Append(server.Url("/stall/%s"));
  mirrors.Append(server.Url("/a/%s"));
  const auto start = std::chrono::steady_clock::now();
  Fetch("f.zip", Path("f.zip"));
  // Well under the 20 s the stall route can wait, so the worker gave up on its own.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(test::ReadAll(Path("f.zip")), "A:f.zip");
}

TEST_F(DownloadTest, ClosingDuringATransferEndsItUnprocessed) {
  mirrors.Append(server.Url("/stall/%s"));
  downloader->StartDownload("f.zip", Path("f.zip"));
  // Waits until the request has arrived or the file exists, then pauses so the transfer is inside
  // the stall.
  WaitWhile([&] { return server.Hits("/stall/f.zip") == 0 && !fs::exists(Path("f.zip")); }, 5s);
  std::this_thread::sleep_for(100ms);
  // The worker must notice this flag and stop within 2 s.
  board.closingRequested = true;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(downloader->WaitIdle(5s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  // Nothing handed over, no message and the template kept: closing does not count as a mirror
  // failure.
  EXPECT_TRUE(Handed().empty());
  EXPECT_TRUE(desktop.Messages().empty());
  EXPECT_EQ(mirrors.Size(), 1u);
}

}  // namespace
}  // namespace quorvix
