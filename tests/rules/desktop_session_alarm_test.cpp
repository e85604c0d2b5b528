// The message and program alarms reaching a graphical session: a notification on
// the session's own bus, sent as its user, and a program that runs with the
// session's environment. Real parts throughout: a private session bus with a
// notification service on it, and the scratch user "nobody".
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "platform/system/desktop_notification.h"
#include "platform/system/user_account.h"
#include "private_session_bus.h"
#include "rules/action_platform.h"
#include "rules/action_rule.h"
#include "tests/rules/session_processes.h"

// ViewOf reads a forked child's environ at this variable's own address, which the child shares.
extern char** environ;

namespace kalvex {
namespace {

using namespace std::string_literals;

// A session source that always succeeds with the fixed list it was built with.
class ListedSource : public SessionSource {
 public:
  explicit ListedSource(std::vector<TerminalSession> sessions) : sessions_(std::move(sessions)) {}
  bool ListSessions(std::vector<TerminalSession>& sessions) override {
    sessions = sessions_;
    return true;
  }

 private:
  std::vector<TerminalSession> sessions_;
};

class GraphicalSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sending as another user needs root, so without it every test here is skipped.
    if (geteuid() != 0) GTEST_SKIP() << "acting for another user needs root";
    user_ = LookUpUser("nobody");
    ASSERT_TRUE(user_.has_value());
    bus_ = std::make_unique<test::PrivateSessionBus>(*user_);
    ASSERT_TRUE(bus_->Ready());
  }
  // Leaves an empty platform behind so no later test talks to this test's bus.
  void TearDown() override { SetActionPlatform(TActionPlatform{}); }

  TerminalSession Desktop() const {
    TerminalSession s;
    s.Id = 7;
    s.UserName = "nobody";
    s.Graphical = true;
    // The runtime folder and the bus address both lead to the private bus, so a notification can
    // reach it by either.
    s.Environment = {"DISPLAY=:42", "WAYLAND_DISPLAY=wayland-42",
                     "XDG_RUNTIME_DIR=" + bus_->Folder(),
                     "DBUS_SESSION_BUS_ADDRESS=" + bus_->Address()};
    return s;
  }
  void Install(std::vector<TerminalSession> sessions) {
    TActionPlatform p;
    // The bus folder also serves as the folder terminal lines are written in, so the line pts-3 is
    // the file pts-3 there.
    p.Sessions = std::make_shared<LinuxTerminalSessions>(
        std::make_shared<ListedSource>(std::move(sessions)), std::make_shared<SessionBusNotifier>(),
        bus_->Folder());
    p.Processes = std::make_shared<PosixProcessStarter>();
    SetActionPlatform(std::move(p));
  }
  void Fire(int kind, const std::string& param) {
    TActionRule rule;
    rule.GetActionByType(kind)->SetActive(true);
    rule.GetActionByType(kind)->SetParam(param);
    // The model holds markup and an ampersand, to see how the notification body escapes them.
    rule.SetModel("WDC <b>WD10</b> & co");
    rule.Execute(false);
  }

  std::optional<UserAccount> user_;
  std::unique_ptr<test::PrivateSessionBus> bus_;
};

TEST_F(GraphicalSession, MessageArrivesAsANotificationOfTheSessionsUser) {
  Install({Desktop()});
  Fire(sa_showwarning, "{DEVICE}: HEALTH POOR\r\nTEMPERATURE HIGH");
  // The body arrives markup-escaped with CR LF turned into a line feed, from the session user's
  // uid, with urgency 1 and a 15-second timeout.
  EXPECT_EQ(bus_->WaitForNotifications(1),
            "caller=" + std::to_string(user_->uid) +
                "\napp=kalvexsvc\nicon=dialog-warning\nsummary=S.M.A.R.T Monitor\n"
                "body=WDC &lt;b&gt;WD10&lt;/b&gt; &amp; co: HEALTH POOR\nTEMPERATURE HIGH\n"
                "urgency=1\ntimeout=15000\nend\n");
}

TEST_F(GraphicalSession, TerminalSessionsKeepTheTerminalAndUnreachableOnesArePassedOver) {
  // The terminal line is a plain file created empty, so the written message can be read back.
  std::ofstream(bus_->Folder() + "pts-3") << "";
  TerminalSession terminal{1, "nobody", "pts-3", ""};
  TerminalSession noBus = Desktop();
  noBus.Environment = {"DISPLAY=:43"};  // no bus address, no runtime folder
  TerminalSession stranger = Desktop();
  stranger.UserName = "no-such-user-kx";
  // Only the terminal and the last desktop can be reached; the stranger names a user that does not
  // exist.
  Install({terminal, noBus, stranger, Desktop()});
  Fire(sa_showwarning, "HEALTH POOR");
  const std::string log = bus_->WaitForNotifications(1);
  EXPECT_NE(log.find("\nbody=HEALTH POOR\n"), std::string::npos) << log;
  EXPECT_EQ(
      test::WaitForText(bus_->Folder() + "pts-3", [](const std::string& t) { return !t.empty(); }),
      "\r\n\aS.M.A.R.T Monitor\r\n\r\nHEALTH POOR\r\n");
}

TEST_F(GraphicalSession, ProgramRunsWithTheSessionsEnvironmentNotTheServices) {
  // The service's own display and bus are set so the test can show that neither reaches the
  // program.
  setenv("DISPLAY", ":99", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/service/own/bus", 1);
  Install({Desktop()});
  const std::string out = bus_->Folder() + "env";
  // The program writes to a .tmp file and renames it, so WaitForText never sees a half-written
  // file.
  Fire(sa_launchprogram, "/bin/sh -c 'id -u > " + out + ".tmp; env | sort >> " + out + ".tmp; mv " +
                             out + ".tmp " + out + "'");
  const std::string env = test::WaitForText(out, [](const std::string& t) { return !t.empty(); });
  unsetenv("DISPLAY");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  for (const std::string& line :
       {std::to_string(user_->uid) + "\n", std::string("\nDISPLAY=:42\n"),
        std::string("\nWAYLAND_DISPLAY=wayland-42\n"), "\nXDG_RUNTIME_DIR=" + bus_->Folder() + "\n",
        "\nDBUS_SESSION_BUS_ADDRESS=" + bus_->Address() + "\n", "\nHOME=" + user_->home + "\n",
        std::string("\nUSER=nobody\n"), std::string("\nPATH=")}) {
    EXPECT_NE(env.find(line), std::string::npos) << line << " not in\n" << env;
  }
  EXPECT_EQ(env.find(":99"), std::string::npos) << env;
  EXPECT_EQ(env.find("/service/own/bus"), std::string::npos) << env;
}

TEST_F(GraphicalSession, ABusAddressThatStartsAProgramIsRefused) {
  const std::string marker = bus_->Folder() + "started";
  TerminalSession s = Desktop();
  // This address names a program to run instead of a socket; if it were followed, the shell would
  // create the marker.
  s.Environment = {
      "DISPLAY=:42", "XDG_RUNTIME_DIR=" + bus_->Folder(),
      "DBUS_SESSION_BUS_ADDRESS=unixexec:path=/bin/sh,argv1=-c,argv2=touch%20" + marker};
  Install({s});
  Fire(sa_showwarning, "HEALTH POOR");
  // The message takes the runtime folder's bus instead.
  const std::string log = bus_->WaitForNotifications(1);
  EXPECT_NE(log.find("\nbody=HEALTH POOR\n"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// Reads `size` bytes at `remote` of another process.
bool ReadRemote(pid_t pid, const void* remote, void* local, size_t size) {
  iovec here{local, size};
  iovec there{const_cast<void*>(remote), size};
  // True only when all size bytes were read in one call.
  return process_vm_readv(pid, &here, 1, &there, 1, 0) == static_cast<ssize_t>(size);
}

// What a forked child of this process holds: the environment its `environ` (at the
// same address as ours) gives a program it would start, and where its descriptors lead.
struct ProcessView {
  std::vector<std::string> environment;
  std::map<int, std::string> descriptors;
};

ProcessView ViewOf(pid_t pid) {
  ProcessView view;
  char** entries = nullptr;
  if (ReadRemote(pid, &environ, &entries, sizeof entries)) {
    // Reads at most 256 entries, each up to 4095 bytes one byte at a time. Reading stops at a null
    // pointer, a NUL byte or memory that cannot be read. text starts zeroed, so it always ends in
    // NUL.
    for (int i = 0; i < 256; ++i) {
      char* entry = nullptr;
      char text[4096] = {};
      if (!ReadRemote(pid, entries + i, &entry, sizeof entry) || entry == nullptr) break;
      for (size_t n = 0;
           n < sizeof text - 1 && ReadRemote(pid, entry + n, text + n, 1) && text[n] != '\0'; ++n) {
      }
      view.environment.push_back(text);
    }
  }
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  // Errors go into error, so a vanished process gives an empty descriptor map instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", error)) {
    view.descriptors[std::stoi(entry.path().filename().string())] =
        std::filesystem::read_symlink(entry.path(), error).string();
  }
  return view;
}

TEST_F(GraphicalSession, TheNotificationChildTakesNothingOfTheService) {
  // A bus that only takes the connection, so the child can be looked at while it waits.
  const std::string socketPath = bus_->Folder() + "still-bus";
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  // World-writable so the child, running as nobody, may connect.
  chmod(socketPath.c_str(), 0777);
  // The variable and the inheritable descriptor exist only while Fire runs, to show the child
  // takes neither.
  setenv("KALVEX_SERVICE_SECRET", "for-the-service-only", 1);
  std::ofstream(bus_->Folder() + "leak-marker") << "";
  const int leaked = open((bus_->Folder() + "leak-marker").c_str(), O_RDONLY);  // inheritable
  TerminalSession s = Desktop();
  s.Environment = {"DISPLAY=:42", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + socketPath};
  Install({s});
  Fire(sa_showwarning, "HEALTH POOR");
  unsetenv("KALVEX_SERVICE_SECRET");
  close(leaked);
  pollfd waiting{listener, POLLIN, 0};
  // Waits up to 30 seconds for the child to connect.
  ASSERT_EQ(poll(&waiting, 1, 30000), 1);
  const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ucred peer{};
  socklen_t size = sizeof peer;
  // SO_PEERCRED gives the connecting child's pid and uid, which lead to its memory and /proc
  // entry.
  ASSERT_EQ(getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size), 0);
  const ProcessView child = ViewOf(peer.pid);
  close(connection);
  close(listener);
  EXPECT_EQ(peer.uid, user_->uid);
  ASSERT_FALSE(child.environment.empty());
  for (const std::string& entry : child.environment) {
    EXPECT_EQ(entry.find("KALVEX_SERVICE_SECRET"), std::string::npos) << entry;
  }
  EXPECT_NE(std::find(child.environment.begin(), child.environment.end(), "DISPLAY=:42"),
            child.environment.end());
  // Standard input, output and error must lead to /dev/null, and no descriptor to the marker file.
  for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(child.descriptors.at(fd), "/dev/null") << fd;
  for (const auto& [fd, target] : child.descriptors)
    EXPECT_EQ(target.find("leak-marker"), std::string::npos) << fd;
}

long PeakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // VmHWM is the peak resident size in KiB; -1 means the line was not found.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Another user points a process's environment at 1 GiB of memory. The lookup of the
// sessions reads a bounded part of it, in a process whose memory is capped as on a
// machine short of memory, and the notification still reaches this session.
TEST_F(GraphicalSession, AHugeEnvironmentInAnotherSessionNeitherBloatsNorSilencesTheLookup) {
  const std::optional<UserAccount> attacker = LookUpUser("daemon");
  ASSERT_TRUE(attacker.has_value());
  test::TempFolder records;
  const std::string utmpPath = records.Path() + "utmp";
  // Two login records, daemon on display :0 and nobody on :1, written to a private utmp file that
  // the lookup reads.
  for (const auto& [user, display] : {std::pair<std::string, std::string>{"daemon", ":0"},
                                      std::pair<std::string, std::string>{"nobody", ":1"}}) {
    utmp record{};
    record.ut_type = USER_PROCESS;
    std::strncpy(record.ut_user, user.c_str(), sizeof record.ut_user - 1);
    std::strncpy(record.ut_line, display.c_str(), sizeof record.ut_line - 1);
    std::strncpy(record.ut_host, display.c_str(), sizeof record.ut_host - 1);
    std::ofstream(utmpPath, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(&record), sizeof record);
  }
  // A process of daemon on :0 whose environment spans 1 GiB; the assertion fails when the kernel
  // refuses to build it.
  const pid_t huge = test::HugeEnvironment(*attacker, ":0", size_t{1} << 30);
  ASSERT_GT(huge, 0) << "prctl(PR_SET_MM_MAP) refused";
  const pid_t desktop =
      test::SessionProcess(*user_, {"DISPLAY=:1", "DBUS_SESSION_BUS_ADDRESS=" + bus_->Address()});
  // Kills and reaps both processes however the test ends.
  struct EndBoth {
    pid_t a, b;
    ~EndBoth() {
      for (pid_t pid : {a, b}) {
        kill(pid, SIGKILL);
        ExitStatus(pid);
      }
    }
  } end{huge, desktop};
  TActionPlatform p;
  p.Sessions = std::make_shared<LinuxTerminalSessions>(
      std::make_shared<UtmpSessionSource>(utmpPath, "/proc"),
      std::make_shared<SessionBusNotifier>(), records.Path());
  SetActionPlatform(std::move(p));
  // The lookup runs in a child so the memory cap and the peak measure concern it alone.
  const pid_t lookup = Fork([&] {
    rlimit cap{};
    getrlimit(RLIMIT_AS, &cap);
    const long before = PeakKiB();
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      // VmSize is in KiB, so the shift turns it into bytes before 256 MiB is added. For 100000 KiB
      // the cap is 102400000 + 268435456 bytes.
      if (line.rfind("VmSize:", 0) == 0)
        cap.rlim_cur = (std::stoul(line.substr(7)) << 10) + (256 << 20);
    }
    // Exit code 95 means the cap could not be set.
    if (setrlimit(RLIMIT_AS, &cap) != 0) return 95;
    Fire(sa_showwarning, "HEALTH POOR");
    // Succeeds when the peak grew by less than 30 * 1024 KiB, that is 30 MiB.
    return PeakKiB() - before < 30 * 1024 ? 0 : 1;
  });
  EXPECT_EQ(ExitStatus(lookup), 0) << "1: peak memory grew by 30 MiB or more; 99: it failed";
  const std::string log = bus_->WaitForNotifications(1);
  EXPECT_NE(log.find("\nbody=HEALTH POOR\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace kalvex
