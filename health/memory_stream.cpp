/*
 * Keeps the bytes in a std::string with the position as an index into it. Write grows the string
 * as needed, Read copies out a slice, and CopyFrom rewinds the source first.
 */
#include "health/memory_stream.h"

namespace kalvex {

void TMemoryStream::Write(std::string_view bytes) {
  size_t at = static_cast<size_t>(position_);
  if (bytes_.size() < at + bytes.size()) bytes_.resize(at + bytes.size(), '\0');
  bytes_.replace(at, bytes.size(), bytes);
  position_ += static_cast<int64_t>(bytes.size());
}

std::string TMemoryStream::Read(int64_t count) {
  if (count <= 0 || position_ >= Size()) return "";
  // substr shortens a count that runs past the end, and the position advances only by the bytes
  // actually returned.
  std::string part = bytes_.substr(static_cast<size_t>(position_), static_cast<size_t>(count));
  position_ += static_cast<int64_t>(part.size());
  return part;
}

void TMemoryStream::CopyFrom(TMemoryStream& source) {
  source.SetPosition(0);
  Write(source.Read(source.Size()));
}

}  // namespace kalvex
