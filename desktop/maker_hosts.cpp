/*
 * Builds the base address of each maker server from a fixed host, unless the KALVEX_MAKER_HOST
 * environment variable sends all of them to one host over plain HTTP.
 */
#include "desktop/maker_hosts.h"

#include <stdlib.h>

namespace kalvex {
namespace {

constexpr const char* kProductWebsiteHost = "www.orvanta.com";
constexpr const char* kUpdateServerHost = "update.orvanta.com";

std::string MakerBase(const char* host, const char* scheme = "https://") {
  const char* stand_in = getenv("KALVEX_MAKER_HOST");
  // An empty value counts as unset.
  if (stand_in != nullptr && stand_in[0] != '\0') return std::string("http://") + stand_in;
  return scheme + std::string(host);
}

}  // namespace

std::string ProductWebsiteBase() { return MakerBase(kProductWebsiteHost); }

std::string UpdateServerBase() { return MakerBase(kUpdateServerHost); }

std::string StatisticsServerBase() { return MakerBase(kUpdateServerHost, "http://"); }

}  // namespace kalvex
