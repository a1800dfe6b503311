#pragma once
// An HTTP server inside the test process, on 127.0.0.1 and a port the system
// picks. Tests add their own routes first: the server starts answering on the
// first call of Url or port. Every request is counted by path.

#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace quorvix::test {

class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  httplib::Server& routes() { return server_; }
  [[nodiscard]] int port() const {
    Start();
    return port_;
  }
  // "http://127.0.0.1:PORT" + path
  [[nodiscard]] std::string Url(const std::string& path) const;
  [[nodiscard]] int Hits(const std::string& path) const;
  // Set when the server is being stopped: slow handlers end early.
  [[nodiscard]] bool Stopping() const { return stopping_; }

 private:
  void Start() const;

  mutable httplib::Server server_;
  int port_ = 0;
  mutable std::thread thread_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex hitsLock_;
  std::map<std::string, int> hits_;
};

// A loopback port with nothing listening on it.
int ClosedPort();

}  // namespace quorvix::test
