// Any bytes go to the frame decoder. It must refuse with a reason or decode into
// a message whose encoding decodes to the same encoding again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/errors.h"
#include "platform/com/com_wire.h"

namespace {

using kalvex::comwire::Message;

std::string Encode(const Message& message) {
  if (auto* clsid = std::get_if<kalvex::CLSID>(&message))
    return kalvex::comwire::EncodeCreate(*clsid);
  if (auto* call = std::get_if<kalvex::comwire::CallRequest>(&message)) {
    return kalvex::comwire::EncodeCall(call->dispid, call->in);
  }
  return kalvex::comwire::EncodeReply(std::get<kalvex::ComReply>(message));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  std::optional<Message> message = kalvex::comwire::DecodeFrame(bytes, error);
  if (!message) {
    if (error.empty()) __builtin_trap();  // every refusal names its reason
    return 0;
  }
  // Decoding may normalize (unpaired surrogates); after one round it must be stable.
  std::string frame = Encode(*message);
  std::optional<Message> again = kalvex::comwire::DecodeFrame(frame, error);
  if (!again || Encode(*again) != frame) __builtin_trap();
  return 0;
}
