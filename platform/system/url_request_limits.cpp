#include "platform/system/url_request_limits.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/errors.h"

namespace kalvex {

namespace {

std::atomic<uint64_t> gCancellations{0};

bool CancelledSince(uint64_t generation) { return gCancellations.load() != generation; }

// libcurl calls this about once a second even on a silent connection.
int AbortWhenCancelled(void* generation, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return CancelledSince(*static_cast<const uint64_t*>(generation)) ? 1 : 0;
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The threads of StartUrlRequest. Never destroyed: a thread still running at the
// process's exit must not find its bookkeeping gone.
struct TRequestThreads {
  std::mutex Mutex;
  std::condition_variable Ended;
  int Running = 0;
};

TRequestThreads& RequestThreads() {
  static auto* threads = new TRequestThreads;
  return *threads;
}

}  // namespace

void CancelUrlRequests() { ++gCancellations; }

bool StartUrlRequest(std::function<void()> request) {
  TRequestThreads& threads = RequestThreads();
  std::lock_guard<std::mutex> lock(threads.Mutex);
  if (threads.Running >= kMaxUrlRequestsInFlight) return false;
  // Detached: the count, not a join, tells WaitForUrlRequests when the thread is done;
  // the thread touches nothing after its last unlock.
  std::thread(
      [&threads](std::function<void()> run) {
        run();
        run = nullptr;  // what the request holds goes before a waiter is let on
        std::lock_guard<std::mutex> done(threads.Mutex);
        --threads.Running;
        threads.Ended.notify_all();
      },
      std::move(request))
      .detach();
  ++threads.Running;
  return true;
}

void WaitForUrlRequests() {
  TRequestThreads& threads = RequestThreads();
  std::unique_lock<std::mutex> lock(threads.Mutex);
  threads.Ended.wait(lock, [&] { return threads.Running == 0; });
}

CurlHandle NewCurlHandle() {
  InitCurlOnce();
  CurlHandle curl(curl_easy_init());
  if (!curl) throw Exception("HTTP client could not be created");
  return curl;
}

UrlRequestLimits::UrlRequestLimits(CURL* curl, long connectTimeoutMs, long totalTimeoutMs)
    : generation_(gCancellations.load()) {
  // Addresses come from rules and clients: no local files or other protocols.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AbortWhenCancelled);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &generation_);
}

void UrlRequestLimits::RaiseFailure(CURLcode result, const char* detail) const {
  if (result == CURLE_ABORTED_BY_CALLBACK && CancelledSince(generation_)) {
    throw Exception("The request was cancelled");
  }
  throw Exception(detail != nullptr && *detail != '\0' ? detail : curl_easy_strerror(result));
}

}  // namespace kalvex
