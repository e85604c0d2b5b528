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
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Kalvex", true));
    reg.WriteString("Language", "DE");
  }

  // What a user without write access must see on the machine hive.
  static void ExpectReadOnly() {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.OpenKey("\\Software\\Missing", true));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Missing"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Kalvex", true));
    EXPECT_EQ(reg.ReadString("Language"), "DE");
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
  std::filesystem::path copy = root_ / "copy";
  std::filesystem::create_directory(copy);
  for (const char* file : {"machine.db", "machine.db-wal", "machine.db-shm"}) {
    std::filesystem::copy_file(root_ / "system" / file, copy / file);
    chmod((copy / file).c_str(), 0444);
  }
  chmod(copy.c_str(), 0555);
  setenv("KALVEX_SYSTEM_REGISTRY", copy.c_str(), 1);
  ExpectReadOnly();
}

TEST_F(RegistryAccess, FolderThatCannotBeCreatedLeavesAnEmptyHive) {
  std::ofstream(root_ / "plain-file") << "not a folder";
  setenv("KALVEX_USER_REGISTRY", (root_ / "plain-file" / "registry").c_str(), 1);
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Settings", true));
  EXPECT_FALSE(reg.KeyExists("Settings"));
  EXPECT_EQ(reg.ReadString("Anything"), "");
  EXPECT_THROW(reg.WriteString("Anything", "x"), Exception);
}

TEST_F(RegistryAccess, ReadOnlyProcessCreatesNoDatabase) {
  RegistryHive::SetProcessAccess(HiveAccess::kReadOnly);
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Settings", true));
  EXPECT_FALSE(std::filesystem::exists(root_ / "user"));
}

TEST_F(RegistryAccess, UnreadableFileIsNoHive) {
  std::filesystem::create_directory(root_ / "user");
  std::ofstream(root_ / "user" / "user.db") << "this is not a database, just some text";
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Settings", true));
  EXPECT_FALSE(reg.KeyExists(""));
}

}  // namespace
}  // namespace kalvex
