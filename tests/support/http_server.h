// A small web server inside the test process, on 127.0.0.1 with a port of its
// own, answering each path as the test sets it up (404 for any other). It
// serves on a thread of its own, one request at a time, until it goes.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class HttpServer {
 public:
  struct Response {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers = {};
    // Send only this many bytes of the body, after announcing all of it.
    size_t cutAfter = std::string::npos;
    // Announce no length: the body ends when the connection closes.
    bool noLength = false;
  };

  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  void route(const std::string& path, Response response);
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(const std::string& path) const;
  // How many requests asked for `path`.
  int requests(const std::string& path) const;

 private:
  void serve();
  void answer(int client);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Response> routes_;
  std::map<std::string, int> counts_;
  std::thread thread_;
};

}  // namespace testsupport
