// S.M.A.R.T. sectors taken through libatasmart, from blobs made of known sectors.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <vector>

#include "platform/machine/linux_smart.h"
#include "tests/platform/machine/linux_fixtures/fake_linux_tree.h"

namespace kalvex {
namespace {

using Sector = std::array<uint8_t, 512>;

// Identify sector of an ATA drive; words 82 and 85 bit 0: S.M.A.R.T. supported, enabled.
Sector Identify(bool supported, bool enabled) {
  // An otherwise zero sector holding the 40-character model at byte 54 (word 27) and the two
  // feature flags.
  Sector sector{};
  const std::string model = "WDC WD10EZEX-08WN4A0                    ";
  for (size_t i = 0; i < 40; i += 2) {  // ATA strings come with each byte pair swapped
    sector[54 + i] = uint8_t(model[i + 1]);
    sector[54 + i + 1] = uint8_t(model[i]);
  }
  // Byte 164 is the low byte of word 82. A true flag stored as 1 sets only its bit 0.
  sector[82 * 2] = supported;
  sector[85 * 2] = enabled;
  return sector;
}

// Sets the last byte so that all 512 bytes sum to zero modulo 256. If bytes 0 to 510 add up to
// 0x30, byte 511 becomes 0xD0.
void Seal(Sector& sector) {
  uint8_t sum = 0;
  for (size_t i = 0; i < 511; ++i) sum = uint8_t(sum + sector[i]);
  sector[511] = uint8_t(-sum);
}

// Revision 16; reallocated sectors (5) with raw 96, temperature (194) at 41 degrees.
Sector DataSector() {
  Sector sector{};
  sector[0] = 0x10;
  const uint8_t records[2][12] = {{5, 0x33, 0, 100, 100, 96, 0, 0, 0, 0, 0, 0},
                                  {194, 0x22, 0, 106, 95, 41, 0, 18, 0, 55, 0, 0}};
  // Records are 12 bytes apart from offset 2, so the two attributes sit at bytes 2 and 14.
  for (int r = 0; r < 2; ++r) std::copy(records[r], records[r] + 12, sector.begin() + 2 + 12 * r);
  sector[362] = 0x82;  // offline collection status
  Seal(sector);
  return sector;
}

// Uses the same revision and the same record offsets 2 and 14 as the data sector, with 140 after
// attribute 5 and 0 after 194.
Sector ThresholdSector() {
  Sector sector{};
  sector[0] = 0x10;
  sector[2] = 5;
  sector[3] = 140;
  sector[14] = 194;
  sector[15] = 0;
  Seal(sector);
  return sector;
}

// Each chunk is a 4-byte tag, a 4-byte big-endian length, and the sector. 512 is written as 00 00
// 02 00, so each chunk takes 520 bytes.
void AddChunk(std::vector<uint8_t>& blob, const char* tag, const Sector& sector) {
  blob.insert(blob.end(), tag, tag + 4);
  for (int shift : {24, 16, 8, 0}) blob.push_back(uint8_t(sector.size() >> shift));
  blob.insert(blob.end(), sector.begin(), sector.end());
}

// Chunks go in the order identify, data, thresholds. withData false drops only the data chunk.
std::vector<uint8_t> Blob(const Sector& identify, bool withData = true) {
  std::vector<uint8_t> blob;
  AddChunk(blob, "IDFY", identify);
  if (withData) AddChunk(blob, "SMDT", DataSector());
  AddChunk(blob, "SMTH", ThresholdSector());
  return blob;
}

TEST(LinuxSmartBlob, SectorsOfAnActiveDriveComeOutUnchanged) {
  std::vector<uint8_t> inOrder = Blob(Identify(true, true));
  std::vector<uint8_t> reversed;
  AddChunk(reversed, "SMTH", ThresholdSector());
  AddChunk(reversed, "SMDT", DataSector());
  AddChunk(reversed, "IDFY", Identify(true, true));
  // Both orders must yield the same sectors, so chunks are found by tag, not by position.
  for (const std::vector<uint8_t>* blob : {&inOrder, &reversed}) {
    SmartReading reading = SmartFromBlob(blob->data(), blob->size());
    ASSERT_EQ(reading.status, SmartReadStatus::Read);
    ASSERT_TRUE(reading.smart);
    EXPECT_TRUE(reading.smart->active);
    EXPECT_EQ(reading.smart->data, DataSector());
    EXPECT_EQ(reading.smart->thresholds, ThresholdSector());
  }
}

// The supported bit alone decides Unsupported, and the enabled bit decides only the active flag. A
// supported drive without a data chunk is Failed.
TEST(LinuxSmartBlob, FeatureSetDecidesWhetherThereIsDataAndWhetherItIsActive) {
  const struct {
    const char* name;
    bool supported, enabled, withData;
    SmartReadStatus status;
    bool hasSmart, active;
  } cases[] = {
      {"supported and enabled", true, true, true, SmartReadStatus::Read, true, true},
      {"switched off", true, false, true, SmartReadStatus::Read, true, false},
      {"not supported", false, false, true, SmartReadStatus::Unsupported, false, false},
      {"enabled but no data sector", true, true, false, SmartReadStatus::Failed, false, false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> blob = Blob(Identify(c.supported, c.enabled), c.withData);
    SmartReading reading = SmartFromBlob(blob.data(), blob.size());
    EXPECT_EQ(reading.status, c.status) << c.name;
    ASSERT_EQ(bool(reading.smart), c.hasSmart) << c.name;
    if (c.hasSmart) {
      EXPECT_EQ(reading.smart->active, c.active) << c.name;
    }
  }
}

TEST(LinuxSmartBlob, BrokenBlobsAreRefused) {
  std::vector<uint8_t> truncated = Blob(Identify(true, true));
  // Keeps the first 520-byte chunk, the data chunk's 8-byte header, and 100 of its 512 bytes.
  truncated.resize(8 + 512 + 8 + 100);  // the data chunk claims more than there is
  std::vector<uint8_t> oversized = Blob(Identify(true, true));
  // Byte 524 is the high byte of the data chunk's big-endian length, which becomes 0x7F000200.
  oversized[8 + 512 + 4] = 0x7F;  // data chunk length far beyond the blob
  for (const std::vector<uint8_t>* blob : {&truncated, &oversized}) {
    SmartReading reading = SmartFromBlob(blob->data(), blob->size());
    // Only Read is ruled out, so either failing status passes.
    EXPECT_NE(reading.status, SmartReadStatus::Read);
    EXPECT_FALSE(reading.smart);
  }
  // A null blob of size zero counts as Failed, not Unsupported.
  EXPECT_EQ(SmartFromBlob(nullptr, 0).status, SmartReadStatus::Failed);
}

TEST(LinuxSmartDevice, WhatIsNoAtaDriveHasNoSmart) {
  FakeLinuxTree tree;
  tree.Write("image", std::string(4096, '\0'));
  AtaSmartReader reader;
  for (const std::string& path : {tree.Root() + "/image", tree.Root() + "/missing"}) {
    // A file of zeros and a path that does not exist both come back Unsupported, neither as
    // NoAccess nor as Failed.
    SmartReading reading = reader.Read(path);
    EXPECT_EQ(reading.status, SmartReadStatus::Unsupported) << path;
    EXPECT_FALSE(reading.smart);
  }
}

TEST(LinuxSmartDevice, DeviceThatMayNotBeOpenedNeedsRights) {
  // The process running as root ignores mode bits, so chmod 0 would not stop the open.
  if (geteuid() == 0) GTEST_SKIP() << "root may open every device";
  FakeLinuxTree tree;
  tree.Write("locked", std::string(4096, '\0'));
  // Mode 0 makes the open fail for a non-root user, and that must be reported as NoAccess.
  ASSERT_EQ(chmod((tree.Root() + "/locked").c_str(), 0), 0);
  EXPECT_EQ(AtaSmartReader().Read(tree.Root() + "/locked").status, SmartReadStatus::NoAccess);
}

}  // namespace
}  // namespace kalvex
