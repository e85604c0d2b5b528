#pragma once
// The event log of services, one source name per service. An entry reaches the
// administrator wherever the service runs: on standard error (the journal under
// systemd, the terminal in the foreground) and in the system log through its
// socket, when there is one and standard error is not the journal already.
// Thread-safe.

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
