#include "webui/basic_auth.h"

#include <openssl/evp.h>

#include <array>
#include <cctype>

#include "platform/text/text_compare.h"
#include "platform/text/text_convert.h"

namespace kalvex {

namespace {

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard base64 with optional padding; false on any other character.
bool DecodeBase64(std::string_view text, std::string& out) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = Base64Value(c);
    if (v < 0) return false;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return count < 6;  // a lone trailing character carries no whole byte
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80           ? 0
                : (c >> 5) == 0x6  ? 1
                : (c >> 4) == 0xE  ? 2
                : (c >> 3) == 0x1E ? 3
                                   : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

std::string Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::string BasicAuthPassword(std::string_view authorization) {
  std::string value = Trimmed(authorization);
  if (value.size() < 6 || !SameText(value.substr(0, 5), "Basic") ||
      !std::isspace(static_cast<unsigned char>(value[5])))
    return std::string();
  std::string credentials;
  if (!DecodeBase64(Trimmed(std::string_view(value).substr(6)), credentials)) return std::string();
  size_t colon = credentials.find(':');
  return colon == std::string::npos ? std::string() : credentials.substr(colon + 1);
}

std::string PasswordDigest(std::string_view password) {
  std::string ansi = IsValidUtf8(password) ? Utf8ToAnsi(password) : std::string(password);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(ansi.data(), ansi.size(), digest.data(), &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

std::string BasicChallenge(const std::string& realm) { return "Basic realm=\"" + realm + "\""; }

}  // namespace kalvex
