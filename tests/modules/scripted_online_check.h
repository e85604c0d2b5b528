#pragma once
// An online check with a clock and a connection state the test sets; its GETs
// are real and counted.

#include <atomic>

#include "modules/online_check.h"

namespace kalvex::test {

class ScriptedOnlineCheck : public TOnlineCheck {
 public:
  uint32_t tick = 1000000;
  bool connected = true;
  int gets = 0;

 protected:
  uint32_t Tick() override { return tick; }
  bool Connected(const std::string&) override { return connected; }
  HttpResult Get(const std::string& url, const HttpOptions& options) override {
    ++gets;
    return TOnlineCheck::Get(url, options);
  }
};

}  // namespace kalvex::test
