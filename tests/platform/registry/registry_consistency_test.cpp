// Reads may be answered from what a connection has read before; these prove that
// every change made elsewhere (another process, another connection, another
// thread) is seen by the very next read.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_hive.h"
#include "tests/platform/registry/registry_test_support.h"

namespace kalvex {
namespace {

// Runs work in a forked child and waits for it; the child's failure fails the test.
void InChild(const std::function<void()>& work) {
  // Flushes stdio buffers first, so output pending in the parent is not written a second time by
  // the child.
  fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    try {
      work();
      // _exit leaves the child without running exit handlers or test reporting inherited from the
      // parent, so only the exit status carries the result.
      _exit(0);
    } catch (const std::exception& e) {
      fprintf(stderr, "child: %s\n", e.what());
      // An exception becomes exit status 3, with its text on stderr.
      _exit(3);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Any exit other than a normal one with status 0, including a crash or status 3, fails the test.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// One change to \Cached (value "Name", written as "old" before), made elsewhere,
// and what a reader must see right after it.
struct Change {
  const char* what;
  std::function<void(TRegistry&)> make;  // on a registry with \Cached open
  bool keyExists;
  bool valueExists;
  TRegDataType type;
  const char* text;  // ReadString when the value is text
};

// Ten thousand characters, far longer than "old", so this change makes the stored value grow.
const std::string kLarge(10000, 'g');

// Each change starts from \Cached holding Name = "old". Afterwards the key and the value may or
// may not exist, and the type may differ. A text of nullptr means the value must read as the
// integer 7. A deleted value reads as rdUnknown and "".
const Change kChanges[] = {
    {"grown large", [](TRegistry& r) { r.WriteString("Name", kLarge); }, true, true,
     TRegDataType::rdString, kLarge.c_str()},
    {"rewritten", [](TRegistry& r) { r.WriteString("Name", "new"); }, true, true,
     TRegDataType::rdString, "new"},
    {"retyped", [](TRegistry& r) { r.WriteInteger("Name", 7); }, true, true,
     TRegDataType::rdInteger, nullptr},
    {"value deleted", [](TRegistry& r) { r.DeleteValue("Name"); }, true, false,
     TRegDataType::rdUnknown, ""},
    {"key deleted", [](TRegistry& r) { r.DeleteKey("\\Cached"); }, false, false,
     TRegDataType::rdUnknown, ""},
    {"key recreated",
     [](TRegistry& r) {
       // The recreated key gets a new id, as the connection test below shows, so an answer
       // remembered for the old id must not be reused.
       r.DeleteKey("\\Cached");
       if (!r.OpenKey("\\Cached", true)) throw Exception("cannot recreate");
       r.WriteString("Name", "reborn");
     },
     true, true, TRegDataType::rdString, "reborn"},
};

class RegistryConsistency : public RegistryTest {
 protected:
  void TearDown() override {
    RegistryHive::SetProcessAccess(HiveAccess::kReadWrite);
    RegistryTest::TearDown();
  }

  static void WriteOld() {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Cached", true));
    reg.WriteString("Name", "old");
  }

  // Reads the value twice through a fresh open, so what it read is cached.
  static void ReadOldTwice() {
    for (int i = 0; i < 2; ++i) {
      TRegistry reg(HKEY_LOCAL_MACHINE);
      ASSERT_TRUE(reg.OpenKey("\\Cached", false));
      ASSERT_TRUE(reg.ValueExists("Name"));
      ASSERT_EQ(reg.ReadString("Name"), "old");
    }
  }

  static void MakeChange(const Change& change) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    // Opened without create, so a missing key fails the change instead of quietly making one.
    if (!reg.OpenKey("\\Cached", false)) throw Exception("no key to change");
    change.make(reg);
  }

  static void ExpectChangeSeen(const Change& change) {
    SCOPED_TRACE(change.what);
    TRegistry reg(HKEY_LOCAL_MACHINE);
    // When the key must be gone, the value checks run with no key open and must report nothing.
    EXPECT_EQ(reg.KeyExists("\\Cached"), change.keyExists);
    ASSERT_EQ(reg.OpenKey("\\Cached", false), change.keyExists);
    EXPECT_EQ(reg.ValueExists("Name"), change.valueExists);
    EXPECT_EQ(reg.GetDataType("Name"), change.type);
    if (change.text != nullptr) {
      EXPECT_EQ(reg.ReadString("Name"), change.text);
    } else {
      EXPECT_EQ(reg.ReadInteger("Name"), 7);
    }
  }
};

TEST_F(RegistryConsistency, ChangeByAnotherProcessIsSeenByTheNextRead) {
  for (const Change& change : kChanges) {
    WriteOld();
    ReadOldTwice();
    InChild([&] { MakeChange(change); });
    ExpectChangeSeen(change);
    // Removing the key resets the hive, so the next change starts again from WriteOld.
    TRegistry(HKEY_LOCAL_MACHINE).DeleteKey("\\Cached");
  }
}

TEST_F(RegistryConsistency, ChangeByAnotherThreadIsSeenByTheNextRead) {
  for (const Change& change : kChanges) {
    WriteOld();
    ReadOldTwice();
    // join waits for the change to finish, so the reads that follow race with nothing.
    std::thread([&] { MakeChange(change); }).join();
    ExpectChangeSeen(change);
    TRegistry(HKEY_LOCAL_MACHINE).DeleteKey("\\Cached");
  }
}

TEST_F(RegistryConsistency, ChangeThroughAnotherConnectionIsSeenAtOnce) {
  WriteOld();
  std::string path = (root_ / "system" / "machine.db").string();
  // Two connections to the same database in one process, below TRegistry. Reads the reader has
  // already made must still show what the writer changes.
  std::shared_ptr<RegistryHive> reader = RegistryHive::Open(path, HiveAccess::kReadWrite);
  std::shared_ptr<RegistryHive> writer = RegistryHive::Open(path, HiveAccess::kReadWrite);
  const KeyPath cached{"Cached"};
  std::optional<int64_t> key = reader->FindKey(cached);
  ASSERT_TRUE(key);
  for (int round = 0; round < 3; ++round) {
    std::string text = "round " + std::to_string(round);
    // Before each write, the reader finds Name present and Other absent, giving it both kinds of
    // answer it could reuse.
    ASSERT_TRUE(reader->ReadValue(*key, "Name"));
    ASSERT_FALSE(reader->ReadValue(*key, "Other"));
    // The writer spells the value names in other cases, yet the reader finds them, so value names
    // compare without regard to case.
    writer->WriteValue(*key, "name", HiveValue{RegValueType::kString, text});
    writer->WriteValue(*key, "OTHER", HiveValue{RegValueType::kDword, "", round});
    EXPECT_EQ(reader->ReadValue(*key, "Name")->bytes, text);
    EXPECT_EQ(reader->ReadValue(*key, "Other")->dword, round);
    writer->DeleteValue(*key, "Other");
  }
  EXPECT_TRUE(writer->DeleteKey(cached));
  // The deleted key is gone both by path and by its old id.
  EXPECT_FALSE(reader->FindKey(cached));
  EXPECT_FALSE(reader->ReadValue(*key, "Name"));
  int64_t reborn = writer->CreateKey(cached);
  EXPECT_NE(reborn, *key);  // ids are never given twice
  EXPECT_EQ(reader->FindKey(cached), reborn);
}

TEST_F(RegistryConsistency, MissingKeyCreatedElsewhereIsFound) {
  // The two lookups give the reader an absent answer it could reuse; the child then creates the
  // key in another process.
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Present", true));
  EXPECT_FALSE(reg.KeyExists("\\Present\\Later"));
  EXPECT_FALSE(reg.KeyExists("\\Present\\Later"));
  InChild([] {
    TRegistry child(HKEY_LOCAL_MACHINE);
    if (!child.OpenKey("\\Present\\Later", true)) throw Exception("cannot create");
  });
  EXPECT_TRUE(reg.KeyExists("\\Present\\Later"));
  // Later is opened relative to the current key, \Present.
  EXPECT_TRUE(reg.OpenKey("Later", false));
}

TEST_F(RegistryConsistency, ReadOnlyProcessSeesEveryChange) {
  WriteOld();
  // The parent drops to read-only access. The child inherits that setting across fork, so it
  // switches back to read-write before writing.
  RegistryHive::SetProcessAccess(HiveAccess::kReadOnly);
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Cached", false));
  for (int round = 0; round < 3; ++round) {
    // The machine hive's shared connection must still be read-only every round, even after reading
    // the child's writes.
    ASSERT_TRUE(RegistryHive::Shared((root_ / "system" / "machine.db").string())->ReadOnly());
    std::string text = "round " + std::to_string(round);
    // Checked before the child writes, so the match afterwards cannot be a leftover from an
    // earlier round.
    EXPECT_NE(reg.ReadString("Name"), text);
    InChild([&] {
      RegistryHive::SetProcessAccess(HiveAccess::kReadWrite);
      TRegistry child(HKEY_LOCAL_MACHINE);
      if (!child.OpenKey("\\Cached", false)) throw Exception("no key");
      child.WriteString("Name", text);
    });
    EXPECT_EQ(reg.ReadString("Name"), text);
  }
  EXPECT_THROW(reg.WriteString("Name", "refused"), Exception);
}

TEST_F(RegistryConsistency, ReplacedDatabaseIsOpenedAnew) {
  WriteOld();
  ReadOldTwice();
  // Builds a second machine hive in root_/other holding "replacement", then points the variable
  // back at root_/system.
  setenv("KALVEX_SYSTEM_REGISTRY", (root_ / "other").c_str(), 1);
  {
    TRegistry other(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(other.OpenKey("\\Cached", true));
    other.WriteString("Name", "replacement");
  }
  setenv("KALVEX_SYSTEM_REGISTRY", (root_ / "system").c_str(), 1);
  // Renaming the other hive's files over the system ones replaces the database this process
  // already read "old" from. The next read must come from the new file.
  for (const char* file : {"machine.db", "machine.db-wal", "machine.db-shm"}) {
    std::filesystem::rename(root_ / "other" / file, root_ / "system" / file);
  }
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Cached", false));
  EXPECT_EQ(reg.ReadString("Name"), "replacement");
}

}  // namespace
}  // namespace kalvex
