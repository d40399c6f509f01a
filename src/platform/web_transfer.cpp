/*
 * Makes a libcurl transfer of one address that speaks only http and https, redirects included,
 * after readying libcurl once for the process.
 */
#include "platform/web_transfer.h"

#include <mutex>

namespace platform {

CurlHandle NewWebTransfer(const std::string& address, char* errorText, long maxRedirects) {
  static std::once_flag curlReady;
  // The first caller on any thread runs the global setup; callers at the same moment wait until it
  // has finished.
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CurlHandle curl(curl_easy_init());
  // A null handle goes back as it is, with no options set.
  if (!curl) return curl;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, maxRedirects);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  return curl;
}

}  // namespace platform
