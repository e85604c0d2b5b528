/*
 * Decides whether the machine has any network connection by three checks in turn, stopping at the
 * first that holds: a loopback target address, an up default route in /proc/net/route, then a
 * getifaddrs interface that is up, running and not loopback. An unreadable route table or a failed
 * getifaddrs counts as no connection.
 */
#include "modules/connection_state.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cstdlib>
#include <sstream>

#include <QUrl>

#include "modules/file_text.h"

namespace kalvex {
namespace {

constexpr unsigned kRouteUp = 0x1;  // RTF_UP

bool HasUpNonLoopbackInterface() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    const unsigned flags = entry->ifa_flags;
    found = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
  }
  freeifaddrs(list);
  return found;
}

}  // namespace

bool HasDefaultRoute(const std::string& routeTable) {
  std::istringstream lines(routeTable);
  std::string line;
  std::getline(lines, line);  // the column heads
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags;
    if (!(fields >> iface >> destination >> gateway >> flags)) continue;
    const unsigned bits = static_cast<unsigned>(std::strtoul(flags.c_str(), nullptr, 16));
    // Destinations are eight hexadecimal digits, so "00000000" is the default route; a line with
    // fewer than four fields is skipped.
    if (destination == "00000000" && (bits & kRouteUp)) return true;
  }
  return false;
}

bool IsLoopbackUrl(const std::string& url) {
  const std::string host = QUrl(QString::fromStdString(url)).host().toLower().toStdString();
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool InternetConnected(const std::string& url) {
  return IsLoopbackUrl(url) || HasDefaultRoute(FileText("/proc/net/route")) ||
         HasUpNonLoopbackInterface();
}

}  // namespace kalvex
