#pragma once
// Whether the machine has a network connection at all (InternetGetConnectedState
// on Windows): a default route, or a network interface other than loopback that
// is up. A server on this machine's loopback is always reachable.

#include <string>

namespace kalvex {

// Whether `routeTable` (the text of /proc/net/route) holds an up default route.
bool HasDefaultRoute(const std::string& routeTable);
// Whether `url`'s host is a loopback address ("localhost", 127.x.x.x, "[::1]").
bool IsLoopbackUrl(const std::string& url);
// A loopback `url`, an up default route or an up non-loopback interface.
bool InternetConnected(const std::string& url);

}  // namespace kalvex
