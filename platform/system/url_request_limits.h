#pragma once
// What every outgoing HTTP request of the process gets (the URL action, the drive log
// upload): web servers only, a connect and a total time limit, and cancellation by a
// service stop.

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace kalvex {

struct CurlHandleDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

// A new curl handle (libcurl is initialized once per process); raises Exception when
// none can be made.
CurlHandle NewCurlHandle();

// Ends every request in flight: each fails with "The request was cancelled".
// Requests begun afterwards run normally. The service stop calls it first, so no
// request holds the stop up.
void CancelUrlRequests();

// How many requests StartUrlRequest runs at once.
inline constexpr int kMaxUrlRequestsInFlight = 4;

// Runs `request` on a thread of its own, so a caller that is not told the outcome
// does not wait for a slow server. False (and `request` dropped) while
// kMaxUrlRequestsInFlight are still running. `request` must not raise.
bool StartUrlRequest(std::function<void()> request);

// Waits until every request StartUrlRequest began has ended; after CancelUrlRequests
// that is at once. The service stop calls it before the objects the requests use go.
void WaitForUrlRequests();

// The limits on one curl handle, for the life of its transfer.
class UrlRequestLimits {
 public:
  // Sets http/https only (redirections included), no signals, the two time limits and
  // the cancellation check on `curl`.
  UrlRequestLimits(CURL* curl, long connectTimeoutMs, long totalTimeoutMs);
  UrlRequestLimits(const UrlRequestLimits&) = delete;
  UrlRequestLimits& operator=(const UrlRequestLimits&) = delete;

  // Raises Exception for a failed transfer: the cancellation in its own words,
  // otherwise `detail` when not empty, else curl's text for `result`.
  [[noreturn]] void RaiseFailure(CURLcode result, const char* detail) const;

 private:
  uint64_t generation_;  // the cancellation count when the request began
};

}  // namespace kalvex
