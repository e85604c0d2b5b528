/*
 * Exercises TRegistry's key handling against the fresh system and user folders that the
 * RegistryTest fixture sets up through environment variables. The areas covered are path matching,
 * path syntax checks, relative opens, recursive deletes, sorted subkey listings, the mapping of
 * HKEY_CLASSES_ROOT into the machine hive, open error texts, database relocation and handles left
 * on deleted keys. Each test builds its keys with OpenKey(path, true) and then checks them through
 * fresh TRegistry objects, so what it sees comes from the stored hive and not from one object's
 * state.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_test_support.h"

namespace kalvex {
namespace {

using RegistryKeys = RegistryTest;
using Names = std::vector<std::string>;

TEST_F(RegistryKeys, PathsMatchWithoutRegardToCaseAndKeepTheirSpelling) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  // No key is open yet, so this path without a leading backslash is resolved from the hive root;
  // the trailing backslash is accepted.
  ASSERT_TRUE(reg.OpenKey("Software\\Orvanta\\TELMORA\\KALVEX\\", true));
  reg.WriteString("AID", "42");
  // The last name differs in case from the key created above but matches it, so only ServiceKeys
  // is new; the listing of its parent below still shows the first spelling.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Orvanta\\TELMORA\\Kalvex\\ServiceKeys\\", true));
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey("\\software\\ORVANTA\\telmora\\kalvex", false));
  EXPECT_EQ(reg.ReadString("AID"), "42");
  // Names come back as they were first stored, even though the key was opened through an
  // all-lowercase path.
  EXPECT_EQ(reg.GetKeyNames(), Names{"ServiceKeys"});
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\orvanta", false));
  EXPECT_EQ(reg.GetKeyNames(), Names{"TELMORA"});
}

TEST_F(RegistryKeys, PathSpellings) {
  TRegistry setup;
  ASSERT_TRUE(setup.OpenKey("A\\B", true));
  struct Case {
    const char* path;
    bool opens;
    const char* current;
  };
  // A leading backslash or one trailing backslash is stripped, while CurrentPath echoes the
  // caller's spelling ("\\a\\b\\" gives "a\\b"). Any doubled backslash means an empty name and is
  // rejected. The empty path opens the root with an empty CurrentPath.
  const Case cases[] = {
      {"A\\B", true, "A\\B"},     {"\\A\\B", true, "A\\B"}, {"A\\B\\", true, "A\\B"},
      {"\\a\\b\\", true, "a\\b"}, {"A\\\\B", false, ""},    {"\\\\A\\B", false, ""},
      {"A\\B\\\\", false, ""},    {"A\\C", false, ""},      {"", true, ""},
  };
  for (const Case& c : cases) {
    // A fresh object per case keeps relative paths resolving from the root rather than from the
    // previous case's open key.
    TRegistry reg;
    EXPECT_EQ(reg.OpenKey(c.path, false), c.opens) << c.path;
    EXPECT_EQ(reg.CurrentPath(), c.current) << c.path;
    // KeyExists on yet another fresh object must agree with OpenKey for every spelling.
    EXPECT_EQ(TRegistry().KeyExists(c.path), c.opens) << c.path;
  }
}

TEST_F(RegistryKeys, InvalidPathIsNeverCreated) {
  TRegistry reg;
  // Even with create set, an empty name stops the whole path, and no prefix such as "X" is left
  // behind.
  EXPECT_FALSE(reg.OpenKey("X\\\\Y", true));
  EXPECT_FALSE(reg.KeyExists("X"));
}

TEST_F(RegistryKeys, RelativePathsGoBelowTheOpenKey) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Top", true));
  // Without a leading backslash this goes below the open Top, giving Top\Inner.
  ASSERT_TRUE(reg.OpenKey("Inner", true));
  EXPECT_EQ(reg.CurrentPath(), "Top\\Inner");
  EXPECT_TRUE(reg.KeyExists("\\Top\\Inner"));
  EXPECT_FALSE(reg.KeyExists("Inner"));  // no Top\Inner\Inner
  // Reopening Top makes the relative name Inner mean Top\Inner again for KeyExists and DeleteKey.
  ASSERT_TRUE(reg.OpenKey("\\Top", false));
  EXPECT_TRUE(reg.KeyExists("Inner"));
  EXPECT_TRUE(reg.DeleteKey("Inner"));
  EXPECT_FALSE(reg.KeyExists("\\Top\\Inner"));
}

TEST_F(RegistryKeys, MissingKeyIsNotOpenedWithoutCreate) {
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Nowhere", false));
  EXPECT_FALSE(reg.OpenKeyReadOnly("Nowhere"));
  EXPECT_FALSE(reg.KeyExists("Nowhere"));
  // A failed open leaves no key open.
  EXPECT_EQ(reg.CurrentPath(), "");
}

TEST_F(RegistryKeys, DeleteKeyRemovesEverythingBelow) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Tree\\Branch\\Leaf", true));
  reg.WriteString("deep", "1");
  ASSERT_TRUE(reg.OpenKey("\\Tree\\Other", true));
  reg.WriteInteger("side", 2);
  ASSERT_TRUE(reg.OpenKey("\\Keep", true));
  reg.WriteString("kept", "3");
  reg.CloseKey();

  // The lowercase path still finds Tree and removes it with all its descendants and their values;
  // a second delete finds nothing and returns false.
  EXPECT_TRUE(reg.DeleteKey("\\tree"));
  EXPECT_FALSE(reg.DeleteKey("\\tree"));
  for (const char* gone : {"Tree", "Tree\\Branch", "Tree\\Branch\\Leaf", "Tree\\Other"}) {
    EXPECT_FALSE(reg.KeyExists(gone)) << gone;
  }
  // A new key of the same name starts empty.
  ASSERT_TRUE(reg.OpenKey("\\Tree\\Branch\\Leaf", true));
  // Values of the deleted key do not come back with a recreated key of the same path.
  EXPECT_FALSE(reg.ValueExists("deep"));
  ASSERT_TRUE(reg.OpenKey("\\Keep", false));
  EXPECT_EQ(reg.ReadString("kept"), "3");
}

TEST_F(RegistryKeys, RootIsNeverDeleted) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Child", true));
  reg.CloseKey();
  // Both the empty path and a lone backslash name the root, and each is refused.
  EXPECT_FALSE(reg.DeleteKey(""));
  EXPECT_FALSE(reg.DeleteKey("\\"));
  EXPECT_TRUE(reg.KeyExists("Child"));
}

TEST_F(RegistryKeys, SubKeysListInNameOrder) {
  TRegistry reg;
  for (const char* path : {"\\P\\beta", "\\P\\Alpha", "\\P\\gamma\\x"}) {
    ASSERT_TRUE(reg.OpenKey(path, true));
  }
  ASSERT_TRUE(reg.OpenKey("\\P", false));
  // Entries come back sorted, and gamma is listed although it was only created as the parent of
  // gamma\x.
  EXPECT_EQ(reg.GetKeyNames(), (Names{"Alpha", "beta", "gamma"}));
  EXPECT_TRUE(reg.HasSubKeys());
  ASSERT_TRUE(reg.OpenKey("\\P\\beta", false));
  EXPECT_FALSE(reg.HasSubKeys());
  EXPECT_TRUE(reg.GetKeyNames().empty());
}

TEST_F(RegistryKeys, ClassesRootLivesInTheMachineHive) {
  // This root maps onto Software\Classes in the machine hive, yet CurrentPath stays relative to
  // the root that was given.
  TRegistry classes(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(classes.OpenKey("CLSID\\{1234}", true));
  // The empty value name addresses the key's default value.
  classes.WriteString("", "Kalvex service");
  EXPECT_EQ(classes.CurrentPath(), "CLSID\\{1234}");

  TRegistry machine(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKey("\\Software\\Classes\\CLSID\\{1234}", false));
  EXPECT_EQ(machine.ReadString(""), "Kalvex service");
  // Nothing lands in the user hive.
  EXPECT_FALSE(TRegistry(HKEY_CURRENT_USER).KeyExists("Software\\Classes"));

  classes.CloseKey();
  // The top of HKEY_CLASSES_ROOT is refused like a root, even though it is a subkey of the machine
  // hive.
  EXPECT_FALSE(classes.DeleteKey(""));
  EXPECT_TRUE(classes.DeleteKey("\\CLSID"));
  // Deleting through the classes root removes only what lies below Software\Classes.
  EXPECT_TRUE(machine.KeyExists("\\Software\\Classes"));
  EXPECT_FALSE(machine.KeyExists("\\Software\\Classes\\CLSID"));
}

TEST_F(RegistryKeys, NewSystemHiveHoldsTheKeysEverySystemHas) {
  // A newly created machine hive already holds these keys, and the user hive holds none of them.
  const char* keys[] = {
      "\\SYSTEM\\CurrentControlSet\\Services\\PerfDisk\\Performance",
      "\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application",
      "\\Software\\Classes\\AppID",
      "\\Software\\Classes\\CLSID",
  };
  for (const char* key : keys) {
    TRegistry machine(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(machine.OpenKey(key, false)) << key << ": " << machine.LastOpenError();
    EXPECT_FALSE(TRegistry(HKEY_CURRENT_USER).KeyExists(key)) << key;
  }
}

TEST_F(RegistryKeys, FailedOpenTellsWhy) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.OpenKey("\\Nowhere", false));
  // Each failure kind leaves its own text, and a successful open clears it to empty.
  EXPECT_EQ(reg.LastOpenError(), "the key does not exist");
  EXPECT_FALSE(reg.OpenKey("\\a\\\\b", true));
  EXPECT_EQ(reg.LastOpenError(), "the key path is not valid");
  ASSERT_TRUE(reg.OpenKey("\\Software", true));
  EXPECT_EQ(reg.LastOpenError(), "");

  // A file of 4096 'x' bytes stands in the place of a machine database in a new folder. The open
  // must then fail with a message naming that file, even though reg had opened \Software from the
  // earlier database.
  const std::filesystem::path damaged = root_ / "damaged";
  std::filesystem::create_directories(damaged);
  std::ofstream(damaged / "machine.db") << std::string(4096, 'x');
  setenv("KALVEX_SYSTEM_REGISTRY", damaged.c_str(), 1);
  EXPECT_FALSE(reg.OpenKey("\\Software", false));
  EXPECT_NE(reg.LastOpenError().find("cannot be opened"), std::string::npos) << reg.LastOpenError();
  EXPECT_NE(reg.LastOpenError().find("machine.db"), std::string::npos);
  // Points the variable back at the fixture's folder so the rest of the test and TearDown see the
  // usual layout.
  setenv("KALVEX_SYSTEM_REGISTRY", (root_ / "system").c_str(), 1);
}

TEST_F(RegistryKeys, UserAndMachineHivesAreSeparate) {
  TRegistry user(HKEY_CURRENT_USER);
  ASSERT_TRUE(user.OpenKey("Shared\\Name", true));
  TRegistry machine(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(machine.KeyExists("Shared\\Name"));
  // SetRootKey switches an existing object to the other hive.
  machine.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_TRUE(machine.KeyExists("Shared\\Name"));
  // Each hive's folder is created on demand by the writes above.
  EXPECT_TRUE(std::filesystem::exists(root_ / "user"));
  EXPECT_TRUE(std::filesystem::exists(root_ / "system"));
}

TEST_F(RegistryKeys, ChangedFolderGivesAnotherDatabase) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("First", true));
  // Later calls on the same object consult the variable again, so this one now works on an empty
  // database in another folder.
  setenv("KALVEX_USER_REGISTRY", (root_ / "elsewhere").c_str(), 1);
  EXPECT_FALSE(reg.KeyExists("\\First"));
  ASSERT_TRUE(reg.OpenKey("\\Second", true));
  setenv("KALVEX_USER_REGISTRY", (root_ / "user").c_str(), 1);
  EXPECT_TRUE(reg.KeyExists("\\First"));
  EXPECT_FALSE(reg.KeyExists("\\Second"));
}

// The inner scope closes the first object before its folder is removed.
TEST_F(RegistryKeys, RemovedDatabaseIsStartedAfresh) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Old", true));
  }
  std::filesystem::remove_all(root_ / "user");
  TRegistry reg;
  // With the folder gone, the hive starts empty and the folder is created again on write.
  EXPECT_FALSE(reg.KeyExists("Old"));
  ASSERT_TRUE(reg.OpenKey("New", true));
  reg.WriteString("v", "1");
  EXPECT_TRUE(std::filesystem::exists(root_ / "user"));
}

// holder keeps its handle on a key that another object deletes and recreates at the same path. The
// new key is a different one, so holder's reads see nothing, and its writes throw an Exception
// whose message names the value.
TEST_F(RegistryKeys, KeyDeletedUnderAnOpenHandle) {
  TRegistry holder;
  ASSERT_TRUE(holder.OpenKey("Doomed", true));
  holder.WriteString("before", "x");
  TRegistry other;
  ASSERT_TRUE(other.DeleteKey("Doomed"));
  ASSERT_TRUE(other.OpenKey("Doomed", true));  // same path, a different key

  EXPECT_FALSE(holder.ValueExists("before"));
  EXPECT_EQ(holder.ReadString("before"), "");
  try {
    holder.WriteString("after", "y");
    ADD_FAILURE() << "write to a deleted key succeeded";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Failed to set data for 'after'");
  }
  // The failed write did not reach the new key that shares the path.
  EXPECT_FALSE(other.ValueExists("after"));
}

}  // namespace
}  // namespace kalvex
