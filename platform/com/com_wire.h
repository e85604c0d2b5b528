#pragma once
// The frames that carry COM creations and calls over a stream socket.
// Every frame is an 8-byte header followed by its payload:
//   "KX", version (1 byte), kind (1 byte), payload length (4 bytes, little endian).
// Payloads (all integers little endian):
//   Create: the 16 bytes of the class id.
//   Call:   DISPID (i32), argument count (u32), the arguments.
//   Reply:  HRESULT (i32), result count (u32), the results, error text (BSTR form).
// A value is its VarType byte and then: I4/UI4 4 bytes, I8 8 bytes, R8 the 8 bytes
// of the IEEE double, BOOL 2 bytes (-1 or 0), BSTR a UTF-16 code-unit count (u32)
// and the UTF-16LE units; EMPTY has no data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/com/com.h"

namespace kalvex::comwire {

inline constexpr uint8_t kVersion = 1;
inline constexpr size_t kHeaderSize = 8;
// The largest payload either side sends or accepts.
inline constexpr uint32_t kMaxPayload = 1u << 20;
// The most arguments or results one message carries.
inline constexpr uint32_t kMaxValues = 4096;

enum class FrameKind : uint8_t { kCreate = 1, kCall = 2, kReply = 3 };

struct FrameHeader {
  FrameKind kind = FrameKind::kCall;
  uint32_t length = 0;
};

struct CallRequest {
  DISPID dispid = 0;
  std::vector<ComValue> in;
};

// The header of a frame whose payload of `length` bytes follows.
std::string EncodeHeader(FrameKind kind, uint32_t length);
// Whole frames; each raises Exception when the payload would exceed kMaxPayload.
std::string EncodeCreate(const CLSID& clsid);
std::string EncodeCall(DISPID dispid, const std::vector<ComValue>& in);
std::string EncodeReply(const ComReply& reply);

// Each decoder answers nothing and names the fault in `error` when the bytes
// are not a valid header or payload of that kind (trailing bytes included).
std::optional<FrameHeader> DecodeHeader(std::string_view bytes, std::string& error);
std::optional<CLSID> DecodeCreate(std::string_view payload, std::string& error);
std::optional<CallRequest> DecodeCall(std::string_view payload, std::string& error);
std::optional<ComReply> DecodeReply(std::string_view payload, std::string& error);

using Message = std::variant<CLSID, CallRequest, ComReply>;
// One complete frame, header and payload, exactly `bytes`.
std::optional<Message> DecodeFrame(std::string_view bytes, std::string& error);

}  // namespace kalvex::comwire
