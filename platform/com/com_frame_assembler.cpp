/*
 * Builds one frame at a time, header first and then its payload, copying only when a frame arrives
 * split across reads. Append consumes from the caller's view, and Next must follow each whole
 * frame before appending again.
 */
#include "platform/com/com_frame_assembler.h"

#include <optional>

namespace kalvex::comwire {

namespace {

std::string_view Front(std::string_view& bytes, size_t size) {
  std::string_view front = bytes.substr(0, size);
  bytes.remove_prefix(front.size());
  return front;
}

}  // namespace

size_t FrameAssembler::Missing() const {
  if (bytes_.size() < kHeaderSize) return kHeaderSize - bytes_.size();
  return Size() - bytes_.size();
}

bool FrameAssembler::TakeHeader(std::string_view header) {
  std::optional<FrameHeader> decoded = DecodeHeader(header, error_);
  if (!decoded)
    state_ = State::kBad;
  else
    header_ = *decoded;
  return decoded.has_value();
}

FrameAssembler::State FrameAssembler::Append(std::string_view& bytes) {
  // Fast path: a frame wholly inside `bytes` leaves payload_ pointing into the caller's buffer,
  // with no copy.
  if (bytes_.empty() && bytes.size() >= kHeaderSize) {
    if (!TakeHeader(bytes.substr(0, kHeaderSize))) return state_;
    if (bytes.size() >= Size()) {
      payload_ = Front(bytes, Size()).substr(kHeaderSize);
      return state_ = State::kWhole;
    }
    bytes_.append(Front(bytes, kHeaderSize));
  }
  const bool hadHeader = bytes_.size() >= kHeaderSize;
  bytes_.append(Front(bytes, Missing()));
  // The header is decoded here only when it arrived split; hadHeader keeps later calls from
  // decoding it again.
  if (!hadHeader && bytes_.size() >= kHeaderSize && !TakeHeader(bytes_)) return state_;
  if (bytes_.size() >= kHeaderSize && Missing() == 0) {
    payload_ = std::string_view(bytes_).substr(kHeaderSize);
    state_ = State::kWhole;
  }
  return state_;
}

void FrameAssembler::Next() {
  bytes_ = std::string();
  payload_ = {};
  state_ = State::kPartial;
}

}  // namespace kalvex::comwire
