/*
 * Hashes the bytes with OpenSSL's one-shot EVP_Digest and MD5, then writes each of the digest's
 * `length` bytes as two upper-case hex digits, high nibble first.
 */
#include "platform/text/md5_hex.h"

#include <openssl/evp.h>

#include <array>

namespace kalvex {

std::string MD5Hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 0xF]);
  }
  return hex;
}

}  // namespace kalvex
