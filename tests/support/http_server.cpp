#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvix::test {

TestServer::TestServer() {
  server_.set_logger([this](const httplib::Request& request, const httplib::Response&) {
    std::lock_guard lock(hitsLock_);
    ++hits_[request.path];
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
}

void TestServer::Start() const {
  if (thread_.joinable()) return;
  // Routes are all in place by now: the thread start orders them before any
  // request is read.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() only works once the accept loop runs.
  for (int i = 0; i < 1000 && !server_.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TestServer::~TestServer() {
  stopping_ = true;
  if (!thread_.joinable()) return;
  server_.stop();
  thread_.join();
}

std::string TestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + path;
}

int TestServer::Hits(const std::string& path) const {
  std::lock_guard lock(hitsLock_);
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

namespace {

// A socket bound to a free loopback port; `port` receives the port.
int BoundLoopbackSocket(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

int ClosedPort() {
  int port = 0;
  ::close(BoundLoopbackSocket(port));  // nothing listens there now
  return port;
}

SilentServer::SilentServer() {
  fd_ = BoundLoopbackSocket(port_);
  ::listen(fd_, 8);
}

SilentServer::~SilentServer() {
  for (int fd : accepted_) ::close(fd);
  ::close(fd_);
}

std::string SilentServer::Template() const { return "http://127.0.0.1:" + std::to_string(port_) + "/%s"; }

void SilentServer::AcceptOne() { accepted_.push_back(::accept(fd_, nullptr, nullptr)); }

}  // namespace quorvix::test
