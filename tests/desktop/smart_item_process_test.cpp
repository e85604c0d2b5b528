// A drive client whose service answers from another process but never finishes
// its first cycle: the client gives up after its fifty waits (on the test clock).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "desktop/smart_item.h"
#include "desktop/event_wait.h"
#include "platform/com/com.h"
#include "service/smart_svc.h"
#include "tests/fork_support.h"
#include "tests/service/service_test_support.h"

namespace kalvex {
namespace {

// The automation server in a forked process with a service that never becomes ready.
int RunUnreadyService(Signal& ready, Signal& stop) {
  SetServiceHost(std::make_shared<test::StandInHost>());
  uint32_t cookie = 0;
  if (CoRegisterClassObject(CLSID_KalvexSvs, KalvexSvsClassFactory(), &cookie) != S_OK) return 2;
  ready.Send();
  stop.Wait();
  CoRevokeClassObject(cookie);
  SetServiceHost(nullptr);
  return 0;
}

TEST(DriveClientProcess, ServiceThatNeverInitialisesIsGivenUpAfterAboutFiveSeconds) {
  test::TempFolder root;
  chmod(root.Path().c_str(), 0755);
  test::ScopedRegistry registry;
  setenv("KALVEX_RUN_DIR", (root.Path() + "run").c_str(), 1);
  RegisterLocalServer(CLSID_KalvexSvs, kKalvexSvsProgID, "KALVEX drive service",
                      "/usr/sbin/kalvexsvc");
  Signal ready, stop;
  const pid_t server = Fork([&] { return RunUnreadyService(ready, stop); });
  ASSERT_TRUE(ready.Wait());

  test::TestClock clock(1000);
  int sleeps = 0;
  SetSleepForTesting([&](uint32_t ms) {
    clock.Set(clock.Now() + ms);
    ++sleeps;
  });
  {
    TSmartItem item(0, "EN");
    EXPECT_FALSE(item.isValid());
    EXPECT_EQ(item.COMService(), nullptr);
    EXPECT_EQ(item.Health(), -1.0);
  }
  SetSleepForTesting(nullptr);
  EXPECT_EQ(sleeps, 50);
  EXPECT_EQ(clock.Now() - 1000, 5000u);
  stop.Send();
  EXPECT_EQ(ExitStatus(server), 0);
}

}  // namespace
}  // namespace kalvex
