#pragma once
// The notification page's show-once rule: the page is shown only when its bytes
// changed since it was last shown, told by the MD5 digest kept in the value
// "IHash" under HKEY_CURRENT_USER\<regPath>.

#include <optional>
#include <string>

#include "modules/online_check.h"

namespace kalvex {

// MD5 of the page in Windows-1252 form, as 32 upper-case hexadecimal digits.
std::string NotifyPageDigest(const std::string& page);

// Runs the rule for the page at `url`: nothing when `online` says offline, when
// the page answers 404, when the program is asked to end meanwhile, or when its
// digest equals "IHash". Otherwise stores the
// digest in "IHash" and returns the address the browser is to load: `url` with
// the AID suffix of `regPath`. A failed GET other than 404 counts as an empty
// page. Registry failures raise Exception.
std::optional<std::string> NotifyPageToShow(const std::string& url, const std::string& regPath,
                                            TOnlineCheck& online);

}  // namespace kalvex
