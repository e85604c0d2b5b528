/*
 * Parses a disk's MBR or GPT through a caller-supplied DiskReader and turns it into a DiskLayout.
 * ReadDiskLayout wraps the reader in a TableReader, which refuses any range outside the disk, and
 * checks sector 0. It takes the GPT path when any primary slot is a protective 0xEE entry and the
 * MBR path otherwise. The MBR path follows the chain of extended boot records, and both MBR
 * sources end in MbrLayout. ReadDiskLayoutFromFile supplies a pread-based reader over a device or
 * image file.
 */
#include "platform/machine/linux_partition_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/machine/machine_guid.h"

namespace kalvex {
namespace {

// Byte offset of the four 16-byte partition entries within a boot record.
constexpr size_t kMbrEntries = 446;
// Caps the number of extended boot records followed in one chain.
constexpr int kMaxLogicals = 256;
// Caps the GPT entry array at 1 MiB, which bounds the allocation a header can ask for.
constexpr uint32_t kMaxGptEntryBytes = 1 << 20;

// Little-endian value of the first `count` bytes; the bytes 0x34 0x12 with a count of 2 give
// 0x1234.
uint64_t Get(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// Bitwise reflected CRC-32 with polynomial 0xEDB88320, as GPT uses. The expression 0u - (crc & 1u)
// is all ones only when the low bit is set, so the polynomial is applied only then.
uint32_t Crc32(const uint8_t* bytes, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

struct RawMbrEntry {
  uint8_t type;
  int64_t start;  // sectors
  int64_t count;
};

// Reads entry `index` of a boot record: the type is at byte 4, and the first sector (byte 8) and
// sector count (byte 12) are 32-bit little-endian.
RawMbrEntry MbrEntry(const std::vector<uint8_t>& sector, int index) {
  const uint8_t* entry = sector.data() + kMbrEntries + 16 * index;
  return {entry[4], int64_t(Get(entry + 8, 4)), int64_t(Get(entry + 12, 4))};
}

bool HasBootSignature(const std::vector<uint8_t>& sector) {
  return sector[510] == 0x55 && sector[511] == 0xAA;
}

class TableReader {
 public:
  // The reader is held by reference, so the DiskReader must outlive the TableReader.
  TableReader(const DiskReader& read, uint32_t sectorSize, int64_t diskSize)
      : read_(read), sectorSize_(sectorSize), diskSize_(diskSize) {}

  std::optional<std::vector<uint8_t>> Sector(int64_t lba) const {
    return Bytes(lba * sectorSize_, sectorSize_);
  }

  std::optional<std::vector<uint8_t>> Bytes(int64_t offset, size_t size) const {
    if (offset < 0 || offset + int64_t(size) > diskSize_) return std::nullopt;
    // The buffer is at least 512 bytes even for a smaller request, so the signature checks at 510
    // and 511 stay in range. Any bytes past `size` stay zero.
    std::vector<uint8_t> bytes(std::max<size_t>(size, 512));
    if (!read_(offset, bytes.data(), size)) return std::nullopt;
    return bytes;
  }

  int64_t SectorSize() const { return sectorSize_; }
  int64_t DiskSize() const { return diskSize_; }

 private:
  const DiskReader& read_;
  int64_t sectorSize_;
  int64_t diskSize_;
};

// In each record, the first entry's start is relative to that record, while the second entry links
// to the next record relative to the extended container's start.
std::vector<MbrLogical> ReadLogicals(const TableReader& disk, int64_t extendedStart) {
  std::vector<MbrLogical> logicals;
  std::set<int64_t> visited;
  int64_t ebr = extendedStart;
  // The visited set ends a chain that loops back on itself, and kMaxLogicals ends an overlong one.
  while (visited.insert(ebr).second && int(visited.size()) <= kMaxLogicals) {
    std::optional<std::vector<uint8_t>> sector = disk.Sector(ebr);
    if (!sector || !HasBootSignature(*sector)) break;
    RawMbrEntry logical = MbrEntry(*sector, 0);
    if (logical.type != 0 && logical.count != 0) {
      // Empty entries use no number, so the logicals found are numbered 5, 6, and so on in chain
      // order.
      uint32_t number = 5 + static_cast<uint32_t>(logicals.size());
      logicals.push_back({number, logical.type, ebr * disk.SectorSize(),
                          (ebr + logical.start) * disk.SectorSize(),
                          logical.count * disk.SectorSize()});
    }
    RawMbrEntry link = MbrEntry(*sector, 1);
    // The chain ends at a link that is not an extended type or that points back at the container's
    // start.
    if (!IsExtendedMbrType(link.type) || link.start == 0) break;
    ebr = extendedStart + link.start;
  }
  return logicals;
}

DiskLayout ReadMbr(const TableReader& disk, const std::vector<uint8_t>& sector) {
  std::array<MbrSlot, 4> slots;
  std::vector<MbrLogical> logicals;
  for (int i = 0; i < 4; ++i) {
    RawMbrEntry entry = MbrEntry(sector, i);
    if (entry.type == 0) continue;
    slots[i] = {uint32_t(i + 1), entry.type, entry.start * disk.SectorSize(),
                entry.count * disk.SectorSize()};
    // Once one extended slot has yielded logicals, later extended slots are kept only as primary
    // entries.
    if (IsExtendedMbrType(entry.type) && logicals.empty())
      logicals = ReadLogicals(disk, entry.start);
  }
  return MbrLayout(slots, logicals);
}

struct GptHeader {
  int64_t entriesLba;
  uint32_t count;
  uint32_t entrySize;
  uint32_t entriesCrc;
};

// The primary header at LBA 1, when its signature, checksum and entry array are sound.
std::optional<GptHeader> ReadGptHeader(const TableReader& disk) {
  std::optional<std::vector<uint8_t>> header = disk.Sector(1);
  if (!header || std::memcmp(header->data(), "EFI PART", 8) != 0) return std::nullopt;
  uint32_t headerSize = uint32_t(Get(header->data() + 12, 4));
  // The header must cover the 92 bytes of defined fields and fit in the sector read, so the CRC
  // never runs past the buffer.
  if (headerSize < 92 || headerSize > header->size()) return std::nullopt;
  uint64_t headerCrc = Get(header->data() + 16, 4);
  std::vector<uint8_t> check = *header;
  for (size_t i = 16; i < 20; ++i) check[i] = 0;  // the checksum covers itself as zero
  if (Crc32(check.data(), headerSize) != headerCrc) return std::nullopt;
  GptHeader fields{int64_t(Get(header->data() + 72, 8)), uint32_t(Get(header->data() + 80, 4)),
                   uint32_t(Get(header->data() + 84, 4)), uint32_t(Get(header->data() + 88, 4))};
  // The header is rejected when the entry size is below 128 or not a multiple of 8, when the entry
  // array is larger than kMaxGptEntryBytes, or when the entry LBA lies past the disk's end.
  if (fields.entrySize < 128 || fields.entrySize % 8 ||
      uint64_t(fields.count) * fields.entrySize > kMaxGptEntryBytes || fields.entriesLba < 0 ||
      fields.entriesLba > disk.DiskSize() / disk.SectorSize()) {
    return std::nullopt;
  }
  return fields;
}

std::optional<DiskLayout> ReadGpt(const TableReader& disk) {
  std::optional<GptHeader> header = ReadGptHeader(disk);
  if (!header) return std::nullopt;
  size_t bytes = size_t(header->count) * header->entrySize;
  std::optional<std::vector<uint8_t>> entries =
      disk.Bytes(header->entriesLba * disk.SectorSize(), bytes);
  if (!entries || Crc32(entries->data(), bytes) != header->entriesCrc) return std::nullopt;
  const int64_t sectors = disk.DiskSize() / disk.SectorSize();
  DiskLayout layout{MachinePartitionStyle::GPT, {}};
  for (uint32_t i = 0; i < header->count; ++i) {
    const uint8_t* entry = entries->data() + size_t(i) * header->entrySize;
    MachinePartition partition;
    std::memcpy(partition.typeGuid.data(), entry, 16);
    int64_t first = int64_t(Get(entry + 32, 8)), last = int64_t(Get(entry + 40, 8));
    if (partition.typeGuid == MachineGuid{}) continue;
    if (first < 0 || last < first || last >= sectors) continue;  // not on this disk
    // Numbers follow the index in the array, so skipped entries leave gaps: if only entries 0 and
    // 2 are used, they become partitions 1 and 3.
    partition.number = i + 1;
    partition.offset = first * disk.SectorSize();
    partition.length = (last - first + 1) * disk.SectorSize();
    layout.partitions.push_back(partition);
  }
  return layout;
}

}  // namespace

bool IsExtendedMbrType(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

DiskLayout MbrLayout(const std::array<MbrSlot, 4>& slots, const std::vector<MbrLogical>& logicals) {
  DiskLayout layout{MachinePartitionStyle::MBR, {}};
  for (const MbrSlot& slot : slots) {
    MachinePartition entry;
    if (slot.type != 0) {
      // Extended containers are reported with number 0, as unused slots are.
      entry.number = IsExtendedMbrType(slot.type) ? 0 : slot.number;
      entry.mbrType = slot.type;
      entry.offset = slot.offset;
      entry.length = slot.length;
    }
    layout.partitions.push_back(entry);
  }
  for (size_t i = 0; i < logicals.size(); ++i) {
    const MbrLogical& logical = logicals[i];
    MachinePartition entry;
    entry.number = logical.number;
    entry.mbrType = logical.type;
    entry.offset = logical.offset;
    entry.length = logical.length;
    layout.partitions.push_back(entry);
    MachinePartition link;
    // The link after the last logical stays empty. Otherwise it runs from the next record to the
    // end of the next logical: a record at 2 MiB and a 1 MiB logical at 2 MiB + 512 give a length
    // of 1 MiB + 512.
    if (i + 1 < logicals.size()) {
      const MbrLogical& next = logicals[i + 1];
      link.mbrType = 0x05;
      link.offset = next.ebrOffset;
      link.length = next.offset + next.length - next.ebrOffset;
    }
    layout.partitions.push_back(link);
    layout.partitions.resize(layout.partitions.size() + 2);
  }
  return layout;
}

DiskLayout ReadDiskLayout(const DiskReader& read, uint32_t sectorSize, int64_t diskSize) {
  TableReader disk(read, sectorSize ? sectorSize : 512, diskSize);
  std::optional<std::vector<uint8_t>> first = disk.Sector(0);
  // Without the 0x55 0xAA signature in sector 0, the disk is RAW with no partitions.
  if (!first || !HasBootSignature(*first)) return {};
  for (int i = 0; i < 4; ++i) {
    if (MbrEntry(*first, i).type != 0xEE) continue;
    std::optional<DiskLayout> gpt = ReadGpt(disk);
    // A protective entry with an unreadable GPT gives RAW, not the MBR's own slots.
    return gpt ? *gpt : DiskLayout{};
  }
  return ReadMbr(disk, *first);
}

std::optional<DiskLayout> ReadDiskLayoutFromFile(const std::string& path, uint32_t sectorSize,
                                                 int64_t diskSize) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  bool readable = true;
  // A read of zero bytes or an error clears `readable`, which is checked after ReadDiskLayout
  // because that function cannot tell a failed read from a missing table.
  DiskReader read = [&](int64_t offset, uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
      ssize_t got = ::pread(fd, out + done, size - done, offset + int64_t(done));
      if (got <= 0) return readable = false;
      done += size_t(got);
    }
    return true;
  };
  std::vector<uint8_t> probe(512);
  // A disk smaller than 512 bytes, or one whose first sector cannot be read, gives none.
  readable = diskSize >= 512 && read(0, probe.data(), probe.size());
  std::optional<DiskLayout> layout;
  if (readable) layout = ReadDiskLayout(read, sectorSize, diskSize);
  if (!readable) layout.reset();  // an I/O error mid-way leaves the table unknown, not empty
  ::close(fd);
  return layout;
}

}  // namespace kalvex
