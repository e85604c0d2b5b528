/*
 * Performs one GET with libcurl: it follows redirections, throws the body away and keeps only the
 * last HTTP status line from the headers. The limits set through UrlRequestLimits govern the
 * handle for the whole transfer. A failed transfer raises through RaiseFailure, and a final status
 * of 400 or more raises with the server's status line.
 */
#include "platform/system/url_request.h"

#include <curl/curl.h>

#include "platform/base/errors.h"
#include "platform/system/url_request_limits.h"

namespace kalvex {

namespace {

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

// Keeps the last status line, so an HTTP failure can be told in the server's words.
size_t KeepStatusLine(char* data, size_t size, size_t count, void* statusLine) {
  const std::string_view line(data, size * count);
  // With redirections, every response's status line arrives here, so the last one wins. For
  // example, a 301 followed by a 404 leaves "HTTP/1.1 404 Not Found" with its CR/LF trimmed.
  if (line.substr(0, 5) == "HTTP/") {
    std::string& keep = *static_cast<std::string*>(statusLine);
    keep = std::string(line);
    while (!keep.empty() && (keep.back() == '\r' || keep.back() == '\n')) keep.pop_back();
  }
  return size * count;
}

}  // namespace

void CurlUrlRequester::Get(const std::string& url, int connectTimeoutMs) {
  const CurlHandle curl = NewCurlHandle();
  char error[CURL_ERROR_SIZE] = "";
  std::string statusLine;
  CURL* c = curl.get();
  // curl holds the address of this object's generation as progress data, so it must live until
  // curl_easy_perform returns.
  const UrlRequestLimits limits(c, connectTimeoutMs, totalTimeoutMs_);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, DiscardBody);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, KeepStatusLine);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &statusLine);
  const CURLcode result = curl_easy_perform(c);
  if (result != CURLE_OK) limits.RaiseFailure(result, error);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400)
    throw Exception(statusLine.empty() ? "HTTP " + std::to_string(status) : statusLine);
}

}  // namespace kalvex
