// Many threads and a second process reading and writing one hive at once: every
// read must show at least what was confirmed written before it started.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_hive.h"
#include "tests/platform/registry/registry_test_support.h"

namespace kalvex {
namespace {

constexpr int kThreadWriters = 4;
// Writer index kThreadWriters, the last one, runs in the forked child.
constexpr int kWriters = kThreadWriters + 1;  // the last one is another process
constexpr int kReaders = 6;
constexpr int kWrites = 120;

std::string Name(int writer) { return std::string("w").append(std::to_string(writer)); }

// What every writer has confirmed; lives in memory shared with the child process.
struct Board {
  std::atomic<int32_t> confirmed[kWriters];
  std::atomic<int32_t> writersDone;
  std::atomic<int32_t> faults;
  // Written only by the first fault; faultNoted is set after it so that the final message is
  // printed only once the text is in place.
  char firstFault[256];
  std::atomic<bool> faultNoted;
};

class RegistryStress : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    void* memory =
        mmap(nullptr, sizeof(Board), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    // Board{} value-initialises every counter to zero inside the mapped memory.
    board_ = new (memory) Board{};
    TRegistry reg(HKEY_LOCAL_MACHINE);
    // Creates \Stress before any reader starts, since readers open it read-only and count a failed
    // open as a fault.
    ASSERT_TRUE(reg.OpenKey("\\Stress", true));
  }

  void TearDown() override {
    munmap(board_, sizeof(Board));
    RegistryTest::TearDown();
  }

  static void Fault(Board& board, const std::string& what) {
    // fetch_add returns the previous count, so only the very first fault records its text.
    if (board.faults.fetch_add(1) == 0) {
      snprintf(board.firstFault, sizeof board.firstFault, "%s", what.c_str());
      board.faultNoted = true;
    }
  }

  // Every value is at least what its writer confirmed before the read began.
  static void CheckAll(Board& board, TRegistry& reg, const char* who) {
    for (int w = 0; w < kWriters; ++w) {
      // The confirmed count is loaded before the value is read, so any later read must show at
      // least it; seeing more is allowed, because a write can land before its confirmation.
      int32_t confirmed = board.confirmed[w].load();
      // A missing value counts as 0, the same as a writer that has confirmed nothing yet.
      int32_t seen = reg.ValueExists(Name(w)) ? reg.ReadInteger(Name(w)) : 0;
      if (seen < confirmed) {
        Fault(board, std::string(who) + " read " + Name(w) + "=" + std::to_string(seen) +
                         " after " + std::to_string(confirmed) + " was confirmed");
      }
    }
  }

  // Writes 1..kWrites, each read back at once; a key of its own comes and goes beside.
  static void Write(Board& board, int writer) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    std::string churn = "\\Stress\\Churn" + std::to_string(writer);
    for (int n = 1; n <= kWrites; ++n) {
      // Reopened each round because the churn open below moves the current key.
      if (!reg.OpenKey("\\Stress", false)) throw Exception("cannot open");
      reg.WriteInteger(Name(writer), n);
      if (reg.ReadInteger(Name(writer)) != n) Fault(board, Name(writer) + " lost its own write");
      // Confirmed only after the value has been read back.
      board.confirmed[writer] = n;
      // Every tenth round deletes the churn key made in an earlier round; round 1 created it, so
      // it must exist by round 10.
      if (n % 10 == 0 && !reg.DeleteKey(churn)) Fault(board, "churn key not found");
      if (n % 10 == 0 && reg.KeyExists(churn)) Fault(board, "deleted churn key still found");
      if (!reg.OpenKey(churn, true)) throw Exception("cannot create");
      if (!reg.KeyExists(churn)) Fault(board, "created churn key not found");
      if (!reg.OpenKey("\\Stress", false)) throw Exception("cannot open");
      CheckAll(board, reg, Name(writer).c_str());
    }
    ++board.writersDone;
  }

  static void Read(Board& board) {
    // Readers keep going until all five writers, the child included, have counted themselves done.
    while (board.writersDone.load() < kWriters) {
      TRegistry reg(HKEY_LOCAL_MACHINE);
      if (!reg.OpenKeyReadOnly("\\Stress")) {
        Fault(board, "reader cannot open");
        return;
      }
      CheckAll(board, reg, "reader");
    }
  }

  Board* board_ = nullptr;
};

TEST_F(RegistryStress, ThreadsAndAProcessReadAndWriteAtOnce) {
  Board& board = *board_;
  // Flushes stdio so that buffered output is not written twice, once by each process.
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      Write(board, kThreadWriters);
    } catch (const std::exception& e) {
      Fault(board, std::string("child: ") + e.what());
      // Still counts the writer as done so that the readers' loop can end.
      ++board.writersDone;
    }
    // _exit keeps the child out of the test runner's teardown.
    _exit(0);
  }
  std::vector<std::thread> threads;
  for (int w = 0; w < kThreadWriters; ++w) {
    threads.emplace_back([&board, w] {
      try {
        Write(board, w);
      } catch (const std::exception& e) {
        Fault(board, e.what());
        ++board.writersDone;
      }
    });
  }
  // Readers start after the writers, while they are running.
  for (int r = 0; r < kReaders; ++r) threads.emplace_back([&board] { Read(board); });
  for (std::thread& thread : threads) thread.join();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(board.faults.load(), 0) << (board.faultNoted ? board.firstFault : "");
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Stress", false));
  // Every writer's value ends at kWrites, and the only subkeys of \Stress are the writers' churn
  // keys.
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(reg.ReadInteger(Name(w)), kWrites) << Name(w);
  EXPECT_EQ(reg.GetKeyNames().size(), static_cast<size_t>(kWriters));
  // The pool behind the machine database must not have grown past kMaxConnections.
  std::shared_ptr<RegistryHive> hive =
      RegistryHive::Shared((root_ / "system" / "machine.db").string());
  EXPECT_LE(hive->OpenConnections(), HiveConnectionPool::kMaxConnections);
}

}  // namespace
}  // namespace kalvex
