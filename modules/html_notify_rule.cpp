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

// Text that is no valid UTF-8 is taken as 8-bit text already, so that every change
// of its bytes still changes the digest.
std::string AnsiForm(const std::string& page) {
  return IsValidUtf8(page) ? Utf8ToAnsi(page) : page;
}

}  // namespace

std::string NotifyPageDigest(const std::string& page) { return MD5Hex(AnsiForm(page)); }

std::optional<TNotifyPage> NotifyPageToShow(const std::string& url, const std::string& regPath,
                                            TOnlineCheck& online) {
  if (!online.IsOnline(url, false)) return std::nullopt;
  // This runs on the user-interface thread during start-up, where a silent or
  // endless server must not hold the program.
  HttpResult reply = HttpGet(url, NotifyPageOptions());
  if (!reply.Succeeded() || TerminationRequested()) return std::nullopt;
  TNotifyPage page;
  page.digest = NotifyPageDigest(reply.body);
  {
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKeyReadOnly(regPath) && reg.ValueExists("IHash") &&
        reg.ReadString("IHash") == page.digest)
      return std::nullopt;
  }
  page.address = url + GetAIDParam(regPath);
  page.content = std::move(reply.body);
  page.contentType = std::move(reply.contentType);
  return page;
}

void RecordNotifyPageShown(const std::string& regPath, const TNotifyPage& page) {
  TRegistry reg(HKEY_CURRENT_USER);
  if (!reg.OpenKey(regPath, true))
    throw Exception("Cannot open the registry key \"" + regPath + "\"");
  reg.WriteString("IHash", page.digest);
}

}  // namespace kalvex
