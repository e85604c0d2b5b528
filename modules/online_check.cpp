/*
 * Answers whether a server address can be reached, caching the answer in each object and giving
 * each thread its own object. IsOnline first tests the machine's connection, then asks the address
 * up to three times for "ONLINE". Tick, Connected and Get are virtual, so a subclass can replace
 * the clock, the connection test and the HTTP call.
 */
#include "modules/online_check.h"

#include "modules/connection_state.h"
#include "platform/base/tick_count.h"
#include "platform/text/text_compare.h"

namespace kalvex {
namespace {

constexpr uint32_t kCacheMs = 25000;
constexpr int kTries = 3;
constexpr int kPageTotalTimeoutMs = 10000;
constexpr uint64_t kPageMaxBytes = 512 * 1024;

}  // namespace

HttpOptions OnlineCheckOptions() {
  return FollowingOptions(kOnlineConnectTimeoutMs, kOnlineReadTimeoutMs, kOnlineTotalTimeoutMs,
                          kOnlineMaxBytes);
}

HttpOptions NotifyPageOptions() {
  HttpOptions options = OnlineCheckOptions();
  options.totalTimeoutMs = kPageTotalTimeoutMs;
  options.maxBodyBytes = kPageMaxBytes;
  options.followRedirects = false;
  return options;
}

bool TOnlineCheck::IsOnline(const std::string& url, bool force) {
  // Unsigned subtraction survives the tick counter's wrap: 0xFFFFF000 then 0x00001000 gives 8192
  // ms, still cached. A false answer is cached too.
  if (!force && answeredAt_ && static_cast<uint32_t>(Tick() - *answeredAt_) <= kCacheMs) {
    return answer_;
  }
  // Connected runs first, so no GET is made without a connection.
  answer_ = Connected(url) && Ask(url);
  answeredAt_ = Tick();
  return answer_;
}

bool TOnlineCheck::Ask(const std::string& url) {
  const HttpOptions options = OnlineCheckOptions();
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const HttpResult reply = Get(url, options);
    if (reply.Succeeded() && Trim(reply.body) == "ONLINE") return true;
  }
  return false;
}

uint32_t TOnlineCheck::Tick() { return GetTickCount(); }

bool TOnlineCheck::Connected(const std::string& url) { return InternetConnected(url); }

HttpResult TOnlineCheck::Get(const std::string& url, const HttpOptions& options) {
  return HttpGet(url, options);
}

TOnlineCheck& ThreadOnlineCheck() {
  thread_local TOnlineCheck check;
  return check;
}

bool IsOnline(const std::string& url, bool force) {
  return ThreadOnlineCheck().IsOnline(url, force);
}

}  // namespace kalvex
