/*
 * Tests that DebugOutputCapture records exactly the OutputDebugString lines written while it
 * exists, that nested captures each record a line, and that writers on several threads neither
 * lose nor duplicate lines. It also tests that KALVEX_DEBUG copies each line to stderr.
 */
#include "platform/base/debug_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace kalvex {
namespace {

TEST(DebugOutput, CaptureSeesOnlyLinesWrittenWhileAlive) {
  OutputDebugString("before");
  // The capture starts after "before" was written, so that line must be absent; the empty string
  // written next still counts as a line.
  DebugOutputCapture capture;
  OutputDebugString("EX Refresh: broken");
  OutputDebugString("");
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"EX Refresh: broken", ""}));
}

TEST(DebugOutput, NestedCapturesEachGetTheLine) {
  DebugOutputCapture outer;
  OutputDebugString("one");
  {
    DebugOutputCapture inner;
    OutputDebugString("two");
    EXPECT_EQ(inner.Lines(), std::vector<std::string>{"two"});
  }
  OutputDebugString("three");
  EXPECT_EQ(outer.Lines(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(DebugOutput, CollectsEveryLineFromManyThreads) {
  DebugOutputCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i)
        OutputDebugString("t" + std::to_string(t) + "-" + std::to_string(i));
    });
  }
  // Lines() is read only after every thread has joined, so all 4 × 100 = 400 writes must already
  // be recorded.
  for (auto& thread : threads) thread.join();
  std::vector<std::string> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 400u);
  std::sort(lines.begin(), lines.end());
  // Every written text is distinct, so after sorting, any equal neighbours would mean one write
  // was recorded twice.
  EXPECT_TRUE(std::adjacent_find(lines.begin(), lines.end()) == lines.end());
}

// Runs in a fresh process so that KALVEX_DEBUG is read for the first time there.
TEST(DebugOutputDeathTest, KalvexDebugCopiesEveryLineToStderr) {
  // The stderr pattern expects each line in write order, each ended by a newline.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("KALVEX_DEBUG", "1", 1);
        OutputDebugString("first line");
        OutputDebugString("second");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "first line\nsecond\n");
}

}  // namespace
}  // namespace kalvex
