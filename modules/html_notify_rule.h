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

// A page to show: the bytes fetched, which the window shows as they are (it never
// loads the address itself, so the fetch's limits hold for all it shows).
struct TNotifyPage {
  std::string address;      // the page's address with the AID suffix: the base of its links
  std::string content;      // the body as fetched
  std::string contentType;  // as the server named it; empty when it named none
  std::string digest;       // NotifyPageDigest(content)
};

// Runs the rule for the page at `url`: nothing when `online` says offline, when
// the fetch fails (404, any other error status, a time-out, a body over its cap),
// when the program is asked to end meanwhile, or when the digest equals "IHash".
// Changes nothing: RecordNotifyPageShown stores the digest once the page is shown.
std::optional<TNotifyPage> NotifyPageToShow(const std::string& url, const std::string& regPath,
                                            TOnlineCheck& online);

// Stores the page's digest in "IHash". Raises Exception when the key cannot be
// opened or created.
void RecordNotifyPageShown(const std::string& regPath, const TNotifyPage& page);

}  // namespace kalvex
