#include "desktop/maker_hosts.h"

#include <stdlib.h>

namespace kalvex {
namespace {

constexpr const char* kProductWebsiteHost = "www.orvanta.com";
constexpr const char* kUpdateServerHost = "update.orvanta.com";

std::string MakerBase(const char* host) {
  const char* stand_in = getenv("KALVEX_MAKER_HOST");
  if (stand_in != nullptr && stand_in[0] != '\0') return std::string("http://") + stand_in;
  return std::string("https://") + host;
}

}  // namespace

std::string ProductWebsiteBase() { return MakerBase(kProductWebsiteHost); }

std::string UpdateServerBase() { return MakerBase(kUpdateServerHost); }

}  // namespace kalvex
