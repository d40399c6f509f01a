// One HTTP GET of the online CD lookup, run by libcurl on a worker thread so
// that the interface goes on while the server answers. The reply's body is
// bounded, redirects are few and stay on http(s), and the transfer can be
// stopped at any time.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace platform {

// A proxy chosen in the settings, which takes every request whatever the
// environment's no_proxy says. Without a host, libcurl follows the
// environment's http_proxy and no_proxy (the system's settings). An empty
// port is 80; a user name or password asks for Basic authentication.
struct HttpProxy {
  std::string host;
  std::string port;
  std::string user;
  std::string password;
};

struct HttpLimits {
  int connectTimeoutMs = 10000;
  int totalTimeoutMs = 30000;
  size_t maxBody = 1 << 20;
  long maxRedirects = 3;
};

struct HttpResult {
  enum class Outcome { Done, Aborted, Failed };
  Outcome outcome = Outcome::Failed;
  long status = 0;     // the HTTP status of the last reply
  std::string body;    // at most HttpLimits::maxBody bytes
  std::string error;   // for Failed: libcurl's text, or why the reply was refused
};

class HttpTransfer {
 public:
  // Starts the GET of `url` at once; `finished` runs on the worker thread
  // when the transfer has ended, however it ended.
  HttpTransfer(const std::string& url, const HttpProxy& proxy, const HttpLimits& limits,
               std::function<void()> finished);
  // Stops the transfer and waits for the worker.
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Ends the transfer soon; result() then says Aborted. Any thread.
  void abort();
  // Waits for the worker and gives the outcome.
  HttpResult result();

 private:
  void run(void* easy, std::function<void()> finished);

  std::atomic<bool> abort_{false};
  void* multi_ = nullptr;  // libcurl's multi handle, alive as long as this object
  void* easy_ = nullptr;   // the transfer's handle, set up before the worker starts
  std::string body_;
  bool tooLarge_ = false;
  size_t maxBody_ = 0;
  char errorText_[256] = {};
  HttpResult result_;
  std::thread worker_;
};

}  // namespace platform
