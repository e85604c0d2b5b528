// The kalvexsvc program end to end: the built executable runs on the sample machine
// with scratch registry, socket and unit folders; this process is its client.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/kalvex_svc_intf.h"
#include "platform/com/com_wire.h"
#include "platform/registry/registry.h"
#include "platform/system/program_folder.h"
#include "platform/text/password_digest.h"
#include "rules/action_rules.h"
#include "service/kalvex_service.h"
#include "service/service_config.h"
#include "service/smart_svc.h"
#include "service_test_support.h"
#include "tests/fork_support.h"
#include "tests/loopback_listener.h"
#include "tests/platform/com/com_raw_connection.h"
#include "tests/silent_http_server.h"
#include "tests/webui/raw_http_client.h"

// Handed to posix_spawn, so the started program inherits the KALVEX_* variables set in SetUp.
extern char** environ;

namespace kalvex {
namespace {

namespace fs = std::filesystem;

// Two levels above the program folder is the build tree; "service/kalvexsvc" below it is the built
// service.
std::string BuildRoot() { return ProgramFolder() + "../../"; }

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder inside the build tree, so the executable can be linked into it rather than copied.
class BuildScratch {
 public:
  BuildScratch() {
    std::string pattern = ProgramFolder() + "kalvexsvc-XXXXXX";
    // mkdtemp replaces XXXXXX in place, so pattern then holds the name of the folder it created;
    // mode 0755 lets other users enter it.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
    chmod(path_.c_str(), 0755);
  }
  ~BuildScratch() {
    // Removal errors are ignored, so the destructor never throws.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Starts the program with its output in `log`; returns the pid.
pid_t Start(const std::string& program, const std::vector<std::string>& args,
            const std::string& log) {
  // argv points into the buffers of words, so words must outlive the posix_spawn call.
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdout is opened on the log and truncated, and stderr is a copy of it, so log_ holds only the
  // output of the latest run, with both streams mixed.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  // A failed spawn leaves pid at -1; StartService asserts on that, and ExitCode(-1) gives -1
  // because waitpid fails.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int ExitCode(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // Like a shell, a signal gives 128 plus its number, so SIGKILL gives 137; a normal exit gives
  // its own code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The exit code of `pid` once it ended within `bound`; nothing while it still runs.
std::optional<int> ExitCodeWithin(pid_t pid, std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    int status = 0;
    // WNOHANG only polls, every 20 ms. On timeout the process is not reaped, and the caller must
    // still end it.
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (ended < 0) return -1;
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Polls until `done` holds, for at most a generous bound; never asserts on time.
bool Eventually(const std::function<bool()>& done) {
  // 600 tries 50 ms apart wait about 30 s, then one last check.
  for (int i = 0; i < 600; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// Login records with one session of the given user, for the session-bound actions.
void WriteLoginRecords(const std::string& path, const std::string& user) {
  struct utmp record {};
  record.ut_type = USER_PROCESS;
  record.ut_pid = getpid();
  // The record is value-initialized, so copying at most size - 1 bytes always leaves a terminating
  // zero.
  strncpy(record.ut_line, "pts/97", sizeof record.ut_line - 1);
  strncpy(record.ut_user, user.c_str(), sizeof record.ut_user - 1);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&record), sizeof record);
}

struct DriveView {
  int number;
  std::string model;
  double health;
  double performance;
  int32_t temperature;
};

class KalvexsvcProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(root_.Path().c_str(), 0755);
    unsetenv("JOURNAL_STREAM");
    setenv("KALVEX_SYSTEM_REGISTRY", (root_.Path() + "system").c_str(), 1);
    setenv("KALVEX_USER_REGISTRY", (root_.Path() + "user").c_str(), 1);
    setenv("KALVEX_RUN_DIR", (root_.Path() + "run").c_str(), 1);
    setenv("KALVEX_SYSTEMD_DIR", (root_.Path() + "systemd").c_str(), 1);
    setenv("KALVEX_STATE_DIR", (root_.Path() + "state").c_str(), 1);
    // GroupPrefix copies the account files into the temp root before the variable is set.
    setenv("KALVEX_GROUP_PREFIX", GroupPrefix().c_str(), 1);
    setenv("KALVEX_UTMP", (root_.Path() + "utmp").c_str(), 1);
    setenv("KALVEX_MACHINE", test::SourcePath("data/machines/sample.json").c_str(), 1);
    const std::string built = BuildRoot() + "service/kalvexsvc";
    ASSERT_TRUE(fs::exists(built)) << built << " is not built";
    program_ = folder_.Path() + "kalvexsvc";
    std::error_code linkError;
    // A hard link keeps the program in the build tree's filesystem; when linking fails, as across
    // filesystems, a copy is used.
    fs::create_hard_link(built, program_, linkError);
    if (linkError) fs::copy_file(built, program_);
    const std::string database = BuildRoot() + "data/smartattributes.dat";
    // The attribute database goes beside the program only when the build made one.
    if (fs::exists(database)) fs::copy_file(database, folder_.Path() + "smartattributes.dat");
    log_ = root_.Path() + "kalvexsvc.log";
  }
  // groupadd's root for -INSTALL: copies of the system's account files, so no test adds a
  // group to the machine.
  std::string GroupPrefix() {
    const std::string prefix = root_.Path() + "accounts";
    fs::create_directories(prefix + "/etc");
    for (const char* name : {"group", "gshadow", "passwd", "shadow", "login.defs"}) {
      std::error_code ignored;
      fs::copy_file(std::string("/etc/") + name, prefix + "/etc/" + name, ignored);
    }
    return prefix;
  }
  void TearDown() override {
    // Ends and reaps a service that a test left running. Only these five variables are unset; the
    // other three are set again by every SetUp.
    if (server_ > 0) {
      kill(server_, SIGKILL);
      ExitCode(server_);
    }
    for (const char* name : {"KALVEX_SYSTEMD_DIR", "KALVEX_STATE_DIR", "KALVEX_GROUP_PREFIX",
                             "KALVEX_UTMP", "KALVEX_MACHINE"}) {
      unsetenv(name);
    }
  }

  int RunToEnd(const std::vector<std::string>& args) {
    return ExitCode(Start(program_, args, log_));
  }

  void StartService() {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    // The PerfDisk key is created before -REGSERVER, which must end with 0 before the service
    // starts; the client then waits until it can be created and until IsInitialized reports 1.
    ASSERT_TRUE(reg.OpenKey(kPerfDiskKey, true));
    ASSERT_EQ(RunToEnd({"-REGSERVER"}), 0) << ReadText(log_);
    server_ = Start(program_, {}, log_);
    ASSERT_GT(server_, 0);
    ASSERT_TRUE(Eventually([&] { return CreateKalvexSvc(svc_) == S_OK; })) << ReadText(log_);
    ASSERT_TRUE(Eventually([&] {
      int32_t ready = 0;
      return svc_->IsInitialized(ready) == S_OK && ready == 1;
    }));
  }

  int StopService() {
    // The client is released before SIGTERM; a clean stop gives 0, and a signal death gives 128
    // plus the signal number.
    svc_.reset();
    kill(server_, SIGTERM);
    const int code = ExitCode(server_);
    server_ = -1;
    return code;
  }

  std::vector<DriveView> ReadDrives() {
    std::vector<DriveView> drives;
    // Every number from 0 to 255 is tried, and only those whose SetCurrentDrive answer is 0 are
    // kept; on the sample machine these are 0, 1, 3 and 4.
    for (int32_t n = 0; n < 256; ++n) {
      int32_t missing = -1;
      EXPECT_EQ(svc_->SetCurrentDrive(n, missing), S_OK);
      if (missing != 0) continue;
      DriveView d{n, "", 0, 0, 0};
      EXPECT_EQ(svc_->GetModelName(d.model), S_OK);
      EXPECT_EQ(svc_->GetHealth(0, d.health), S_OK);
      EXPECT_EQ(svc_->GetPerformance(0, d.performance), S_OK);
      EXPECT_EQ(svc_->GetTemperature(d.temperature), S_OK);
      drives.push_back(d);
    }
    return drives;
  }

  test::TempFolder root_;
  BuildScratch folder_;
  std::string program_;
  std::string log_;
  pid_t server_ = -1;
  std::unique_ptr<IKalvexSvc> svc_;
};

// A health rule whose program action appends the drive's model to `alarmFile`.
std::string HealthRuleXml(const std::string& alarmFile) {
  TActionRules rules;
  TActionRule* rule = rules.Add(std::make_unique<TActionRule>());
  rule->SetName("poor health");
  rule->SetCategories(1);
  rule->SetThresholds(3);
  TSmartAction* program = rule->GetActionByType(8);
  program->SetActive(true);
  // The test below expects one line for each poor drive, with {DEVICE} replaced by that drive's
  // model.
  program->SetParam("/bin/sh -c 'echo \"{DEVICE}\" >> " + alarmFile + "'");
  return rules.SaveToXMLString();
}

// A set, so the order of alarm lines and repeated alarms for the same drive do not matter.
std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

TEST_F(KalvexsvcProcess, ServesDrivesKeepsSettingsAndRunsAlarmsUntilStopped) {
  // A root session in the login records, for the program action of the alarm rule.
  WriteLoginRecords(root_.Path() + "utmp", "root");
  ASSERT_NO_FATAL_FAILURE(StartService());

  const std::vector<DriveView> drives = ReadDrives();
  std::vector<int> numbers;
  for (const DriveView& d : drives) numbers.push_back(d.number);
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 3, 4}));
  for (const DriveView& d : drives) {
    SCOPED_TRACE(d.number);
    EXPECT_FALSE(d.model.empty());
    EXPECT_GT(d.temperature, 0);
  }
  // With the warning threshold raised to 85 %, some drives but not all are poor.
  std::set<std::string> poor;
  for (const DriveView& d : drives) {
    // Health is a fraction, so 0.8 becomes 80, which is below 85: that drive is poor.
    if (d.health * 100 < 85) poor.insert(d.model);
  }
  ASSERT_FALSE(poor.empty());
  ASSERT_LT(poor.size(), drives.size());

  const std::vector<std::array<int32_t, 3>> thresholds = {{0, 0, 85}, {0, 1, 45}, {2, 1, 65}};
  // Each write is read back at once; the values must also be in the registry after the stop.
  for (const auto& [category, type, value] : thresholds) {
    EXPECT_EQ(svc_->SetThreshold(category, type, value), S_OK);
    int32_t read = 0;
    EXPECT_EQ(svc_->GetThreshold(category, type, read), S_OK);
    EXPECT_EQ(read, value);
  }
  const std::string alarmFile = root_.Path() + "alarms.txt";
  const std::string rulesXml = HealthRuleXml(alarmFile);
  EXPECT_EQ(svc_->SaveRuleXML(rulesXml), S_OK);
  std::string loaded;
  EXPECT_EQ(svc_->LoadRuleXML(loaded), S_OK);
  EXPECT_EQ(loaded, rulesXml);

  if (geteuid() == 0) {  // starting a program in a user's session needs root
    // Waits until the alarm file holds exactly the models of the poor drives, no more and no
    // fewer.
    EXPECT_TRUE(Eventually([&] { return Lines(ReadText(alarmFile)) == poor; }))
        << ReadText(alarmFile);
  }

  EXPECT_EQ(StopService(), 0) << ReadText(log_);
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly(kServiceConfigKey));
  // The three values that were set survive the stop, and the untouched performance warning keeps
  // its default of 70.
  EXPECT_EQ(reg.ReadString("Warning_Threshold_Health"), "85");
  EXPECT_EQ(reg.ReadString("Critical_Threshold_Health"), "45");
  EXPECT_EQ(reg.ReadString("Critical_Threshold_Temp"), "65");
  EXPECT_EQ(reg.ReadString("Warning_Threshold_Perf"), "70");
  TActionRules onDisk;
  // The rules are kept in the state folder with mode 0600, and not beside the program.
  onDisk.LoadFromFile(root_.Path() + "state/rules.xml");
  EXPECT_EQ(onDisk.SaveToXMLString(), rulesXml);
  EXPECT_EQ(fs::status(root_.Path() + "state/rules.xml").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(folder_.Path() + "rules.xml"));
}

// The rules an earlier version kept beside the program are the rules after an upgrade;
// a rules file in the state folder is never replaced by one beside the program.
TEST_F(KalvexsvcProcess, RulesBesideTheProgramMoveToTheStateFolderOnce) {
  const auto rulesNamed = [](const char* name) {
    TActionRules rules;
    rules.Add(std::make_unique<TActionRule>())->SetName(name);
    return rules.SaveToXMLString();
  };
  const std::string beside = folder_.Path() + "rules.xml";
  const std::string state = root_.Path() + "state/rules.xml";
  // A drive log goes along, so the drive is not taken for a new one.
  const std::string besideLog = folder_.Path() + "Model_FW_Serial.dat";
  const std::string stateLog = root_.Path() + "state/Model_FW_Serial.dat";
  const struct {
    bool stateHasRules;
    const char* served;
    bool besideKept;
  } cases[] = {{false, "Beside", false}, {true, "State", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.served);
    // Each case starts with no state folder.
    fs::remove_all(root_.Path() + "state");
    TActionRules besideRules;
    besideRules.LoadFromXMLString(rulesNamed("Beside"));
    besideRules.SaveToFile(beside);
    // The log content names its source, so the state log shows which copy the service kept.
    std::ofstream(besideLog, std::ios::binary) << "Beside";
    if (c.stateHasRules) {
      fs::create_directories(root_.Path() + "state");
      std::ofstream(stateLog, std::ios::binary) << "State";
      TActionRules stateRules;
      stateRules.LoadFromXMLString(rulesNamed("State"));
      stateRules.SaveToFile(state);
    }
    ASSERT_NO_FATAL_FAILURE(StartService());
    std::string served;
    ASSERT_EQ(svc_->LoadRuleXML(served), S_OK);
    EXPECT_EQ(served, rulesNamed(c.served));
    EXPECT_EQ(StopService(), 0) << ReadText(log_);
    EXPECT_EQ(fs::exists(beside), c.besideKept);
    EXPECT_EQ(fs::exists(besideLog), c.besideKept);
    EXPECT_EQ(ReadText(stateLog), c.served);
    // The files beside the program are removed, so the next case writes them again from scratch.
    fs::remove(beside);
    fs::remove(besideLog);
  }
}

TEST_F(KalvexsvcProcess, UploadsToAServerThatNeverAnswersDoNotHoldUpTheStop) {
  // Accepts connections but never answers, so each upload waits.
  test::SilentHttpServer silent;
  ASSERT_NO_FATAL_FAILURE(StartService());
  constexpr int kUploads = 4;
  std::vector<std::thread> uploads;
  // However the test ends: the service goes (its end ends the clients' calls), then the
  // clients are joined, before `silent` and `uploads` go.
  struct EndAll {
    pid_t& server;
    std::vector<std::thread>& uploads;
    ~EndAll() {
      if (server > 0) {
        kill(server, SIGKILL);
        ExitCode(server);
        server = -1;
      }
      for (std::thread& upload : uploads) upload.join();
    }
  } endAll{server_, uploads};
  for (int i = 0; i < kUploads; ++i) {
    // A shared_ptr, so each thread keeps its client alive while its call runs.
    std::shared_ptr<IKalvexSvc> client;
    {
      std::unique_ptr<IKalvexSvc> created;
      ASSERT_EQ(CreateKalvexSvc(created), S_OK);
      client = std::move(created);
    }
    int32_t missing = -1;
    // Drive 0 is selected, so each client has a drive log to upload.
    ASSERT_EQ(client->SetCurrentDrive(0, missing), S_OK);
    uploads.emplace_back([client, url = silent.Url("/upload")] { client->SendLogToURL(url); });
  }
  // One user's uploads hold at most their share of the places; the rest are dropped.
  ASSERT_TRUE(silent.WaitForConnections(kMaxLogUploadsPerUser));
  svc_.reset();
  kill(server_, SIGTERM);
  // Left alone the uploads end at their own time limit (60 s); the stop cancels them.
  const std::optional<int> code = ExitCodeWithin(server_, std::chrono::seconds(10));
  ASSERT_TRUE(code.has_value()) << "the stop waited for the uploads\n" << ReadText(log_);
  // The process was reaped, so EndAll must not kill or wait for it again; on a failed ASSERT
  // above, server_ is kept, and EndAll kills it.
  server_ = -1;
  EXPECT_EQ(*code, 0) << ReadText(log_);
}

TEST_F(KalvexsvcProcess, KalvexdrivesShowsControlCharactersOfDriveTextsVisibly) {
  std::string machine = ReadText(test::SourcePath("data/machines/sample.json"));
  const std::string model = "\"Samsung SSD 870 EVO 500GB\"";
  // The model is replaced with JSON escapes for control and direction characters; the listing must
  // show them in visible form, with no raw ESC byte and no right-to-left override sequence.
  machine.replace(machine.find(model), model.size(),
                  "\"EVIL\\u001b]0;pwned\\u0007\\u001b[2J\\u202eLTR\"");
  const std::string machineFile = root_.Path() + "hostile.json";
  std::ofstream(machineFile, std::ios::binary) << machine;
  // Set before StartService, so the service reads the changed machine file; TearDown unsets the
  // variable.
  setenv("KALVEX_MACHINE", machineFile.c_str(), 1);
  ASSERT_NO_FATAL_FAILURE(StartService());
  const std::string tool = BuildRoot() + "service/tools/kalvexdrives";
  ASSERT_TRUE(fs::exists(tool)) << tool << " is not built";
  const std::string listing = root_.Path() + "drives.txt";
  EXPECT_EQ(ExitCode(Start(tool, {"30"}, listing)), 0);
  const std::string text = ReadText(listing);
  EXPECT_NE(text.find("EVIL^[]0;pwned^G^[[2J?LTR"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_EQ(text.find("\xE2\x80\xAE"), std::string::npos) << text;  // no right-to-left override
  EXPECT_EQ(StopService(), 0) << ReadText(log_);
}

// One client that takes every connection it can: 100 idle Remote Monitor connections
// from one address and 20 automation frames that never end.
TEST_F(KalvexsvcProcess, OneClientCannotCrowdOutTheOthers) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  const int port = test::ClosedLoopbackPort();
  // The Remote Monitor is turned on with the digest of "secret"; the page request below
  // authenticates with it.
  ASSERT_EQ(svc_->ActivateWebInterface(true, PasswordDigest("secret"), port), S_OK);
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 100; ++i) idle.push_back(std::make_unique<RawClient>(port, "127.0.0.2"));
  for (int i = 0; i < 36; ++i) EXPECT_EQ(idle[i]->ReadAll(), "") << i;  // closed for room
  // A new request from the same crowded address is still admitted and answered with a 404.
  RawClient page(port, "127.0.0.2");
  page.Send(
      "GET /missing.css HTTP/1.1\r\nAuthorization: Basic eDpzZWNyZXQ=\r\nConnection: "
      "close\r\n\r\n");
  EXPECT_EQ(page.ReadAll().substr(0, 12), "HTTP/1.1 404");  // admitted, looked up

  const std::string socket = RegisteredSocketPath(CLSID_KalvexSvs);
  // The call header announces kMaxPayload bytes, but only half are sent, so the frame can never
  // complete.
  const std::string stalled =
      comwire::EncodeCreate(CLSID_KalvexSvs) +
      comwire::EncodeHeader(comwire::FrameKind::kCall, comwire::kMaxPayload) +
      std::string(comwire::kMaxPayload / 2, 'x');
  std::vector<std::unique_ptr<RawConnection>> frames;
  for (int i = 0; i < 20; ++i) {
    frames.push_back(std::make_unique<RawConnection>(socket));
    frames.back()->Send(stalled);
  }
  int32_t missing = -1;
  double health = 0;
  // The main client is served while 20 stalled frames are open.
  EXPECT_EQ(svc_->SetCurrentDrive(0, missing), S_OK);
  EXPECT_EQ(svc_->GetHealth(0, health), S_OK);
  EXPECT_EQ(missing, 0);
  // A frame not whole 10 s after its first byte ends its connection.
  for (auto& frame : frames) EXPECT_TRUE(frame->ClosedByServer());
  frames.clear();
  EXPECT_EQ(StopService(), 0) << ReadText(log_);
}

// An ordinary user, with the production file modes: the system hive (the Remote
// Monitor's digest) and rules.xml (the e-mail password) stay closed to it, yet
// kalvexdrives lists every drive.
TEST_F(KalvexsvcProcess, KalvexdrivesOfAnOrdinaryUserListsEveryDriveAndReadsNoSecret) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_NO_FATAL_FAILURE(StartService());
  // Saving creates state/rules.xml, one of the files the ordinary user must fail to open.
  ASSERT_EQ(svc_->SaveRuleXML(TActionRules().SaveToXMLString()), S_OK);
  // The build tree may lie where that user cannot enter (a clone in a 0700 folder).
  const std::string tool = root_.Path() + "tools/kalvexdrives";
  fs::create_directories(root_.Path() + "tools");
  fs::copy_file(BuildRoot() + "service/tools/kalvexdrives", tool);
  const std::string listing = root_.Path() + "drives.txt";
  const std::string secrets[] = {root_.Path() + "system/machine.db",
                                 root_.Path() + "state/rules.xml"};
  const pid_t child = Fork([&] {
    // The fd has O_CLOEXEC, but its dup2 copies on 1 and 2 do not, so the output reaches the
    // listing after execl.
    const int fd = open(listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || dup2(fd, 1) != 1 || dup2(fd, 2) != 2 || !BecomeNobody()) return 90;
    for (const std::string& secret : secrets) {
      // Each file must fail to open with EACCES; a successful open or any other error ends the
      // child with 91.
      if (open(secret.c_str(), O_RDONLY) >= 0 || errno != EACCES) return 91;
    }
    // execl returns only on failure, which gives 92.
    execl(tool.c_str(), tool.c_str(), static_cast<char*>(nullptr));
    return 92;
  });
  EXPECT_EQ(ExitCode(child), 0) << ReadText(listing);
  const std::string text = ReadText(listing);
  // Read through the root client: every model it sees must appear in the ordinary user's listing.
  const std::vector<DriveView> drives = ReadDrives();
  ASSERT_FALSE(drives.empty());
  for (const DriveView& drive : drives) {
    EXPECT_NE(text.find(drive.model), std::string::npos) << drive.model << "\n" << text;
  }
  EXPECT_EQ(StopService(), 0) << ReadText(log_);
}

TEST_F(KalvexsvcProcess, ASecondInstanceEndsAndTheFirstKeepsServing) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  // A second instance ends with 1 while the first still serves drive 0.
  EXPECT_EQ(RunToEnd({}), 1);
  int32_t missing = -1;
  EXPECT_EQ(svc_->SetCurrentDrive(0, missing), S_OK);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(StopService(), 0);
}

// The ExecStart of the installed service unit: the one program path, quoted.
std::string UnitProgram(const std::string& unitFile) {
  std::istringstream in(ReadText(unitFile));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("ExecStart=\"") && line.ends_with('"')) {
      // Drops the 11 characters of ExecStart=" and the closing quote; for ExecStart="/a/b" (16
      // characters), substr(11, 4) gives /a/b. The result is empty when no such line exists.
      return line.substr(11, line.size() - 12);
    }
  }
  return "";
}

TEST_F(KalvexsvcProcess, InstalledServiceStartsOnAFreshRegistryAndServesItsDrives) {
  // Writes the units into KALVEX_SYSTEMD_DIR and creates the group under the accounts copy.
  ASSERT_EQ(RunToEnd({"-INSTALL", "-SILENT"}), 0) << ReadText(log_);
  const std::string program = UnitProgram(root_.Path() + "systemd/TELMORAKALVEXSVC.service");
  ASSERT_EQ(program, program_);
  // As systemd starts it: no arguments, the root folder as working folder.
  const std::string log = log_;
  // A plain fork, because the child must chdir to / before exec; log is a copy, so the child does
  // not read the fixture.
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit leaves the child without running the test framework's teardown.
    if (fd < 0 || chdir("/") != 0) _exit(127);
    dup2(fd, 1);
    dup2(fd, 2);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Set at once, so TearDown kills the service if an assertion below fails.
  server_ = child;
  ASSERT_TRUE(Eventually([&] { return CreateKalvexSvc(svc_) == S_OK; })) << ReadText(log_);
  ASSERT_TRUE(Eventually([&] {
    int32_t ready = 0;
    return svc_->IsInitialized(ready) == S_OK && ready == 1;
  })) << ReadText(log_);
  std::vector<int> numbers;
  for (const DriveView& d : ReadDrives()) numbers.push_back(d.number);
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 3, 4}));
  EXPECT_EQ(StopService(), 0) << ReadText(log_);
}

TEST_F(KalvexsvcProcess, AFailedStartEndsTheProcessAndSaysWhy) {
  const std::string broken = root_.Path() + "broken.json";
  // The model is a number, so the drives file fails its checks.
  std::ofstream(broken) << R"({"drives": [{"number": 0, "model": 7}]})";
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::string said;
  } cases[] = {
      {"missing drives file",
       [&] { setenv("KALVEX_MACHINE", (root_.Path() + "none.json").c_str(), 1); }, "none.json"},
      {"drives file failing its checks", [&] { setenv("KALVEX_MACHINE", broken.c_str(), 1); },
       "model"},
      {"damaged system registry",
       [&] {
         fs::create_directories(root_.Path() + "damaged");
         std::ofstream(root_.Path() + "damaged/machine.db") << std::string(4096, 'x');
         setenv("KALVEX_SYSTEM_REGISTRY", (root_.Path() + "damaged").c_str(), 1);
       },
       "cannot be opened"},
  };
  ASSERT_EQ(RunToEnd({"-REGSERVER"}), 0) << ReadText(log_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes one variable; both are set back after the checks, so the cases do not
    // affect each other.
    c.arrange();
    EXPECT_EQ(RunToEnd({}), 1);
    const std::string output = ReadText(log_);
    EXPECT_NE(output.find("TELMORAKALVEXSVC: error: Service failed on start: "), std::string::npos)
        << output;
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
    // A failed start must not also print this message.
    EXPECT_EQ(output.find("Failed to set data"), std::string::npos) << output;
    setenv("KALVEX_MACHINE", test::SourcePath("data/machines/sample.json").c_str(), 1);
    setenv("KALVEX_SYSTEM_REGISTRY", (root_.Path() + "system").c_str(), 1);
  }
}

TEST_F(KalvexsvcProcess, HelpOrAnUnknownArgumentPrintsTheSwitchesAndEndsWithTwo) {
  // Help, unknown switches and "--install", which is not an accepted spelling while "/install" and
  // "-uninstall" are, all end with 2.
  const std::vector<std::string> cases[] = {
      {"--help"}, {"/?"}, {"-x"}, {"start"}, {"-INSTALL", "--bogus"}, {"--install"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(RunToEnd(args), 2);
    EXPECT_NE(ReadText(log_).find("UNINSTALL"), std::string::npos) << ReadText(log_);
  }
  // Printing help writes neither units nor a system registry.
  EXPECT_FALSE(fs::exists(root_.Path() + "systemd"));
  EXPECT_FALSE(fs::exists(root_.Path() + "system"));
}

TEST_F(KalvexsvcProcess, InstallAndUninstallWriteAndRemoveUnitsAndRegistration) {
  const std::string units = root_.Path() + "systemd/";
  const std::string eventKey = std::string(kEventLogKey) + kServiceName;
  struct Step {
    std::vector<std::string> args;
    std::string output;
    bool installed;
  };
  // Install and uninstall alternate; "/" or "-" and either letter case are accepted, and -silent
  // suppresses the success message.
  const Step steps[] = {
      {{"/install"}, "Service installed successfully\n", true},
      {{"-uninstall", "-silent"}, "", false},
      {{"-INSTALL", "-SILENT"}, "", true},
      {{"-UNINSTALL"}, "Service uninstalled successfully\n", false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.args.front());
    EXPECT_EQ(RunToEnd(step.args), 0) << ReadText(log_);
    EXPECT_EQ(ReadText(log_), step.output);
    EXPECT_EQ(fs::exists(units + "TELMORAKALVEXSVC.service"), step.installed);
    EXPECT_EQ(fs::exists(units + "TELMORAKALVEXSVC.socket"), step.installed);
    EXPECT_EQ(TRegistry(HKEY_LOCAL_MACHINE).KeyExists(eventKey), step.installed);
    if (step.installed) {
      const std::string unit = ReadText(units + "TELMORAKALVEXSVC.service");
      EXPECT_NE(unit.find(program_), std::string::npos);
      for (const char* line : {"\nDocumentation=https://www.orvanta.com\n",
                               "\nAfter=network-online.target\n", "\nRestart=on-failure\n"}) {
        EXPECT_NE(unit.find(line), std::string::npos) << line << unit;
      }
      TRegistry reg(HKEY_LOCAL_MACHINE);
      ASSERT_TRUE(reg.OpenKeyReadOnly(eventKey));
      EXPECT_EQ(reg.ReadString("EventMessageFile"), program_);
    }
  }
  // The group that may change settings was made once and outlives the uninstall.
  const std::string groups = "\n" + ReadText(root_.Path() + "accounts/etc/group");
  EXPECT_NE(groups.find("\nkalvex:x:"), std::string::npos);
  EXPECT_EQ(groups.find("\nkalvex:x:"), groups.rfind("\nkalvex:x:"));
  // The class stays registered as the service's local server after the uninstall.
  TRegistry classes(HKEY_CLASSES_ROOT);
  // The class registration and its socket path outlive the uninstall.
  ASSERT_TRUE(classes.OpenKeyReadOnly("\\AppID\\" + GUIDToString(CLSID_KalvexSvs)));
  EXPECT_EQ(classes.ReadString("LocalService"), kServiceName);
  EXPECT_EQ(RegisteredSocketPath(CLSID_KalvexSvs), root_.Path() + "run/kalvexsvc.KalvexSvs.sock");
}

}  // namespace
}  // namespace kalvex
