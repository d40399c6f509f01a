/*
 * Runs a loopback HTTP server in which an accept thread starts one thread per connection. Each
 * connection thread reads the request head and parses the request line and headers. It records the
 * request and copies the handler under the mutex, then calls the handler outside the lock and
 * writes the response. The mutex guards the routes, handler, requests, thread list and open
 * sockets. The destructor uses stopping_ and the condition variable to end every connection and
 * join its thread.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace testsupport {
namespace {

// A head that reaches this size without its blank line is abandoned.
constexpr size_t kMaxHead = 64 * 1024;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Strips blanks and tabs at the start and blanks, tabs and CR at the end; an all-blank value gives
// an empty string.
std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Loops over partial sends and returns false on the first error or zero-byte send; MSG_NOSIGNAL
// turns a closed peer into a failed send instead of SIGPIPE.
bool sendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The name is lowered before the lookup, so the match ignores case.
std::string HttpRequest::header(const std::string& name) const {
  const auto found = headers.find(lower(name));
  return found == headers.end() ? std::string() : found->second;
}

HttpResponse HttpResponse::ok(std::string body) {
  HttpResponse r;
  r.body = std::move(body);
  return r;
}

HttpResponse HttpResponse::redirect(const std::string& location) {
  HttpResponse r;
  r.status = 302;
  r.headers.emplace_back("Location", location);
  return r;
}

HttpResponse HttpResponse::silence() {
  HttpResponse r;
  r.silent = true;
  return r;
}

// The once flag is shared by every copy of the handler, so atRequest is queued only for the first
// request any copy receives, and it runs when the application's event loop reaches it.
HttpServer::Handler silenceThen(std::function<void()> atRequest) {
  auto once = std::make_shared<std::once_flag>();
  return [once, atRequest = std::move(atRequest)](const HttpRequest&) {
    std::call_once(*once, [&] {
      QMetaObject::invokeMethod(QCoreApplication::instance(), atRequest, Qt::QueuedConnection);
    });
    return HttpResponse::silence();
  };
}

// Each of the eight variables is saved with a leading "=" so that one set to an empty value stays
// distinct from an unset one. A name in `set` outside the eight stays set after the object ends.
ProxyEnvironment::ProxyEnvironment(const std::vector<std::pair<std::string, std::string>>& set) {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    const char* value = std::getenv(name);
    saved_.emplace_back(name, value ? std::string("=") + value : std::string());
    unsetenv(name);
  }
  for (const auto& [name, value] : set) setenv(name.c_str(), value.c_str(), 1);
}

ProxyEnvironment::~ProxyEnvironment() {
  for (const auto& [name, value] : saved_) {
    if (value.empty())
      unsetenv(name.c_str());
    else
      setenv(name.c_str(), value.c_str() + 1, 1);
  }
}

// Walks the &-separated pairs after the first "?" and decodes the first pair whose name matches
// exactly. A pair without "=" never matches, and a "%" without two hex digits after it is kept as
// it is; for example, "cmd=cddb+read%2Fx" gives "cddb read/x".
std::string queryValue(const std::string& pathAndQuery, const std::string& name) {
  const size_t q = pathAndQuery.find('?');
  if (q == std::string::npos) return std::string();
  size_t at = q + 1;
  while (at <= pathAndQuery.size()) {
    size_t end = pathAndQuery.find('&', at);
    if (end == std::string::npos) end = pathAndQuery.size();
    const std::string pair = pathAndQuery.substr(at, end - at);
    const size_t eq = pair.find('=');
    if (pair.substr(0, eq) == name && eq != std::string::npos) {
      std::string out;
      const std::string raw = pair.substr(eq + 1);
      for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') {
          out += ' ';
        } else if (raw[i] == '%' && i + 2 < raw.size() && hexDigit(raw[i + 1]) >= 0 &&
                   hexDigit(raw[i + 2]) >= 0) {
          out += static_cast<char>(hexDigit(raw[i + 1]) * 16 + hexDigit(raw[i + 2]));
          i += 2;
        } else {
          out += raw[i];
        }
      }
      return out;
    }
    at = end + 1;
  }
  return std::string();
}

// The default handler takes the mutex itself because serveConnection calls handlers after
// releasing it. Only this constructor reports a failure to listen as a test failure.
HttpServer::HttpServer() {
  handler_ = [this](const HttpRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = routes_.find(request.target);
    return found != routes_.end() ? found->second : Response{404, "not here"};
  };
  listen(0);
  if (!listening()) ADD_FAILURE() << "the test server cannot listen on 127.0.0.1";
}

HttpServer::HttpServer(Handler handler, int port) : handler_(std::move(handler)) { listen(port); }

// On any failure the socket is closed, listener_ becomes -1 and no thread starts; with port 0,
// getsockname reads back the port the kernel picked.
void HttpServer::listen(int port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return;
  const int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener_);
    listener_ = -1;
    return;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread(&HttpServer::acceptLoop, this);
}

// Order matters here. The flag is set first, then sockets are shut so blocked reads end, then
// silent connections are woken. The acceptor is joined before the swap, so no connection thread
// can be added afterwards.
HttpServer::~HttpServer() {
  stopping_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : openSockets_) ::shutdown(fd, SHUT_RDWR);
  }
  stopped_.notify_all();
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections.swap(connections_);
  }
  for (std::thread& t : connections) t.join();
  if (listener_ >= 0) ::close(listener_);
}

std::string HttpServer::hostPort(const std::string& host) const {
  return host + ":" + std::to_string(port_);
}

std::string HttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpServer::route(const std::string& path, Response response) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::move(response);
}

// A connection that has already copied the old handler keeps using it.
void HttpServer::serve(Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<HttpRequest> HttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// Counts by exact target, so the query must match, and a request in absolute form counts under its
// full URL.
int HttpServer::requests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                        [&](const HttpRequest& r) { return r.target == path; }));
}

// The 50 ms poll bounds how long a stop goes unseen. The flag is checked again under the lock, so
// no connection thread starts once the destructor has begun.
void HttpServer::acceptLoop() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      ::close(fd);
      break;
    }
    openSockets_.push_back(fd);
    connections_.emplace_back(&HttpServer::serveConnection, this, fd);
  }
}

// Reads only the head; any body the client sends is left unread.
void HttpServer::serveConnection(int fd) {
  std::string head;
  char buffer[4096];
  while (!stopping_ && head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    head.append(buffer, static_cast<size_t>(n));
  }

  HttpRequest request;
  Handler handler;
  // An incomplete head, cut off by the limit, the peer closing or a stop, is neither recorded nor
  // answered.
  bool complete = head.find("\r\n\r\n") != std::string::npos;
  if (complete) {
    const size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    // The request line splits at its first two blanks, and a line without a blank leaves the
    // target empty.
    const size_t a = line.find(' ');
    const size_t b = line.find(' ', a + 1);
    request.method = line.substr(0, a);
    request.target = a == std::string::npos ? std::string() : line.substr(a + 1, b - a - 1);
    request.path = request.target;
    if (request.target.rfind("http://", 0) == 0 || request.target.rfind("https://", 0) == 0) {
      request.absoluteForm = true;
      const size_t slash = request.target.find('/', request.target.find("//") + 2);
      request.path = slash == std::string::npos ? "/" : request.target.substr(slash);
    }
    size_t at = lineEnd + 2;
    // Stops at the empty line; a header line without a colon is skipped, and a repeated name keeps
    // its last value.
    while (at < head.size()) {
      const size_t end = head.find("\r\n", at);
      if (end == std::string::npos || end == at) break;
      const std::string field = head.substr(at, end - at);
      const size_t colon = field.find(':');
      if (colon != std::string::npos)
        request.headers[lower(field.substr(0, colon))] = trim(field.substr(colon + 1));
      at = end + 2;
    }
    request.cmd = queryValue(request.path, "cmd");
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    handler = handler_;
  }

  if (complete && handler) {
    const HttpResponse response = handler(request);
    // A silent response holds the connection open until the destructor sets stopping_ and
    // notifies.
    if (response.silent) {
      std::unique_lock<std::mutex> lock(mutex_);
      stopped_.wait(lock, [this] { return stopping_.load(); });
    } else {
      std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                        reason(response.status) + "\r\n";
      out += "Content-Type: text/plain; charset=UTF-8\r\n";
      // The length always counts the whole body, even when cutAfter truncates what is sent.
      if (!response.noLength)
        out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
      out += "Connection: close\r\n";
      for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
      out += "\r\n";
      // The body goes out only if the head was sent whole. The wait for the client is bounded by
      // 40 polls of 50 ms, about two seconds.
      if (sendAll(fd, out))
        sendAll(fd, response.body.substr(0, std::min(response.cutAfter, response.body.size())));
      ::shutdown(fd, SHUT_WR);
      // Wait for the client to close, so that it reads everything sent.
      for (int i = 0; i < 40 && !stopping_; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0) break;
      }
    }
  }
  // The descriptor leaves openSockets_ and is closed under the lock, so the destructor never shuts
  // down a reused descriptor number.
  std::lock_guard<std::mutex> lock(mutex_);
  openSockets_.erase(std::remove(openSockets_.begin(), openSockets_.end(), fd),
                     openSockets_.end());
  ::close(fd);
}

}  // namespace testsupport
