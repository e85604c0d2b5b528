/*
 * Builds the product page address from the maker host, the stored UI language, the product code
 * and the installation's AID, and opens it through a process starter.
 */
#include "desktop/product_website.h"

#include "desktop/maker_hosts.h"
#include "desktop/product_constants.h"
#include "desktop/program_language.h"
#include "platform/shell/shell_execute.h"

namespace kalvex {

std::string ProductWebsiteAddress() {
  return ProductWebsiteBase() + "/?lang=" + LoadUILanguage() + "&productid=" + GetProductID() +
         GetAIDParam(GetProductRegPath());
}

void OpenProductWebsite(ProcessStarter& starter) { ShellOpen(ProductWebsiteAddress(), starter); }

void OpenProductWebsite() {
  PosixProcessStarter starter;
  OpenProductWebsite(starter);
}

}  // namespace kalvex
