#include "platform/system/desktop_notification.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/system/child_process.h"
#include "platform/system/session_environment.h"
#include "platform/system/user_account.h"
#include "platform/text/visible_text.h"

extern char** environ;

namespace kalvex {

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kAppName[] = "kalvexsvc";
constexpr char kWarningIcon[] = "dialog-warning";
constexpr uint8_t kNormalUrgency = 1;   // critical ones would never expire
constexpr unsigned kChildSeconds = 20;  // a bus that hangs ends the child, nothing else
constexpr uint64_t kCapabilitiesTimeoutUs = 5'000'000;

// Whether the notification service reads markup in the body; assumed when it does not say.
bool ReadsBodyMarkup(sd_bus* bus) {
  sd_bus_message* reply = nullptr;
  sd_bus_message* call = nullptr;
  bool markup = true;
  if (sd_bus_message_new_method_call(bus, &call, kService, kPath, kService, "GetCapabilities") >=
          0 &&
      sd_bus_call(bus, call, kCapabilitiesTimeoutUs, nullptr, &reply) >= 0 &&
      sd_bus_message_enter_container(reply, 'a', "s") >= 0) {
    markup = false;
    const char* capability = nullptr;
    while (sd_bus_message_read(reply, "s", &capability) > 0) {
      if (std::string_view(capability) == "body-markup") markup = true;
    }
  }
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  return markup;
}

int AppendNotify(sd_bus_message* m, const std::string& title, const std::string& body) {
  int r =
      sd_bus_message_append(m, "susss", kAppName, 0u, kWarningIcon, title.c_str(), body.c_str());
  if (r >= 0) r = sd_bus_message_append(m, "as", 0);
  if (r >= 0) r = sd_bus_message_append(m, "a{sv}", 1, "urgency", "y", kNormalUrgency);
  if (r >= 0) r = sd_bus_message_append(m, "i", kNotificationTimeoutMs);
  return r;
}

// The notification service answers a connection's calls in order: once it answered
// a question sent after the notification, it has taken the notification, and the
// connection it may ask the bus about is still there.
int HandledBeforeThis(sd_bus* bus) {
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call_method(bus, kService, kPath, kService, "GetServerInformation", nullptr,
                                   &reply, "");
  sd_bus_message_unref(reply);
  return r;
}

// Runs in the child, as the user: connects and sends Notify without asking for
// its reply.
int SendNotify(const std::string& address, const std::string& title, std::string_view message) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return 1;
  int r = sd_bus_set_address(bus, address.c_str());
  if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
  if (r >= 0) r = sd_bus_start(bus);
  sd_bus_message* m = nullptr;
  if (r >= 0) r = sd_bus_message_new_method_call(bus, &m, kService, kPath, kService, "Notify");
  if (r >= 0) r = AppendNotify(m, title, NotificationBody(message, ReadsBodyMarkup(bus)));
  if (r >= 0) r = sd_bus_message_set_expect_reply(m, 0);
  if (r >= 0) r = sd_bus_send(bus, m, nullptr);
  if (r >= 0) r = HandledBeforeThis(bus);
  sd_bus_message_unref(m);
  sd_bus_flush_close_unref(bus);
  return r >= 0 ? 0 : 1;
}

}  // namespace

bool SessionBusNotifier::Notify(const TerminalSession& session, std::string_view title,
                                std::string_view message) {
  const std::optional<UserAccount> account = LookUpUser(session.UserName);
  const std::string address = SessionBusAddress(session);
  if (!account || !MayActFor(*account) || address.empty()) return false;
  const std::string titleText(title);
  std::vector<std::string> env = SessionProgramEnvironment(*account, session);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Nothing of the service goes along: not its environment, output or descriptors.
    environ = envp.data();
    alarm(kChildSeconds);
    CloseDescriptorsFrom(3, false);
    const bool ready = NullStandardStreams() && BecomeUser(*account);
    _exit(ready ? SendNotify(address, titleText, message) : 1);
  }
  if (pid < 0) return false;
  ReapInBackground(pid);
  return true;
}

std::string NotificationBody(std::string_view message, bool markup) {
  const std::string body = VisibleLines(message, "\n");
  if (!markup) return body;
  std::string escaped;
  for (char c : body) {
    escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  }
  return escaped;
}

}  // namespace kalvex
