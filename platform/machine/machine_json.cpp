/*
 * Turns the JSON text of a simulated machine into a MachineDescription, checking every value as it
 * goes and throwing Exception at the first fault. FieldReader wraps one JSON object and starts
 * each message with a label for where that object sits, such as "drive 2, partition at index 0".
 * The Read* helpers extend these labels as they go down from the root through drives to
 * partitions, S.M.A.R.T. sectors and activity counters. Activity goes into a map by drive number
 * beside the drives; once all drives are read they are sorted by number and checked for letters
 * used twice.
 */
#include "platform/machine/machine_json.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/base/errors.h"
#include "platform/machine/machine_guid.h"
#include "platform/machine/machine_layout.h"

namespace kalvex {
namespace {

using nlohmann::json;
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// Reads the fields of one JSON object; every failure names `where_` and the field.
class FieldReader {
 public:
  FieldReader(const json& object, std::string where) : object_(object), where_(std::move(where)) {
    if (!object_.is_object()) throw Exception(where_ + " must be a JSON object");
  }

  // Throws at the first key not in known, so a misspelt field such as "modle" fails instead of
  // being silently ignored.
  void RejectUnknown(std::initializer_list<const char*> known) const {
    for (const auto& item : object_.items()) {
      bool listed = std::any_of(known.begin(), known.end(),
                                [&](const char* name) { return item.key() == name; });
      if (!listed) throw Exception(where_ + ": unknown field \"" + item.key() + "\"");
    }
  }

  const json* Optional(const char* name) const {
    auto it = object_.find(name);
    return it == object_.end() ? nullptr : &*it;
  }

  const json& Required(const char* name) const {
    const json* value = Optional(name);
    if (!value) throw Exception(where_ + ": field \"" + name + "\" is missing");
    return *value;
  }

  int64_t Integer(const char* name, int64_t min, int64_t max) const {
    return IntegerOf(Required(name), name, min, max);
  }

  // Floats and non-numbers fail. An unsigned value above the int64 maximum, such as
  // 18446744073709551615, is refused before get<int64_t> could read it; one message covers these
  // cases and values outside min..max.
  int64_t IntegerOf(const json& value, const char* name, int64_t min, int64_t max) const {
    bool fits = value.is_number_integer() &&
                !(value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(kInt64Max));
    int64_t number = fits ? value.get<int64_t>() : 0;
    if (!fits || number < min || number > max) {
      Fail(name, "must be an integer from " + std::to_string(min) + " to " + std::to_string(max));
    }
    return number;
  }

  std::string Text(const char* name) const {
    const json& value = Required(name);
    if (!value.is_string()) Fail(name, "must be a text");
    return value.get<std::string>();
  }

  bool Boolean(const char* name) const {
    const json& value = Required(name);
    if (!value.is_boolean()) Fail(name, "must be true or false");
    return value.get<bool>();
  }

  const std::string& Where() const { return where_; }

  // Marked noreturn so callers such as ReadStyle may end without a return after calling it.
  [[noreturn]] void Fail(const char* name, const std::string& problem) const {
    throw Exception(where_ + ": field \"" + name + "\" " + problem);
  }

 private:
  const json& object_;
  std::string where_;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each pair of characters makes one byte, high digit first, so "1f" becomes 0x1F at byte i/2. A
// bad digit is reported by its character position: "0g" at the start gives position 1.
std::array<uint8_t, 512> ReadSector(const FieldReader& reader, const char* name) {
  std::string text = reader.Text(name);
  if (text.size() != 1024) {
    reader.Fail(name, "must be 1024 hexadecimal digits (512 bytes), not " +
                          std::to_string(text.size()) + " characters");
  }
  std::array<uint8_t, 512> sector{};
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexValue(text[i]);
    int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) {
      size_t bad = high < 0 ? i : i + 1;
      reader.Fail(name, "has a character that is not a hexadecimal digit at position " +
                            std::to_string(bad));
    }
    sector[i / 2] = static_cast<uint8_t>(high * 16 + low);
  }
  return sector;
}

MachineSmart ReadSmart(const json& value, const std::string& where) {
  FieldReader reader(value, where + ": field \"smart\"");
  reader.RejectUnknown({"active", "data", "thresholds"});
  MachineSmart smart;
  smart.active = reader.Boolean("active");
  smart.data = ReadSector(reader, "data");
  smart.thresholds = ReadSector(reader, "thresholds");
  return smart;
}

MachineDiskActivity ReadActivity(const json& value, const std::string& where) {
  FieldReader reader(value, where + ": field \"activity\"");
  reader.RejectUnknown({"readTimeMs", "writeTimeMs"});
  MachineDiskActivity activity;
  activity.readTimeMs = uint64_t(reader.Integer("readTimeMs", 0, kInt64Max));
  activity.writeTimeMs = uint64_t(reader.Integer("writeTimeMs", 0, kInt64Max));
  return activity;
}

MachinePartitionStyle ReadStyle(const FieldReader& reader) {
  std::string style = reader.Text("partitionStyle");
  if (style == "MBR") return MachinePartitionStyle::MBR;
  if (style == "GPT") return MachinePartitionStyle::GPT;
  if (style == "RAW") return MachinePartitionStyle::RAW;
  reader.Fail("partitionStyle", "must be \"MBR\", \"GPT\" or \"RAW\", not \"" + style + "\"");
}

// GPT disks take typeGuid and every other style takes mbrType. The other style's field is refused
// outright, so a partition never carries both. RAW disks never get here, because ReadPartitions
// refuses any partition on them first.
void ReadPartitionType(const FieldReader& reader, MachinePartitionStyle style,
                       MachinePartition& partition) {
  bool gpt = style == MachinePartitionStyle::GPT;
  const char* wanted = gpt ? "typeGuid" : "mbrType";
  const char* other = gpt ? "mbrType" : "typeGuid";
  if (reader.Optional(other)) {
    reader.Fail(other, std::string("does not belong to a partition of a ") + (gpt ? "GPT" : "MBR") +
                           " disk (use \"" + wanted + "\")");
  }
  if (!gpt) {
    partition.mbrType = static_cast<uint8_t>(reader.Integer("mbrType", 0, 255));
    return;
  }
  auto guid = ParseMachineGuid(reader.Text("typeGuid"));
  if (!guid)
    reader.Fail("typeGuid", "must be a GUID such as {EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}");
  partition.typeGuid = *guid;
}

char16_t ReadLetter(const FieldReader& reader) {
  const json* value = reader.Optional("letter");
  // An absent letter yields 0, the struct's value for none.
  if (!value) return 0;
  // A non-string becomes the empty text and so fails with the same message as a wrong string. A
  // lower-case letter is accepted and upper-cased: "c" gives 'C'.
  std::string letter = value->is_string() ? value->get<std::string>() : std::string();
  if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0]))) {
    reader.Fail("letter", "must be one letter from A to Z");
  }
  return static_cast<char16_t>(std::toupper(static_cast<unsigned char>(letter[0])));
}

MachinePartition ReadPartition(const json& value, const std::string& where,
                               const MachineDrive& drive) {
  FieldReader reader(value, where);
  reader.RejectUnknown({"number", "offset", "length", "mbrType", "typeGuid", "letter"});
  MachinePartition partition;
  partition.number = static_cast<uint32_t>(reader.Integer("number", 0, UINT32_MAX));
  partition.offset = reader.Integer("offset", 0, kInt64Max);
  partition.length = reader.Integer("length", 0, kInt64Max);
  // The min keeps the room left from going negative when offset is past the end, a case the second
  // test catches. With size 1000, offset 900 and length 200, the 200 exceeds the 100 left and
  // fails, while length 0 at offset 1000 passes.
  if (partition.length > drive.size - std::min(partition.offset, drive.size) ||
      partition.offset > drive.size) {
    reader.Fail("length",
                "reaches past the end of the disk (size " + std::to_string(drive.size) + ")");
  }
  // The type is read before the letter because PartitionHoldsVolume judges the partition by
  // mbrType or typeGuid.
  ReadPartitionType(reader, drive.partitionStyle, partition);
  partition.letter = ReadLetter(reader);
  if (partition.letter && !PartitionHoldsVolume(partition, drive.partitionStyle)) {
    reader.Fail("letter", "is given to a partition that holds no volume");
  }
  return partition;
}

void ReadPartitions(const FieldReader& reader, MachineDrive& drive) {
  const json* list = reader.Optional("partitions");
  // A drive without the field keeps an empty partition list.
  if (!list) return;
  if (!list->is_array()) reader.Fail("partitions", "must be an array");
  if (drive.partitionStyle == MachinePartitionStyle::RAW && !list->empty()) {
    reader.Fail("partitions", "must be empty on a RAW disk");
  }
  std::set<uint32_t> numbers;
  for (size_t i = 0; i < list->size(); ++i) {
    std::string where = reader.Where() + ", partition at index " + std::to_string(i);
    MachinePartition partition = ReadPartition((*list)[i], where, drive);
    // Number 0 is exempt, so several entries numbered 0 may coexist, while any other number may
    // appear only once per drive.
    if (partition.number != 0 && !numbers.insert(partition.number).second) {
      throw Exception(where + ": field \"number\" repeats partition number " +
                      std::to_string(partition.number));
    }
    drive.partitions.push_back(partition);
  }
}

bool IsSectorSize(int64_t bytes) {
  return bytes == 512 || bytes == 1024 || bytes == 2048 || bytes == 4096;
}

MachineDrive ReadDrive(const json& value, size_t index,
                       std::map<int, MachineDiskActivity>& activity) {
  // The number is read under an index label first, since the "drive N" label used for every later
  // message depends on it. RejectUnknown therefore runs only after number has been read.
  FieldReader first(value, "drive at index " + std::to_string(index));
  MachineDrive drive;
  drive.number = static_cast<int>(first.Integer("number", 0, 255));
  FieldReader reader(value, "drive " + std::to_string(drive.number));
  reader.RejectUnknown({"number", "model", "serial", "firmware", "pnpDeviceId", "bytesPerSector",
                        "size", "partitionStyle", "partitions", "smart", "activity"});
  drive.model = reader.Text("model");
  drive.serial = reader.Text("serial");
  drive.firmware = reader.Text("firmware");
  drive.pnpDeviceId = reader.Text("pnpDeviceId");
  if (drive.pnpDeviceId.empty()) reader.Fail("pnpDeviceId", "must not be empty");
  // The range check rejects non-integers and far-off values, then IsSectorSize narrows the result
  // to the four sizes: 3000 passes the first test but fails the second.
  int64_t sectorBytes = reader.Integer("bytesPerSector", 512, 4096);
  if (!IsSectorSize(sectorBytes)) reader.Fail("bytesPerSector", "must be 512, 1024, 2048 or 4096");
  drive.bytesPerSector = static_cast<uint32_t>(sectorBytes);
  drive.size = reader.Integer("size", 0, kInt64Max);
  // A size of 0 passes, as it is a whole number of sectors; 1000 with 512-byte sectors fails.
  if (drive.size % sectorBytes != 0) reader.Fail("size", "must be a whole number of sectors");
  drive.partitionStyle = ReadStyle(reader);
  ReadPartitions(reader, drive);
  if (const json* smart = reader.Optional("smart")) drive.smart = ReadSmart(*smart, reader.Where());
  // Activity is kept in the description's map under the drive number, not in the drive itself.
  if (const json* counters = reader.Optional("activity")) {
    activity[drive.number] = ReadActivity(*counters, reader.Where());
  }
  return drive;
}

// Runs over drives already sorted by number, so the message names the lowest-numbered drive that
// took the letter. Two partitions of one drive with the same letter also fail, and the message
// then names that drive twice.
void CheckLettersUnique(const std::vector<MachineDrive>& drives) {
  std::map<char16_t, int> owners;
  for (const MachineDrive& drive : drives) {
    for (const MachinePartition& partition : drive.partitions) {
      if (!partition.letter) continue;
      auto [it, added] = owners.emplace(partition.letter, drive.number);
      if (!added) {
        throw Exception("drive " + std::to_string(drive.number) + ": letter " +
                        char(partition.letter) + " is already used by drive " +
                        std::to_string(it->second));
      }
    }
  }
}

}  // namespace

MachineDescription ParseMachineJson(const std::string& text) {
  json root;
  try {
    // Syntax errors from the library are rethrown as Exception, so callers catch a single type.
    root = json::parse(text);
  } catch (const json::exception& error) {
    throw Exception(std::string("invalid JSON: ") + error.what());
  }
  FieldReader reader(root, "the machine");
  reader.RejectUnknown({"drives"});
  const json& list = reader.Required("drives");
  if (!list.is_array()) reader.Fail("drives", "must be an array");
  MachineDescription machine;
  std::set<int> numbers;
  for (size_t i = 0; i < list.size(); ++i) {
    MachineDrive drive = ReadDrive(list[i], i, machine.activity);
    // Duplicate numbers are caught here, by index, since ReadDrive sees only one drive at a time.
    if (!numbers.insert(drive.number).second) {
      throw Exception("drive at index " + std::to_string(i) + ": field \"number\" repeats drive " +
                      std::to_string(drive.number));
    }
    machine.drives.push_back(std::move(drive));
  }
  // Sorting keeps the header's promise that drives ascend by number, whatever their order in the
  // file.
  std::sort(machine.drives.begin(), machine.drives.end(),
            [](const MachineDrive& a, const MachineDrive& b) { return a.number < b.number; });
  CheckLettersUnique(machine.drives);
  return machine;
}

}  // namespace kalvex
