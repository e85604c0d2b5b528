/*
 * Tests the frame codec on its own. Encoded calls and replies must decode to the same values, and
 * the byte layout is pinned down. Size and count limits are enforced when encoding, and malformed
 * headers or payloads are refused with error text. Header and Frame forge frames with any kind,
 * version and length by writing over an encoded header, so inputs the encoder never produces can
 * be fed to the decoder.
 */
#include <gtest/gtest.h>

#include "platform/com/com_wire.h"

#include <string>
#include "platform/base/errors.h"

namespace kalvex::comwire {
namespace {

using namespace std::string_literals;

// A frame header, also one with a kind or version the decoder does not know.
std::string Header(char kind, uint32_t length, char version = kVersion) {
  // Byte 2 of an encoded header is the version. It is overwritten after encoding, and the kind is
  // cast without a check, so kinds and versions the codec rejects can be built.
  std::string bytes = EncodeHeader(static_cast<FrameKind>(kind), length);
  bytes[2] = version;
  return bytes;
}

std::string Frame(char kind, const std::string& payload) {
  return Header(kind, static_cast<uint32_t>(payload.size())) + payload;
}

// Covers each type at an extreme, empty text, non-ASCII text with an embedded NUL, and an empty
// value. Each is sent both as call arguments and as reply values, alongside the reply's error
// text.
TEST(ComWire, EveryTypeSurvivesACallAndAReply) {
  std::vector<ComValue> values = {
      ComValue::I4(INT32_MIN),
      ComValue::UI4(UINT32_MAX),
      ComValue::I8(INT64_MIN),
      ComValue::R8(-1.5e300),
      ComValue::Bool(true),
      ComValue::Bool(false),
      ComValue::BStr(""),
      ComValue::BStr("Grüße \xF0\x9F\x98\x80 a\0b"s),
      ComValue(),
  };
  std::string error;
  auto call = DecodeFrame(EncodeCall(-4, values), error);
  ASSERT_TRUE(call) << error;
  EXPECT_EQ(std::get<CallRequest>(*call).dispid, -4);
  EXPECT_EQ(std::get<CallRequest>(*call).in, values);

  ComReply reply{DISP_E_TYPEMISMATCH, values, "Fehler: \xE2\x82\xAC"};
  auto decoded = DecodeFrame(EncodeReply(reply), error);
  ASSERT_TRUE(decoded) << error;
  const ComReply& got = std::get<ComReply>(*decoded);
  EXPECT_EQ(got.hr, reply.hr);
  EXPECT_EQ(got.out, reply.out);
  EXPECT_EQ(got.errorText, reply.errorText);
}

TEST(ComWire, WireFormIsLittleEndianWithBoolAsMinusOneAndUtf16Text) {
  std::string frame = EncodeCall(0x01020304, {ComValue::Bool(true), ComValue::BStr("\xC3\xA9")});
  // Traced: dispid 0x01020304 as 4 3 2 1, count 2 as 2 0 0 0, type 11 then -1 as FF FF for true,
  // and type 8 then length 1 and E9 00. The two UTF-8 bytes C3 A9 become one UTF-16 unit.
  std::string payload = {4, 3, 2, 1, 2, 0, 0, 0, 11, '\xFF', '\xFF', 8, 1, 0, 0, 0, '\xE9', 0};
  EXPECT_EQ(frame, Frame(2, payload));
  CLSID clsid;
  clsid.bytes[0] = 0x80;
  // A creation payload is the CLSID's 16 bytes in order, so byte 0 set to 0x80 leads and 15 zeros
  // follow.
  EXPECT_EQ(EncodeCreate(clsid), Frame(1, std::string(1, '\x80') + std::string(15, '\0')));
}

TEST(ComWire, OversizedMessagesAreNotEncoded) {
  // Text of kMaxPayload / 2 characters takes kMaxPayload bytes as UTF-16 and cannot fit with the
  // other call fields. Using 64 characters fewer leaves room.
  EXPECT_THROW(EncodeCall(1, {ComValue::BStr(std::string(kMaxPayload / 2, 'a'))}), Exception);
  EXPECT_NO_THROW(EncodeCall(1, {ComValue::BStr(std::string(kMaxPayload / 2 - 64, 'a'))}));
  // The value count is capped at kMaxValues when encoding, and exactly kMaxValues values still
  // decode.
  EXPECT_THROW(EncodeReply({S_OK, std::vector<ComValue>(kMaxValues + 1), ""}), Exception);
  std::string error;
  EXPECT_TRUE(DecodeFrame(EncodeCall(1, std::vector<ComValue>(kMaxValues)), error)) << error;
}

TEST(ComWire, MalformedHeadersAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"short", Header(2, 0).substr(0, 7)},
      {"magic", "KY" + Header(2, 0).substr(2)},
      {"version 0", Header(2, 0, 0)},
      {"version 2", Header(2, 0, 2)},
      {"kind 0", Header(0, 0)},
      {"kind 4", Header(4, 0)},
      {"oversized", Header(2, kMaxPayload + 1)},
      {"huge", Header(2, UINT32_MAX)},
  };
  // Every refusal must also fill in error text.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(DecodeHeader(c.bytes, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  std::string error;
  // A length of exactly kMaxPayload is accepted, while one more is refused above. Kind 3 decodes
  // as a reply.
  auto header = DecodeHeader(Header(3, kMaxPayload), error);
  ASSERT_TRUE(header) << error;
  EXPECT_EQ(header->kind, FrameKind::kReply);
  EXPECT_EQ(header->length, kMaxPayload);
}

TEST(ComWire, MalformedPayloadsAreRefused) {
  const std::string dispid = {1, 0, 0, 0};
  struct Case {
    const char* name;
    char kind;
    std::string payload;
  } cases[] = {
      {"create too short", 1, std::string(15, 'a')},
      {"create too long", 1, std::string(17, 'a')},
      {"call without count", 2, dispid},
      {"count beyond payload", 2, dispid + std::string{5, 0, 0, 0, 3, 1, 0, 0, 0}},
      {"huge count", 2, dispid + std::string{'\xFF', '\xFF', '\xFF', '\xFF'}},
      {"too many values", 2, dispid + std::string{1, 0x10, 0, 0} + std::string(4097, '\0')},
      {"unknown type", 2, dispid + std::string{1, 0, 0, 0, 99}},
      {"VT_VARIANT", 2, dispid + std::string{1, 0, 0, 0, 12}},
      {"truncated I8", 2, dispid + std::string{1, 0, 0, 0, 20, 1, 2, 3}},
      {"bool 1", 2, dispid + std::string{1, 0, 0, 0, 11, 1, 0}},
      {"text beyond payload", 2, dispid + std::string{1, 0, 0, 0, 8, 3, 0, 0, 0, 'a', 0}},
      {"odd text bytes", 2, dispid + std::string{1, 0, 0, 0, 8, 1, 0, 0, 0, 'a'}},
      {"trailing byte", 2, dispid + std::string{0, 0, 0, 0, 0}},
      {"reply without text", 3, std::string{0, 0, 0, 0, 0, 0, 0, 0}},
  };
  // The cases include create payloads one byte either side of 16 and counts past the end or over
  // the limit (01 10 00 00 is 4097). They also cover unknown type codes, a boolean other than -1
  // or 0, a text length in UTF-16 units past the end, a lone odd text byte, and bytes left over
  // after the values.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(DecodeFrame(Frame(c.kind, c.payload), error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  std::string error;
  // The header declares 9 payload bytes, but only 8 follow.
  EXPECT_FALSE(DecodeFrame(Header(2, 9) + dispid + std::string(4, '\0'), error))
      << "shorter than its header says";
}

}  // namespace
}  // namespace kalvex::comwire
