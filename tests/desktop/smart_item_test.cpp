// The drive client's construction, wait and update against a scripted service.

#include <gtest/gtest.h>

#include "desktop/smart_item.h"
#include "desktop/event_wait.h"
#include "fake_kalvex_svc.h"
#include "platform/base/tick_count.h"
#include "tests/service/service_test_support.h"

namespace kalvex {
namespace {

// service_ is declared before fake_, so it exists when fake_ is built from it. The sleep hook is
// installed in the constructor body, after every member is built. Each wait advances clock_ by its
// length instead of sleeping.
class DriveClient : public ::testing::Test {
 protected:
  DriveClient() : fake_(service_) {
    SetSleepForTesting([this](uint32_t ms) {
      clock_.Set(clock_.Now() + ms);
      ++sleeps_;
    });
    // Drive 2 in field order: model, firmware, serial, drive letters, health 0.87, performance
    // -1.0 (unknown), temperature -1 (unknown), capacity in bytes.
    service_.drives[2] = {"ST2000DM008-2FR102", "0001", "ZFL0ABCD", "C D ", 0.87, -1.0, -1,
                          2000398934016};
  }
  ~DriveClient() override { SetSleepForTesting(nullptr); }

  test::FakeService service_;
  test::ScopedFakeService fake_;
  test::TestClock clock_{1000};
  int sleeps_ = 0;
};

TEST_F(DriveClient, ValidDriveIsReadAtConstructionWithUnknownFiguresPassedOn) {
  TSmartItem item(2, "DE");
  EXPECT_TRUE(item.isValid());
  EXPECT_EQ(item.Number(), 2);
  EXPECT_EQ(item.Caption(), "ST2000DM008-2FR102");
  EXPECT_EQ(item.ModelName(), "ST2000DM008-2FR102");
  // Caption and ModelName are filled by separate calls, so the model name is fetched twice.
  EXPECT_EQ(service_.Count("GetModelName"), 2);  // caption and model are two reads
  EXPECT_EQ(item.Firmware(), "0001");
  EXPECT_EQ(item.Serial(), "ZFL0ABCD");
  EXPECT_DOUBLE_EQ(item.Health(), 0.87);
  EXPECT_DOUBLE_EQ(item.Performance(), -1.0);
  EXPECT_EQ(item.Temperature(), -1);
  EXPECT_EQ(item.Capacity(), 2000398934016);
  EXPECT_EQ(item.DriveString(), "C D ");
  ASSERT_NE(item.COMService(), nullptr);
  // The language given to the constructor reaches the service object.
  EXPECT_EQ(static_cast<test::FakeKalvexSvc*>(item.COMService())->language, "DE");
}

// A service that is ready on the first check is asked twice and never waited on.
TEST_F(DriveClient, ReadyServiceIsAskedTwiceWithoutSleeping) {
  TSmartItem item(2, "EN");
  EXPECT_EQ(service_.Count("IsInitialized"), 2);
  EXPECT_EQ(sleeps_, 0);
}

// Drive 7 does not exist. The client stays connected and sets the language, but reads no figures:
// they stay -1, and capacity stays 0.
TEST_F(DriveClient, MissingDriveIsConnectedButNotValidAndNotRead) {
  TSmartItem item(7, "EN");
  EXPECT_FALSE(item.isValid());
  EXPECT_NE(item.COMService(), nullptr);
  EXPECT_EQ(service_.Count("SetLanguage"), 1);
  EXPECT_EQ(service_.Count("GetModelName"), 0);
  EXPECT_EQ(item.Health(), -1.0);
  EXPECT_EQ(item.Temperature(), -1);
  EXPECT_EQ(item.Capacity(), 0);
}

// Two checks plus one per wait gives 2 + 50 = 52. Fifty waits add up to 5000 ms on the test clock,
// or 100 ms each. The service is released once and no drive is ever selected.
TEST_F(DriveClient, ServiceThatNeverInitialisesIsGivenUpAfterFiftyWaits) {
  service_.initializedAfterCalls = 1000;
  TSmartItem item(2, "EN");
  EXPECT_FALSE(item.isValid());
  EXPECT_EQ(item.COMService(), nullptr);
  EXPECT_EQ(service_.released, 1);
  EXPECT_EQ(service_.Count("IsInitialized"), 52);
  EXPECT_EQ(sleeps_, 50);
  EXPECT_EQ(clock_.Now() - 1000, 5000u);
  EXPECT_EQ(service_.Count("SetCurrentDrive"), 0);
}

// The service becomes ready during the wait, after three sleeps, and the drive is then read.
TEST_F(DriveClient, ServiceThatInitialisesDuringTheWaitIsUsed) {
  service_.initializedAfterCalls = 3;
  TSmartItem item(2, "EN");
  EXPECT_TRUE(item.isValid());
  EXPECT_EQ(sleeps_, 3);
}

// A refusing factory leaves no service. UpdateData then fails, and the figures stay neutral.
TEST_F(DriveClient, NoServiceMeansNoConnectionAndNeutralFigures) {
  test::FakeService none;
  test::ScopedFakeService refusing(none, true);
  TSmartItem item(2, "EN");
  EXPECT_FALSE(item.isValid());
  EXPECT_EQ(item.COMService(), nullptr);
  EXPECT_FALSE(item.UpdateData());
  EXPECT_EQ(item.Health(), -1.0);
  EXPECT_EQ(item.Caption(), "");
}

// A single failed read blanks every figure, not just capacity, while validity stays true. Clearing
// the failure and updating again restores the figures.
TEST_F(DriveClient, FailedReadMakesEveryFigureNeutral) {
  TSmartItem item(2, "EN");
  service_.failures["GetCapacity"] = E_FAIL;
  EXPECT_FALSE(item.UpdateData());
  EXPECT_EQ(item.Caption(), "");
  EXPECT_EQ(item.ModelName(), "");
  EXPECT_EQ(item.Serial(), "");
  EXPECT_EQ(item.Health(), -1.0);
  EXPECT_EQ(item.Temperature(), -1);
  EXPECT_EQ(item.DriveString(), "");
  EXPECT_TRUE(item.isValid());  // the state stays
  service_.failures.clear();
  EXPECT_TRUE(item.UpdateData());
  EXPECT_EQ(item.Capacity(), 2000398934016);
}

// An E_UNEXPECTED failure in any of the three construction calls is thrown as EOleException. The
// service is released exactly once before the throw.
TEST_F(DriveClient, FailedConstructionCallReachesTheCaller) {
  for (const char* method : {"IsInitialized", "SetCurrentDrive", "SetLanguage"}) {
    service_.failures = {{method, E_UNEXPECTED}};
    const int released = service_.released;
    EXPECT_THROW(TSmartItem(2, "EN"), EOleException) << method;
    EXPECT_EQ(service_.released, released + 1) << method;
  }
}

// RPC_E_DISCONNECTED is the exception: it counts as having no service, and nothing is thrown.
TEST_F(DriveClient, ConnectionDroppedDuringConstructionCountsAsNone) {
  service_.failures = {{"SetCurrentDrive", RPC_E_DISCONNECTED}};
  TSmartItem item(2, "EN");
  EXPECT_FALSE(item.isValid());
  EXPECT_EQ(item.COMService(), nullptr);
}

}  // namespace
}  // namespace kalvex
