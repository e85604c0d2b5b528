/*
 * Implements the feedback cipher described in the header, plus hex conversion for its results.
 * BlockCipher wraps one libcrypto ECB context with padding off, so each Apply call is one raw AES
 * block operation. The mode itself is built by hand on top: the feedback register, the full blocks
 * and the byte-wise tail. Enciphering needs only the forward direction. Deciphering uses a
 * backward context for full blocks and the forward one for the initial register and the tail. Each
 * call rebuilds the register from the key, so no state carries over between calls.
 */
#include "platform/system/dec_cipher.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

#include "platform/base/errors.h"

namespace kalvex {

namespace {

constexpr size_t kBlock = 16;
using Block = std::array<unsigned char, kBlock>;

// One AES key schedule, used block by block in either direction.
class BlockCipher {
 public:
  BlockCipher(std::string_view keyBytes, bool decrypt)
      : ctx_(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free) {
    if (keyBytes.size() > 32) throw Exception("Keymaterial is too large for use (Security Issue)");
    if (!ctx_) throw Exception("Cipher context could not be created");
    std::array<unsigned char, 32> key{};
    std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
    // The key size picks the variant: up to 16 bytes gives AES-128, 17..24 gives AES-192, and
    // 25..32 gives AES-256. The unused end of `key` stays zero, so a 20-byte key is read as those
    // 20 bytes plus four zero bytes.
    const EVP_CIPHER* cipher = keyBytes.size() <= 16   ? EVP_aes_128_ecb()
                               : keyBytes.size() <= 24 ? EVP_aes_192_ecb()
                                                       : EVP_aes_256_ecb();
    if (EVP_CipherInit_ex(ctx_.get(), cipher, nullptr, key.data(), nullptr, decrypt ? 0 : 1) != 1)
      throw Exception("Cipher key could not be set");
    // With padding off, every 16 bytes in give 16 bytes out at once, and no Final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx_.get(), 0);
  }

  // ECB keeps no chaining state, so each call is independent of the others. It throws unless the
  // library returns exactly one whole block.
  Block Apply(const Block& in) {
    Block out{};
    int len = 0;
    if (EVP_CipherUpdate(ctx_.get(), out.data(), &len, in.data(), kBlock) != 1 ||
        len != static_cast<int>(kBlock))
      throw Exception("Cipher block operation failed");
    return out;
  }

 private:
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx_;
};

// The caller must ensure at + 16 <= text.size(); there is no bounds check here.
Block LoadBlock(std::string_view text, size_t at) {
  Block b{};
  for (size_t i = 0; i < kBlock; ++i) b[i] = static_cast<unsigned char>(text[at + i]);
  return b;
}

Block Xor(const Block& a, const Block& b) {
  Block r{};
  for (size_t i = 0; i < kBlock; ++i) r[i] = a[i] ^ b[i];
  return r;
}

// The byte-wise tail shared by both directions; F advances with the ciphertext byte.
void ProcessTail(BlockCipher& forward, Block& feedback, std::string_view in, size_t at,
                 bool decipher, std::string& out) {
  for (size_t i = at; i < in.size(); ++i) {
    const Block b = forward.Apply(feedback);
    const auto inByte = static_cast<unsigned char>(in[i]);
    const auto outByte = static_cast<unsigned char>(inByte ^ b[0]);
    out.push_back(static_cast<char>(outByte));
    // Shifts the register one byte toward its start; the last byte keeps its old value until the
    // xor below.
    std::copy(feedback.begin() + 1, feedback.end(), feedback.begin());
    // In both directions the byte fed back is the ciphertext: the input when deciphering, the
    // output when enciphering. This keeps the two sides' registers identical.
    feedback[kBlock - 1] ^= decipher ? inByte : outByte;
  }
}

Block InitialFeedback(BlockCipher& forward) {
  Block ones{};
  ones.fill(0xFF);
  return forward.Apply(ones);
}

}  // namespace

std::string DecEncipher(std::string_view keyBytes, std::string_view plain) {
  BlockCipher forward(keyBytes, false);
  Block feedback = InitialFeedback(forward);
  std::string out;
  out.reserve(plain.size());
  size_t at = 0;
  // Only whole blocks are handled here; for example, 37 bytes give two blocks (at ends at 32) and
  // a 5-byte tail.
  for (; at + kBlock <= plain.size(); at += kBlock) {
    const Block c = forward.Apply(Xor(LoadBlock(plain, at), feedback));
    out.append(reinterpret_cast<const char*>(c.data()), kBlock);
    feedback = Xor(feedback, c);
  }
  ProcessTail(forward, feedback, plain, at, false, out);
  return out;
}

std::string DecDecipher(std::string_view keyBytes, std::string_view cipher) {
  BlockCipher forward(keyBytes, false);
  Block feedback = InitialFeedback(forward);
  std::string out;
  out.reserve(cipher.size());
  size_t at = 0;
  // The decrypting context is created only when there is a full block to use it on. Shorter input
  // goes straight to the byte-wise tail.
  if (cipher.size() >= kBlock) {
    BlockCipher backward(keyBytes, true);
    for (; at + kBlock <= cipher.size(); at += kBlock) {
      const Block c = LoadBlock(cipher, at);
      const Block p = Xor(backward.Apply(c), feedback);
      out.append(reinterpret_cast<const char*>(p.data()), kBlock);
      // The register is xored with the ciphertext block, the same value DecEncipher used, so both
      // registers stay equal.
      feedback = Xor(feedback, c);
    }
  }
  ProcessTail(forward, feedback, cipher, at, true, out);
  return out;
}

std::string BytesToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // High nibble first, so byte 0x3A gives "3A".
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 0x0F]);
  }
  return hex;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool HexToBytes(std::string_view hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]);
    const int lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // Nothing is written to `bytes` until every pair has parsed, so on false the caller's string
    // is unchanged.
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  bytes = std::move(out);
  return true;
}

}  // namespace kalvex
