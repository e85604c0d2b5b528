/*
 * Computes and recognises stored password digests. PasswordDigest recodes valid UTF-8 so that
 * Windows-1252 characters become single bytes before hashing, and IsNoPasswordDigest spots the two
 * values that stand for no password.
 */
#include "platform/text/password_digest.h"

#include <openssl/evp.h>

#include <array>

#include "platform/text/text_compare.h"
#include "platform/text/text_convert.h"

namespace kalvex {

namespace {

constexpr std::string_view kEmptyPasswordDigest = "D495655882F9D46F63A4F23FEACB0C09";

std::string Md5Hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

}  // namespace

std::string PasswordDigest(std::string_view password) {
  // For example, "é" (C3 A9) is hashed as the single byte E9, while input that is not valid UTF-8
  // is hashed unchanged.
  return Md5Hex(IsValidUtf8(password) ? Utf8ToAnsiOrUtf8(password) : std::string(password));
}

bool IsNoPasswordDigest(std::string_view digest) {
  return digest.empty() || SameText(digest, kEmptyPasswordDigest);
}

}  // namespace kalvex
