/*
 * Tests who may read and write the registry's hives: a process switched to read-only access,
 * write-protected hive files, files left open to everyone, a user outside the owner and group, a
 * hive folder that cannot be created and a file that is not a database. The RegistryTest fixture
 * provides the folder root_. The machine hive lives in root_/system as machine.db with its -wal
 * and -shm files, and the user hive lives under root_/user. Tests move the machine hive with
 * KALVEX_SYSTEM_REGISTRY and the user hive with KALVEX_USER_REGISTRY. TearDown restores read-write
 * access so no test leaves the next one read-only.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_hive.h"
#include "tests/fork_support.h"
#include "tests/platform/registry/registry_test_support.h"

namespace kalvex {
namespace {

class RegistryAccess : public RegistryTest {
 protected:
  void TearDown() override {
    RegistryHive::SetProcessAccess(HiveAccess::kReadWrite);
    RegistryTest::TearDown();
  }

  // A machine hive holding Software\Kalvex with one value.
  void WriteMachineHive() {
    // Runs while the process still has write access, before any test narrows it.
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Kalvex", true));
    reg.WriteString("Language", "DE");
  }

  // A copy of the machine hive's files in a fresh folder below the test's, with the mode.
  std::filesystem::path CopyMachineHive(const char* name, std::filesystem::perms mode) {
    // copy_file reports an error if the target exists, so each folder name may be used once per
    // test.
    std::filesystem::path copy = root_ / name;
    std::filesystem::create_directory(copy);
    for (const char* file : {"machine.db", "machine.db-wal", "machine.db-shm"}) {
      std::filesystem::copy_file(root_ / "system" / file, copy / file);
      std::filesystem::permissions(copy / file, mode);
    }
    return copy;
  }

  // What a user without write access must see on the machine hive.
  static void ExpectReadOnly() {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    // Opening a missing key with create set must fail rather than create the key, and must leave
    // no key behind.
    EXPECT_FALSE(reg.OpenKey("\\Software\\Missing", true));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Missing"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Kalvex", true));
    EXPECT_EQ(reg.ReadString("Language"), "DE");
    // A string write and an integer write must both throw the same message, whatever type is being
    // written.
    const std::function<void()> writes[] = {[&] { reg.WriteString("Language", "FR"); },
                                            [&] { reg.WriteInteger("Language", 1); }};
    for (const auto& write : writes) {
      try {
        write();
        ADD_FAILURE() << "write to a read-only hive succeeded";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Failed to set data for 'Language'");
      }
    }
    // Deletes report refusal by returning false instead of throwing. The reads after them prove
    // nothing changed.
    EXPECT_FALSE(reg.DeleteValue("Language"));
    EXPECT_FALSE(reg.DeleteKey("\\Software\\Kalvex"));
    EXPECT_EQ(reg.ReadString("Language"), "DE");
    EXPECT_TRUE(reg.KeyExists("\\Software\\Kalvex"));
  }
};

TEST_F(RegistryAccess, ReadOnlyProcessReadsButNeverWrites) {
  WriteMachineHive();
  RegistryHive::SetProcessAccess(HiveAccess::kReadOnly);
  ExpectReadOnly();
}

TEST_F(RegistryAccess, WriteProtectedDatabaseIsOpenedForReading) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
  WriteMachineHive();
  // A fresh folder holding a copy, so no connection of this process has it open for writing.
  std::filesystem::path copy = CopyMachineHive("copy", std::filesystem::perms(0444));
  chmod(copy.c_str(), 0555);
  // TRegistry objects made after this read the machine hive from the copy.
  setenv("KALVEX_SYSTEM_REGISTRY", copy.c_str(), 1);
  ExpectReadOnly();
}

// The system hive holds the Remote Monitor's password digest: its files are read by the
// owner and the group only, also when an older version made them open to all.
TEST_F(RegistryAccess, HiveFilesAreClosedToOthers) {
  WriteMachineHive();
  // The copy starts at 0666. After a write through either folder, all three files must be at 0640.
  std::filesystem::path older = CopyMachineHive("older", std::filesystem::perms(0666));
  for (const std::filesystem::path& folder : {root_ / "system", older}) {
    setenv("KALVEX_SYSTEM_REGISTRY", folder.c_str(), 1);
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Kalvex", false)) << folder;
    reg.WriteString("Seen", "yes");
    for (const char* file : {"machine.db", "machine.db-wal", "machine.db-shm"}) {
      struct stat info {};
      ASSERT_EQ(stat((folder / file).c_str(), &info), 0) << folder / file;
      EXPECT_EQ(info.st_mode & 07777, 0640u) << folder / file;
      const group* service = getgrnam("kalvex");
      // The group is checked only as root, since only root can give files to another group. It is
      // checked only for the original folder, and only when a kalvex group exists.
      if (geteuid() == 0 && service != nullptr && folder == root_ / "system") {
        EXPECT_EQ(info.st_gid, service->gr_gid) << folder / file;
      }
    }
  }
}

// Someone outside the owner and the group finds no hive: reads are empty, writes raise.
TEST_F(RegistryAccess, UserWhoMayNotReadTheHiveFindsNothingAndCannotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can become a user outside the hive's group";
  WriteMachineHive();
  // The folders are opened for traversal, so the child reaches the files and is stopped only by
  // their 0640 mode.
  chmod(root_.c_str(), 0755);
  chmod((root_ / "system").c_str(), 0755);
  // The child switches to a user and group outside the hive's own. Each nonzero exit code names
  // the failed step, with 10 meaning the switch itself failed.
  const pid_t child = Fork([] {
    if (setgid(65534) != 0 || setuid(65534) != 0) return 10;
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey("\\Software\\Kalvex", false) || reg.KeyExists("\\Software\\Kalvex")) return 11;
    if (reg.ReadString("Language") != "") return 12;
    try {
      reg.WriteString("Language", "FR");
      return 13;
    } catch (const Exception&) {
    }
    return 0;
  });
  EXPECT_EQ(ExitStatus(child), 0);
}

TEST_F(RegistryAccess, FolderThatCannotBeCreatedLeavesAnEmptyHive) {
  // A plain file where the folder should be makes the user hive's folder impossible to create.
  std::ofstream(root_ / "plain-file") << "not a folder";
  setenv("KALVEX_USER_REGISTRY", (root_ / "plain-file" / "registry").c_str(), 1);
  // Reads on the hive that cannot exist answer as if it were empty, while writes throw.
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Settings", true));
  EXPECT_FALSE(reg.KeyExists("Settings"));
  EXPECT_EQ(reg.ReadString("Anything"), "");
  EXPECT_THROW(reg.WriteString("Anything", "x"), Exception);
}

TEST_F(RegistryAccess, ReadOnlyProcessCreatesNoDatabase) {
  RegistryHive::SetProcessAccess(HiveAccess::kReadOnly);
  TRegistry reg;
  // A read-only process creates neither the key nor the folder root_/user.
  EXPECT_FALSE(reg.OpenKey("Settings", true));
  EXPECT_FALSE(std::filesystem::exists(root_ / "user"));
}

TEST_F(RegistryAccess, UnreadableFileIsNoHive) {
  std::filesystem::create_directory(root_ / "user");
  // Text at the user hive's path is no database: creating a key fails, and even the empty path
  // does not exist, with no exception raised.
  std::ofstream(root_ / "user" / "user.db") << "this is not a database, just some text";
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Settings", true));
  EXPECT_FALSE(reg.KeyExists(""));
}

}  // namespace
}  // namespace kalvex
