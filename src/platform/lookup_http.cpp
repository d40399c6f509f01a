/*
 * Runs one GET on a worker thread. The constructor configures a libcurl easy handle, adds it to a
 * multi handle and starts run, which drives the multi handle until the transfer ends or abort_ is
 * set. The write callback keeps the body within maxBody_, and the progress callback lets abort()
 * stop the transfer. run fills result_ and then calls `finished`; result() joins the worker before
 * handing result_ out. A setup failure calls `finished` at once on the constructing thread, starts
 * no worker, and leaves the result Failed with its text.
 */
#include "platform/lookup_http.h"

#include "platform/web_transfer.h"

namespace platform {
namespace {

// The proxy port as a number: empty is 80; 0 when the text is no port.
long proxyPort(const std::string& text) {
  // "" gives 80 and "8080" gives 8080. "99999" passes the length check but exceeds 65535, so it
  // gives 0; "123456", "8a" and "-1" give 0 as well.
  if (text.empty()) return 80;
  if (text.size() > 5) return 0;
  long port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    port = port * 10 + (c - '0');
  }
  return port <= 65535 ? port : 0;
}

}  // namespace

HttpTransfer::HttpTransfer(const std::string& url, const HttpProxy& proxy,
                           const HttpLimits& limits, std::function<void()> finished) {
  // Set before any libcurl setup, because the write callback reads it.
  maxBody_ = limits.maxBody;
  // Ownership moves to easy_, which the destructor cleans up.
  CURL* easy = NewWebTransfer(url, errorText_, limits.maxRedirects).release();
  CURLM* multi = curl_multi_init();
  // Both handles are stored even when one is null, so the destructor frees whichever was created.
  easy_ = easy;
  multi_ = multi;
  // In this case no worker starts, so result() returns Failed with this text.
  if (!easy || !multi) {
    result_.error = "The lookup's transfer could not be set up";
    if (finished) finished();
    return;
  }
  const long port = proxyPort(proxy.port);
  if (!proxy.host.empty() && port == 0) {
    result_.error = "The proxy port is not a number from 1 to 65535";
    if (finished) finished();
    return;
  }

  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeoutMs));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeoutMs));
  // The body, kept only up to its limit: more ends the transfer.
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION,
                   +[](char* data, size_t size, size_t count, void* self) -> size_t {
                     auto* t = static_cast<HttpTransfer*>(self);
                     const size_t bytes = size * count;
                     // Returning fewer bytes than given makes libcurl end the transfer. For
                     // example, with a 1 MiB limit, 1,048,000 kept bytes plus a 1,000-byte chunk
                     // is refused, and tooLarge_ lets run say why.
                     if (t->body_.size() + bytes > t->maxBody_) {
                       t->tooLarge_ = true;
                       return 0;
                     }
                     t->body_.append(data, bytes);
                     return bytes;
                   });
  // A stop asked for by the interface ends the transfer at the next call.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION,
                   +[](void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                     // A nonzero return ends the transfer with CURLE_ABORTED_BY_CALLBACK.
                     return static_cast<HttpTransfer*>(self)->abort_.load() ? 1 : 0;
                   });
  if (!proxy.host.empty()) {
    // The proxy chosen in the settings takes every request: the
    // environment's no_proxy, which libcurl reads otherwise, names no host
    // to bypass it.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.host.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_PROXYPORT, port);
    // Either a user name or a password alone is enough to request Basic authentication.
    if (!proxy.user.empty() || !proxy.password.empty()) {
      curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
      curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
    }
  }
  curl_multi_add_handle(multi, easy);
  // The handle is fully set up before the worker starts, so the worker is the only thread that
  // touches it from then on.
  worker_ = std::thread(&HttpTransfer::run, this, easy_, std::move(finished));
}

HttpTransfer::~HttpTransfer() {
  // The worker is stopped and joined before the handles are removed and freed.
  abort();
  if (worker_.joinable()) worker_.join();
  auto* multi = static_cast<CURLM*>(multi_);
  auto* easy = static_cast<CURL*>(easy_);
  if (multi && easy) curl_multi_remove_handle(multi, easy);
  if (easy) curl_easy_cleanup(easy);
  if (multi) curl_multi_cleanup(multi);
}

void HttpTransfer::abort() {
  abort_ = true;
  // Wakes a curl_multi_poll that is waiting, so run notices abort_ without waiting out its 1000
  // ms.
  if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void HttpTransfer::run(void* easy, std::function<void()> finished) {
  auto* multi = static_cast<CURLM*>(multi_);
  int running = 1;
  while (!abort_) {
    if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0) break;
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  CURLcode code = CURLE_OK;
  bool ended = false;
  int left = 0;
  // Every message is drained, and only this handle's DONE message decides the result.
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
      code = message->data.result;
      ended = true;
    }
  }
  long status = 0;
  curl_easy_getinfo(static_cast<CURL*>(easy), CURLINFO_RESPONSE_CODE, &status);
  result_.status = status;
  // abort() wins only if the transfer did not finish or was ended by the progress callback; a
  // reply that completed before the stop is kept. tooLarge_ is tested before the code, because it
  // ends the transfer with a write error.
  if (abort_ && (!ended || code == CURLE_ABORTED_BY_CALLBACK)) {
    result_.outcome = HttpResult::Outcome::Aborted;
  } else if (!ended) {
    result_.error = "The lookup's transfer ended without a result";
  } else if (tooLarge_) {
    // maxBody_ is shown in whole MiB, so 1 << 20 prints as 1.
    result_.error = "The server's reply is larger than " + std::to_string(maxBody_ >> 20) + " MiB";
  } else if (code != CURLE_OK) {
    result_.error = errorText_[0] ? std::string(errorText_) : curl_easy_strerror(code);
  } else {
    result_.outcome = HttpResult::Outcome::Done;
    result_.body = std::move(body_);
  }
  // Runs on the worker thread, after result_ is complete.
  if (finished) finished();
}

HttpResult HttpTransfer::result() {
  // Joining makes result_ complete before it is read.
  if (worker_.joinable()) worker_.join();
  if (abort_ && result_.outcome == HttpResult::Outcome::Failed && result_.error.empty())
    result_.outcome = HttpResult::Outcome::Aborted;
  return result_;
}

}  // namespace platform
