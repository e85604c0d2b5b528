#pragma once
// One frame put together from the bytes a non-blocking socket gives, so that waiting
// for the rest of a frame holds no thread. Room grows only as bytes arrive.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/com_wire.h"

namespace kalvex::comwire {

class FrameAssembler {
 public:
  enum class State { kPartial, kWhole, kBad };

  // Bytes still missing from the frame begun (its header first); never 0 while partial.
  size_t Missing() const;
  // True once a byte of the next frame has arrived.
  bool Begun() const { return !bytes_.empty(); }
  // Bytes held, header included.
  size_t Held() const { return bytes_.size(); }
  // Appends at most Missing() bytes; a header that is not valid makes the state kBad.
  State Append(std::string_view bytes);
  State state() const { return state_; }
  const std::string& Error() const { return error_; }
  // Of a whole frame; the payload is moved out and the assembler starts a new frame.
  const FrameHeader& Header() const { return header_; }
  std::string TakePayload();

 private:
  std::string bytes_;
  FrameHeader header_;
  State state_ = State::kPartial;
  std::string error_;
};

}  // namespace kalvex::comwire
