/*
 * Takes the password from an HTTP Basic Authorization value: the value is trimmed, must start with
 * "Basic" in any case followed by whitespace, and the rest is base64-decoded; the password is what
 * follows the first colon. Every failure gives an empty string. Also builds the challenge value.
 */
#include "webui/basic_auth.h"

#include <cctype>

#include "platform/text/text_compare.h"

namespace kalvex {

namespace {

// Gives a character's 6-bit value in the standard alphabet, and -1 for anything else, '=' and
// URL-safe '-' and '_' included.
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
  // Bits pile up six at a time and a byte is emitted once eight are in. Example: "QQ" yields 12
  // bits and the byte 0x41, leaving count 4.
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
  // At least six characters: the five of "Basic" and one whitespace separator.
  if (value.size() < 6 || !SameText(value.substr(0, 5), "Basic") ||
      !std::isspace(static_cast<unsigned char>(value[5])))
    return std::string();
  std::string credentials;
  if (!DecodeBase64(Trimmed(std::string_view(value).substr(6)), credentials)) return std::string();
  // Only the first colon splits, so the password itself may contain colons.
  size_t colon = credentials.find(':');
  return colon == std::string::npos ? std::string() : credentials.substr(colon + 1);
}

std::string BasicChallenge(const std::string& realm) { return "Basic realm=\"" + realm + "\""; }

}  // namespace kalvex
