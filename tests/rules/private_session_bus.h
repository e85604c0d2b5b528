#pragma once
// A user's session bus of its own for a test: a dbus-daemon and a small
// notification service on it, both running as that user, so only that user's
// connections get through. Every notification the service receives is written to
// a log file, one "key=value" line per field and "end" after each.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/system/user_account.h"
#include "tests/fork_support.h"
#include "tests/temp_folder.h"

namespace kalvex::test {

// Reads a file once it exists and `done` accepts its text; what it holds after 30 s otherwise.
inline std::string WaitForText(const std::string& path, bool (*done)(const std::string&)) {
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in && done(text)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return text;
}

class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const UserAccount& user) : user_(user) {
    chmod(folder_.Path().c_str(), 0777);
    const std::string config = folder_.Path() + "bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << Folder()
                          << "bus</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    daemon_ = Fork([&] {
      if (!BecomeUser(user_)) return 98;
      execlp("dbus-daemon", "dbus-daemon", "--nofork", "--nopidfile",
             ("--config-file=" + config).c_str(), static_cast<char*>(nullptr));
      return 97;
    });
    for (int i = 0; i < 3000 && !std::filesystem::exists(Folder() + "bus"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server_ = Fork([&] { return BecomeUser(user_) ? Serve() : 98; });
    WaitForText(Folder() + "ready", [](const std::string&) { return true; });
  }
  ~PrivateSessionBus() {
    for (pid_t pid : {server_, daemon_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      ExitStatus(pid);
    }
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // The scratch folder (with a trailing "/"), which the user may write to.
  std::string Folder() const { return folder_.Path(); }
  std::string Address() const { return "unix:path=" + Folder() + "bus"; }
  bool Ready() const { return std::filesystem::exists(Folder() + "ready"); }
  // The log once it holds `count` notifications (or after 30 s).
  std::string WaitForNotifications(int count) const {
    static int wanted;
    wanted = count;
    return WaitForText(Folder() + "log", [](const std::string& text) {
      int ends = 0;
      for (size_t at = text.find("end\n"); at != std::string::npos; at = text.find("end\n", at + 1))
        ++ends;
      return ends >= wanted;
    });
  }

 private:
  // The notification service, in the child: answers GetCapabilities and logs Notify.
  int Serve() {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, Address().c_str()) < 0 ||
        sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0)
      return 96;
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetCapabilities", "", "as", &PrivateSessionBus::Capabilities, 0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &PrivateSessionBus::Notify, 0),
        SD_BUS_METHOD("GetServerInformation", "", "ssss", &PrivateSessionBus::Information, 0),
        SD_BUS_VTABLE_END};
    if (sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications",
                                 "org.freedesktop.Notifications", vtable, this) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.Notifications", 0) < 0)
      return 95;
    std::ofstream(Folder() + "ready") << "";
    for (;;) {
      if (sd_bus_process(bus, nullptr) == 0) sd_bus_wait(bus, UINT64_MAX);
    }
  }

  // The uid of the caller, asked of the bus while the caller waits for the answer.
  static std::string CallerUid(sd_bus_message* m) {
    sd_bus_creds* creds = nullptr;
    uid_t uid = 0;
    const bool known = sd_bus_query_sender_creds(m, SD_BUS_CREDS_EUID, &creds) >= 0 &&
                       sd_bus_creds_get_euid(creds, &uid) >= 0;
    sd_bus_creds_unref(creds);
    return known ? std::to_string(uid) : "unknown";
  }

  static int Capabilities(sd_bus_message* m, void* self, sd_bus_error*) {
    static_cast<PrivateSessionBus*>(self)->log_ += "caller=" + CallerUid(m) + "\n";
    return sd_bus_reply_method_return(m, "as", 2, "body", "body-markup");
  }

  static int Information(sd_bus_message* m, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "ssss", "test", "kalvex", "1", "1.2");
  }

  static int Notify(sd_bus_message* m, void* self, sd_bus_error*) {
    const char *app, *icon, *summary, *body;
    uint32_t replaces = 0;
    int r = sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body);
    if (r >= 0) r = sd_bus_message_skip(m, "as");
    std::string urgency = "none";
    if (r >= 0) r = sd_bus_message_enter_container(m, 'a', "{sv}");
    while (r >= 0 && sd_bus_message_enter_container(m, 'e', "sv") > 0) {
      const char* key = nullptr;
      uint8_t level = 0;
      sd_bus_message_read(m, "s", &key);
      if (std::string(key) == "urgency" && sd_bus_message_read(m, "v", "y", &level) >= 0) {
        urgency = std::to_string(level);
      } else {
        sd_bus_message_skip(m, "v");
      }
      sd_bus_message_exit_container(m);
    }
    if (r >= 0) r = sd_bus_message_exit_container(m);
    int32_t timeout = 0;
    if (r >= 0) r = sd_bus_message_read(m, "i", &timeout);
    if (r < 0) return r;
    auto* bus = static_cast<PrivateSessionBus*>(self);
    bus->log_ += std::string("app=") + app + "\nicon=" + icon + "\nsummary=" + summary +
                 "\nbody=" + body + "\nurgency=" + urgency +
                 "\ntimeout=" + std::to_string(timeout) + "\nend\n";
    std::ofstream(bus->Folder() + "log.tmp") << bus->log_;
    std::rename((bus->Folder() + "log.tmp").c_str(), (bus->Folder() + "log").c_str());
    return sd_bus_reply_method_return(m, "u", 1u);
  }

  UserAccount user_;
  TempFolder folder_;
  std::string log_;
  pid_t daemon_ = -1;
  pid_t server_ = -1;
};

}  // namespace kalvex::test
