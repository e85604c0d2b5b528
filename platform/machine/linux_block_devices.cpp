/*
 * Finds the whole disks the kernel lists under sys/block and reads their sysfs attributes without
 * opening any device. A name is classified by its prefix and by the shape of what follows:
 * letters, a number, or controller-n-namespace. This rejects partitions such as "nvme0n1p1". The
 * kind's position in kKinds ranks disks first, and a natural comparison of letter and digit runs
 * breaks ties. ListWholeDisks yields the sorted names, ReadBlockDevice gathers size, block size,
 * identity texts and partitions for one name, and every attribute is read through ReadSysfsText.
 */
#include "platform/machine/linux_block_devices.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/text/text_compare.h"

namespace kalvex {
namespace {

namespace fs = std::filesystem;

// Kinds in the order disks are numbered, each with the shape of its names' rest.
enum class Rest { Letters, Number, NvmeNamespace };
struct DiskKind {
  std::string_view prefix;
  Rest rest;
};
// The order of this table is the ranking DiskNameLess uses: every sd disk comes before any hd
// disk, then vd, xvd, nvme and mmcblk.
constexpr DiskKind kKinds[] = {{"sd", Rest::Letters},         {"hd", Rest::Letters},
                               {"vd", Rest::Letters},         {"xvd", Rest::Letters},
                               {"nvme", Rest::NvmeNamespace}, {"mmcblk", Rest::Number}};

size_t CountWhile(std::string_view text, int (*test)(int)) {
  size_t count = 0;
  while (count < text.size() && test(static_cast<unsigned char>(text[count]))) ++count;
  return count;
}

int IsLower(int c) { return c >= 'a' && c <= 'z'; }
int IsDigit(int c) { return c >= '0' && c <= '9'; }

bool RestMatches(std::string_view rest, Rest shape) {
  switch (shape) {
    case Rest::Letters:
      return !rest.empty() && CountWhile(rest, IsLower) == rest.size();
    case Rest::Number:
      return !rest.empty() && CountWhile(rest, IsDigit) == rest.size();
    case Rest::NvmeNamespace: {  // <controller>n<namespace>
      size_t controller = CountWhile(rest, IsDigit);
      // Needs at least one controller digit followed by 'n' and then a namespace number: "0n1"
      // passes, "0n1p1" fails on the namespace digits, and "0" fails here.
      if (controller == 0 || controller >= rest.size() || rest[controller] != 'n') return false;
      return RestMatches(rest.substr(controller + 1), Rest::Number);
    }
  }
  return false;
}

// Returns the index in kKinds of the first kind that matches, or -1 for a name of no watched kind.
int KindOf(std::string_view name) {
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    const DiskKind& kind = kKinds[i];
    if (name.substr(0, kind.prefix.size()) != kind.prefix) continue;
    if (RestMatches(name.substr(kind.prefix.size()), kind.rest)) return static_cast<int>(i);
  }
  return -1;
}

// One run of letters or of digits; digits compare by value, letters by length first.
std::string_view NextRun(std::string_view& text) {
  size_t end = 1;
  // Precondition: text is not empty. CompareRuns only calls this while both sides still have
  // characters.
  bool digits = std::isdigit(static_cast<unsigned char>(text[0]));
  while (end < text.size() && bool(std::isdigit(static_cast<unsigned char>(text[end]))) == digits) {
    ++end;
  }
  std::string_view run = text.substr(0, end);
  text.remove_prefix(end);
  // Leading zeros are dropped, keeping a lone "0", so "007" and "7" compare equal by length and
  // text.
  if (digits) {
    while (run.size() > 1 && run[0] == '0') run.remove_prefix(1);
  }
  return run;
}

int CompareRuns(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    std::string_view ra = NextRun(a);
    std::string_view rb = NextRun(b);
    // A shorter run sorts first, which orders numbers by value and puts "sdz" before "sdaa".
    if (ra.size() != rb.size()) return ra.size() < rb.size() ? -1 : 1;
    if (int c = ra.compare(rb)) return c;
  }
  // When one name runs out of runs first, the shorter name sorts first.
  return a.empty() ? (b.empty() ? 0 : -1) : 1;
}

std::optional<int64_t> ReadSysfsNumber(const std::string& path) {
  std::optional<std::string> text = ReadSysfsText(path);
  int64_t value = 0;
  if (!text || text->empty()) return std::nullopt;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The whole trimmed text must be a non-negative integer; "12abc" or "-1" give none, and callers
  // then fall back to their defaults.
  if (error != std::errc() || end != text->data() + text->size() || value < 0) return std::nullopt;
  return value;
}

std::string TextOr(const std::string& path) { return ReadSysfsText(path).value_or(""); }

// A subfolder counts as a partition only when it has a readable "partition" number; start and size
// default to 0 when missing.
std::optional<LinuxPartitionEntry> ReadPartition(const fs::path& folder) {
  std::optional<int64_t> number = ReadSysfsNumber((folder / "partition").string());
  if (!number) return std::nullopt;
  LinuxPartitionEntry entry;
  entry.name = folder.filename().string();
  entry.devNumber = TextOr((folder / "dev").string());
  entry.number = static_cast<uint32_t>(*number);
  entry.startSector = ReadSysfsNumber((folder / "start").string()).value_or(0);
  entry.sizeSectors = ReadSysfsNumber((folder / "size").string()).value_or(0);
  return entry;
}

std::vector<LinuxPartitionEntry> ReadPartitions(const fs::path& disk) {
  std::vector<LinuxPartitionEntry> partitions;
  std::error_code status;
  for (fs::directory_iterator it(disk, status), end; !status && it != end; it.increment(status)) {
    if (!it->is_directory(status)) continue;
    if (std::optional<LinuxPartitionEntry> entry = ReadPartition(it->path())) {
      partitions.push_back(*entry);
    }
  }
  std::sort(partitions.begin(), partitions.end(),
            [](const auto& a, const auto& b) { return a.number < b.number; });
  return partitions;
}

void ReadIdentity(const fs::path& device, LinuxBlockDevice& disk) {
  disk.vendor = TextOr((device / "vendor").string());
  disk.model = TextOr((device / "model").string());
  disk.revision = TextOr((device / "rev").string());
  // The revision is tried under three attribute names in turn, and the model falls back to "name"
  // when sysfs gives no "model".
  if (disk.revision.empty()) disk.revision = TextOr((device / "firmware_rev").string());
  if (disk.revision.empty()) disk.revision = TextOr((device / "fwrev").string());
  disk.serial = TextOr((device / "serial").string());
  if (disk.model.empty()) disk.model = TextOr((device / "name").string());
}

}  // namespace

bool IsWatchedDiskName(const std::string& name) { return KindOf(name) >= 0; }

bool DiskNameLess(const std::string& a, const std::string& b) {
  int kindA = KindOf(a), kindB = KindOf(b);
  // Names of no watched kind rank -1 and so sort before every watched kind.
  if (kindA != kindB) return kindA < kindB;
  return CompareRuns(a, b) < 0;
}

std::vector<std::string> ListWholeDisks(const std::string& root) {
  std::vector<std::string> names;
  fs::path block = fs::path(root) / "sys/block";
  std::error_code status;
  for (fs::directory_iterator it(block, status), end; !status && it != end; it.increment(status)) {
    std::string name = it->path().filename().string();
    if (!IsWatchedDiskName(name)) continue;
    // Drives whose media attribute reads "cdrom" are skipped even though their names match.
    if (TextOr((it->path() / "device/media").string()) == "cdrom") continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), DiskNameLess);
  return names;
}

std::optional<LinuxBlockDevice> ReadBlockDevice(const std::string& root, const std::string& name) {
  fs::path base = fs::path(root) / "sys/block" / name;
  std::optional<std::string> dev = ReadSysfsText((base / "dev").string());
  // The "dev" attribute marks the disk as still present; without it the whole reading is none.
  if (!dev) return std::nullopt;
  LinuxBlockDevice disk;
  disk.name = name;
  disk.devNumber = *dev;
  std::error_code status;
  fs::path resolved = fs::canonical(base, status);
  if (!status) disk.sysPath = resolved.string();
  disk.sizeSectors = ReadSysfsNumber((base / "size").string()).value_or(0);
  // A block size of 512 is used when the attribute is missing or reads 0.
  int64_t blockSize = ReadSysfsNumber((base / "queue/logical_block_size").string()).value_or(512);
  disk.logicalBlockSize = blockSize > 0 ? static_cast<uint32_t>(blockSize) : 512;
  ReadIdentity(base / "device", disk);
  disk.partitions = ReadPartitions(base);
  return disk;
}

std::optional<std::string> ReadSysfsText(const std::string& path) {
  std::error_code status;
  // A directory is refused first, since opening an ifstream on one may not fail.
  if (fs::is_directory(path, status)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A read error gives none, whereas an empty file gives an empty text.
  if (file.bad()) return std::nullopt;
  return Trim(text);
}

}  // namespace kalvex
