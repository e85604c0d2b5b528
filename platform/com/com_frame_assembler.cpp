#include "platform/com/com_frame_assembler.h"

#include <optional>

namespace kalvex::comwire {

size_t FrameAssembler::Missing() const {
  if (bytes_.size() < kHeaderSize) return kHeaderSize - bytes_.size();
  return kHeaderSize + header_.length - bytes_.size();
}

FrameAssembler::State FrameAssembler::Append(std::string_view bytes) {
  const bool hadHeader = bytes_.size() >= kHeaderSize;
  bytes_.append(bytes.substr(0, Missing()));
  if (!hadHeader && bytes_.size() >= kHeaderSize) {
    std::optional<FrameHeader> header = DecodeHeader(bytes_, error_);
    if (!header) return state_ = State::kBad;
    header_ = *header;
  }
  if (bytes_.size() >= kHeaderSize && Missing() == 0) state_ = State::kWhole;
  return state_;
}

std::string FrameAssembler::TakePayload() {
  bytes_.erase(0, kHeaderSize);
  std::string payload = std::move(bytes_);
  bytes_ = std::string();
  state_ = State::kPartial;
  return payload;
}

}  // namespace kalvex::comwire
