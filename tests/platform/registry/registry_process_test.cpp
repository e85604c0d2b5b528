/*
 * Checks that the machine hive loses no writes when several forked processes, or several threads,
 * write to it at once, and that a process killed in the middle of its writes leaves a database
 * that passes SQLite's integrity check. WriteShare is each writer's workload and ExpectShares
 * checks the merged result afterwards. Children run through StartChild and report through their
 * exit status; the crash test also sends each confirmed index over a pipe.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_test_support.h"

namespace kalvex {
namespace {

using RegistryProcesses = RegistryTest;

constexpr int kWrites = 150;

// Index -1 gives each writer's counter value, e.g. "w2_-1".
std::string Name(int writer, int i) {
  return "w" + std::to_string(writer) + "_" + std::to_string(i);
}

// One writer's share: distinct values, its own counter raised step by step, and
// keys every writer creates under the same names.
void WriteShare(int writer) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  for (int i = 0; i < kWrites; ++i) {
    // Every writer creates the same seven keys Common0..Common6 (i % 7), so concurrent creates of
    // one name must end in a single key.
    if (!reg.OpenKey("\\Shared\\Common" + std::to_string(i % 7), true)) throw Exception("open");
    if (!reg.OpenKey("\\Shared", true)) throw Exception("open");
    // A string of length 100 + i made of the writer's letter, so a torn or mixed write would show.
    reg.WriteString(Name(writer, i), std::string(100 + i, static_cast<char>('a' + writer)));
    // Read-modify-write of the counter; only this writer touches it, so it must end at kWrites.
    int32_t count = reg.ValueExists(Name(writer, -1)) ? reg.ReadInteger(Name(writer, -1)) : 0;
    reg.WriteInteger(Name(writer, -1), count + 1);
  }
}

// The child ends with _exit so that it never returns into the test runner's code. A thrown
// exception becomes exit status 3 after its message is printed; the parent gets the child's pid.
pid_t StartChild(const std::function<void()>& work) {
  pid_t pid = fork();
  if (pid == 0) {
    try {
      work();
      _exit(0);
    } catch (const std::exception& e) {
      fprintf(stderr, "child %d: %s\n", getpid(), e.what());
      _exit(3);
    }
  }
  return pid;
}

// Opens read-only and checks every string, each counter at kWrites, and exactly seven subkeys
// under Shared.
void ExpectShares(const std::vector<int>& writers) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Shared"));
  for (int writer : writers) {
    for (int i = 0; i < kWrites; ++i) {
      ASSERT_EQ(reg.ReadString(Name(writer, i)),
                std::string(100 + i, static_cast<char>('a' + writer)))
          << Name(writer, i);
    }
    EXPECT_EQ(reg.ReadInteger(Name(writer, -1)), kWrites);
  }
  EXPECT_EQ(reg.GetKeyNames().size(), 7u);
}

TEST_F(RegistryProcesses, ConcurrentProcessesLoseNothing) {
  std::vector<pid_t> children;
  for (int writer = 0; writer < 3; ++writer) {
    children.push_back(StartChild([writer] { WriteShare(writer); }));
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Status 3 would mean a child threw during its share.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ExpectShares({0, 1, 2});
}

TEST_F(RegistryProcesses, ConcurrentThreadsLoseNothing) {
  std::vector<std::thread> threads;
  for (int writer = 0; writer < 4; ++writer) threads.emplace_back(WriteShare, writer);
  for (std::thread& thread : threads) thread.join();
  ExpectShares({0, 1, 2, 3});
}

std::string IntegrityCheck(const std::string& path) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    if (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return result;
}

TEST_F(RegistryProcesses, KilledWriterLeavesEveryCommittedValue) {
  // The child sends each index only after its WriteString has returned, so every index the parent
  // reads is a committed value.
  int confirmations[2];
  ASSERT_EQ(pipe(confirmations), 0);
  pid_t child = StartChild([&] {
    close(confirmations[0]);
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey("\\Crash", true)) throw Exception("open");
    for (int i = 0;; ++i) {
      reg.WriteString("v" + std::to_string(i), std::string(2000, 'x') + std::to_string(i));
      if (write(confirmations[1], &i, sizeof i) != sizeof i) throw Exception("pipe");
    }
  });
  // With the parent's write end closed, read returns end-of-file if the child dies early.
  close(confirmations[1]);
  int last = -1;
  // last ends as the highest confirmed index, at least 300 unless the child stopped first.
  while (last < 300 && read(confirmations[0], &last, sizeof last) == sizeof last) {
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(confirmations[0]);
  ASSERT_TRUE(WIFSIGNALED(status));

  // The machine database must still be consistent after the kill.
  EXPECT_EQ(IntegrityCheck((root_ / "system" / "machine.db").string()), "ok");
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Crash", false));
  // Every confirmed value must be intact, including the 2000-byte prefix.
  for (int i = 0; i <= last; ++i) {
    ASSERT_EQ(reg.ReadString("v" + std::to_string(i)), std::string(2000, 'x') + std::to_string(i));
  }
  // The hive still accepts writes afterwards.
  reg.WriteString("after", "the crash");
  EXPECT_EQ(reg.ReadString("after"), "the crash");
}

}  // namespace
}  // namespace kalvex
