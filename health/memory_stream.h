#pragma once
// TMemoryStream: bytes in memory with a position; writes go to the position,
// overwriting and extending as needed.

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvex {

class TMemoryStream {
 public:
  TMemoryStream() = default;
  virtual ~TMemoryStream() = default;

  int64_t Size() const { return static_cast<int64_t>(bytes_.size()); }
  int64_t Position() const { return position_; }
  // Positions past the end are allowed; the next write fills the hole with zeros.
  void SetPosition(int64_t position) { position_ = position < 0 ? 0 : position; }

  void Write(std::string_view bytes);
  // Up to `count` bytes from the position on; advances the position.
  std::string Read(int64_t count);
  // Writes all of `source` (from its start) at this stream's position.
  void CopyFrom(TMemoryStream& source);

  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int64_t position_ = 0;
};

}  // namespace kalvex
