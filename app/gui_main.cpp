// quorvix-installer: the installer's skinned window.

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/main_window.h"
#include "webpanel/web_panel.h"
#include "platform/process.h"
#include "platform/single_instance.h"

int main(int argc, char** argv) {
  using namespace quorvix;
  // Help is handled before gtk_init_check, so it prints even where no display can be opened.
  const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (line.help) {
    // The doubled %%s prints a literal %s in the text; only the last %s takes QUORVIX_PAGE_BASE.
    std::printf("Usage: quorvix-installer [noselfupdate] [url TEMPLATE] [--page ADDRESS] [--help]\n\n"
                "The installer's window: brings the game's files in this program's folder up to\n"
                "date and prepares the game's setup program. Without a display, use\n"
                "quorvix-installer-cli.\n\n"
                "  noselfupdate    do not update the launcher (Talmeth.exe)\n"
                "  url TEMPLATE    download from TEMPLATE (one %%s for the file name) instead of\n"
                "                  the built-in mirror; also turns the launcher update off\n"
                "  --page ADDRESS  show the publisher's page from ADDRESS, the page folder\n"
                "                  (for example http://127.0.0.1:8080/new2017/) instead of\n"
                "                  the built-in %s\n", QUORVIX_PAGE_BASE);
    return 0;
  }
  if (!gtk_init_check(&argc, &argv)) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "quorvix-installer: cannot open a display (DISPLAY is %s); "
                 "run quorvix-installer-cli to install without a window.\n",
                 display && *display ? display : "not set");
    return 1;
  }
  const std::string folder = ExeFolder();
  // Installer treats its programFolder as the current folder, so the process moves there before
  // anything is built.
  if (::chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "quorvix-installer: cannot enter the program folder %s: %s\n", folder.c_str(),
                 std::strerror(errno));
    return 1;
  }
  const std::string pageBase = line.pageBase.value_or(QUORVIX_PAGE_BASE);
  // PageBaseFits tries the earliest and the latest 32-bit times, so no clock value later in the
  // run can make the home page address too long.
  if (!PageBaseFits(pageBase)) {
    std::fprintf(stderr, "quorvix-installer: the page address is too long (at most %zu characters with "
                 "its time parameter): %s\n", kMaxHomePageUrl, pageBase.c_str());
    return 1;
  }
  GtkDesktop desktop;
  SingleInstance instance;
  if (!instance.Acquired()) {
    // No window exists yet, so the message has no parent.
    desktop.ShowMessage(nullptr, "The launcher is already running.", "Quorvix", MessageStyle::ErrorTopmost);
    return 1;
  }
  // No TransferSettings are passed, so the default limits apply.
  Installer installer(desktop, folder, line, QUORVIX_MIRROR_TEMPLATE);
  {
    // The page and the window live only inside this block, so both are destroyed before main
    // returns while installer outlives them; the clock gives the current time in seconds.
    WebPanel page(desktop, pageBase, [] { return static_cast<int64_t>(std::time(nullptr)); });
    CTalmethDlg dialog(installer, desktop);
    dialog.SetPage(&page);
    // Closing the window ends gtk_main below.
    dialog.onClosed = [] { gtk_main_quit(); };
    // Shows the window and starts the run before the loop is entered.
    dialog.OnInitDialog();
    gtk_main();
    // No worker may outlive the controls it paints through.
    installer.downloader.Stop();
  }
  // Returns 0 whatever state the run reached.
  return 0;
}
