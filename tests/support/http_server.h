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
#include <vector>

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

// A loopback server that takes connections and never answers: a mirror that
// keeps its client waiting.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  [[nodiscard]] int port() const { return port_; }
  // "http://127.0.0.1:PORT/%s"
  [[nodiscard]] std::string Template() const;
  // Waits for the next client to connect; the connection stays open.
  void AcceptOne();

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> accepted_;
};

}  // namespace quorvix::test
