// The installer's window, real, under Xvfb: pixels read back from its own
// drawing and from the X server, input sent through XTest.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/main_window.h"
#include "gui/gui_support.h"
#include "support/archive_writers.h"
#include "support/http_server.h"
#include "support/sandbox.h"
#include "transfer/file_crc32.h"
#include "webpanel/web_panel.h"

// After httplib: Xlib's macros (Success, ...) would break it.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace quorvix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Pixel;
using test::Snapshot;

// The window's own colour, which empty areas, hidden bars and a missing background paint as.
constexpr Pixel kNavy{0, 3, 30};

// A pixel of one of the skin's images.
Pixel SkinPixel(const char* name, int x, int y) {
  // The image is loaded afresh from the registered resources on each call. Rowstride and channel
  // count are used, so RGB and RGBA images both index correctly. A missing image records a failure
  // and returns an all-zero pixel.
  GdkPixbuf* image = gdk_pixbuf_new_from_resource((std::string("/org/quorvix/installer/") + name).c_str(), nullptr);
  EXPECT_NE(image, nullptr) << name;
  if (!image) return {};
  const guchar* p = gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
                    x * gdk_pixbuf_get_n_channels(image);
  Pixel pixel{p[0], p[1], p[2]};
  g_object_unref(image);
  return pixel;
}

// White text is anti-aliased, so any pixel with all channels above 200 counts.
bool Whiteish(Pixel p) { return p.r > 200 && p.g > 200 && p.b > 200; }

class WindowTest : public test::Sandbox {
 protected:
  // Builds the desktop, installer and dialog in that order, since each later one takes references
  // to the earlier ones. Messages are answered automatically after 50 ms so no message box waits
  // for a person, and links are recorded instead of opened. The page panel is made only when
  // pageBase is given.
  void Open(const std::string& mirrorTemplate, Skin skin = {}, const std::string& pageBase = "") {
    desktop = std::make_unique<GtkDesktop>();
    desktop->AutoAnswerMessages(50ms);
    desktop->SetLinkOpener([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    CommandLine line;
    line.mirrorTemplate = mirrorTemplate;
    installer = std::make_unique<Installer>(*desktop, root.string(), line, "unused");
    dialog = std::make_unique<CTalmethDlg>(*installer, *desktop, skin);
    if (!pageBase.empty()) {
      page = std::make_unique<WebPanel>(*desktop, pageBase, [] { return int64_t{150}; });
      dialog->SetPage(page.get());
    }
    dialog->OnInitDialog();
    ASSERT_TRUE(test::WaitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog->window())); }));
    // The first draw comes after mapping, and the 150 ms pump lets it finish before any pixels are
    // read.
    test::Pump(150ms);
  }
  // Stops the downloader before anything is freed. It then destroys the dialog and the page before
  // the installer and the desktop they were built on.
  void TearDown() override {
    if (dialog) dialog->OnClose();
    if (installer) installer->downloader.Stop();
    dialog.reset();
    page.reset();
    installer.reset();
    desktop.reset();
    Sandbox::TearDown();
  }
  // The window's top-left corner on the screen.
  std::pair<int, int> Origin() const {
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(dialog->window())), &x, &y);
    return {x, y};
  }
  // Pointer to window coordinates (x, y), through the X server.
  void PointAt(int x, int y) {
    // Window coordinates become screen coordinates by adding the origin, since XTest works in
    // screen coordinates.
    const auto [ox, oy] = Origin();
    test::PointerMove(ox + x, oy + y);
  }
  void ClickAt(int x, int y) {
    PointAt(x, y);
    test::PointerButton(true);
    test::PointerButton(false);
  }
  Snapshot Shot() const { return Snapshot(GTK_WIDGET(dialog->window())); }
  // Sets the overall bar's range and position directly on the board and pumps, so the redraw lands
  // in the next Shot.
  void SetOverall(int32_t upper, int32_t pos) {
    installer->board.overallProgress.SetRange(0, upper);
    installer->board.overallProgress.SetPos(pos);
    test::Pump(50ms);
  }

  test::SilentServer silent;  // the run stays at its start
  std::unique_ptr<GtkDesktop> desktop;
  std::unique_ptr<Installer> installer;
  std::unique_ptr<CTalmethDlg> dialog;
  std::unique_ptr<WebPanel> page;
  std::vector<std::string> opened;  // web links handed to the desktop
};

// Positions used below: the status text at x 280 on a bar that starts at 270, and the install
// button's top-left at (23, 370). The button's images lie side by side 229 pixels apart, so the
// locked fourth image starts at 3 * 229.
TEST_F(WindowTest, StartsBorderlessInItsStartingState) {
  Open(silent.Template());
  GtkWidget* window = GTK_WIDGET(dialog->window());
  EXPECT_EQ(gtk_widget_get_allocated_width(window), 683);
  EXPECT_EQ(gtk_widget_get_allocated_height(window), 461);
  EXPECT_FALSE(gtk_window_get_decorated(dialog->window()));
  EXPECT_STREQ(gtk_window_get_title(dialog->window()), "Quorvix Web Installer");
  const Snapshot shot = Shot();
  // "Initiating Download.." in white on the upper bar, 10 pixels in.
  EXPECT_TRUE(shot.Any(280, 376, 120, 22, Whiteish));
  // The nine columns before the text must hold no white, which fixes where the text starts.
  EXPECT_FALSE(shot.Any(270, 376, 9, 22, Whiteish));
  EXPECT_EQ(installer->board.StatusLine(), "Initiating Download..");
  // fileProgress hidden: the background shows; the label is empty.
  EXPECT_EQ(shot.At(400, 410), SkinPixel("background.png", 400, 410));
  EXPECT_FALSE(shot.Any(274, 423, 300, 20, [](Pixel p) { return !(p == kNavy); }));
  // The install button shows its locked image (the fourth).
  for (auto [x, y] : {std::pair{30, 30}, {114, 34}, {60, 20}})
    EXPECT_EQ(shot.At(23 + x, 370 + y), SkinPixel("install_button.png", 3 * 229 + x, y));
  EXPECT_EQ(dialog->installButton().CurrentImage(), CSkinButton::kLocked);
  // The X server shows the same.
  const auto [ox, oy] = Origin();
  // The X server's copy is compared with the window's own drawing at the same point, so what was
  // drawn also reached the screen.
  EXPECT_EQ(test::ScreenPixel(ox + 23 + 114, oy + 370 + 34), shot.At(23 + 114, 370 + 34));
  EXPECT_EQ(desktop->MessagesShown(), 0);
}

TEST_F(WindowTest, TheSizeCannotChange) {
  Open(silent.Template());
  // A resize request beyond the fixed size must leave the allocation unchanged.
  gtk_window_resize(dialog->window(), 900, 700);
  test::Pump(200ms);
  EXPECT_EQ(gtk_widget_get_allocated_width(GTK_WIDGET(dialog->window())), 683);
  EXPECT_EQ(gtk_widget_get_allocated_height(GTK_WIDGET(dialog->window())), 461);
  EXPECT_FALSE(gtk_window_get_resizable(dialog->window()));
}

TEST_F(WindowTest, TheTopStripDragsTheWindowButNotItsSmallButtons) {
  Open(silent.Template());
  // Presses above y = 50 in the top strip drag the window. Presses at y = 50, on the minimise
  // button at (639, 15) and in the interior do not.
  struct Case {
    int x, y;
    bool moves;
  } cases[] = {{300, 49, true}, {0, 0, true}, {300, 50, false}, {639, 15, false}, {400, 200, false}};
  // Each case takes the origin anew, because earlier drags moved the window. The pointer goes
  // down, moves by (40, 30) and then (60, 45), and comes up, so a drag must move the window by
  // exactly the final (60, 45).
  for (const auto& c : cases) {
    const auto before = Origin();
    auto screen = [&](int dx, int dy) { test::PointerMove(before.first + c.x + dx, before.second + c.y + dy); };
    screen(0, 0);
    test::PointerButton(true);
    screen(40, 30);
    screen(60, 45);
    test::PointerButton(false);
    test::Pump(100ms);
    const auto after = Origin();
    EXPECT_EQ(after != before, c.moves) << "press at " << c.x << "," << c.y;
    if (c.moves) {
      EXPECT_EQ(after.first - before.first, 60);
      EXPECT_EQ(after.second - before.second, 45);
    }
  }
  // The press at 639,15 went to the minimise button: it clicked instead.
  EXPECT_EQ(dialog->IconifyRequests(), 0);  // released away from it: no click
  ClickAt(639, 15);
  EXPECT_EQ(dialog->IconifyRequests(), 1);
}

TEST_F(WindowTest, BarsFillTheirWorkedWidths) {
  Open(silent.Template());
  // FilledWidth truncates 363 * percent / 100. For 33 that is 119.79, so 119; for 50 it is 181,
  // and for 99 it is 359.
  const std::pair<int, int> widths[] = {{33, 119}, {50, 181}, {99, 359}, {100, 363}, {0, 0}};
  for (auto [percent, filled] : widths) {
    EXPECT_EQ(CProgressCtrlST::FilledWidth(363, percent), filled);
    SetOverall(100, percent);
    const Snapshot shot = Shot();
    const int y = 372 + 25;  // below the text
    // The last filled column must come from the fill image and the first unfilled one from the
    // back image, each sampled at row 25. The checks are skipped at 0 and 363, where one side has
    // no column.
    if (filled > 0) EXPECT_EQ(shot.At(270 + filled - 1, y), SkinPixel("overall_fill.png", filled - 1, 25)) << percent;
    if (filled < 363) EXPECT_EQ(shot.At(270 + filled, y), SkinPixel("overall_back.png", filled, 25)) << percent;
  }
}

TEST_F(WindowTest, InstallButtonImagesFollowThePointer) {
  Open(silent.Template());
  // Samples the same point, (114, 34), in button image index and in the window.
  auto image = [&](int index) { return SkinPixel("install_button.png", index * 229 + 114, 34); };
  auto shown = [&] { return Shot().At(23 + 114, 370 + 34); };
  PointAt(100, 400);
  test::Pump(50ms);
  EXPECT_EQ(shown(), image(CSkinButton::kLocked));  // hovering changes nothing while locked
  test::PointerButton(true);
  EXPECT_EQ(shown(), image(CSkinButton::kLocked));
  test::PointerButton(false);
  EXPECT_EQ(desktop->MessagesShown(), 0);  // the locked press made no click

  // The unlock goes through ChangeControls. The pointer then leaves and re-enters the button, so
  // an enter event brings up the hover image.
  installer->board.ChangeControls([&] { installer->board.installButton.locked = false; });
  PointAt(10, 200);
  PointAt(100, 400);
  ASSERT_TRUE(test::WaitUntil([&] { return dialog->installButton().CurrentImage() == CSkinButton::kHover; }, 2s));
  EXPECT_EQ(shown(), image(CSkinButton::kHover));
  test::PointerButton(true);
  EXPECT_EQ(shown(), image(CSkinButton::kPressed));
  PointAt(10, 200);  // released away from the button: no click
  test::PointerButton(false);
  EXPECT_EQ(shown(), image(CSkinButton::kNormal));
  EXPECT_EQ(desktop->MessagesShown(), 0);
  // A click starts the setup program; there is none, so the run says so.
  ClickAt(100, 400);
  ASSERT_TRUE(test::WaitUntil([&] { return desktop->MessagesShown() == 1; }, 2s));
  EXPECT_EQ(desktop->LastMessage(), "WARNING: Installer not found");
  // The auto-answered warning leaves the window open.
  EXPECT_FALSE(dialog->Closed());
}

TEST_F(WindowTest, SpaceOnTheLockedInstallButtonDoesNothing) {
  Open(silent.Template());
  // The locked button holds keyboard focus at start, so the space press reaches it.
  ASSERT_TRUE(gtk_widget_has_focus(dialog->installButton().widget()));
  test::Key("space");
  test::Pump(100ms);
  EXPECT_EQ(desktop->MessagesShown(), 0);
  EXPECT_FALSE(dialog->Closed());
}

TEST_F(WindowTest, TheMaskColourRemovesExactlyThePureGreen) {
  Open(silent.Template());
  const Snapshot shot = Shot();
  int masked = 0, kept = 0;
  // The minimise button sits at (629, 5). Each of its 20 x 20 source pixels that is exactly pure
  // green must show the background beneath. Every other pixel, near-greens included, must show
  // unchanged.
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      const Pixel source = SkinPixel("minimize_button.png", x, y);
      const bool green = source == Pixel{0, 255, 0};
      const Pixel expected = green ? SkinPixel("background.png", 629 + x, 5 + y) : source;
      EXPECT_EQ(shot.At(629 + x, 5 + y), expected) << x << "," << y;
      (green ? masked : kept)++;
    }
  }
  // Both counts must be non-zero, so the image exercised both the masked path and the kept path.
  EXPECT_GT(masked, 0);
  EXPECT_GT(kept, 0);
}

TEST_F(WindowTest, EscapeAndTheCloseButtonEndTheWindow) {
  // Each way of closing gets a fresh window: the fixture is torn down and the sandbox set up again
  // inside the loop. The loop ends with a set-up sandbox, which the fixture's own TearDown then
  // removes.
  for (const char* how : {"Escape", "close button", "Return", "window manager"}) {
    Open(silent.Template());
    bool ended = false;
    dialog->onClosed = [&] { ended = true; };
    // (665, 15) is the close button in the top strip.
    if (std::string(how) == "close button") ClickAt(665, 15);
    else if (std::string(how) == "window manager") gtk_window_close(dialog->window());
    else test::Key(how);
    ASSERT_TRUE(test::WaitUntil([&] { return ended; }, 2s)) << how;
    // Every route to closing must set closingRequested on the board, not just close the window.
    EXPECT_TRUE(installer->board.closingRequested) << how;
    TearDown();
    dialog.reset();
    installer.reset();
    Sandbox::SetUp();
  }
}

TEST_F(WindowTest, AMissingBackgroundIsReportedOnceAndTheWindowStillOpens) {
  Skin skin;
  skin.background = "/org/quorvix/installer/missing.png";
  Open(silent.Template(), skin);
  // A background that cannot load gives exactly one message, and the window paints its own colour
  // instead.
  EXPECT_EQ(desktop->MessagesShown(), 1);
  EXPECT_EQ(desktop->LastMessage(), "Error: IDC_BACKGROUND NULL");
  EXPECT_EQ(Shot().At(300, 200), kNavy);
  EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(dialog->window())));
}

TEST_F(WindowTest, ABarWithoutItsImagesPaintsPlainly) {
  Skin skin;
  skin.overallFill = "/org/quorvix/installer/missing.png";
  Open(silent.Template(), skin);
  // Range 2 at position 1 is 50 percent, which is 181 of 363 pixels. So x 320 lies in the plain
  // fill colour and x 570 in the plain back colour.
  SetOverall(2, 1);
  const Snapshot shot = Shot();
  // Half filled in the plain colours, the status line still on it.
  EXPECT_EQ(shot.At(270 + 50, 372 + 25), (Pixel{51, 128, 230}));
  EXPECT_EQ(shot.At(270 + 300, 372 + 25), (Pixel{26, 26, 38}));
  EXPECT_TRUE(shot.Any(280, 376, 120, 22, Whiteish));
  EXPECT_EQ(desktop->MessagesShown(), 0);
}

TEST_F(WindowTest, ButtonImagesThatCannotBeCutAreReported) {
  Skin skin;
  skin.minimizeButton = "/org/quorvix/installer/missing.png";
  Open(silent.Template(), skin);
  EXPECT_EQ(desktop->MessagesShown(), 3);  // not loaded, not added, not four
  EXPECT_EQ(desktop->LastMessage(), "Error: ImageList.GetImageCount() != 4");
  // Five images wide: the count warning, five images kept.
  CSkinButton wide(*desktop, nullptr);
  wide.LoadBitmaps("/org/quorvix/installer/install_button.png", Rgb(0, 0, 0), 183, 68);
  EXPECT_EQ(wide.ImageCount(), 5u);
  EXPECT_EQ(desktop->LastMessage(), "Error: ImageList.GetImageCount() != 4");
  EXPECT_EQ(desktop->MessagesShown(), 4);
}

// The whole update in the window against a loopback mirror.
class WindowRunTest : public WindowTest {
 protected:
  // Publishes three items: a setup script that creates a .ran file next to itself when run, a RAR
  // holding that script, and a large data file. Each is listed with the CRC32 of its unpacked
  // bytes. The list, the RAR and the data file are each served inside a zip.
  void Publish() {
    const std::string setup = "#!/bin/sh\ntouch \"$0.ran\"\n";
    const std::string rar = test::MakeRar4({{.name = "setup.exe", .data = setup}});
    // 3 << 20 is 3,145,728 bytes. At 256 KiB a chunk that is 12 chunks with a 40 ms pause before
    // each, about half a second of transfer, long enough for its status to be seen.
    const std::string big(3 << 20, 'b');
    const auto list = EncodeVersionList(1, 0, {{"setup.exe", "setup.exe", Crc32(0, setup.data(), setup.size())},
                                               {"setup.zip", "setup.rar", Crc32(0, rar.data(), rar.size())},
                                               {"data/big.zip", "data/big.pak", Crc32(0, big.data(), big.size())}});
    files["version.zip"] = test::MakeZip({{.name = "version.dat", .data = *list}});
    files["setup.zip"] = test::MakeZip({{.name = "setup.rar", .data = rar}});
    // Zip method 0 stores big.pak uncompressed, so the download is about as large as the data.
    files["data/big.zip"] = test::MakeZip({{.name = "big.pak", .data = big, .method = 0}});
    // Items come slowly, so the transfer text has time to show.
    server.routes().Get(R"(/install/(.*))", [this](const httplib::Request& q, httplib::Response& s) {
      const std::string body = files.at(q.matches[1].str());
      // The list comes late enough for the start to be seen.
      const auto pause = q.matches[1].str() == "version.zip" ? 400ms : 40ms;
      // The body is copied into the provider, which runs after this handler returns. Each call
      // sleeps and then writes at most 256 KiB starting at offset.
      s.set_content_provider(body.size(), "application/zip",
                             [body, pause](size_t offset, size_t, httplib::DataSink& sink) {
                               std::this_thread::sleep_for(pause);
                               const size_t n = std::min<size_t>(256 * 1024, body.size() - offset);
                               return sink.write(body.data() + offset, n);
                             });
    });
  }
  std::map<std::string, std::string> files;
  test::TestServer server;
};

TEST_F(WindowRunTest, AWholeRunEndsReadyAndTheInstallButtonStartsTheSetup) {
  Publish();
  Open(server.Url("/install/%s"));
  // Status lines are sampled on every loop round, since the run passes through them faster than a
  // single look would catch.
  std::set<std::string> statuses = {installer->board.StatusLine()};
  bool transferShown = false;
  auto ready = [&] {
    statuses.insert(installer->board.StatusLine());
    // rfind from position 0 can only match at the start, so this is a prefix test.
    transferShown |= dialog->messageLabel().Text().rfind("Downloading: ", 0) == 0;
    return !installer->board.installButton.locked;
  };
  ASSERT_TRUE(test::WaitUntil(ready, 30s));
  EXPECT_TRUE(statuses.count("Initiating Download.."));
  EXPECT_TRUE(statuses.count("Downloading data/big"));
  EXPECT_TRUE(transferShown);
  test::Pump(600ms);  // two ticks of the transfer timer: the message stays
  EXPECT_EQ(dialog->messageLabel().Text(), kSetupDownloaded);
  const Snapshot shot = Shot();
  // Both bars gone: their area is the window's own colour.
  EXPECT_FALSE(shot.Any(270, 372, 363, 49, [](Pixel p) { return !(p == kNavy); }));
  EXPECT_EQ(shot.At(23 + 114, 370 + 34), SkinPixel("install_button.png", 114, 34));  // normal image
  EXPECT_TRUE(shot.Any(274, 423, 300, 20, [](Pixel p) { return p.r > 90 && p.r == p.g; }));  // grey text
  EXPECT_EQ(gtk_widget_get_tooltip_text(dialog->installButton().widget()), std::string("INSTALL NOW"));

  bool ended = false;
  dialog->onClosed = [&] { ended = true; };
  // The unlocked button closes the window and runs the setup, which leaves setup.exe.ran in
  // QuorvixInstaller under the sandbox.
  ClickAt(100, 400);
  ASSERT_TRUE(test::WaitUntil([&] { return ended; }, 5s));
  EXPECT_TRUE(test::WaitUntil([&] { return fs::exists(Path("QuorvixInstaller/setup.exe.ran")); }, 5s));
  EXPECT_EQ(desktop->MessagesShown(), 0);
}

// Windows on the screen: the installer's, and nothing a page opened.
unsigned VisibleToplevels() {
  unsigned count = 0;
  // g_list_free frees only the list; the windows stay with GTK.
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next) count += gtk_widget_get_visible(GTK_WIDGET(w->data)) ? 1 : 0;
  g_list_free(all);
  return count;
}

// The publisher's page in the window, with the real engine.
class PageTest : public WindowTest {
 protected:
  // /new2017/ is a red page larger than the panel with two green links whose fragments start #go=.
  // Its script sets the title from window.external properties and, once loaded, tries a dialog and
  // a popup and then sets the fragment to loaded. /shy/ never sets that fragment.
  void SetUp() override {
    WindowTest::SetUp();
    server.routes().Get("/new2017/", [](const httplib::Request&, httplib::Response& s) {
      s.set_content(R"(<!DOCTYPE html><html><head><style>
          html, body { margin: 0; background: rgb(200, 30, 30); }
          a { position: absolute; left: 20px; width: 200px; height: 40px; background: rgb(30, 200, 30); }
          #go { top: 100px; } #file { top: 200px; } #big { width: 2000px; height: 2000px; }
        </style></head><body><div id="big"></div>
        <a id="go" href="#go=https://quorvix.example/news"></a>
        <a id="file" href="#go=file:///etc/passwd"></a>
        <script>
          document.title = [window.external.xxyyzz, typeof window.external.xx,
                            typeof window.external.XXYYZZ].join(",");
          window.addEventListener("load", function () {
            alert("no dialogs"); window.open("http://127.0.0.1:1/");
            location.hash = "loaded";
          });
        </script></body></html>)", "text/html");
    });
    server.routes().Get("/shy/", [](const httplib::Request&, httplib::Response& s) {
      s.set_content("<html><body style='background: rgb(200, 30, 30)'>never says it has loaded</body></html>",
                    "text/html");
    });
  }
  CBrowser& browser() { return page->browser(); }
  // The panel waits at x 700, beyond the window's 683-pixel width, and moves to 0 when revealed.
  bool Revealed() { return browser().X() == 0; }
  test::TestServer server;
};

TEST_F(PageTest, ThePanelAppearsWhenThePageSaysItHasLoaded) {
  Open(silent.Template(), {}, server.Url("/new2017/"));
  EXPECT_EQ(browser().X(), 700);
  // The page is loaded with a ?t=200 query added to the base address.
  EXPECT_EQ(browser().LocationURL().rfind(server.Url("/new2017/?t=200"), 0), 0u) << browser().LocationURL();
  ASSERT_TRUE(test::WaitUntil([&] { return Revealed(); }, 15s)) << browser().LocationURL();
  test::Pump(300ms);
  const Snapshot shot = Shot();
  const Pixel red{200, 30, 30};
  EXPECT_EQ(shot.At(300, 300), red);
  // No scroll bar at the right or bottom edge, though the page is far larger.
  EXPECT_FALSE(shot.Any(585, 60, 15, 280, [&](Pixel p) { return !(p == red); }));
  EXPECT_FALSE(shot.Any(250, 335, 300, 15, [&](Pixel p) { return !(p == red); }));
  // Right of the panel the window shows through.
  EXPECT_EQ(shot.At(640, 200), SkinPixel("background.png", 640, 200));
  const auto [ox, oy] = Origin();
  EXPECT_EQ(test::ScreenPixel(ox + 300, oy + 300), red);
  // The top strip drags the window over the page too.
  test::PointerMove(ox + 300, oy + 30);
  test::PointerButton(true);
  test::PointerMove(ox + 330, oy + 50);
  test::PointerButton(false);
  test::Pump(100ms);
  // The drag of (30, 20) over the page moved the window by the same amount.
  EXPECT_EQ(Origin(), std::make_pair(ox + 30, oy + 20));
  // The page read its external object before anything else ran.
  EXPECT_STREQ(webkit_web_view_get_title(WEBKIT_WEB_VIEW(browser().widget())), "Wibble,undefined,undefined");
  // alert() showed nothing; window.open() opened nothing.
  EXPECT_GE(browser().refusedDialogs, 1);
  // Only the installer's window is visible, so window.open produced no toplevel.
  EXPECT_EQ(VisibleToplevels(), 1u);
}

// The document completes but never sets the loaded fragment. Half a second later the panel is
// still off to the side and the background shows.
TEST_F(PageTest, APageThatNeverSaysLoadedStaysOutOfSight) {
  Open(silent.Template(), {}, server.Url("/shy/"));
  ASSERT_TRUE(test::WaitUntil([&] { return browser().ReadyState() == kReadyStateComplete; }, 15s));
  test::Pump(500ms);
  EXPECT_EQ(browser().X(), 700);
  EXPECT_EQ(Shot().At(300, 200), SkinPixel("background.png", 300, 200));
}

TEST_F(PageTest, RightClickShowsNoMenuAndGoLinksOpenOnlyWebAddresses) {
  Open(silent.Template(), {}, server.Url("/new2017/"));
  ASSERT_TRUE(test::WaitUntil([&] { return Revealed(); }, 15s));
  test::Pump(300ms);
  const auto [ox, oy] = Origin();
  test::PointerMove(ox + 300, oy + 300);
  // Button 3 is the right button; its press and release go straight through XTest.
  XTestFakeButtonEvent(gdk_x11_display_get_xdisplay(gdk_display_get_default()), 3, True, CurrentTime);
  XTestFakeButtonEvent(gdk_x11_display_get_xdisplay(gdk_display_get_default()), 3, False, CurrentTime);
  // The refused context menu is counted, and no menu window appears.
  ASSERT_TRUE(test::WaitUntil([&] { return browser().refusedMenus == 1; }, 5s));
  test::Pump(300ms);
  EXPECT_EQ(VisibleToplevels(), 1u);

  const std::string home = server.Url("/new2017/?t=200");
  ClickAt(120, 120);  // the "#go=" https link
  ASSERT_TRUE(test::WaitUntil([&] { return !opened.empty(); }, 10s));
  EXPECT_EQ(opened, std::vector<std::string>{"https://quorvix.example/news"});
  // After a go link the page returns to its home address with the loaded fragment and is revealed
  // again before the next click.
  ASSERT_TRUE(test::WaitUntil([&] { return browser().LocationURL() == home + "#loaded" && Revealed(); }, 15s));
  test::Pump(300ms);
  ClickAt(120, 220);  // "#go=file:///etc/passwd": nothing opens, the home page comes back
  // First waits until the file link has taken effect, seen in the address or in the panel going
  // out of sight. Otherwise the next wait for home could be met by the state before the click.
  ASSERT_TRUE(test::WaitUntil([&] { return browser().LocationURL().find("#go=file") != std::string::npos ||
                                           browser().X() == 700; }, 10s));
  ASSERT_TRUE(test::WaitUntil([&] { return browser().LocationURL() == home + "#loaded" && Revealed(); }, 15s));
  // The file: address was never handed to the opener; only the https link was.
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace quorvix

// Registers the Xvfb environment before the tests run. gtest owns and deletes it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new quorvix::test::XvfbEnvironment);
  return RUN_ALL_TESTS();
}
