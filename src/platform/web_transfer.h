// What every transfer of the suite over the web shares (the tester's
// downloads, the online CD lookup): libcurl set up once for the process, and
// a transfer that speaks only http and https, redirects included, follows at
// most the redirects given, tells its failure in words and uses no signals,
// so that it may run on a worker thread.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace platform {

struct CurlCloser {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCloser>;

// A transfer of `address`; its failure text goes to `errorText` (room for
// CURL_ERROR_SIZE bytes). Null when libcurl cannot make one.
CurlHandle NewWebTransfer(const std::string& address, char* errorText, long maxRedirects);

}  // namespace platform
