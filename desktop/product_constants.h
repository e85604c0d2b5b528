#pragma once
// What the desktop program knows about itself: its names, version tag and
// registry key. Each function always returns the same text.

#include <string>

namespace kalvex {

// "TELMORA KALVEX": the application title, the main window caption, the autostart entry's name.
std::string GetProductTitle();
// "ORVANTA_KALVEX_PRO": the product code in web requests.
std::string GetProductID();
// "100": the version tag of the update information.
std::string GetProductVersion();
// "\Software\Orvanta\TELMORA\KALVEX\": the desktop settings key (HKEY_CURRENT_USER)
// and the installation's AID key (HKEY_LOCAL_MACHINE).
std::string GetProductRegPath();

}  // namespace kalvex
