// The polling thread: cycles, the hand-over, the rule check and the rules XML.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <utility>

#include "health/serial_number.h"
#include "platform/base/debug_output.h"
#include "platform/machine/machine_json.h"
#include "platform/system/url_request.h"
#include "platform/system/url_request_limits.h"
#include "rules/action_rules.h"
#include "service/service_thread.h"
#include "service_test_support.h"
#include "tests/rules/recording_platform.h"
#include "tests/silent_http_server.h"

namespace kalvex {
namespace {

// Above the 300000 ms interval the tests below wait out, so a new thread, measuring from a last
// update of 0, finds the interval already passed.
constexpr uint32_t kStart = 10'000'000;  // a machine that has been up longer than the interval

class PollingTest : public ::testing::Test {
 protected:
  // The machine, service folder and config are installed before any thread starts, and one console
  // session is set up so warning messages have somewhere to go.
  PollingTest() : clock_(kStart) {
    SetMachineForTesting(test::SampleMachine());
    SetServiceFolderForTesting(folder_.Path());
    CreateServiceConfig();
    platform_.Sessions->Sessions = {{1, "Console", "alice", ""}};
  }
  ~PollingTest() override {
    // Stop runs first, so the thread has ended before the config and test machine it reads are
    // released.
    Stop();
    ReleaseServiceConfig();
    SetServiceFolderForTesting("");
    SetMachineForTesting(nullptr);
  }

  void Start() {
    // Both polling pauses are 2 ms, so loop passes, and with them the tests, run quickly.
    thread_ = std::make_shared<TServiceThread>(
        window_, TPollingPauses{std::chrono::milliseconds(2), std::chrono::milliseconds(2)});
    window_->SetThread(thread_);
  }
  void Stop() {
    // Without a running thread this does nothing, so a test that stops inside a loop and the
    // destructor can both call it.
    if (!thread_) return;
    // The thread is asked to end and then waited for before the window's reference and ours are
    // dropped.
    thread_->Cancel();
    thread_->WaitFor();
    window_->SetThread(nullptr);
    thread_.reset();
  }
  void WriteRules(const std::string& xml) {
    // Binary mode writes the XML byte for byte, which the comparisons against ReadRulesFile rely
    // on.
    std::ofstream(folder_.Path() + "rules.xml", std::ios::binary) << xml;
  }
  std::string ReadRulesFile() {
    std::ifstream in(folder_.Path() + "rules.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> SentTexts() {
    std::vector<std::string> texts;
    for (const auto& message : platform_.Sessions->Sent) texts.push_back(message.Text);
    return texts;
  }

  test::ScopedRegistry registry_;
  test::TempFolder folder_;
  test::TestClock clock_;
  RecordingPlatform platform_;
  std::shared_ptr<test::RecordingWindow> window_ = std::make_shared<test::RecordingWindow>();
  std::shared_ptr<TServiceThread> thread_;
};

// Polls until `done` holds; bounded so a fault fails instead of hanging.
bool Eventually(const std::function<bool()>& done) {
  // 20000 tries of 1 ms bound the wait at about 20 s; one more check after the loop catches a
  // condition met during the last sleep.
  for (int i = 0; i < 20000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

int CountLines(const DebugOutputCapture& debug, const std::string& prefix) {
  int count = 0;
  // rfind starting at position 0 matches only at the beginning, so this counts lines that begin
  // with the prefix.
  for (const std::string& line : debug.Lines()) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

// Lets the loop make `passes` more passes, so a cycle that is not due has had its chance.
void LetPassesGoBy(const DebugOutputCapture& debug, int passes = 10) {
  // Passes are counted by the debug lines that begin with this prefix.
  const int before = CountLines(debug, "FSmartDrivesUpdated.Value:");
  ASSERT_TRUE(Eventually(
      [&] { return CountLines(debug, "FSmartDrivesUpdated.Value:") >= before + passes; }));
}

TEST_F(PollingTest, CycleKeepsDrivesWithValidDataAndHandsThemOverHighestNumberFirst) {
  Start();
  ASSERT_TRUE(window_->WaitForHandOvers(1));
  EXPECT_EQ(window_->DriveNumbers(), (std::vector<int>{4, 3, 1, 0}));  // 5 has no S.M.A.R.T. data
  std::vector<uint32_t> messages = window_->Messages();
  ASSERT_GE(messages.size(), 2u);
  // The performance counters are rebuilt before the first drive list is sent.
  EXPECT_EQ(messages[0], WM_RECREATEPERFORMANCECOUNTERS);
  EXPECT_EQ(messages[1], WM_UPDATESMARTDRIVES);
  // The last update is stamped at the cycle's end with the test clock, which still reads kStart.
  EXPECT_TRUE(Eventually([&] { return thread_->GetLastUpdate() == kStart; }));
  for (const PSharedDrive& drive : window_->Drives()) {
    EXPECT_TRUE(drive->Drive.ValidData());
    EXPECT_EQ(drive->Drive.DBPSW(), "Wm4$Rk9!Hv2@Lp7&Qz5*Bn3%Xt8#Jc6^");
    // Every handed-over drive carries the service's settings, among them the attribute database in
    // the service folder and the simple health method.
    EXPECT_EQ(drive->Drive.AttributeDataBase(), folder_.Path() + "smartattributes.dat");
    EXPECT_EQ(drive->Drive.HealthCalculationMethod(), hcm_simple);
  }
}

TEST_F(PollingTest, DrivesGetEnglishOrGermanOnly) {
  // German is kept whatever its case, while any other language, and an empty one, becomes English.
  const std::pair<const char*, const char*> cases[] = {
      {"fr", "EN"}, {"de", "DE"}, {"De", "DE"}, {"en", "EN"}, {"", "EN"}};
  for (const auto& [configured, expected] : cases) {
    ServiceConfig().SetLanguage(configured);
    window_ = std::make_shared<test::RecordingWindow>();
    Start();
    ASSERT_TRUE(window_->WaitForHandOvers(1));
    for (const PSharedDrive& drive : window_->Drives()) {
      EXPECT_EQ(drive->Drive.Language(), expected) << configured;
    }
    Stop();
  }
}

TEST_F(PollingTest, IntervalIsMeasuredFromTheEndOfTheLastCycle) {
  DebugOutputCapture debug;
  Start();
  ASSERT_TRUE(window_->WaitForHandOvers(1));
  ASSERT_TRUE(Eventually([&] { return thread_->GetLastUpdate() == kStart; }));
  clock_.Set(kStart + 300000);  // exactly the interval: not yet
  LetPassesGoBy(debug);
  EXPECT_EQ(window_->Cycles(), 1);
  // One millisecond past the interval is enough for the second cycle to start.
  clock_.Set(kStart + 300001);
  EXPECT_TRUE(window_->WaitForCycles(2));
}

TEST_F(PollingTest, NoIntervalCycleStartsBeforeTheServiceTookTheList) {
  ServiceConfig().SetThreadUpdateInterval(-1);  // always exceeded
  // With hand-over left to the test, the first cycle's list stays untaken; despite an interval
  // that is always exceeded, no second cycle starts until HandOver, and each hand-over lets one
  // more through.
  window_->AutoHandOver = false;
  DebugOutputCapture debug;
  Start();
  ASSERT_TRUE(window_->WaitForCycles(1));
  LetPassesGoBy(debug);
  EXPECT_EQ(window_->Cycles(), 1);
  window_->HandOver();
  ASSERT_TRUE(window_->WaitForCycles(2));
  window_->HandOver();
  EXPECT_TRUE(window_->WaitForCycles(3));
}

TEST_F(PollingTest, ForcedUpdateStartsACycleOnlyOnceTheUptimeExceedsTheInterval) {
  const struct {
    uint32_t now;
    bool cycles;
  } cases[] = {{kStart, true}, {200000, false}};
  for (const auto& c : cases) {
    clock_.Set(c.now);
    window_ = std::make_shared<test::RecordingWindow>();
    DebugOutputCapture debug;
    Start();
    ASSERT_TRUE(window_->WaitForHandOvers(1));
    ASSERT_TRUE(Eventually([&] { return thread_->GetLastUpdate() == c.now; }));
    thread_->UpdateSettings();
    EXPECT_EQ(thread_->GetLastUpdate(), 0u);
    if (c.cycles) {
      EXPECT_TRUE(window_->WaitForCycles(2));
    } else {
      LetPassesGoBy(debug);
      EXPECT_EQ(window_->Cycles(), 1);
    }
    Stop();
  }
}

TEST_F(PollingTest, ElapsedTimeStaysRightWhenTheTickCounterWraps) {
  ServiceConfig().SetThreadUpdateInterval(1000);
  // Interval 1000 and a start 256 ms before the 32-bit tick wraps; the test expects elapsed time
  // modulo 2^32, so 0x100 − 0xFFFFFF00 = 512, not yet due, and 0x400 − 0xFFFFFF00 = 1280, due.
  clock_.Set(0xFFFFFF00u);
  DebugOutputCapture debug;
  Start();
  ASSERT_TRUE(window_->WaitForHandOvers(1));
  ASSERT_TRUE(Eventually([&] { return thread_->GetLastUpdate() == 0xFFFFFF00u; }));
  clock_.Set(0x100);  // 512 ms later
  LetPassesGoBy(debug);
  EXPECT_EQ(window_->Cycles(), 1);
  clock_.Set(0x400);  // 1280 ms later
  EXPECT_TRUE(window_->WaitForCycles(2));
}

TEST_F(PollingTest, FirstStartWithoutDrivesRetriesFiveTimesWithoutWaitingForTheHandOver) {
  // An empty machine description yields no drives.
  SetMachineForTesting(std::make_shared<SimulatedMachine>(MachineDescription{}));
  clock_.Set(1000);  // the interval has not passed since tick 0
  window_->AutoHandOver = false;
  DebugOutputCapture debug;
  Start();
  // Five cycles run back to back, although no hand-over happens and the interval has not passed,
  // and after them the retries stop.
  ASSERT_TRUE(window_->WaitForCycles(5));
  LetPassesGoBy(debug);
  EXPECT_EQ(window_->Cycles(), 5);
  EXPECT_EQ(CountLines(debug, "Aktualisiere Laufwerke"), 0);
  // From now on only interval cycles run.
  window_->HandOver();
  // The interval is now measured from the retries at tick 1000.
  clock_.Set(1000 + 300001);
  EXPECT_TRUE(window_->WaitForCycles(6));
}

TEST_F(PollingTest, FirstStartThatFindsDrivesDoesNotRetry) {
  clock_.Set(1000);
  window_->AutoHandOver = false;
  DebugOutputCapture debug;
  Start();
  ASSERT_TRUE(window_->WaitForCycles(1));
  LetPassesGoBy(debug);
  // A first start that found drives runs no extra cycle while the hand-over is pending.
  EXPECT_EQ(window_->Cycles(), 1);
}

// A rule that shows "<model>|<warning text>" in every session.
std::unique_ptr<TActionRule> MessageRule(int thresholds, int categories,
                                         std::vector<std::string> devices = {}) {
  auto rule = std::make_unique<TActionRule>();
  rule->SetThresholds(thresholds);
  rule->SetCategories(categories);
  rule->SetDevices(devices);
  TSmartAction* message = rule->GetActionByType(sa_showwarning);
  message->SetActive(true);
  // The placeholders are filled per drive, so each text the tests read is the model, a bar, then
  // one line ending in \r\n for each threshold crossed.
  message->SetParam("{DEVICE}|{WARNINGTEXT}");
  return rule;
}

std::string RulesXML(std::unique_ptr<TActionRule> rule) {
  TActionRules rules;
  // The set takes ownership of the rule, and its saved form is what both the rules file and
  // SetRuleXMLString accept.
  rules.Add(std::move(rule));
  return rules.SaveToXMLString();
}

TEST_F(PollingTest, AnUpdateForcedWhileACycleRunsStartsAnotherCycle) {
  WriteRules(RulesXML(MessageRule(3, 7)));
  std::promise<void> inRuleCheck;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  bool first = true;
  platform_.Sessions->OnSend = [&] {
    // Only the first send blocks: std::exchange returns the old value and clears first, so later
    // sends return at once.
    if (!std::exchange(first, false)) return;
    inRuleCheck.set_value();
    released.wait();
  };
  Start();
  // The cycle is held inside its rule check while the update is forced, and a second cycle shows
  // the force survives the end of the cycle that was running.
  inRuleCheck.get_future().wait();
  thread_->UpdateSettings();  // the force arrives before the cycle's end
  release.set_value();
  EXPECT_TRUE(window_->WaitForCycles(2));
}

// Sample drives: 3 ST2000DM008 (health 88.5 %, performance 82.1 %, 63 degrees),
// 4 TOSHIBA (60.1 %, 56.6 %, 34 degrees), 0 and 1 healthy and cool.
struct RuleCase {
  const char* name;
  int thresholds;
  int categories;
  std::vector<std::string> devices;
  int criticalHealth;
  int criticalTemp;
  std::vector<std::string> expected;
};

TEST_F(PollingTest, RuleCheckRunsEachRuleOnceForEveryDriveThatCrossesAThreshold) {
  const std::string toshiba = "TOSHIBA DT01ACA100|";
  const std::string seagate = "ST2000DM008-2FR102|";
  // Thresholds 1 selects warnings and 2 criticals; categories 1 selects health, 4 temperature and
  // 7 all three. Drive 4's health of 60.1 is critical below 61 but only poor at 60, since it must
  // be strictly below; drive 3's 63 degrees is high at a critical 63 and critical at 62. The
  // device filter matches model and serial joined by an underscore, ignoring case, and drive 3's
  // 88.5 health is below 89, hence critical.
  const RuleCase cases[] = {
      {"defaults",
       3,
       7,
       {},
       40,
       70,
       {seagate + "TEMPERATURE HIGH\r\n", toshiba + "HEALTH POOR\r\nPERFORMANCE POOR\r\n"}},
      {"warnings only", 1, 1, {}, 70, 70, {toshiba + "HEALTH POOR\r\n"}},
      {"just below critical", 3, 1, {}, 61, 70, {toshiba + "HEALTH CRITICAL\r\n"}},
      {"not strictly below critical", 3, 1, {}, 60, 70, {toshiba + "HEALTH POOR\r\n"}},
      {"criticals only", 2, 7, {}, 40, 70, {}},
      {"temperature equal to critical", 3, 4, {}, 40, 63, {seagate + "TEMPERATURE HIGH\r\n"}},
      {"one degree more", 3, 4, {}, 40, 62, {seagate + "TEMPERATURE CRITICAL\r\n"}},
      {"device filter ignores case",
       3,
       7,
       {"st2000dm008-2fr102_zfl3t7qa"},
       89,
       70,
       {seagate + "HEALTH CRITICAL\r\nTEMPERATURE HIGH\r\n"}},
      {"device filter without match", 3, 7, {"OTHER_1"}, 40, 70, {}},
  };
  for (const RuleCase& c : cases) {
    // Set before the rules are written and a fresh thread starts, so each case's first cycle uses
    // them.
    ServiceConfig().SetCritical_Threshold_Health(c.criticalHealth);
    ServiceConfig().SetCritical_Threshold_Temp(c.criticalTemp);
    WriteRules(RulesXML(MessageRule(c.thresholds, c.categories, c.devices)));
    platform_.Sessions->Sent.clear();
    window_ = std::make_shared<test::RecordingWindow>();
    Start();
    ASSERT_TRUE(window_->WaitForCycles(1));
    EXPECT_EQ(SentTexts(), c.expected) << c.name;
    Stop();
  }
}

TEST_F(PollingTest, UrlActionWaitingOnASilentServerDoesNotHoldUpTheRulesCalls) {
  // The server accepts connections but never answers, so the URL action's request stays open.
  test::SilentHttpServer silent;
  TActionPlatform real = CurrentActionPlatform();
  real.Urls = std::make_shared<CurlUrlRequester>();
  SetActionPlatform(real);
  auto rule = MessageRule(3, 7);
  rule->GetActionByType(sa_launchurl)->SetActive(true);
  rule->GetActionByType(sa_launchurl)->SetParam(silent.Url("/hook/{SERIALNUMBER}"));
  const std::string xml = RulesXML(std::move(rule));
  WriteRules(xml);
  Start();
  // One connection shows the first cycle's URL action is waiting.
  ASSERT_TRUE(silent.WaitForConnections(1));
  // The rules calls run on another thread so the test can bound them at 10 s, well short of the
  // request's time limit.
  auto rulesCalls = std::async(std::launch::async, [&] {
    thread_->SetRuleXMLString(xml);
    return thread_->GetRuleXMLString();
  });
  // Left alone the action's request ends at its own time limit (30 s).
  const bool answered = rulesCalls.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Cleanup only, not under test: ends the requests (the first one, and any of the cycle
  // the new rules forced), so neither the rules calls nor the fixture's stop wait out
  // the time limit. Ending them at a stop is the service's work, checked with the
  // service class.
  thread_->Cancel();
  CancelUrlRequests();
  EXPECT_TRUE(answered) << "the rules calls waited for the URL action";
  EXPECT_EQ(rulesCalls.get(), xml);
}

TEST_F(PollingTest, InactiveRuleNeverRuns) {
  auto rule = MessageRule(3, 7);
  rule->SetActive(false);
  WriteRules(RulesXML(std::move(rule)));
  Start();
  ASSERT_TRUE(window_->WaitForCycles(1));
  EXPECT_TRUE(SentTexts().empty());
}

// Drive 3 of the sample with no attribute of the pre-failure or performance kind.
class FlaglessMachine : public MachineSource {
 public:
  std::vector<int> DriveNumbers() const override { return {3}; }
  std::optional<MachineDrive> Drive(int number) const override {
    std::optional<MachineDrive> drive = test::SampleMachine()->Drive(number);
    // Only drive 3 is returned.
    if (!drive || number != 3) return std::nullopt;
    // Zeroes two bytes in each of 30 records of 12 bytes that start at offset 2, which the test
    // below sees as health and performance of -1.
    for (int record = 0; record < 30; ++record) {
      drive->smart->data[2 + 12 * record + 1] = 0;
      drive->smart->data[2 + 12 * record + 2] = 0;
    }
    return drive;
  }
  std::optional<MachineDiskActivity> DiskActivity(int) const override { return std::nullopt; }
};

// The sample machine whose alarming drives 3 and 4 report hostile model and serial texts.
class HostileMachine : public MachineSource {
 public:
  // Quotes, spaces, an apostrophe, an ampersand, a hash and path parts test both word splitting
  // and URL encoding.
  static inline const std::string kModel3 = "ST2000 2.5\" HDD", kSerial3 = "O'Brien00";
  static inline const std::string kModel4 = "EVIL\" \"--injected-arg&x=1#",
                                  kSerial4 = "../../admin?x=";
  std::vector<int> DriveNumbers() const override { return test::SampleMachine()->DriveNumbers(); }
  std::optional<MachineDrive> Drive(int number) const override {
    std::optional<MachineDrive> drive = test::SampleMachine()->Drive(number);
    if (drive && (number == 3 || number == 4)) {
      drive->model = number == 3 ? kModel3 : kModel4;
      // The expected serials below show the service swaps the pairs back.
      drive->serial = SwapCharPairs(number == 3 ? kSerial3 : kSerial4);  // as WMI reports it
    }
    return drive;
  }
  std::optional<MachineDiskActivity> DiskActivity(int) const override { return std::nullopt; }
};

TEST_F(PollingTest, HostileDriveTextsStayInsideTheirWordAndTheirUrlComponent) {
  SetMachineForTesting(std::make_shared<HostileMachine>());
  auto rule = MessageRule(3, 7);
  rule->GetActionByType(sa_launchprogram)->SetActive(true);
  rule->GetActionByType(sa_launchprogram)->SetParam("/usr/bin/notify {DEVICE} -s={SERIALNUMBER}");
  rule->GetActionByType(sa_launchurl)->SetActive(true);
  rule->GetActionByType(sa_launchurl)
      ->SetParam("http://h/hook/{SERIALNUMBER}/notify?token=t&m={DEVICE}");
  WriteRules(RulesXML(std::move(rule)));
  Start();
  ASSERT_TRUE(window_->WaitForCycles(1));
  std::vector<std::vector<std::string>> commands;
  for (const auto& start : platform_.Processes->Starts) {
    // A command line that cannot be split becomes an empty list and so fails the comparison.
    commands.push_back(SplitCommandLine(start.CommandLine).value_or(std::vector<std::string>{}));
  }
  using Words = std::vector<std::string>;
  EXPECT_EQ(commands, (std::vector<Words>{
                          {"/usr/bin/notify", HostileMachine::kModel3, "-s=O'Brien00"},
                          {"/usr/bin/notify", HostileMachine::kModel4, "-s=../../admin?x="}}));
  // Each placeholder is percent-encoded as one URL component, ' as %27, space %20, " %22, / %2F, ?
  // %3F, = %3D, & %26 and # %23, so none of them spills into the path or query.
  EXPECT_EQ(
      platform_.Urls->Requests,
      (std::vector<std::string>{"http://h/hook/O%27Brien00/notify?token=t&m=ST2000%202.5%22%20HDD",
                                "http://h/hook/..%2F..%2Fadmin%3Fx%3D/notify?token=t&m="
                                "EVIL%22%20%22--injected-arg%26x%3D1%23"}));
}

TEST_F(PollingTest, FiguresThatAreNotAvailableAreLeftOutOfTheComparison) {
  SetMachineForTesting(std::make_shared<FlaglessMachine>());
  WriteRules(RulesXML(MessageRule(3, 7)));
  Start();
  ASSERT_TRUE(window_->WaitForHandOvers(1));
  ASSERT_EQ(window_->DriveNumbers(), std::vector<int>{3});
  // A figure that is not available reads -1 and is skipped by the rule check, leaving only drive
  // 3's temperature warning.
  EXPECT_EQ(window_->Drives()[0]->Drive.Health(), -1.0);
  EXPECT_EQ(window_->Drives()[0]->Drive.Performance(), -1.0);
  EXPECT_EQ(SentTexts(), std::vector<std::string>{"ST2000DM008-2FR102|TEMPERATURE HIGH\r\n"});
}

TEST_F(PollingTest, RulesXMLBeforeAnyRulesFileIsTheEmptySet) {
  Start();
  ASSERT_TRUE(window_->WaitForCycles(1));
  // With no rules file, the rules are an empty set in its saved form.
  EXPECT_EQ(thread_->GetRuleXMLString(), TActionRules().SaveToXMLString());
}

TEST_F(PollingTest, SetRuleXMLStringReplacesTheRulesWritesTheFileAndForcesACycle) {
  Start();
  ASSERT_TRUE(window_->WaitForHandOvers(1));
  ASSERT_TRUE(Eventually([&] { return thread_->GetLastUpdate() == kStart; }));
  const std::string xml = RulesXML(MessageRule(1, 4, {"A_B"}));
  // Setting the rules replaces them in memory, writes the file in the service folder and forces a
  // cycle without waiting for the interval.
  thread_->SetRuleXMLString(xml);
  EXPECT_EQ(thread_->GetRuleXMLString(), xml);
  // A search rather than equality: the file only has to contain the XML.
  EXPECT_NE(ReadRulesFile().find(xml), std::string::npos);
  EXPECT_EQ(RulesFileName(), folder_.Path() + "rules.xml");
  EXPECT_TRUE(window_->WaitForCycles(2));
}

TEST_F(PollingTest, RefusedRulesXMLKeepsTheRulesAndTheFile) {
  const std::string xml = RulesXML(MessageRule(3, 7));
  WriteRules(xml);
  Start();
  ASSERT_TRUE(window_->WaitForCycles(1));
  const std::string rules = thread_->GetRuleXMLString();
  const std::string file = ReadRulesFile();
  // A truncated document, a foreign root element and an empty string are each refused with one
  // debug line, and neither the rules nor the file change.
  for (const char* refused : {"<RizodUzuroriRules><Rule", "<OtherRules/>", ""}) {
    DebugOutputCapture debug;
    thread_->SetRuleXMLString(refused);
    EXPECT_EQ(thread_->GetRuleXMLString(), rules) << refused;
    EXPECT_EQ(ReadRulesFile(), file) << refused;
    EXPECT_EQ(CountLines(debug, "SetRuleXMLString"), 1) << refused;
  }
  // The return value gives the reason for a refusal and is empty on success.
  EXPECT_EQ(thread_->SetRuleXMLString("<OtherRules/>"),
            "The rules XML has the root element \"OtherRules\", not \"RizodUzuroriRules\"");
  EXPECT_EQ(thread_->SetRuleXMLString(xml), "");
}

TEST_F(PollingTest, ARulesFileThatCannotBeUsedIsReportedKeptAndTheServiceRunsWithoutRules) {
  const struct {
    const char* name;
    std::function<void(const std::string& file)> make;
    const char* reported;
  } cases[] = {
      {"truncated", [](const std::string& f) { std::ofstream(f) << "<RizodUzuroriRules><rule"; },
       "does not parse"},
      {"foreign root", [](const std::string& f) { std::ofstream(f) << "<Rules/>"; },
       "has the root element \"Rules\""},
      {"empty", [](const std::string& f) { std::ofstream{f}; }, "No document element found"},
      {"a folder", [](const std::string& f) { std::filesystem::create_directory(f); },
       "cannot be read: it is not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder_.Path() + "rules.xml";
    // remove_all clears whatever an earlier case left behind, a folder included.
    std::filesystem::remove_all(file);
    c.make(file);
    test::EventLogCapture eventLog;
    window_ = std::make_shared<test::RecordingWindow>();
    Start();
    ASSERT_TRUE(window_->WaitForCycles(1));
    EXPECT_EQ(thread_->GetRuleXMLString(), TActionRules().SaveToXMLString());
    Stop();
    const std::vector<std::string> events = eventLog.Entries();
    // Exactly one event log entry names the file and the reason and says the service runs without
    // rules.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("TELMORAKALVEXSVC: The rules file \"" + file + "\" ", 0), 0u)
        << events[0];
    EXPECT_NE(events[0].find(c.reported), std::string::npos) << events[0];
    EXPECT_NE(events[0].find("The service runs without rules."), std::string::npos);
  }
  // The last case's folder is still there, so an unusable rules file is kept, not replaced.
  EXPECT_TRUE(std::filesystem::is_directory(folder_.Path() + "rules.xml"));
}

TEST_F(PollingTest, TemporaryRulesFilesOfAnInterruptedSaveAreRemovedAtStart) {
  // A leftover of an interrupted save, named after the rules file with a .saving- suffix.
  const std::string stale = folder_.Path() + "rules.xml.saving-q1W2e3";
  std::ofstream(stale) << "<RizodUzuroriRules/>";
  const std::string xml = RulesXML(MessageRule(2, 1, {"X_Y"}));
  WriteRules(xml);
  Start();
  ASSERT_TRUE(window_->WaitForCycles(1));
  // The stale file is deleted at start while the real rules file is still loaded.
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_EQ(thread_->GetRuleXMLString(), xml);
}

TEST_F(PollingTest, RulesFileIsReadAtStart) {
  const std::string xml = RulesXML(MessageRule(2, 1, {"X_Y"}));
  WriteRules(xml);
  Start();
  ASSERT_TRUE(window_->WaitForCycles(1));
  EXPECT_EQ(thread_->GetRuleXMLString(), xml);
}

}  // namespace
}  // namespace kalvex
