/*
 * Tests how a session's variables are read from processes' environments. LocalBusAddress keeps
 * only unix-socket bus addresses, ProcessEnvironment reads a bounded prefix of a process's
 * NUL-separated environment file, and CollectSessionVariables walks the process folder, asking a
 * SessionMembers callback before opening each file. SessionBusAddress and
 * LogindSessionSource::Running are checked with fixed inputs.
 */
#include "platform/system/session_environment.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/system/terminal_sessions.h"
#include "tests/temp_folder.h"

namespace kalvex {
namespace {

using namespace std::string_literals;
using Entries = std::vector<std::string>;

TEST(LocalBusAddress, OnlyUnixSocketsAreTaken) {
  // Only a unix address with exactly one non-empty path or abstract key (a guid may follow) is
  // kept; from a semicolon list the first such address is taken, the prefix must be lower case,
  // and every other transport or key gives an empty result.
  const std::pair<std::string, std::string> cases[] = {
      {"unix:path=/run/user/1000/bus", "unix:path=/run/user/1000/bus"},
      {"unix:abstract=/tmp/dbus-X,guid=0123abcd", "unix:abstract=/tmp/dbus-X,guid=0123abcd"},
      {"unixexec:path=/bin/sh,argv1=-c,argv2=touch%20/tmp/x", ""},
      {"unixexec:path=/bin/sh;unix:path=/run/user/7/bus", "unix:path=/run/user/7/bus"},
      {"tcp:host=10.0.0.1,port=4000", ""},
      {"launchd:env=X", ""},
      {"unix:runtime=yes", ""},
      {"unix:dir=/tmp", ""},
      {"unix:tmpdir=/tmp", ""},
      {"unix:path=/a,abstract=b", ""},
      {"unix:path=", ""},
      {"unix:", ""},
      {"unix:path=/a,argv0=/bin/sh", ""},
      {"UNIX:path=/a", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(LocalBusAddress(in), out) << in;
}

// A process folder of plain files, each process's environment as the test writes it.
class FakeProcesses : public ::testing::Test {
 protected:
  // Each process becomes proc/<pid>/environ in the temporary folder, with the text written as
  // given, NULs included.
  void Add(const std::string& pid, const std::string& environ) {
    folder_.Put("proc/" + pid + "/environ", environ);
  }
  std::string Proc() const { return folder_.File("proc"); }

  test::TempFolder folder_;
};

TEST_F(FakeProcesses, OnlyTheFirstBytesOfAnEnvironmentAreRead) {
  // The HUGE entry alone is as long as the bound, so it runs past it; that entry and all after it
  // are dropped.
  const std::string filler(kEnvironmentReadBound, 'x');
  Add("100", "DISPLAY=:0\0HUGE="s + filler + "\0LATE=1\0"s);
  // The "s" literal suffix keeps the embedded NULs, which a plain C string would cut off.
  Add("200", "DISPLAY=:0\0LAST=no-nul"s);  // a short environment ends where the file ends
  EXPECT_EQ(ProcessEnvironment(Proc(), 100), Entries{"DISPLAY=:0"});
  EXPECT_EQ(ProcessEnvironment(Proc(), 200), (Entries{"DISPLAY=:0", "LAST=no-nul"}));
  // A process with no environment file gives an empty list.
  EXPECT_EQ(ProcessEnvironment(Proc(), 300), Entries{});
}

TEST_F(FakeProcesses, MembershipIsAskedFirstAndTheLookupStopsAtWhatIsNeeded) {
  const uid_t me = geteuid();
  Add("100", "DISPLAY=:0\0DBUS_SESSION_BUS_ADDRESS=unix:path=/other/bus\0"s);
  Add("200", "DISPLAY=:0\0DBUS_SESSION_BUS_ADDRESS=unixexec:path=/bin/sh\0PATH=/p2\0"s);
  Add("300", "DISPLAY=:0\0DBUS_SESSION_BUS_ADDRESS=unix:path=/r/bus\0LANG=de_DE.UTF-8\0"s);
  Add("400", "DISPLAY=:0\0XDG_RUNTIME_DIR=/r\0"s);
  // Which environments were opened, as the file system tells it.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  std::map<int, std::string> watched;
  for (const char* pid : {"100", "200", "300", "400"})
    watched[inotify_add_watch(watch, (Proc() + "/" + pid).c_str(), IN_OPEN)] = pid;
  std::vector<pid_t> asked;
  // The callback records each pid it is asked about and rejects only 100.
  const SessionMembers members{[&](pid_t pid) {
                                 asked.push_back(pid);
                                 return pid != 100;
                               },
                               {}};
  Entries environment{"DISPLAY=:0"};
  CollectSessionVariables(Proc(), me, members, environment);
  std::vector<std::string> opened;
  alignas(inotify_event) char events[4096];
  // The inotify descriptor is non-blocking, so reading stops once no events are left; each record
  // is the fixed header plus len bytes of name.
  for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      opened.push_back(watched[event->wd]);
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  EXPECT_EQ(asked, (std::vector<pid_t>{100, 200, 300}));
  // 100 is not the session's; 300 gave all that is needed, so 400 is not read.
  EXPECT_EQ(opened, (std::vector<std::string>{"200", "300"}));
  // DISPLAY is already present and is not added again; 200 adds PATH but not its unixexec bus
  // address, and 300 adds its unix address and LANG.
  EXPECT_EQ(environment,
            (Entries{"DISPLAY=:0", "PATH=/p2", "DBUS_SESSION_BUS_ADDRESS=unix:path=/r/bus",
                     "LANG=de_DE.UTF-8"}));
}

TEST(SessionBusAddress, ALocalAddressElseTheRuntimeFoldersBus) {
  // A non-local bus address is passed over for XDG_RUNTIME_DIR with "/bus" appended as a unix
  // path; with no runtime folder the result is empty.
  const std::pair<Entries, std::string> cases[] = {
      {{"DBUS_SESSION_BUS_ADDRESS=unix:path=/x/bus", "XDG_RUNTIME_DIR=/r"}, "unix:path=/x/bus"},
      {{"DBUS_SESSION_BUS_ADDRESS=unixexec:path=/bin/sh", "XDG_RUNTIME_DIR=/r"},
       "unix:path=/r/bus"},
      {{"DBUS_SESSION_BUS_ADDRESS=tcp:host=a,port=1"}, ""},
      {{}, ""},
  };
  for (const auto& [environment, address] : cases) {
    TerminalSession s;
    s.Environment = environment;
    EXPECT_EQ(SessionBusAddress(s), address) << ::testing::PrintToString(environment);
  }
}

TEST(LogindSessionSource, RunsOnlyOnASystemBootedWithSystemd) {
  test::TempFolder folder;
  const std::string seats = folder.Path() + "seats/";
  const std::string none = folder.Path() + "no-seats/";
  std::filesystem::create_directories(seats);
  // Both the booted-with-systemd flag and the seats folder are needed.
  EXPECT_TRUE(LogindSessionSource::Running(true, seats));
  EXPECT_FALSE(LogindSessionSource::Running(false, seats));  // left behind in an image
  EXPECT_FALSE(LogindSessionSource::Running(true, none));
  EXPECT_FALSE(LogindSessionSource::Running(false, none));
}

}  // namespace
}  // namespace kalvex
