/*
 * Runs one blocking libcurl GET whose callbacks enforce HttpOptions. HttpGet puts a Transfer on
 * its stack, and Configure points every callback at it. During curl_easy_perform, TakeHeader,
 * TakeData and Progress abort through their return value after setting a flag in it. HttpGet then
 * turns the first flag set, in a fixed order, into the error text.
 */
#include "modules/http_get.h"

#include <curl/curl.h>

#include <cctype>
#include <chrono>

#include "desktop/termination_request.h"
#include "platform/system/url_request_limits.h"

namespace kalvex {
namespace {

using Clock = std::chrono::steady_clock;

// Shared by the callbacks through their context pointer; it must outlive curl_easy_perform.
struct Transfer {
  Transfer(const HttpOptions& o, CURL* c) : options(o), curl(c) {}
  const HttpOptions& options;
  CURL* curl;
  std::string body;
  curl_off_t lastReceived = 0;
  Clock::time_point lastActivity = Clock::now();
  uint64_t received = 0;
  Clock::time_point windowStart = Clock::now();  // the lowest rate's current window
  curl_off_t windowStartReceived = 0;
  bool readTimedOut = false;
  bool tooSlow = false;
  bool tooLarge = false;
  bool secureSeen = false;  // a hop so far went over https
  bool downgradeRefused = false;
};

// `prefix` must already be lower case: only `text` is lower-cased.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// Sees every reply's headers, redirects included: once a hop went over https, a
// redirect to http ends the request before anything is sent there.
size_t TakeHeader(char* data, size_t size, size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const std::string line(data, size * count);
  char* hop = nullptr;
  // The effective URL is the hop whose headers are being read, so secureSeen holds from the first
  // https hop on.
  curl_easy_getinfo(transfer.curl, CURLINFO_EFFECTIVE_URL, &hop);
  if (hop != nullptr && StartsWithNoCase(hop, "https:")) transfer.secureSeen = true;
  long status = 0;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  const bool followed = transfer.options.followRedirects && status >= 300 && status < 400;
  if (!followed || !transfer.secureSeen || !StartsWithNoCase(line, "location:"))
    return size * count;
  // Index 9 is just past "location:"; blanks and tabs before the value are skipped.
  const size_t value = line.find_first_not_of(" \t", 9);
  if (value != std::string::npos && StartsWithNoCase(line.substr(value), "http:")) {
    transfer.downgradeRefused = true;
    // Returning fewer bytes than given aborts the transfer before curl connects to the http
    // address.
    return 0;
  }
  return size * count;
}

size_t TakeData(char* data, size_t size, size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const size_t bytes = size * count;
  transfer.lastActivity = Clock::now();
  transfer.received += bytes;
  // Checked before appending: with a 4096 cap, 4000 bytes kept and a 200-byte piece arriving, the
  // piece is dropped and the request fails.
  if (transfer.received > transfer.options.maxBodyBytes) {
    transfer.tooLarge = true;
    return 0;
  }
  // A refusal from onData sets no flag, so curl's own error text is reported.
  if (transfer.options.onData) return transfer.options.onData(data, bytes) ? bytes : 0;
  transfer.body.append(data, bytes);
  return bytes;
}

// True when the window that just ended brought fewer bytes than the lowest rate
// asks for; starts the next window.
bool BelowLowestRate(Transfer& transfer, curl_off_t received) {
  const HttpOptions& options = transfer.options;
  if (options.lowestBytesPerSecond == 0 || options.lowestRateWindowMs <= 0) return false;
  const Clock::time_point now = Clock::now();
  if (now - transfer.windowStart < std::chrono::milliseconds(options.lowestRateWindowMs))
    return false;
  const auto got = static_cast<uint64_t>(received - transfer.windowStartReceived);
  // The integer form of bytes per second: at 100 a second over 30000 ms a window needs 3000 bytes,
  // and 2500 gives 2500000 < 3000000, too slow.
  if (got * 1000 < options.lowestBytesPerSecond * static_cast<uint64_t>(options.lowestRateWindowMs))
    return true;
  // Windows follow one another, and none is judged before it has fully passed.
  transfer.windowStart = now;
  transfer.windowStartReceived = received;
  return false;
}

// Also the read time-out and the lowest rate: curl calls this at least once a
// second while it waits.
int Progress(void* context, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(context);
  const HttpOptions& options = transfer.options;
  if (TerminationRequested()) return 1;
  // Only a changed byte count counts as activity and calls onProgress.
  if (received != transfer.lastReceived) {
    transfer.lastReceived = received;
    transfer.lastActivity = Clock::now();
    if (options.onProgress && !options.onProgress(received, total)) return 1;
  }
  // lastActivity starts when the Transfer is built, so the first wait includes connecting.
  if (options.readTimeoutMs > 0 &&
      Clock::now() - transfer.lastActivity > std::chrono::milliseconds(options.readTimeoutMs)) {
    transfer.readTimedOut = true;
    return 1;
  }
  if (BelowLowestRate(transfer, received)) {
    transfer.tooSlow = true;
    return 1;
  }
  return 0;
}

// Limits every hop to http and https. `error` must stay valid until curl_easy_perform returns.
// NOSIGNAL keeps curl from using signals for its time-outs.
void Configure(CURL* c, const std::string& url, Transfer& transfer, char* error) {
  const HttpOptions& options = transfer.options;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, TakeHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeoutMs));
  if (options.maxBodyBytes > 0)  // curl takes 0 as no limit; TakeData still holds a 0 cap
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
  if (!options.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, options.userAgent.c_str());
  if (!options.trustedCertificates.empty())
    curl_easy_setopt(c, CURLOPT_CAINFO, options.trustedCertificates.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, TakeData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  // Without this, curl never calls Progress, and termination, the read time-out and the lowest
  // rate go unchecked.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
}

}  // namespace

// The other fields keep their defaults: no lowest rate, no user agent and no callbacks.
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
    // A failed handle becomes result.error, with status 0.
    curl = NewCurlHandle();
  } catch (const std::exception& e) {
    result.error = e.what();
    return result;
  }
  char error[CURL_ERROR_SIZE] = "";
  Transfer transfer(options, curl.get());
  Configure(curl.get(), url, transfer, error);
  const CURLcode code = curl_easy_perform(curl.get());
  // This is read on failure too, and the body is kept, so a failed result may carry a status and a
  // partial body.
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.status);
  const char* contentType = nullptr;
  if (curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK &&
      contentType != nullptr)
    result.contentType = contentType;
  result.body = std::move(transfer.body);
  // Callback aborts look alike to curl, so the flags tell which limit stopped the request.
  // CURLE_FILESIZE_EXCEEDED comes from curl's own check of MAXFILESIZE.
  if (code == CURLE_OK) {
    result.completed = true;
  } else if (transfer.downgradeRefused) {
    result.error = "A redirect from https to http was refused";
  } else if (transfer.readTimedOut) {
    result.error = "Read timed out";
  } else if (transfer.tooSlow) {
    result.error = "The reply came slower than " + std::to_string(options.lowestBytesPerSecond) +
                   " bytes a second";
  } else if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    result.error = "The reply is larger than " + std::to_string(options.maxBodyBytes) + " bytes";
  } else if (TerminationRequested()) {
    result.error = "The request was cancelled";
  } else {
    // When curl filled its error buffer, that text is more specific than the code's generic
    // message.
    result.error = *error ? error : curl_easy_strerror(code);
  }
  return result;
}

}  // namespace kalvex
