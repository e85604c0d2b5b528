#include "platform/text/password_digest.h"

#include "platform/text/md5_hex.h"
#include "platform/text/text_compare.h"
#include "platform/text/text_convert.h"

namespace kalvex {

namespace {

constexpr std::string_view kEmptyPasswordDigest = "D41D8CD98F00B204E9800998ECF8427E";

}  // namespace

std::string PasswordDigest(std::string_view password) {
  return MD5Hex(IsValidUtf8(password) ? Utf8ToAnsiOrUtf8(password) : std::string(password));
}

bool IsNoPasswordDigest(std::string_view digest) {
  return digest.empty() || SameText(digest, kEmptyPasswordDigest);
}

}  // namespace kalvex
