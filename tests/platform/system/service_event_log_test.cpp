// Where event-log entries go: standard error in the foreground and under the journal.
#include "platform/system/service_event_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/fork_support.h"

namespace kalvex {
namespace {

// Reports one entry in a child whose standard error is a file, and returns that file's text.
std::string StandardErrorOfEntry(bool asJournal) {
  // mkstemp fills in the XXXXXX and opens the file, so parent and child share this descriptor.
  char path[] = "/tmp/kalvex-eventlog-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  const pid_t child = Fork([&] {
    dup2(fd, STDERR_FILENO);
    // The device and inode of the new stderr are what JOURNAL_STREAM must match for the entry to
    // be taken as running under the journal.
    struct stat info {};
    fstat(STDERR_FILENO, &info);
    const std::string stream = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    if (asJournal) {
      setenv("JOURNAL_STREAM", stream.c_str(), 1);
    } else {
      unsetenv("JOURNAL_STREAM");
    }
    ReportEvent("KALVEXTEST", TEventLogType::Error, "Service failed on start: no drives file");
    return 0;
  });
  // The parent reads the file only after the child has exited, so the entry is complete.
  EXPECT_EQ(0, ExitStatus(child));
  close(fd);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  return text.str();
}

TEST(EventLog, ForegroundEntryReachesStandardErrorWithSourceAndKind) {
  // In the foreground the entry carries its source and kind.
  EXPECT_EQ("KALVEXTEST: error: Service failed on start: no drives file\n",
            StandardErrorOfEntry(false));
}

TEST(EventLog, JournalEntryCarriesItsPriority) {
  // Under the journal the source is left out and the entry starts with the syslog error priority
  // in angle brackets.
  EXPECT_EQ("<3>Service failed on start: no drives file\n", StandardErrorOfEntry(true));
}

TEST(EventLog, TestSinkTakesEntriesInstead) {
  std::string seen;
  // While a sink is set, entries go to it and not to stderr; passing nullptr removes it.
  SetEventLogForTesting([&](const std::string& source, TEventLogType, const std::string& text) {
    seen = source + "|" + text;
  });
  ReportEvent("KALVEXTEST", TEventLogType::Warning, "w");
  SetEventLogForTesting(nullptr);
  EXPECT_EQ("KALVEXTEST|w", seen);
}

}  // namespace
}  // namespace kalvex
