#include "modules/http_get.h"

#include <curl/curl.h>

#include <chrono>

#include "desktop/termination_request.h"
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
  uint64_t received = 0;
  bool readTimedOut = false;
  bool tooLarge = false;
};

size_t TakeData(char* data, size_t size, size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const size_t bytes = size * count;
  transfer.lastActivity = Clock::now();
  transfer.received += bytes;
  if (transfer.received > transfer.options.maxBodyBytes) {
    transfer.tooLarge = true;
    return 0;
  }
  if (transfer.options.onData) return transfer.options.onData(data, bytes) ? bytes : 0;
  transfer.body.append(data, bytes);
  return bytes;
}

// Also the read time-out: curl calls this at least once a second while it waits.
int Progress(void* context, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(context);
  const HttpOptions& options = transfer.options;
  if (TerminationRequested()) return 1;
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
  // A redirect may keep or raise the protection, never drop it.
  const bool secure = url.compare(0, 8, "https://") == 0;
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeoutMs));
  if (options.maxBodyBytes > 0)  // curl takes 0 as no limit; TakeData still holds a 0 cap
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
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

HttpOptions FollowingOptions(int connectTimeoutMs, int readTimeoutMs, int totalTimeoutMs,
                             uint64_t maxBodyBytes) {
  HttpOptions options;
  options.connectTimeoutMs = connectTimeoutMs;
  options.readTimeoutMs = readTimeoutMs;
  options.totalTimeoutMs = totalTimeoutMs;
  options.maxBodyBytes = maxBodyBytes;
  options.followRedirects = true;
  return options;
}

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
  } else if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    result.error = "The reply is larger than " + std::to_string(options.maxBodyBytes) + " bytes";
  } else if (TerminationRequested()) {
    result.error = "The request was cancelled";
  } else {
    result.error = *error ? error : curl_easy_strerror(code);
  }
  return result;
}

}  // namespace kalvex
