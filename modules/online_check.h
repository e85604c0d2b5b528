#pragma once
// IsOnline: whether the maker's server can be reached, as the gate in front of
// the update check and the notification page. Each thread keeps its own answer
// for 25 s.

#include <cstdint>
#include <optional>
#include <string>

#include "modules/http_get.h"

namespace kalvex {

// The address answers "ONLINE"; its time-outs (also the notification page's GET).
constexpr int kOnlineConnectTimeoutMs = 1000;
constexpr int kOnlineReadTimeoutMs = 1000;
// Each GET's whole time and reply size: "ONLINE" is six bytes.
constexpr int kOnlineTotalTimeoutMs = 3000;
constexpr uint64_t kOnlineMaxBytes = 4096;

class TOnlineCheck {
 public:
  virtual ~TOnlineCheck() = default;
  // True when the machine is connected and `url` answered "ONLINE" (blanks and
  // control characters around it ignored) within three GETs. Unless `force`, an
  // answer this object took at most 25000 ms ago is returned without a request.
  bool IsOnline(const std::string& url, bool force);

 protected:
  virtual uint32_t Tick();
  virtual bool Connected(const std::string& url);
  virtual HttpResult Get(const std::string& url, const HttpOptions& options);

 private:
  bool Ask(const std::string& url);

  bool answer_ = false;
  std::optional<uint32_t> answeredAt_;  // none until the first real check
};

// The calling thread's own check.
TOnlineCheck& ThreadOnlineCheck();
// ThreadOnlineCheck().IsOnline(url, force).
bool IsOnline(const std::string& url, bool force);
// The options of IsOnline's GETs.
HttpOptions OnlineCheckOptions();
// The notification page's GET: the online check's time-outs, a page-sized cap, no redirects.
HttpOptions NotifyPageOptions();

}  // namespace kalvex
