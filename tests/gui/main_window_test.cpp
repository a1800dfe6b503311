#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "app/main_window.h"
#include "gui/gui_support.h"
#include "support/sandbox.h"

namespace quorvix {
namespace {

using namespace std::chrono_literals;
using test::Pixel;
using test::Snapshot;

// A mirror that takes the connection and never answers: the run stays at its start.
class SilentMirror {
 public:
  SilentMirror() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentMirror() { ::close(fd_); }
  [[nodiscard]] std::string Template() const { return "http://127.0.0.1:" + std::to_string(port_) + "/%s"; }

 private:
  int fd_;
  int port_;
};

class WindowTest : public test::Sandbox {
 protected:
  void Open(const std::string& mirrorTemplate, Skin skin = {}) {
    desktop = std::make_unique<GtkDesktop>();
    desktop->AutoAnswerMessages(50ms);
    CommandLine line;
    line.mirrorTemplate = mirrorTemplate;
    installer = std::make_unique<Installer>(*desktop, root.string(), line, "unused");
    dialog = std::make_unique<CTalmethDlg>(*installer, *desktop, skin);
    dialog->OnInitDialog();
    ASSERT_TRUE(test::WaitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog->window())); }));
    test::Pump(150ms);
  }
  void TearDown() override {
    if (dialog) dialog->OnClose();
    if (installer) installer->downloader.Stop();
    dialog.reset();
    installer.reset();
    desktop.reset();
    Sandbox::TearDown();
  }

  SilentMirror silent;
  std::unique_ptr<GtkDesktop> desktop;
  std::unique_ptr<Installer> installer;
  std::unique_ptr<CTalmethDlg> dialog;
};

TEST_F(WindowTest, Debug) {
  Open(silent.Template());
  Snapshot shot(GTK_WIDGET(dialog->window()));
  shot.Save("/tmp/window-start.png");
  for (GtkWidget* w : {dialog->installButton().widget(), dialog->messageLabel().widget()}) {
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    printf("visible %d mapped %d alloc %d %d %d %d\n", gtk_widget_get_visible(w), gtk_widget_get_mapped(w), a.x, a.y, a.width, a.height);
  }
  printf("messages %d %s images %zu\n", desktop->MessagesShown(), desktop->LastMessage().c_str(), dialog->installButton().ImageCount());
}

}  // namespace
}  // namespace quorvix

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new quorvix::test::XvfbEnvironment);
  return RUN_ALL_TESTS();
}
