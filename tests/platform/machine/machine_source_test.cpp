// Choosing the machine source: $KALVEX_MACHINE, the computer's own disks, and test doubles.

#include "platform/machine/machine_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/base/errors.h"
#include "platform/machine/device_control.h"
#include "platform/machine/simulated_machine.h"
#include "platform/machine/wmi_query.h"

namespace kalvex {
namespace {

// The path joins the KALVEX_SOURCE_DIR macro with the relative file name; the sample lists drives
// 0, 1, 3, 4 and 5, and drive 5 has no activity data.
const char* const kSample = KALVEX_SOURCE_DIR "/data/machines/sample.json";

class MachineSourceChoice : public testing::Test {
 protected:
  void TearDown() override {
    unsetenv("KALVEX_MACHINE");
    unsetenv("KALVEX_SYSROOT");
    // Clearing the installed source also drops the one chosen from the environment, so the next
    // test's first CurrentMachine call chooses again.
    SetMachineForTesting(nullptr);
  }

  // Points $KALVEX_MACHINE at the file and drops the source chosen before.
  static void UseMachineFile(const std::string& path) {
    setenv("KALVEX_MACHINE", path.c_str(), 1);
    SetMachineForTesting(nullptr);
  }
};

// Each drive carries only its number and leaves every other field at its default; a shared pointer
// is returned because that is what SetMachineForTesting takes.
std::shared_ptr<SimulatedMachine> MachineWithDrives(std::initializer_list<int> numbers) {
  MachineDescription description;
  for (int number : numbers) {
    MachineDrive drive;
    drive.number = number;
    description.drives.push_back(drive);
  }
  return std::make_shared<SimulatedMachine>(std::move(description));
}

// Without the variable the computer's own disks are read; an empty root has none.
TEST_F(MachineSourceChoice, WithoutTheVariableTheComputersOwnDisksAreRead) {
  // $KALVEX_SYSROOT points at an empty directory, so reading the computer's own disks finds no
  // drive.
  const std::string root = testing::TempDir() + "machine_source_empty_root";
  std::filesystem::create_directories(root);
  setenv("KALVEX_SYSROOT", root.c_str(), 1);
  // An unset variable and an empty one must both fall back to the computer's own disks.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value) {
      setenv("KALVEX_MACHINE", value, 1);
    } else {
      unsetenv("KALVEX_MACHINE");
    }
    // Drops the source picked in the previous pass so that the new value of the variable is read.
    SetMachineForTesting(nullptr);
    EXPECT_TRUE(CurrentMachine().DriveNumbers().empty());
    EXPECT_FALSE(CurrentMachine().Drive(0));
    EXPECT_FALSE(CurrentMachine().DiskActivity(0));
  }
}

TEST_F(MachineSourceChoice, TheVariableNamesTheSimulatedMachine) {
  UseMachineFile(kSample);
  EXPECT_EQ(CurrentMachine().DriveNumbers(), (std::vector<int>{0, 1, 3, 4, 5}));
  EXPECT_EQ(CurrentMachine().Drive(3)->model, "ST2000DM008-2FR102");
  EXPECT_EQ(CurrentMachine().DiskActivity(1)->readTimeMs, 9123456u);
  EXPECT_FALSE(CurrentMachine().DiskActivity(5));
}

TEST_F(MachineSourceChoice, BrokenFileFailsEveryUseInsteadOfShowingNoDrives) {
  std::string path = testing::TempDir() + "kalvex_machine_source_test.json";
  // The drive lacks the required "model" field, so loading fails with the file, the drive and the
  // field named in the message.
  std::ofstream(path) << R"({"drives": [{"number": 0}]})";
  UseMachineFile(path);
  const std::string message = "Machine file \"" + path + "\": drive 0: field \"model\" is missing";
  // The second attempt shows that the failure is raised again on each use, rather than being
  // remembered as a machine with no drives.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      CurrentMachine().DriveNumbers();
      ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), message);
    }
  }
  // WMI queries and opening a physical drive read through the same source, so they throw as well.
  WmiTable table;
  EXPECT_THROW(WmiQuery(".", "root\\CIMV2", "SELECT * FROM Win32_DiskDrive", table), Exception);
  EXPECT_THROW(CreateFileW(u"\\\\.\\PhysicalDrive0", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0),
               Exception);
  std::remove(path.c_str());
}

TEST_F(MachineSourceChoice, InstalledSourceWinsUntilRemoved) {
  UseMachineFile(kSample);
  // The installed source takes precedence over $KALVEX_MACHINE; clearing it brings back the
  // sample's five drives.
  SetMachineForTesting(MachineWithDrives({7, 9}));
  EXPECT_EQ(CurrentMachine().DriveNumbers(), (std::vector<int>{7, 9}));
  SetMachineForTesting(nullptr);
  EXPECT_EQ(CurrentMachine().DriveNumbers().size(), 5u);
}

TEST_F(MachineSourceChoice, ReferenceFollowsTheSourceInForce) {
  // The reference is taken before either source is installed, yet each call through it reaches the
  // source installed at that moment.
  MachineSource& machine = CurrentMachine();
  SetMachineForTesting(MachineWithDrives({1}));
  EXPECT_EQ(machine.DriveNumbers(), (std::vector<int>{1}));
  SetMachineForTesting(MachineWithDrives({2}));
  EXPECT_EQ(machine.DriveNumbers(), (std::vector<int>{2}));
}

// Four readers each list and read drives 2000 times while this thread installs 200 sources. Every
// source has one drive, so numbers is never empty and front() is valid, though the Drive call may
// already reach a newer source.
TEST_F(MachineSourceChoice, SwitchingWhileOtherThreadsReadIsSafe) {
  SetMachineForTesting(MachineWithDrives({1, 2}));
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        std::vector<int> numbers = CurrentMachine().DriveNumbers();
        EXPECT_FALSE(numbers.empty());
        CurrentMachine().Drive(numbers.front());
      }
    });
  }
  // i % 5 + 1 cycles the single drive number through 1 to 5: i = 4 gives 5 and i = 5 gives 1.
  for (int i = 0; i < 200; ++i) SetMachineForTesting(MachineWithDrives({i % 5 + 1}));
  for (std::thread& reader : readers) reader.join();
}

}  // namespace
}  // namespace kalvex
