// The desktop settings and drive clients against the built kalvexsvc running on the
// sample machine.

#include <gtest/gtest.h>

#include <set>

#include "desktop/global_config_main.h"
#include "desktop/smart_item.h"
#include "platform/registry/registry.h"
#include "running_kalvexsvc.h"
#include "service/service_config.h"

namespace kalvex {
namespace {

class DesktopAgainstKalvexsvc : public ::testing::Test {
 protected:
  // Each test starts its own kalvexsvc; if it will not start, the message points at its log.
  void SetUp() override { ASSERT_TRUE(service_.Start()) << "see " << service_.LogFile(); }

  static std::string ServiceValue(const std::string& name) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(kServiceConfigKey, false) || !reg.ValueExists(name)) return "<none>";
    return reg.ReadString(name);
  }

  test::RunningKalvexsvc service_;
  // Built before SetUp starts the service; the tests use it only after that.
  TGlobalConfigMain config_;
};

TEST_F(DesktopAgainstKalvexsvc, RelayedWritesReachTheServicesRegistry) {
  config_.SetWarning_Threshold_Health(77);
  config_.SetCritical_Threshold_Temp(65);
  config_.SetUpdateInterval(120000);
  EXPECT_EQ(ServiceValue("Warning_Threshold_Health"), "77");
  EXPECT_EQ(ServiceValue("Critical_Threshold_Temp"), "65");
  // The service stores the interval under the name ThreadUpdateInterval.
  EXPECT_EQ(ServiceValue("ThreadUpdateInterval"), "120000");
  EXPECT_EQ(config_.Warning_Threshold_Health(), 77);
  EXPECT_EQ(config_.Critical_Threshold_Temp(), 65);
  EXPECT_EQ(config_.Warning_Threshold_Perf(), 70);  // the service's default
  EXPECT_EQ(config_.UpdateInterval(), 120000);
}

TEST_F(DesktopAgainstKalvexsvc, RemoteMonitorPortAndPasswordKeepEachOther) {
  EXPECT_EQ(config_.RemotePassword(), "");
  config_.SetRemotePassword("geheim");
  // The service stores the digest, not the password itself.
  EXPECT_EQ(ServiceValue("WebInterfacePW"), RemotePasswordDigest("geheim"));
  config_.SetPort(27999);
  EXPECT_EQ(ServiceValue("WebInterfacePort"), "27999");
  // Changing the port leaves the stored digest in place.
  EXPECT_EQ(ServiceValue("WebInterfacePW"), RemotePasswordDigest("geheim"));
  EXPECT_EQ(config_.RemotePassword(), "SET");
  EXPECT_FALSE(config_.RemoteActive());
  EXPECT_EQ(config_.Port(), 27999);
}

TEST_F(DesktopAgainstKalvexsvc, RulesTravelBothWays) {
  const std::string rules = config_.ActionXML();
  EXPECT_NE(rules.find("RizodUzuroriRules"), std::string::npos) << rules;
  config_.SetActionXML(rules);
  EXPECT_EQ(config_.ActionXML(), rules);
}

TEST_F(DesktopAgainstKalvexsvc, DriveClientsAreValidExactlyForTheServicesDrives) {
  std::set<int32_t> valid;
  // Numbers 0 to 7 all get a connection, but only drives the service knows become valid.
  for (int32_t n = 0; n < 8; ++n) {
    TSmartItem item(n, "EN");
    EXPECT_NE(item.COMService(), nullptr) << n;
    if (item.isValid()) valid.insert(n);
  }
  EXPECT_EQ(valid, (std::set<int32_t>{0, 1, 3, 4}));
  TSmartItem item(3, "DE");
  EXPECT_EQ(item.Caption(), "ST2000DM008-2FR102");
  // The caption and the model name are the same text.
  EXPECT_EQ(item.ModelName(), item.Caption());
  EXPECT_EQ(item.Capacity(), 2000398934016);
  EXPECT_GE(item.Health(), 0.0);
  EXPECT_LE(item.Health(), 1.0);
  EXPECT_TRUE(item.UpdateData());
  // A number far outside the probed range gives an invalid item with an empty caption.
  TSmartItem missing(200, "EN");
  EXPECT_FALSE(missing.isValid());
  EXPECT_EQ(missing.Caption(), "");
}

TEST_F(DesktopAgainstKalvexsvc, StoppedServiceGivesNeutralValuesWithoutErrors) {
  TSmartItem before(0, "EN");
  ASSERT_TRUE(before.isValid());
  EXPECT_EQ(service_.Stop(), 0);
  EXPECT_FALSE(before.UpdateData());  // the dropped connection reads neutral
  // The failed update leaves health at -1.0.
  EXPECT_EQ(before.Health(), -1.0);
  TSmartItem after(0, "EN");
  EXPECT_FALSE(after.isValid());
  // A new item gets no connection at all, and the settings below read neutral values without
  // raising.
  EXPECT_EQ(after.COMService(), nullptr);
  EXPECT_EQ(config_.Warning_Threshold_Health(), 0);
  EXPECT_EQ(config_.Port(), 0);
  EXPECT_EQ(config_.RemotePassword(), "");
  EXPECT_EQ(config_.ActionXML(), "");
  EXPECT_NO_THROW(config_.SetUpdateInterval(60000));
}

}  // namespace
}  // namespace kalvex
