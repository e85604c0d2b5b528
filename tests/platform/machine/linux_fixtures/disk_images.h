#pragma once
// Partition tables written byte by byte as partitioning tools lay them out, for
// reading back from memory or from a file.

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kalvex {

// A sparse disk: the sectors written, zeros elsewhere.
class DiskImage {
 public:
  DiskImage(uint32_t sectorSize, int64_t sectors) : sectorSize_(sectorSize), sectors_(sectors) {}

  int64_t Size() const { return sectorSize_ * sectors_; }
  uint32_t SectorSize() const { return sectorSize_; }

  void Put(int64_t offset, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes_[offset + int64_t(i)] = bytes[i];
  }
  void PutNumber(int64_t offset, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes_[offset + i] = uint8_t(value >> (8 * i));
  }

  bool Read(int64_t offset, uint8_t* out, size_t size) const {
    std::memset(out, 0, size);
    for (auto it = bytes_.lower_bound(offset);
         it != bytes_.end() && it->first < offset + int64_t(size); ++it) {
      out[it->first - offset] = it->second;
    }
    return offset >= 0 && offset + int64_t(size) <= Size();
  }

  // A regular file of the image's size with the written bytes in place.
  void WriteFile(const std::string& path) const {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary);
    for (const auto& [offset, value] : bytes_) {
      file.seekp(offset);
      file.put(char(value));
    }
    file.seekp(Size() - 1);
    file.put(char(bytes_.count(Size() - 1) ? bytes_.at(Size() - 1) : 0));
  }

  // One 16-byte entry of an MBR or EBR at `sectorLba`.
  void MbrEntry(int64_t sectorLba, int slot, uint8_t type, uint32_t start, uint32_t count) {
    int64_t entry = sectorLba * sectorSize_ + 446 + 16 * slot;
    bytes_[entry + 4] = type;
    PutNumber(entry + 8, start, 4);
    PutNumber(entry + 12, count, 4);
    BootSignature(sectorLba);
  }
  void BootSignature(int64_t sectorLba) {
    bytes_[sectorLba * sectorSize_ + 510] = 0x55;
    bytes_[sectorLba * sectorSize_ + 511] = 0xAA;
  }

  std::vector<uint8_t> Bytes(int64_t offset, size_t size) const {
    std::vector<uint8_t> out(size);
    Read(offset, out.data(), size);
    return out;
  }

 private:
  int64_t sectorSize_;
  int64_t sectors_;
  std::map<int64_t, uint8_t> bytes_;
};

inline uint32_t GptCrc32(const std::vector<uint8_t>& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

struct GptEntry {
  uint32_t index;  // slot in the entry array
  std::array<uint8_t, 16> type;
  uint64_t firstLba;
  uint64_t lastLba;
};

// A protective MBR, the primary GPT header at LBA 1 and 128 entries of 128 bytes at LBA 2.
inline void WriteGpt(DiskImage& image, const std::vector<GptEntry>& entries) {
  const int64_t sector = image.SectorSize();
  const int64_t lastLba = image.Size() / sector - 1;
  image.MbrEntry(0, 0, 0xEE, 1, uint32_t(std::min<int64_t>(lastLba, 0xFFFFFFFF)));
  for (const GptEntry& entry : entries) {
    int64_t at = 2 * sector + 128 * int64_t(entry.index);
    image.Put(at, std::vector<uint8_t>(entry.type.begin(), entry.type.end()));
    image.PutNumber(at + 16, 0x1111 + entry.index, 8);  // unique partition id
    image.PutNumber(at + 32, entry.firstLba, 8);
    image.PutNumber(at + 40, entry.lastLba, 8);
  }
  int64_t header = sector;
  image.Put(header, {'E', 'F', 'I', ' ', 'P', 'A', 'R', 'T', 0, 0, 1, 0});
  image.PutNumber(header + 12, 92, 4);
  image.PutNumber(header + 24, 1, 8);
  image.PutNumber(header + 32, lastLba, 8);
  image.PutNumber(header + 40, 34, 8);
  image.PutNumber(header + 48, lastLba - 33, 8);
  image.PutNumber(header + 72, 2, 8);
  image.PutNumber(header + 80, 128, 4);
  image.PutNumber(header + 84, 128, 4);
  image.PutNumber(header + 88, GptCrc32(image.Bytes(2 * sector, 128 * 128)), 4);
  image.PutNumber(header + 16, GptCrc32(image.Bytes(header, 92)), 4);
}

}  // namespace kalvex
