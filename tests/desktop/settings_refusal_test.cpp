// A user the built kalvexsvc does not admit to change its settings: applying
// either dialog's settings stops at the first refused call with the refusal the
// dialogs report, and the service keeps what it had; reading the alarm rules is
// refused the same way.

#include <gtest/gtest.h>

#include <filesystem>

#include "alarm_settings_samples.h"
#include "desktop/alarm_settings_fields.h"
#include "desktop/general_settings_fields.h"
#include "desktop/global_config_main.h"
#include "desktop/settings_refusal.h"
#include "running_kalvexsvc.h"

namespace kalvex {
namespace {

class RefusedUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_TRUE(service_.Start()) << "see " << service_.LogFile();
    // The other user reaches the socket, as on a real install; the hives keep their
    // modes and the build tree may lie where that user cannot enter.
    std::filesystem::permissions(service_.RunFolder(), std::filesystem::perms(0755));
    CreateGlobalConfig();
  }
  void TearDown() override { ReleaseGlobalConfig(); }

  // Runs `apply` as the user "nobody"; 0 when it raised the service's refusal.
  static int AsNobody(const std::function<void()>& apply) {
    return ExitStatus(Fork([&] {
      if (!BecomeNobody()) return 2;
      try {
        apply();
      } catch (const std::exception& e) {
        return IsSettingsRefusal(e) ? 0 : 3;
      }
      return 4;
    }));
  }
  static std::unique_ptr<IKalvexSvc> Service() {
    std::unique_ptr<IKalvexSvc> svc;
    EXPECT_EQ(CreateKalvexSvc(svc), S_OK);
    return svc;
  }

  test::RunningKalvexsvc service_;
};

TEST_F(RefusedUser, AlarmSettingsChangeNothing) {
  std::string rules;
  ASSERT_EQ(Service()->LoadRuleXML(rules), S_OK);
  int32_t health = 0;
  ASSERT_EQ(Service()->GetThreshold(0, 0, health), S_OK);
  EXPECT_EQ(AsNobody([] {
              TActionRules set;
              ApplyAlarmSettings(test::EveryFieldSet("refused"), set);
            }),
            0);
  std::string after;
  ASSERT_EQ(Service()->LoadRuleXML(after), S_OK);
  EXPECT_EQ(after, rules);
  int32_t healthAfter = 0;
  ASSERT_EQ(Service()->GetThreshold(0, 0, healthAfter), S_OK);
  EXPECT_EQ(healthAfter, health);
}

// The rules hold the e-mail password: reading them is refused as the service's
// refusal (which the dialog words as such), not as a service that is down.
TEST_F(RefusedUser, AlarmSettingsAreNotShownAndTheRefusalSaysSo) {
  EXPECT_EQ(AsNobody([] {
              TActionRules set;
              TAlarmSettingsFields fields = InitialAlarmSettings();
              LoadAlarmSettings(set, fields);
            }),
            0);
}

TEST_F(RefusedUser, GeneralSettingsChangeNothing) {
  int32_t interval = 0;
  ASSERT_EQ(Service()->GetUpdateInterval(interval), S_OK);
  EXPECT_EQ(AsNobody([] {
              TGeneralSettingsFields f;
              f.IntervalMinutes = 42;
              f.RemotePort = 28555;
              f.Password = f.Password2 = "pw";
              ApplyGeneralSettings(f);
            }),
            0);
  int32_t intervalAfter = 0, port = 0;
  bool active = true, passwordSet = true;
  ASSERT_EQ(Service()->GetUpdateInterval(intervalAfter), S_OK);
  ASSERT_EQ(Service()->GetWebInterfaceStatus(active, port, passwordSet), S_OK);
  EXPECT_EQ(intervalAfter, interval);
  EXPECT_NE(port, 28555);
  EXPECT_FALSE(passwordSet);
}

}  // namespace
}  // namespace kalvex
