/*
 * Writes service event log entries. ReportEvent works under one process-wide mutex and sends each
 * entry to the test sink when one is set. Otherwise it writes the entry to standard error and,
 * when standard error is not the systemd journal and the syslog socket exists, also to syslog.
 * Priority maps entry types to syslog levels, which serve both as the journal line prefix and as
 * the syslog priority.
 */
#include "platform/system/service_event_log.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace kalvex {
namespace {

using Sink = std::function<void(const std::string&, TEventLogType, const std::string&)>;

constexpr const char* kSyslogSocket = "/dev/log";

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

Sink& TestSink() {
  static Sink sink;
  return sink;
}

int Priority(TEventLogType type) {
  switch (type) {
    case TEventLogType::Error:
      return LOG_ERR;
    case TEventLogType::Warning:
      return LOG_WARNING;
    case TEventLogType::Information:
      return LOG_INFO;
  }
  // A value outside the enumeration is logged as information.
  return LOG_INFO;
}

const char* TypeName(TEventLogType type) {
  switch (type) {
    case TEventLogType::Error:
      return "error";
    case TEventLogType::Warning:
      return "warning";
    case TEventLogType::Information:
      return "information";
  }
  return "information";
}

// systemd names the journal stream it connected as "device:inode" in $JOURNAL_STREAM.
bool StandardErrorIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  struct stat info {};
  if (stream == nullptr || fstat(STDERR_FILENO, &info) != 0) return false;
  unsigned long long device = 0, inode = 0;
  // A malformed variable counts as no journal, so entries get the plain terminal format.
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  // For example JOURNAL_STREAM "8:1234" matches only if standard error's device is 8 and its inode
  // 1234; a redirected standard error no longer matches.
  return device == info.st_dev && inode == info.st_ino;
}

// The journal reads the "<n>" prefix as the entry's priority.
void WriteStandardError(const std::string& source, TEventLogType type, const std::string& text,
                        bool journal) {
  if (journal) {
    std::fprintf(stderr, "<%d>%s\n", Priority(type), text.c_str());
  } else {
    // For example source "alarms" and type Error give "alarms: error: text".
    std::fprintf(stderr, "%s: %s: %s\n", source.c_str(), TypeName(type), text.c_str());
  }
  std::fflush(stderr);
}

void WriteSyslog(const std::string& source, TEventLogType type, const std::string& text) {
  // openlog keeps the pointer, so the name must outlive the call: one static copy.
  static std::string ident;
  // The lock in ReportEvent keeps two threads from reassigning ident while openlog uses it.
  ident = source;
  ::openlog(ident.c_str(), LOG_PID, LOG_DAEMON);
  ::syslog(Priority(type), "%s", text.c_str());
  ::closelog();
}

}  // namespace

void ReportEvent(const std::string& source, TEventLogType type, const std::string& text) {
  std::lock_guard<std::mutex> lock(LogMutex());
  if (TestSink()) {
    TestSink()(source, type, text);
    return;
  }
  // Checked on every entry, so a changed environment or redirected standard error takes effect at
  // once.
  const bool journal = StandardErrorIsJournal();
  WriteStandardError(source, type, text, journal);
  // Under the journal, standard error already carries the entry, so syslog is skipped.
  if (!journal && ::access(kSyslogSocket, F_OK) == 0) WriteSyslog(source, type, text);
}

void SetEventLogForTesting(Sink sink) {
  std::lock_guard<std::mutex> lock(LogMutex());
  // The same mutex as ReportEvent, so the sink never changes while an entry is being written.
  TestSink() = std::move(sink);
}

}  // namespace kalvex
