#include "modules/html_notify_rule.h"

#include "desktop/program_language.h"
#include "desktop/termination_request.h"
#include "modules/http_get.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/text/md5_hex.h"
#include "platform/text/text_convert.h"

namespace kalvex {
namespace {

constexpr long kNotFound = 404;

// Text that is no valid UTF-8 is taken as 8-bit text already, so that every change
// of its bytes still changes the digest.
std::string AnsiForm(const std::string& page) {
  return IsValidUtf8(page) ? Utf8ToAnsi(page) : page;
}

}  // namespace

std::string NotifyPageDigest(const std::string& page) { return MD5Hex(AnsiForm(page)); }

std::optional<std::string> NotifyPageToShow(const std::string& url, const std::string& regPath,
                                            TOnlineCheck& online) {
  if (!online.IsOnline(url, false)) return std::nullopt;
  // This runs on the user-interface thread during start-up, where a silent or
  // endless server must not hold the program.
  const HttpResult reply = HttpGet(url, NotifyPageOptions());
  if (reply.status == kNotFound || TerminationRequested()) return std::nullopt;
  const std::string digest = NotifyPageDigest(reply.Succeeded() ? reply.body : std::string());
  TRegistry reg(HKEY_CURRENT_USER);
  if (!reg.OpenKey(regPath, true))
    throw Exception("Cannot open the registry key \"" + regPath + "\"");
  if (reg.ValueExists("IHash") && reg.ReadString("IHash") == digest) return std::nullopt;
  reg.WriteString("IHash", digest);
  return url + GetAIDParam(regPath);
}

}  // namespace kalvex
