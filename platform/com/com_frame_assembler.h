#pragma once
// One frame put together from the bytes a non-blocking socket gives, so that waiting
// for the rest of a frame holds no thread. Room grows only as bytes arrive; a frame
// that comes whole in one piece is not copied at all.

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
  // True once a byte of the frame has arrived.
  bool Begun() const { return state_ == State::kWhole || !bytes_.empty(); }
  // Takes the front of `bytes` up to the end of the frame, leaving the rest for the
  // next; a header that is not valid makes the state kBad.
  State Append(std::string_view& bytes);
  State state() const { return state_; }
  const std::string& Error() const { return error_; }
  // Of a whole frame, until Next: the payload may point into the bytes appended last.
  const FrameHeader& Header() const { return header_; }
  std::string_view Payload() const { return payload_; }
  size_t Size() const { return kHeaderSize + header_.length; }
  // Starts the next frame and frees the room of the last.
  void Next();

 private:
  // Decodes the frame's header; false (state kBad) when it is not valid.
  bool TakeHeader(std::string_view header);

  std::string bytes_;  // of a frame that came in pieces
  std::string_view payload_;
  FrameHeader header_;
  State state_ = State::kPartial;
  std::string error_;
};

}  // namespace kalvex::comwire
