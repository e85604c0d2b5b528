/*
 * Tests DecEncipher and DecDecipher, which turn a passphrase and a byte string into a ciphertext
 * of the same length and back, and the BytesToHex and HexToBytes helpers used to write vectors as
 * text. A parameterized suite runs each known-answer vector in both directions. Other tests cover
 * round trips at lengths around multiples of 16, determinism, a wrong key, the 32-byte key limit
 * and the zero-filling of short keys.
 */
#include "platform/system/dec_cipher.h"

#include <gtest/gtest.h>

#include "platform/base/errors.h"

namespace kalvex {
namespace {

// The passphrase is 32 characters long, exactly the largest key the cipher accepts; 33 bytes
// raise.
const std::string kMailPassphrase = "Tq7#mWv!pLe2&Rb9$Hs4@Nk8%Jd3*Gf6";

struct KnownAnswer {
  const char* name;
  std::string key;
  std::string plain;
  std::string hex;
};

// Computed outside this code: the AES block from `openssl enc -aes-*-ecb -nopad`,
// the feedback chaining and the byte-wise tail redone by hand in a script.
const KnownAnswer kKnownAnswers[] = {
    {"TwoFullBlocks256", kMailPassphrase, "0123456789abcdef0123456789abcdef",
     "210C9D0A3B604F12512F34E74F7DEA9B195F5129A1D832DD7834F6ED7F468BFE"},
    {"BlocksAndTail256", kMailPassphrase, R"(<emailsettings Server="smtp.example.com" Port="25"/>)",
     "D35E82367F6E8F18B6F0412F939732CCDBEF2F58FC2E87D237DA940E437B09802FC5FBF974FD729EFFE784433339D"
     "8F4"
     "9F0D18BC"},
    {"TailOnly128", "key", "Hello, tail!", "8AC5874371DC2ABA4381FF8D"},
    {"OneBlockOneByte192", "0123456789abcdefghij", std::string(17, 'A'),
     "5165779E506BE83CF524056AD9EF308A6E"},
    {"EmptyKeySingleByte", "", "x", "A4"},
};

class DecCipherKnownAnswer : public ::testing::TestWithParam<KnownAnswer> {};

TEST_P(DecCipherKnownAnswer, EnciphersToKnownText) {
  const KnownAnswer& c = GetParam();
  EXPECT_EQ(BytesToHex(DecEncipher(c.key, c.plain)), c.hex);
}

TEST_P(DecCipherKnownAnswer, DeciphersKnownText) {
  const KnownAnswer& c = GetParam();
  std::string bytes;
  ASSERT_TRUE(HexToBytes(c.hex, bytes));
  EXPECT_EQ(DecDecipher(c.key, bytes), c.plain);
}

// The lambda uses each vector's name field as the test name.
INSTANTIATE_TEST_SUITE_P(Vectors, DecCipherKnownAnswer, ::testing::ValuesIn(kKnownAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecCipher, RoundTripsEveryLengthAroundBlockBoundaries) {
  for (size_t len : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 100u}) {
    std::string plain;
    // The byte values i*37+5 wrap within char, so longer inputs cover many different bytes.
    for (size_t i = 0; i < len; ++i) plain.push_back(static_cast<char>(i * 37 + 5));
    const std::string cipher = DecEncipher(kMailPassphrase, plain);
    // No padding is added at any of these lengths, including 0 and lengths that are not multiples
    // of 16.
    EXPECT_EQ(cipher.size(), plain.size()) << len;
    EXPECT_EQ(DecDecipher(kMailPassphrase, cipher), plain) << len;
  }
}

TEST(DecCipher, EqualInputGivesEqualOutput) {
  // The same key and plain text always give the same output.
  EXPECT_EQ(DecEncipher("k", "same record"), DecEncipher("k", "same record"));
}

TEST(DecCipher, WrongKeyDoesNotRecoverPlainText) {
  const std::string plain = "<emailsettings Server=\"mail\"/>";
  const std::string cipher = DecEncipher(kMailPassphrase, plain);
  EXPECT_NE(DecDecipher("another passphrase", cipher), plain);
}

TEST(DecCipher, KeyLongerThan32BytesRaises) {
  const std::string longKey(33, 'k');
  try {
    DecEncipher(longKey, "x");
    FAIL() << "no error raised";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Keymaterial is too large for use (Security Issue)");
  }
  // Deciphering checks the key length as well, not only enciphering.
  EXPECT_THROW(DecDecipher(longKey, "x"), Exception);
}

TEST(DecCipher, KeyIsZeroFilled) {
  // A short key is filled with zero bytes, so "abc" and "abc" followed by two NULs encipher alike.
  EXPECT_EQ(DecEncipher("abc", "0123456789abcdefXYZ"),
            DecEncipher(std::string("abc\0\0", 5), "0123456789abcdefXYZ"));
}

TEST(HexText, WritesTwoUpperCaseDigitsPerByte) {
  EXPECT_EQ(BytesToHex(std::string("\x00\x0f\xa5\xff", 4)), "000FA5FF");
  EXPECT_EQ(BytesToHex(""), "");
}

TEST(HexText, ReadsBothCasesAndRejectsOtherText) {
  struct Case {
    const char* hex;
    bool ok;
    std::string bytes;
  };
  const Case cases[] = {
      {"000FA5FF", true, std::string("\x00\x0f\xa5\xff", 4)},
      {"000fa5ff", true, std::string("\x00\x0f\xa5\xff", 4)},
      {"", true, ""},
      {"ABC", false, ""},
      {"AB CD", false, ""},
      {"0G", false, ""},
      {"-1", false, ""},
  };
  for (const Case& c : cases) {
    // On rejected input the output argument stays as it was; odd length, blanks, non-hex digits
    // and a sign are all rejected, while empty text is valid and yields nothing.
    std::string bytes = "untouched";
    EXPECT_EQ(HexToBytes(c.hex, bytes), c.ok) << c.hex;
    EXPECT_EQ(bytes, c.ok ? c.bytes : "untouched") << c.hex;
  }
}

}  // namespace
}  // namespace kalvex
