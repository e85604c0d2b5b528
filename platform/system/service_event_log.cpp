#include "platform/system/service_event_log.h"

#include <syslog.h>

#include <mutex>

namespace kalvex {
namespace {

using Sink = std::function<void(const std::string&, TEventLogType, const std::string&)>;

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
  return LOG_INFO;
}

}  // namespace

void ReportEvent(const std::string& source, TEventLogType type, const std::string& text) {
  std::lock_guard<std::mutex> lock(LogMutex());
  if (TestSink()) {
    TestSink()(source, type, text);
    return;
  }
  // openlog keeps the pointer, so the name must outlive the call: one static copy.
  static std::string ident;
  ident = source;
  ::openlog(ident.c_str(), LOG_PID, LOG_DAEMON);
  ::syslog(Priority(type), "%s", text.c_str());
  ::closelog();
}

void SetEventLogForTesting(Sink sink) {
  std::lock_guard<std::mutex> lock(LogMutex());
  TestSink() = std::move(sink);
}

}  // namespace kalvex
