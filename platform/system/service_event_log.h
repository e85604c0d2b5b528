#pragma once
// The event log of services: the system log (syslog), one source name per
// service. Thread-safe.

#include <functional>
#include <string>

namespace kalvex {

enum class TEventLogType { Error, Warning, Information };

// Writes one entry under the source's name.
void ReportEvent(const std::string& source, TEventLogType type, const std::string& text);

// While installed, entries go to the function instead of the system log; an
// empty function returns to the system log.
void SetEventLogForTesting(
    std::function<void(const std::string& source, TEventLogType type, const std::string& text)>
        sink);

}  // namespace kalvex
