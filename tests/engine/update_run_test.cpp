/*
 * Tests UpdateRun, which walks a version list: it fetches version.zip through the Downloader,
 * decodes it, then compares each listed item's CRC with the installed file and fetches whatever is
 * out of date, treating the launcher item apart. It ends by extracting the setup program from its
 * archive, writing the ready text and unlocking the install button. An in-process server plays two
 * mirrors, and the Downloader hands every finished file to ProcessDownloadedFile, which moves the
 * run to the next item. Results are read from files on disk, server hit counts, board state and
 * the messages and program starts RecordingDesktop keeps.
 */
#include "engine/update_run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/recording_desktop.h"
#include "support/archive_writers.h"
#include "support/http_server.h"
#include "support/sandbox.h"
#include "transfer/file_crc32.h"

namespace quorvix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Seeded with 0, the same way the listed CRCs are made, so the two can be compared directly.
uint32_t Crc(const std::string& bytes) { return Crc32(0, bytes.data(), bytes.size()); }

// When there is no slash, npos + 1 wraps to 0 and the whole string is returned: "data/sound.pak"
// gives "sound.pak", and "readme" gives "readme".
std::string FileName(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

// A setup program that leaves a marker next to itself when it runs.
const std::string kSetupProgram = "#!/bin/sh\ntouch \"$0.ran\"\n";

// One listed file: its archive name on the mirror, its path under the install folder, and the
// bytes it must hold.
struct Item {
  std::string remote;
  std::string local;
  std::string content;
};

// Files served under /m1/ and /m2/, each mirror its own set.
class Mirrors {
 public:
  explicit Mirrors(test::TestServer& server) {
    // Group 1 picks the mirror and group 2 the remote name; onServe runs before the lock, so a
    // hook can change files on disk while the request waits, and unknown names get a 404.
    server.routes().Get(R"(/(m[12])/(.*))", [this](const httplib::Request& q, httplib::Response& s) {
      if (onServe) onServe(q.matches[2].str());
      std::lock_guard lock(lock_);
      auto& files = q.matches[1].str() == "m1" ? m1_ : m2_;
      auto it = files.find(q.matches[2].str());
      if (it == files.end()) s.status = 404;
      else s.set_content(it->second, "application/zip");
    });
  }
  // Locked because the server's threads read these maps while a test changes them.
  void Put(int mirror, const std::string& remote, const std::string& bytes) {
    std::lock_guard lock(lock_);
    (mirror == 1 ? m1_ : m2_)[remote] = bytes;
  }
  void PutBoth(const std::string& remote, const std::string& bytes) {
    Put(1, remote, bytes);
    Put(2, remote, bytes);
  }
  // Called before a file is served, with its remote name.
  std::function<void(const std::string&)> onServe;

 private:
  std::mutex lock_;
  std::map<std::string, std::string> m1_, m2_;
};

class UpdateRunTest : public test::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    program = Path("Games");
    fs::create_directories(program);
    // The setup archive is a RAR4 holding a setup folder with setup/setup.exe inside it.
    setupRar = test::MakeRar4({{.name = "setup", .folder = true},
                               {.name = "setup/setup.exe", .data = kSetupProgram}});
    // Programs that the run starts really run, so the .ran marker checks can see them.
    desktop.SetSpawnPrograms(true);
  }
  void TearDown() override {
    // The hand-off lambda calls into run, so the downloader has to stop before run is destroyed;
    // by member order run would go first.
    downloader.reset();
    Sandbox::TearDown();
  }

  // The list: the setup program, its archive, then `extra`; published on both mirrors.
  void Publish(const std::vector<Item>& extra, const std::vector<VersionEntry>& patches = {}) {
    // Index 0 is always the setup program and index 1 its archive, which the mirrors serve as
    // setup.zip wrapping setup.rar.
    std::vector<VersionEntry> entries = {{"setup.exe", "setup.exe", Crc(kSetupProgram)},
                                         {"setup.zip", "setup.rar", Crc(setupRar)}};
    mirrors.PutBoth("setup.zip", test::MakeZip({{.name = "setup.rar", .data = setupRar}}));
    for (const Item& item : extra) {
      entries.push_back({item.remote, item.local, Crc(item.content)});
      // Each item is zipped under the file name of its local path only, so data/sound.pak is
      // stored as sound.pak.
      mirrors.PutBoth(item.remote, test::MakeZip({{.name = FileName(item.local), .data = item.content}}));
    }
    entries.insert(entries.end(), patches.begin(), patches.end());
    PublishList(entries);
  }
  void PublishList(const std::vector<VersionEntry>& entries) {
    mirrors.PutBoth("version.zip",
                    test::MakeZip({{.name = "version.bin", .data = *EncodeVersionList(1, 100, entries)}}));
  }

  // Starts the run as the window does and waits for every download to end.
  void Run(int templates = 1) {
    // Appends rather than replaces, so a test that calls Run again clears templateList first; /m1/
    // is always the first mirror.
    for (int m = 1; m <= templates; ++m) templateList.Append(server.Url("/m" + std::to_string(m) + "/%s"));
    downloader = std::make_unique<Downloader>(board, templateList, TransferSettings{3, 5});
    run = std::make_unique<UpdateRun>(list, board, *downloader, program);
    // Every finished download goes back to the run, which chooses and starts the next one; that
    // chain is what carries the whole list forward.
    downloader->SetHandOff([this](const std::string& path, bool& failed) { run->ProcessDownloadedFile(path, failed); });
    // Set up as the window leaves things: installed patch level 100, a quiet transfer and a locked
    // install button.
    list.installedPatchLevel = 100;
    board.quietTransfer = true;
    board.ChangeControls([&] { board.installButton.locked = true; });
    // Only the list is started here; every other download follows from the hand-off.
    downloader->StartDownload("version.zip", run->VersionArchivePath());
    ASSERT_TRUE(downloader->WaitIdle(30s)) << "the run never came to rest";
  }

  // Every listed item lands under program/QuorvixInstaller/.
  std::string Installed(const std::string& local) const { return program + "/QuorvixInstaller/" + local; }
  void Install(const std::string& local, const std::string& content) {
    fs::create_directories(fs::path(Installed(local)).parent_path());
    test::WriteAll(Installed(local), content);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& m : desktop.Messages()) out.push_back(m.caption + ": " + m.text);
    return out;
  }
  // Counts requests the server received for that path on one mirror; the counts last for the whole
  // test.
  int Hits(const std::string& remote, int mirror = 1) const {
    return server.Hits("/m" + std::to_string(mirror) + "/" + remote);
  }

  test::TestServer server;
  Mirrors mirrors{server};
  RecordingDesktop desktop;
  StatusBoard board{desktop};
  MirrorList templateList;
  VersionList list;
  std::unique_ptr<Downloader> downloader;
  std::unique_ptr<UpdateRun> run;
  std::string program;
  std::string setupRar;
};

TEST_F(UpdateRunTest, AFreshInstallEndsReadyAndTheButtonStartsTheSetup) {
  Publish({{"data/sound.zip", "data/sound.pak", "sound bytes"}, {"readme.zip", "readme", "read me"}});
  Run();
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(test::ReadAll(Installed("data/sound.pak")), "sound bytes");
  EXPECT_EQ(test::ReadAll(Installed("readme")), "read me");
  EXPECT_EQ(FileCrc32(Installed("setup.exe")), Crc(kSetupProgram));
  // The list archive, the decoded list and the item archives are all gone after use.
  EXPECT_FALSE(fs::exists(run->VersionArchivePath()));
  EXPECT_FALSE(fs::exists(program + "/version.bin"));
  EXPECT_FALSE(fs::exists(Installed("data/sound.zip")));
  EXPECT_EQ(board.messageLabel.text, kSetupDownloaded);
  EXPECT_FALSE(board.installButton.locked);
  EXPECT_EQ(board.StatusLine(), "Preparing Setup..");
  const ProgressModel bar = board.overallProgress.Values();
  EXPECT_EQ(bar.upper, 3);  // the setup archive and two items
  EXPECT_EQ(bar.pos, 3);

  bool closed = false;
  // The click starts setup.exe and calls the close callback once the start succeeds.
  run->OnInstallClicked([&] { closed = true; });
  EXPECT_TRUE(closed);
  ASSERT_EQ(desktop.Starts().size(), 1u);
  EXPECT_EQ(desktop.Starts()[0].path, Installed("setup.exe"));
  for (int i = 0; i < 500 && !fs::exists(Installed("setup.exe.ran")); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(fs::exists(Installed("setup.exe.ran")));
}

TEST_F(UpdateRunTest, EverythingCurrentFetchesOnlyTheList) {
  Publish({{"a.zip", "a.bin", "aaa"}});
  Install("a.bin", "aaa");
  Install("setup.rar", setupRar);
  Run();
  // The setup program is missing, so index 0 looks further; all else is current.
  EXPECT_EQ(Hits("a.zip") + Hits("setup.zip"), 0);
  const ProgressModel bar = board.overallProgress.Values();
  // With nothing fetched, the range is one and is already full.
  EXPECT_EQ(bar.upper, 1);
  EXPECT_EQ(bar.pos, 1);
  EXPECT_EQ(board.messageLabel.text, kSetupDownloaded);
  EXPECT_EQ(FileCrc32(Installed("setup.exe")), Crc(kSetupProgram));
}

TEST_F(UpdateRunTest, APresentSetupProgramGoesStraightToTheSetupStep) {
  Publish({{"a.zip", "a.bin", "out of date"}});
  Install("setup.exe", kSetupProgram);
  Run();
  EXPECT_EQ(Hits("a.zip"), 0);
  EXPECT_EQ(board.messageLabel.text, kSetupAlreadyThere);
  // Once a current setup program is found the run skips straight to the setup step, so a.zip is
  // never fetched even though a.bin is out of date.
  EXPECT_EQ(board.overallProgress.Values().upper, 2);  // counted, never fetched

  // Present but not current: extracted anew from whatever lies at the archive
  // path, here nothing, so the install finds no program.
  desktop.SetSpawnPrograms(true);
  Install("setup.exe", "stale");
  // The list, the templates and the label are reset so the second Run decodes afresh and its own
  // ready text is what gets checked.
  list = {};
  templateList.Clear();
  board.ChangeControls([&] { board.messageLabel = {}; });
  Run();
  EXPECT_EQ(board.messageLabel.text, kSetupDownloaded);
  EXPECT_FALSE(fs::exists(Installed("setup.exe")));
  EXPECT_FALSE(run->RunInstaller());
  EXPECT_EQ(Messages().back(), "WARNING: Installer not found");
}

TEST_F(UpdateRunTest, PendingPatchesAndOutOfDateItemsMakeTheRange) {
  Publish({{"a.zip", "a.bin", "a"}, {"b.zip", "b.bin", "b"}},
          {{"p1", "patch_101", 0}, {"p2", "patch_-3", 0}, {"p3", "patch_100", 0}});
  Run();
  const ProgressModel bar = board.overallProgress.Values();
  // The two item archives and the setup archive are fetched, so pos reaches 3 while the two
  // pending patches stay uncounted.
  EXPECT_EQ(bar.upper, 5);  // two pending patches, the archive and two items
  EXPECT_EQ(bar.pos, 3);
  EXPECT_EQ(list.newestPatch, 101u);
}

TEST_F(UpdateRunTest, AZeroCrcItemWithItsFileMissingIsCurrent) {
  Publish({});
  auto entries = std::vector<VersionEntry>{{"setup.exe", "setup.exe", Crc(kSetupProgram)},
                                           {"setup.zip", "setup.rar", Crc(setupRar)},
                                           {"opt.zip", "optional.cfg", 0}};
  PublishList(entries);
  Run();
  // A zero CRC whose file is missing counts as current, so the item is neither fetched nor
  // counted.
  EXPECT_EQ(Hits("opt.zip"), 0);
  EXPECT_EQ(board.overallProgress.Values().upper, 1);  // only the archive
}

TEST(UpdateRunNames, ZipPathsAndStatusTexts) {
  const std::pair<const char*, const char*> zips[] = {
      {"/g/QuorvixInstaller/data/sound.pak", "/g/QuorvixInstaller/data/sound.zip"},
      {"/g/QuorvixInstaller/readme", "/g/QuorvixInstaller/readme.zip"},
      {"/home/j.doe/Tools/QuorvixInstaller/readme", "/home/j.doe/Tools/QuorvixInstaller/readme.zip"},
      {"/g/QuorvixInstaller/a.tar.gz", "/g/QuorvixInstaller/a.tar.zip"},
      {"/g/QuorvixInstaller/.hidden", "/g/QuorvixInstaller/.zip"},
  };
  // The last extension of the final name becomes .zip, or .zip is added when there is none; dots
  // in folder names never count, and ".hidden" becomes ".zip".
  for (const auto& [path, zip] : zips) EXPECT_EQ(ZipPathOf(path), zip);
  EXPECT_EQ(DownloadingText("client/data.vfs"), "Downloading client/data");
  EXPECT_EQ(DownloadingText("readme"), "Downloading readme");
  // DownloadingText cuts only the last extension: "a.b.c" gives "a.b".
  EXPECT_EQ(DownloadingText("a.b.c"), "Downloading a.b");
}

TEST_F(UpdateRunTest, AProgramFolderNamedLikeTheLauncherMakesNoLauncherItem) {
  // The folder name holds the launcher's name, yet with no launcher entry listed nothing is
  // started and the data item is fetched once as usual.
  program = Path("TalmethGames");
  fs::create_directories(program);
  Publish({{"data.zip", "data.bin", "d"}});
  Run();
  EXPECT_EQ(Hits("data.zip"), 1);
  EXPECT_TRUE(desktop.Starts().empty());
  EXPECT_EQ(board.messageLabel.text, kSetupDownloaded);
}

TEST_F(UpdateRunTest, ABrokenItemArchiveIsFetchedAgainFromTheNextMirror) {
  Publish({{"a.zip", "a.bin", "fresh"}, {"b.zip", "b.bin", "bee"}});
  // Cut to 30 bytes, mirror 1's a.zip cannot be unpacked, so the run reports it incomplete and
  // moves on to mirror 2.
  mirrors.Put(1, "a.zip", test::MakeZip({{.name = "a.bin", .data = "fresh"}}).substr(0, 30));
  Install("a.bin", "old contents");
  Run(2);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Incomplete Download: " + Installed("a.zip")});
  EXPECT_EQ(Hits("a.zip", 2), 1);
  // After switching, the run stays on mirror 2 for the items that follow.
  EXPECT_EQ(Hits("b.zip", 1), 0);  // the first mirror is never asked again
  EXPECT_EQ(test::ReadAll(Installed("a.bin")), "fresh");
  EXPECT_EQ(board.messageLabel.text, kSetupDownloaded);
}

TEST_F(UpdateRunTest, AWrongItemIsDeletedAndTheRunStallsWithoutMirrors) {
  Publish({{"a.zip", "a.bin", "fresh"}});
  // Mirror 1 serves the wrong bytes and mirror 2 an entry that climbs out of the folder: each
  // gives one CRC mismatch, and with no mirror left the connect error follows.
  mirrors.Put(1, "a.zip", test::MakeZip({{.name = "a.bin", .data = "tampered"}}));
  mirrors.Put(2, "a.zip", test::MakeZip({{.name = "../../elsewhere.bin", .data = "fresh"}}));
  Install("a.bin", "old contents");
  Run(2);
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "CRC Mismatched: " + Installed("a.bin"),
                            "CRC Mismatched: " + Installed("a.bin"),
                            std::string("Error: ") + kConnectFailedText}));
  EXPECT_FALSE(fs::exists(Installed("a.bin")));  // the old file went before the download
  // An entry that is not the listed file does not stay either.
  EXPECT_FALSE(fs::exists(Installed("elsewhere.bin")));
  EXPECT_FALSE(fs::exists(Path("elsewhere.bin")));
  // The run never reaches the setup step, so the button stays locked.
  EXPECT_TRUE(board.installButton.locked);
}

TEST_F(UpdateRunTest, AnUnusableListIsFetchedAgainThenGivesUp) {
  const std::string good = *EncodeVersionList(1, 0, {{"s", "setup.exe", 1}, {"r", "setup.rar", 2}});
  const std::pair<const char*, std::string> lists[] = {
      {"not a zip", "plain text"},
      {"truncated", test::MakeZip({{.name = "version.bin", .data = good.substr(0, good.size() - 3)}})},
      {"one item", test::MakeZip({{.name = "version.bin",
                                   .data = *EncodeVersionList(1, 0, {{"s", "setup.exe", 1}})}})},
      {"climbs out", test::MakeZip({{.name = "version.bin",
                                     .data = *EncodeVersionList(1, 0, {{"s", "setup.exe", 1},
                                                                       {"r", "../../x", 2}})}})},
      {"too long", test::MakeZip({{.name = "version.bin",
                                   .data = *EncodeVersionList(1, 0, {{"s", "setup.exe", 1},
                                                                     {"r", std::string(250, 'r'), 2}})}})},
      {"no entries", test::MakeZip({})},
  };
  // Each bad list gets a fresh run; with two mirrors it adds three messages, of which only the
  // first and the last are pinned.
  for (const auto& [what, bytes] : lists) {
    templateList.Clear();
    list = {};
    downloader.reset();
    const size_t before = desktop.Messages().size();
    mirrors.PutBoth("version.zip", bytes);
    // Neither the bad list nor its archive may leave anything behind, and a list that climbs out
    // of the folder never creates the x it names.
    Run(2);
    const auto all = Messages();
    ASSERT_EQ(all.size(), before + 3) << what;
    EXPECT_EQ(all[before], "Incomplete Download: " + run->VersionArchivePath()) << what;
    EXPECT_EQ(all[before + 2], std::string("Error: ") + kConnectFailedText) << what;
    EXPECT_FALSE(fs::exists(run->VersionArchivePath())) << what;
    EXPECT_TRUE(fs::exists(program)) << what;
    EXPECT_FALSE(fs::exists(Path("x"))) << what;
  }
}

TEST_F(UpdateRunTest, AHundredThousandCurrentItemsPassInOneLoop) {
  VersionList big;
  big.items.push_back({"setup.exe", Installed("setup.exe"), Crc(kSetupProgram)});
  // A zero CRC with setup.rar absent counts as current, as do the 100000 filler items.
  big.items.push_back({"setup.zip", Installed("setup.rar"), 0});
  for (int i = 0; i < 100000; ++i) big.items.push_back({"x", Installed("none"), 0});
  list = big;
  templateList.Append(server.Url("/m1/%s"));
  // The downloader is never started; AdvanceToItem is called directly, so every item is checked
  // within one call.
  downloader = std::make_unique<Downloader>(board, templateList);
  UpdateRun direct(list, board, *downloader, program);
  // On a thread with a small stack: recursion would overflow it.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t worker;
  auto body = [](void* run) -> void* {
    static_cast<UpdateRun*>(run)->AdvanceToItem(0);
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&worker, &attributes, body, &direct), 0);
  pthread_join(worker, nullptr);
  // 2 setup entries plus 100000 fillers: the index ends one past the last item.
  EXPECT_EQ(list.currentIndex, 100002u);
  EXPECT_EQ(board.messageLabel.text, kSetupDownloaded);
}

const std::string kNewLauncher = "new launcher build 2";

TEST_F(UpdateRunTest, LauncherItemCases) {
  struct Case {
    const char* what;
    // By default the launcher sits one folder above QuorvixInstaller, which is
    // program/Talmeth.exe.
    std::string listed = "../Talmeth.exe";
    std::string installed = "old launcher";
    bool skip = false;
    std::string entry = "Talmeth.new";
    std::string served = kNewLauncher;
    bool becomesCurrent = false;
    std::vector<std::string> messages;
    bool handedOver = false;
  } cases[] = {
      {.what = "current", .installed = kNewLauncher},
      {.what = "skipped", .skip = true, .messages = {"Warning: Skipping Launcher Update"}},
      {.what = "skipped but current", .installed = kNewLauncher, .skip = true},
      {.what = "unpacks elsewhere", .listed = "bin/Talmeth.exe", .messages = {"Warning: Skipping Launcher Update"}},
      {.what = "entry in other case", .entry = "talmeth.new",
       .messages = {"Incomplete Download (Launcher): PROGRAM/QuorvixInstaller/../Talmeth.zip", "CONNECT"}},
      {.what = "wrong CRC", .served = "tampered launcher",
       .messages = {"CRC Mismatch (Launcher): PROGRAM/QuorvixInstaller/../Talmeth.zip", "CONNECT"}},
      {.what = "became current while downloading", .becomesCurrent = true},
      {.what = "handed over", .handedOver = true},
  };
  for (const auto& c : cases) {
    fs::remove_all(program);
    fs::create_directories(program);
    list = {};
    templateList.Clear();
    downloader.reset();
    desktop.Forget();
    board.skipSelfUpdate = c.skip;
    board.ChangeControls([&] { board.messageLabel = {}; });
    test::WriteAll(program + "/Talmeth.exe", c.installed);
    // For the becomesCurrent case the installed launcher is replaced while its archive is being
    // served.
    mirrors.onServe = [&](const std::string& remote) {
      if (c.becomesCurrent && remote == "Talmeth.zip") test::WriteAll(program + "/Talmeth.exe", kNewLauncher);
    };
    Publish({{"a.zip", "a.bin", "a"}});
    auto entries = std::vector<VersionEntry>{{"setup.exe", "setup.exe", Crc(kSetupProgram)},
                                             {"setup.zip", "setup.rar", Crc(setupRar)},
                                             {"Talmeth.zip", c.listed, Crc(kNewLauncher)},
                                             {"a.zip", "a.bin", Crc("a")}};
    PublishList(entries);
    mirrors.PutBoth("Talmeth.zip", test::MakeZip({{.name = c.entry, .data = c.served}}));
    // Taken before the run, because hit counts carry over from earlier cases.
    const int itemHits = Hits("a.zip");
    Run();
    std::vector<std::string> expected;
    for (std::string m : c.messages) {
      if (m == "CONNECT") m = std::string("Error: ") + kConnectFailedText;
      // PROGRAM stands for the program folder, and CONNECT for the full connect-failure message.
      if (auto at = m.find("PROGRAM"); at != std::string::npos) m.replace(at, 7, program);
      expected.push_back(m);
    }
    EXPECT_EQ(Messages(), expected) << c.what;
    // Only a hand-over ends the process, and it does so with exit code 0.
    EXPECT_EQ(desktop.EndCodes(), c.handedOver ? std::vector<int>{0} : std::vector<int>{}) << c.what;
    if (c.handedOver) {
      // The updater was asked for although it is missing; the rest of the list waits.
      ASSERT_EQ(desktop.Starts().size(), 1u);
      EXPECT_EQ(desktop.Starts()[0].path, program + "/TalmethUpdate.exe");
      EXPECT_EQ(test::ReadAll(program + "/Talmeth.new"), kNewLauncher);
      EXPECT_EQ(Hits("a.zip"), itemHits);
    } else {
      EXPECT_TRUE(desktop.Starts().empty()) << c.what;
      EXPECT_FALSE(fs::exists(program + "/Talmeth.new")) << c.what;
    }
    // The run counts as finished when it reported nothing or only a warning, and only then is the
    // ready text shown.
    const bool finished = c.messages.empty() || c.messages[0].rfind("Warning", 0) == 0;
    EXPECT_EQ(board.messageLabel.text, finished && !c.handedOver ? kSetupDownloaded : "") << c.what;
    EXPECT_FALSE(fs::exists(program + "/Talmeth.zip")) << c.what;
  }
}

TEST_F(UpdateRunTest, AnArchivedProgramThatDoesNotMatchIsNeverStarted) {
  // The archived program's bytes differ from the listed CRC, so it is never extracted.
  setupRar = test::MakeRar4({{.name = "setup.exe", .data = "#!/bin/sh\necho not the listed program\n"}});
  Publish({});
  Run();
  EXPECT_EQ(board.messageLabel.text, kSetupDownloaded);
  EXPECT_FALSE(fs::exists(Installed("setup.exe")));
  bool closed = false;
  run->OnInstallClicked([&] { closed = true; });
  EXPECT_FALSE(closed);
  // With no program found, the click reports it and leaves the window open.
  EXPECT_EQ(Messages(), std::vector<std::string>{"WARNING: Installer not found"});
}

TEST_F(UpdateRunTest, TheInstallButtonWaitsForItsUnlockAndRetriesAfterAFailedStart) {
  Publish({});
  Run();
  // A program that cannot start: no execute permission can help a folder.
  fs::remove(Installed("setup.exe"));
  // A folder in place of setup.exe makes the start fail.
  fs::create_directories(Installed("setup.exe"));
  int closes = 0;
  board.ChangeControls([&] { board.installButton.locked = true; });
  run->OnInstallClicked([&] { ++closes; });
  EXPECT_TRUE(desktop.Messages().empty());  // a locked button does nothing
  board.ChangeControls([&] { board.installButton.locked = false; });
  run->OnInstallClicked([&] { ++closes; });
  EXPECT_EQ(Messages(), std::vector<std::string>{"WARNING: Installer not found"});
  // A failed start leaves the button unlocked so it can be clicked again.
  EXPECT_FALSE(board.installButton.locked);
  fs::remove(Installed("setup.exe"));
  test::WriteAll(Installed("setup.exe"), kSetupProgram);  // no execute bit: the run adds it
  run->OnInstallClicked([&] { ++closes; });
  EXPECT_EQ(closes, 1);
  // Both the failed start and the working one were recorded as starts, and only the working one
  // closed the window.
  EXPECT_EQ(desktop.Starts().size(), 2u);
}

}  // namespace
}  // namespace quorvix
