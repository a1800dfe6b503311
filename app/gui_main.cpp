// quorvix-installer: the installer's skinned window.

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "platform/process.h"
#include "platform/single_instance.h"

int main(int argc, char** argv) {
  using namespace quorvix;
  const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (line.help) {
    std::printf("Usage: quorvix-installer [noselfupdate] [url TEMPLATE]\n\n"
                "The installer's window. Options as for quorvix-installer-cli (see its --help);\n"
                "without a display, use quorvix-installer-cli.\n");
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
  if (::chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "quorvix-installer: cannot enter the program folder %s: %s\n", folder.c_str(),
                 std::strerror(errno));
    return 1;
  }
  GtkDesktop desktop;
  SingleInstance instance;
  if (!instance.Acquired()) {
    desktop.ShowMessage(nullptr, "The launcher is already running.", "Quorvix", MessageStyle::ErrorTopmost);
    return 1;
  }
  Installer installer(desktop, folder, line, QUORVIX_MIRROR_TEMPLATE);
  {
    CTalmethDlg dialog(installer, desktop);
    dialog.onClosed = [] { gtk_main_quit(); };
    dialog.OnInitDialog();
    gtk_main();
    // No worker may outlive the controls it paints through.
    installer.downloader.Stop();
  }
  return 0;
}
