/*
 * Delivers a message to one logged-in session and chooses where the session list comes from.
 * LinuxTerminalSessions only forwards enumeration to its source. SendMessage tries the desktop
 * notifier for a graphical session, and otherwise writes the text straight to the session's
 * terminal device below the device folder. UtmpTerminalSessions pairs a utmp source, which reads
 * /proc, with the same session-bus notifier. CreateLinuxTerminalSessions picks logind when it is
 * running.
 */
#include "platform/system/terminal_sessions.h"

#include <fcntl.h>
#include <paths.h>
#include <unistd.h>
#include <utmp.h>

#include "platform/system/desktop_notification.h"

#include "platform/text/visible_text.h"

namespace kalvex {

namespace {

// A terminal name we may open below the device folder: relative and never climbing out.
bool IsTerminalLine(const std::string& line) {
  // Example: "pts/3" passes, while ":0", "/dev/pts/3" and "pts/../x" are refused.
  return !line.empty() && line[0] != ':' && line[0] != '/' && line.find("..") == std::string::npos;
}

// Writes once with no retry: a short or failed write counts as failure.
bool WriteOnce(int fd, const std::string& bytes) {
  const ssize_t n = write(fd, bytes.data(), bytes.size());
  return n == static_cast<ssize_t>(bytes.size());
}

}  // namespace

LinuxTerminalSessions::LinuxTerminalSessions(std::shared_ptr<SessionSource> source,
                                             std::shared_ptr<DesktopNotifier> notifier,
                                             std::string deviceFolder)
    : source_(std::move(source)),
      notifier_(std::move(notifier)),
      deviceFolder_(std::move(deviceFolder)) {}

bool LinuxTerminalSessions::EnumerateSessions(std::vector<TerminalSession>& sessions) {
  return source_->ListSessions(sessions);
}

bool LinuxTerminalSessions::SendMessage(const TerminalSession& session, std::string_view title,
                                        std::string_view message) {
  // A desktop session with a terminal line of its own still gets the text there when its
  // notification cannot be sent (no session bus); ":0" and the like are no terminals.
  if (session.Graphical && notifier_ && notifier_->Notify(session, title, message)) return true;
  if (!IsTerminalLine(session.Line)) return false;
  const std::string path = deviceFolder_ + "/" + session.Line;
  // O_NONBLOCK keeps a terminal that takes no output from stalling the sender. O_NOFOLLOW refuses
  // a symbolic link as the last path part. O_NOCTTY keeps the terminal from becoming this
  // process's controlling terminal.
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // The bell character alerts the user, and the blank line separates the title from the message.
  const std::string text =
      "\r\n\a" + TerminalSafeText(title) + "\r\n\r\n" + TerminalSafeText(message) + "\r\n";
  const bool ok = WriteOnce(fd, text);
  close(fd);
  return ok;
}

UtmpTerminalSessions::UtmpTerminalSessions() : UtmpTerminalSessions(_PATH_UTMP, "/dev") {}

UtmpTerminalSessions::UtmpTerminalSessions(std::string utmpPath, std::string deviceFolder)
    : LinuxTerminalSessions(std::make_shared<UtmpSessionSource>(std::move(utmpPath), "/proc"),
                            std::make_shared<SessionBusNotifier>(), std::move(deviceFolder)) {}

std::shared_ptr<TerminalSessions> CreateLinuxTerminalSessions() {
  if (!LogindSessionSource::Running()) return std::make_shared<UtmpTerminalSessions>();
  return std::make_shared<LinuxTerminalSessions>(std::make_shared<LogindSessionSource>(),
                                                 std::make_shared<SessionBusNotifier>(), "/dev");
}

std::string TerminalSafeText(std::string_view text) {
  return VisibleLines(text, "\r\n", true);
}

}  // namespace kalvex
