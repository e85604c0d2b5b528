#pragma once
// The maker's servers, in one place. KALVEX_MAKER_HOST ("host" or "host:port"),
// when set and not empty, points every one of them at that server over plain
// HTTP, so tests can stand in for the maker.

#include <string>

namespace kalvex {

// The product web site: "https://www.orvanta.com", or "http://<KALVEX_MAKER_HOST>".
std::string ProductWebsiteBase();
// The update server: "https://update.orvanta.com", or "http://<KALVEX_MAKER_HOST>".
std::string UpdateServerBase();
// The usage-statistics server, the update server's host over plain HTTP:
// "http://update.orvanta.com", or "http://<KALVEX_MAKER_HOST>".
std::string StatisticsServerBase();

}  // namespace kalvex
