// A small HTTP/1.1 server for tests, on 127.0.0.1 (port 0 picks a free one),
// one thread per connection. It answers each request with what its handler
// gives, or, built without one, from the routes the test sets up (404 for
// any other path). It keeps every request with its headers, and can misbehave
// as real servers do: stay silent, cut a body short, send no length,
// redirect. A request in absolute form (as a client sends it to a proxy) is
// answered the same way, so the server also stands in for a proxy. Each
// connection serves one request.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: "/path?query", or "http://host/path?query" to a proxy
  bool absoluteForm = false;
  std::string path;    // the target's path and query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string cmd;     // the query's "cmd" value decoded ("+" a blank), for CDDB
  std::string header(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers = {};
  // Send only this many bytes of the body, after announcing all of it.
  size_t cutAfter = std::string::npos;
  // Announce no length: the body ends when the connection closes.
  bool noLength = false;
  // Send nothing at all until the server stops.
  bool silent = false;

  static HttpResponse ok(std::string body);
  static HttpResponse redirect(const std::string& location);
  static HttpResponse silence();
};

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  using Response = HttpResponse;

  // Listens on 127.0.0.1 on a free port and serves the routes set up.
  HttpServer();
  // Listens on 127.0.0.1:`port` (0: a free port) and serves with `handler`.
  explicit HttpServer(Handler handler, int port = 0);
  // Stops: silent connections end, every thread is joined.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  bool listening() const { return listener_ >= 0; }
  int port() const { return port_; }
  // "host:port" with the given host name, such as "freedb.localhost".
  std::string hostPort(const std::string& host = "freedb.localhost") const;

  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(const std::string& path) const;

  // Answers requests for `path` (the whole target, query included) so.
  void route(const std::string& path, Response response);
  // Serves with `handler` from now on.
  void serve(Handler handler);

  // Every request so far, and how many asked for `path`.
  std::vector<HttpRequest> requests() const;
  int requests(const std::string& path) const;

 private:
  void listen(int port);
  void acceptLoop();
  void serveConnection(int fd);

  Handler handler_;
  std::map<std::string, Response> routes_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::vector<HttpRequest> requests_;
  std::vector<std::thread> connections_;
  std::vector<int> openSockets_;
  std::thread acceptor_;
};

// A handler that answers every request with silence and, when the first one
// has arrived, runs `atRequest` once on the interface thread: for acting while
// a client waits for its server, at the moment the server holds the request.
HttpServer::Handler silenceThen(std::function<void()> atRequest);

// Clears the proxy variables of the environment (http_proxy, no_proxy and the
// rest) for as long as it lives, so that requests go straight to the test's
// server; `set` gives some of them values meanwhile.
class ProxyEnvironment {
 public:
  explicit ProxyEnvironment(const std::vector<std::pair<std::string, std::string>>& set = {});
  ~ProxyEnvironment();
  ProxyEnvironment(const ProxyEnvironment&) = delete;
  ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;  // name, "=value" or "" when unset
};

// The value of `name` in a URL's query ("a=1&cmd=cddb+read"), with "+" as a
// blank and %XX decoded.
std::string queryValue(const std::string& pathAndQuery, const std::string& name);

}  // namespace testsupport
