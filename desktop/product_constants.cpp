/*
 * Returns fixed product texts; each call builds a new string with the same value.
 */
#include "desktop/product_constants.h"

namespace kalvex {

std::string GetProductTitle() { return "TELMORA KALVEX"; }

std::string GetProductID() { return "ORVANTA_KALVEX_PRO"; }

std::string GetProductVersion() { return "100"; }

std::string GetProductRegPath() { return "\\Software\\Orvanta\\TELMORA\\KALVEX\\"; }

}  // namespace kalvex
