// GUID text to the byte order of Windows' disk layouts.

#include "platform/machine/machine_guid.h"

#include <gtest/gtest.h>

namespace kalvex {
namespace {

TEST(MachineGuid, FirstThreeGroupsAreStoredLittleEndian) {
  // The first three groups are stored byte-reversed: EBD0A0A2 becomes A2 A0 D0 EB, B9E5 becomes E5
  // B9, and 4433 becomes 33 44. The last two groups keep their text order.
  const MachineGuid basicData = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                 0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
  // Braces are optional, and hex case does not matter.
  for (const char* text :
       {"{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}", "ebd0a0a2-b9e5-4433-87c0-68b6b72699c7"}) {
    EXPECT_EQ(ParseMachineGuid(text), basicData) << text;
  }
  EXPECT_EQ(ParseMachineGuid("00000000-0000-0000-0000-000000000000"), MachineGuid{});
}

TEST(MachineGuid, RefusesMalformedText) {
  // Refused: no dashes, one brace only, parentheses, a moved dash, one digit too few or too many,
  // spaces, a non-hex letter, and a sign.
  for (const char* text : {
           "",
           "EBD0A0A2B9E5443387C068B6B72699C7",
           "{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7",
           "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}",
           "(EBD0A0A2-B9E5-4433-87C0-68B6B72699C7)",
           "EBD0A0A2-B9E54-433-87C0-68B6B72699C7",
           "EBD0A0A2-B9E5-4433-87C0-68B6B72699C",
           "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7A",
           "EBD0A0A2 B9E5 4433 87C0 68B6B72699C7",
           "EBD0A0A2-B9E5-4433-87C0-68B6B72699G7",
           "+BD0A0A2-B9E5-4433-87C0-68B6B72699C7",
       }) {
    EXPECT_FALSE(ParseMachineGuid(text)) << text;
  }
}

}  // namespace
}  // namespace kalvex
