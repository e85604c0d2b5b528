#pragma once
// The product web page, opened in the user's default browser.

#include <string>

#include "platform/system/process_start.h"

namespace kalvex {

// "<site>/?lang=<LoadUILanguage>&productid=<GetProductID>" followed by the AID
// suffix of the product key, unchanged (a "%" in it stays as it is).
std::string ProductWebsiteAddress();
// Hands the address to the shell's open verb through `starter`; the outcome is ignored.
void OpenProductWebsite(ProcessStarter& starter);
// The same through the process layer's own starter.
void OpenProductWebsite();

}  // namespace kalvex
