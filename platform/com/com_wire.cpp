/*
 * Encodes and decodes the frames described in com_wire.h. Writer reserves room for the header,
 * appends little-endian fields, and Finish writes the header once the payload length is known.
 * Reader makes bounds-checked reads whose failure is sticky, so a decoder can read a whole layout
 * and check once at the end. ReadValue and ReadValues add the value rules on top of Reader, and
 * Finished turns a failed or unfinished reader into a named error. DecodeFrame checks the header,
 * matches its length against the payload, then dispatches on the kind.
 */
#include "platform/com/com_wire.h"

#include <bit>

#include "platform/base/errors.h"
#include "platform/text/text_convert.h"

namespace kalvex::comwire {

namespace {

// Most calls and replies fit in this without the frame growing.
constexpr size_t kFirstRoom = 256;

// The length goes least significant byte first. For example, 300 (0x12C) gives 2C 01 00 00 in
// out[4..7].
void PutHeader(char* out, FrameKind kind, uint32_t length) {
  out[0] = 'K';
  out[1] = 'X';
  out[2] = static_cast<char>(kVersion);
  out[3] = static_cast<char>(kind);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>(length >> (8 * i));
}

class Writer {
 public:
  // The header bytes are a placeholder so the payload is appended straight after them; Finish
  // overwrites them.
  explicit Writer(FrameKind kind) : kind_(kind) {
    bytes_.reserve(kFirstRoom);
    bytes_.resize(kHeaderSize);  // filled in by Finish
  }

  void U8(uint8_t v) { bytes_ += static_cast<char>(v); }
  void U16(uint16_t v) { Little(v, 2); }
  void U32(uint32_t v) { Little(v, 4); }
  void U64(uint64_t v) { Little(v, 8); }
  void Raw(const void* data, size_t size) { bytes_.append(static_cast<const char*>(data), size); }

  // The prefix counts UTF-16 units, not bytes. For example, "é" is one unit: 01 00 00 00 and then
  // E9 00, 6 bytes in all.
  void Text(std::string_view utf8) {
    std::u16string units = Utf8ToUtf16(utf8);
    bytes_.reserve(bytes_.size() + 4 + 2 * units.size());
    U32(static_cast<uint32_t>(units.size()));
    for (char16_t unit : units) U16(unit);
  }

  // The type byte comes first, then the data chosen by type(). An accessor throws if the held
  // value does not match. A negative I4 keeps its two's-complement bits, so -1 becomes FF FF FF
  // FF. true is written as FF FF and false as 00 00.
  void Value(const ComValue& value) {
    U8(static_cast<uint8_t>(value.type()));
    switch (value.type()) {
      case VarType::VT_EMPTY:
        break;
      case VarType::VT_I4:
        U32(static_cast<uint32_t>(value.AsI4()));
        break;
      case VarType::VT_UI4:
        U32(value.AsUI4());
        break;
      case VarType::VT_I8:
        U64(static_cast<uint64_t>(value.AsI8()));
        break;
      case VarType::VT_R8:
        U64(std::bit_cast<uint64_t>(value.AsR8()));
        break;
      case VarType::VT_BOOL:
        U16(value.AsBool() ? 0xFFFF : 0);
        break;
      case VarType::VT_BSTR:
        Text(value.AsBStr());
        break;
    }
  }

  void Values(const std::vector<ComValue>& values) {
    // The count is checked before anything is written, so an oversized list throws without
    // appending a partial value.
    if (values.size() > kMaxValues) throw Exception("The message carries too many values");
    U32(static_cast<uint32_t>(values.size()));
    for (const ComValue& value : values) Value(value);
  }

  // Fills in the payload length and hands over the frame.
  std::string Finish() {
    // The length excludes the header. For example, a call with no arguments has a 4-byte DISPID
    // plus a 4-byte count, so 8 bytes of payload.
    size_t length = bytes_.size() - kHeaderSize;
    if (length > kMaxPayload) throw Exception("The message exceeds the maximum message size");
    PutHeader(bytes_.data(), kind_, static_cast<uint32_t>(length));
    return std::move(bytes_);
  }

 private:
  // Writes the low `size` bytes of `v`, least significant first.
  void Little(uint64_t v, size_t size) {
    char little[8];
    for (size_t i = 0; i < size; ++i) little[i] = static_cast<char>(v >> (8 * i));
    bytes_.append(little, size);
  }

  FrameKind kind_;
  std::string bytes_;
};

// Bounds-checked reads; the first failed read makes every later one fail too.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  // False after any failed read, even when `pos_` sits at the end.
  bool AtEnd() const { return ok_ && pos_ == bytes_.size(); }
  size_t Remaining() const { return bytes_.size() - pos_; }

  // Gives 0 when fewer than `size` bytes remain. Otherwise it assembles the bytes Take just passed
  // over (`pos_ - size` onward).
  uint64_t Little(size_t size) {
    if (!Take(size)) return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) {
      v |= uint64_t{static_cast<uint8_t>(bytes_[pos_ - size + i])} << (8 * i);
    }
    return v;
  }
  uint8_t U8() { return static_cast<uint8_t>(Little(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Little(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Little(4)); }
  uint64_t U64() { return Little(8); }

  std::string_view Bytes(size_t size) {
    if (!Take(size)) return {};
    return bytes_.substr(pos_ - size, size);
  }

  // The count is checked against the bytes left before anything is allocated, so a forged count
  // cannot allocate beyond what the payload backs. For example, 10 bytes left allow at most 5
  // units.
  std::string Text() {
    uint32_t count = U32();
    if (count > Remaining() / 2) return Fail();
    std::u16string units(count, u'\0');
    for (char16_t& unit : units) unit = U16();
    return Utf16ToUtf8(units);
  }

 private:
  // On failure `pos_` stays put and `ok_` stays false for good.
  bool Take(size_t size) {
    if (!ok_ || size > Remaining()) {
      ok_ = false;
      return false;
    }
    pos_ += size;
    return true;
  }
  std::string Fail() {
    ok_ = false;
    return {};
  }

  std::string_view bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// False with `error` set for a value the wire form does not allow; a short read
// shows in the reader.
bool ReadValue(Reader& in, ComValue& value, std::string& error) {
  // A BOOL other than 0 or FFFF is refused with its value named. An unknown type byte is named
  // only while the reader is still fine, so a short read is reported as "Truncated payload" by
  // Finished instead.
  uint8_t type = in.U8();
  switch (static_cast<VarType>(type)) {
    case VarType::VT_EMPTY:
      value = ComValue();
      return in.ok();
    case VarType::VT_I4:
      value = ComValue::I4(static_cast<int32_t>(in.U32()));
      return in.ok();
    case VarType::VT_UI4:
      value = ComValue::UI4(in.U32());
      return in.ok();
    case VarType::VT_I8:
      value = ComValue::I8(static_cast<int64_t>(in.U64()));
      return in.ok();
    case VarType::VT_R8:
      value = ComValue::R8(std::bit_cast<double>(in.U64()));
      return in.ok();
    case VarType::VT_BSTR:
      value = ComValue::BStr(in.Text());
      return in.ok();
    case VarType::VT_BOOL: {
      uint16_t v = in.U16();
      if (v != 0xFFFF && v != 0) error = "Invalid Boolean value " + std::to_string(v);
      value = ComValue::Bool(v != 0);
      return in.ok() && error.empty();
    }
  }
  if (in.ok()) error = "Unknown value type " + std::to_string(type);
  return false;
}

bool ReadValues(Reader& in, std::vector<ComValue>& values, std::string& error) {
  uint32_t count = in.U32();
  if (!in.ok()) return false;
  // Every value takes at least one byte, so a count beyond that is a lie.
  if (count > in.Remaining() || count > kMaxValues) {
    error = "Value count " + std::to_string(count) + " is more than the frame can hold";
    return false;
  }
  values.resize(count);
  for (ComValue& value : values) {
    if (!ReadValue(in, value, error)) return false;
  }
  return true;
}

// Names the fault when the reader did not end exactly at the end of the payload.
bool Finished(const Reader& in, std::string& error) {
  // An error already named by ReadValue or ReadValues takes precedence over the reader's state.
  if (!error.empty()) return false;
  if (!in.ok())
    error = "Truncated payload";
  else if (!in.AtEnd())
    error = "Trailing bytes after the payload";
  return error.empty();
}

}  // namespace

std::string EncodeHeader(FrameKind kind, uint32_t length) {
  std::string bytes(kHeaderSize, '\0');
  PutHeader(bytes.data(), kind, length);
  return bytes;
}

std::string EncodeCreate(const CLSID& clsid) {
  Writer out(FrameKind::kCreate);
  out.Raw(clsid.bytes.data(), clsid.bytes.size());
  return out.Finish();
}

std::string EncodeCall(DISPID dispid, const std::vector<ComValue>& in) {
  Writer out(FrameKind::kCall);
  out.U32(static_cast<uint32_t>(dispid));
  out.Values(in);
  return out.Finish();
}

std::string EncodeReply(const ComReply& reply) {
  Writer out(FrameKind::kReply);
  out.U32(static_cast<uint32_t>(reply.hr));
  out.Values(reply.out);
  out.Text(reply.errorText);
  return out.Finish();
}

std::optional<FrameHeader> DecodeHeader(std::string_view bytes, std::string& error) {
  Reader in(bytes);
  // The input must be exactly 8 bytes: shorter fails a read and longer leaves bytes over, and both
  // are reported as "Not a frame header". The range 1..3 is the set of FrameKind values.
  std::string_view magic = in.Bytes(2);
  uint8_t version = in.U8();
  uint8_t kind = in.U8();
  uint32_t length = in.U32();
  if (!in.AtEnd())
    error = "Not a frame header";
  else if (magic != "KX")
    error = "Bad frame magic";
  else if (version != kVersion)
    error = "Unknown protocol version " + std::to_string(version);
  else if (kind < 1 || kind > 3)
    error = "Unknown frame kind " + std::to_string(kind);
  else if (length > kMaxPayload)
    error = "Frame of " + std::to_string(length) + " bytes is too large";
  if (!error.empty()) return std::nullopt;
  return FrameHeader{static_cast<FrameKind>(kind), length};
}

std::optional<CLSID> DecodeCreate(std::string_view payload, std::string& error) {
  Reader in(payload);
  // The payload must be exactly 16 bytes; fewer is truncated and more is trailing.
  std::string_view bytes = in.Bytes(16);
  if (!Finished(in, error)) return std::nullopt;
  CLSID clsid;
  for (size_t i = 0; i < clsid.bytes.size(); ++i) clsid.bytes[i] = static_cast<uint8_t>(bytes[i]);
  return clsid;
}

std::optional<CallRequest> DecodeCall(std::string_view payload, std::string& error) {
  Reader in(payload);
  CallRequest call;
  call.dispid = static_cast<DISPID>(in.U32());
  // The result is not needed here: an error it named, or the reader it failed, makes Finished
  // refuse.
  ReadValues(in, call.in, error);
  if (!Finished(in, error)) return std::nullopt;
  return call;
}

std::optional<ComReply> DecodeReply(std::string_view payload, std::string& error) {
  Reader in(payload);
  ComReply reply;
  reply.hr = static_cast<HRESULT>(in.U32());
  // The error text is read only after the results decode, so an error from ReadValues is not
  // followed by further reads.
  if (ReadValues(in, reply.out, error)) reply.errorText = in.Text();
  if (!Finished(in, error)) return std::nullopt;
  return reply;
}

std::optional<Message> DecodeFrame(std::string_view bytes, std::string& error) {
  // An input shorter than 8 bytes is refused by DecodeHeader. This check must come first, because
  // `bytes.substr(kHeaderSize)` on such an input would throw std::out_of_range.
  std::optional<FrameHeader> header = DecodeHeader(bytes.substr(0, kHeaderSize), error);
  if (!header) return std::nullopt;
  std::string_view payload = bytes.substr(kHeaderSize);
  if (payload.size() != header->length) {
    error = "Payload length does not match the header";
    return std::nullopt;
  }
  std::optional<Message> message;
  // On a decoder's failure `message` stays empty and the decoder has named the error.
  switch (header->kind) {
    case FrameKind::kCreate:
      if (auto clsid = DecodeCreate(payload, error)) message.emplace(*clsid);
      break;
    case FrameKind::kCall:
      if (auto call = DecodeCall(payload, error)) message.emplace(std::move(*call));
      break;
    case FrameKind::kReply:
      if (auto reply = DecodeReply(payload, error)) message.emplace(std::move(*reply));
      break;
  }
  return message;
}

}  // namespace kalvex::comwire
