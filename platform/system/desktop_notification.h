#pragma once
// Desktop notifications through the freedesktop notification service on a
// session's own bus.

#include <string>
#include <string_view>

#include "platform/system/terminal_sessions.h"

namespace kalvex {

// How long a notification shows, in milliseconds.
inline constexpr int kNotificationTimeoutMs = 15000;

// Sends from a child process that runs as the session's user (a user's bus admits
// only that user); the caller never waits for the bus or the notification service.
class SessionBusNotifier : public DesktopNotifier {
 public:
  // False when the session has no user this process may act for, no session bus
  // address, or no child can be started.
  bool Notify(const TerminalSession& session, std::string_view title,
              std::string_view message) override;
};

// The message as a notification body: CR LF as LF, other control characters
// shown as "^X", and with `markup` the characters markup would read escaped.
std::string NotificationBody(std::string_view message, bool markup);

}  // namespace kalvex
