#include "modules/http_get.h"

#include <curl/curl.h>

#include <chrono>

#include "platform/system/url_request_limits.h"

namespace kalvex {
namespace {

using Clock = std::chrono::steady_clock;

struct Transfer {
  explicit Transfer(const HttpOptions& o) : options(o) {}
  const HttpOptions& options;
  std::string body;
  curl_off_t lastReceived = 0;
  Clock::time_point lastActivity = Clock::now();
  bool readTimedOut = false;
};

size_t TakeData(char* data, size_t size, size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const size_t bytes = size * count;
  transfer.lastActivity = Clock::now();
  if (transfer.options.onData) return transfer.options.onData(data, bytes) ? bytes : 0;
  transfer.body.append(data, bytes);
  return bytes;
}

// Also the read time-out: curl calls this at least once a second while it waits.
int Progress(void* context, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(context);
  const HttpOptions& options = transfer.options;
  if (received != transfer.lastReceived) {
    transfer.lastReceived = received;
    transfer.lastActivity = Clock::now();
    if (options.onProgress && !options.onProgress(received, total)) return 1;
  }
  if (options.readTimeoutMs > 0 &&
      Clock::now() - transfer.lastActivity > std::chrono::milliseconds(options.readTimeoutMs)) {
    transfer.readTimedOut = true;
    return 1;
  }
  return 0;
}

void Configure(CURL* c, const std::string& url, Transfer& transfer, char* error) {
  const HttpOptions& options = transfer.options;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
  if (!options.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, options.userAgent.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, TakeData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
}

}  // namespace

HttpResult HttpGet(const std::string& url, const HttpOptions& options) {
  HttpResult result;
  CurlHandle curl;
  try {
    curl = NewCurlHandle();
  } catch (const std::exception& e) {
    result.error = e.what();
    return result;
  }
  char error[CURL_ERROR_SIZE] = "";
  Transfer transfer(options);
  Configure(curl.get(), url, transfer, error);
  const CURLcode code = curl_easy_perform(curl.get());
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.status);
  result.body = std::move(transfer.body);
  if (code == CURLE_OK) {
    result.completed = true;
  } else if (transfer.readTimedOut) {
    result.error = "Read timed out";
  } else {
    result.error = *error ? error : curl_easy_strerror(code);
  }
  return result;
}

}  // namespace kalvex
