#include "platform/system/url_request.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/base/errors.h"

namespace kalvex {

namespace {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

// Keeps the last status line, so an HTTP failure can be told in the server's words.
size_t KeepStatusLine(char* data, size_t size, size_t count, void* statusLine) {
  const std::string_view line(data, size * count);
  if (line.substr(0, 5) == "HTTP/") {
    std::string& keep = *static_cast<std::string*>(statusLine);
    keep = std::string(line);
    while (!keep.empty() && (keep.back() == '\r' || keep.back() == '\n')) keep.pop_back();
  }
  return size * count;
}

}  // namespace

void CurlUrlRequester::Get(const std::string& url, int connectTimeoutMs) {
  InitCurlOnce();
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw Exception("HTTP client could not be created");
  char error[CURL_ERROR_SIZE] = "";
  std::string statusLine;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, DiscardBody);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, KeepStatusLine);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &statusLine);
  const CURLcode result = curl_easy_perform(c);
  if (result != CURLE_OK) throw Exception(*error ? error : curl_easy_strerror(result));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400)
    throw Exception(statusLine.empty() ? "HTTP " + std::to_string(status) : statusLine);
}

}  // namespace kalvex
