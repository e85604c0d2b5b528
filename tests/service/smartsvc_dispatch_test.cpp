// The automation object's late-bound entry: argument checks and the access rule.

#include <gtest/gtest.h>
#include <unistd.h>

#include "service/kalvex_svc_in_process.h"
#include "service/smart_svc.h"
#include "service_test_support.h"

namespace kalvex {
namespace {

// The uid and gid given to callers that should count as other users.
constexpr uid_t kNobody = 65534;

// Out of process (last field false) and not root; this is the default caller of Call.
ComCaller OtherUser() { return ComCaller{12345, kNobody, kNobody, false}; }

class SmartSvcDispatchTest : public ::testing::Test {
 protected:
  // Drive 3 is the only drive the host knows, and setting the drives marks the host ready.
  SmartSvcDispatchTest() {
    SetMachineForTesting(test::SampleMachine());
    CreateServiceConfig();
    host_->SetDrives({test::BuildSharedDrive(3)});
    SetServiceHost(host_);
  }
  // Undoes the setup in reverse, so later tests start with no host, config or machine.
  ~SmartSvcDispatchTest() override {
    SetServiceHost(nullptr);
    ReleaseServiceConfig();
    SetMachineForTesting(nullptr);
  }

  ComReply Call(DISPID dispid, std::vector<ComValue> in, const ComCaller& caller = OtherUser()) {
    return svc_.Invoke(dispid, in, caller);
  }

  // Declared first, so its environment variables are set before the constructor body calls
  // CreateServiceConfig, and they stay set until after the destructor body releases it.
  test::ScopedRegistry registry_;
  std::shared_ptr<test::StandInHost> host_ = std::make_shared<test::StandInHost>();
  TSmartSvc svc_;
};

TEST_F(SmartSvcDispatchTest, BadCallsAreRefusedBeforeTheMethodRuns) {
  // Two unknown dispids, a wrong argument count each way, a string or real where an integer is
  // expected, and an integer where ActivateWebInterface takes a Bool.
  const struct {
    DISPID dispid;
    std::vector<ComValue> in;
    HRESULT hr;
  } cases[] = {
      {200, {}, DISP_E_MEMBERNOTFOUND},
      {231, {}, DISP_E_MEMBERNOTFOUND},
      {dispid::SetCurrentDrive, {}, DISP_E_BADPARAMCOUNT},
      {dispid::GetModelName, {ComValue::I4(1)}, DISP_E_BADPARAMCOUNT},
      {dispid::SetCurrentDrive, {ComValue::BStr("3")}, DISP_E_TYPEMISMATCH},
      {dispid::GetAttributeInformation, {ComValue::I4(0), ComValue::R8(1)}, DISP_E_TYPEMISMATCH},
      {dispid::ActivateWebInterface,
       {ComValue::I4(1), ComValue::BStr(""), ComValue::I4(80)},
       DISP_E_TYPEMISMATCH},
  };
  for (const auto& c : cases) {
    ComReply reply = Call(c.dispid, c.in);
    EXPECT_EQ(reply.hr, c.hr) << c.dispid;
    // A refused call returns no results but always carries error text.
    EXPECT_TRUE(reply.out.empty());
    EXPECT_FALSE(reply.errorText.empty());
  }
  // The refused SetCurrentDrive selected nothing, so the temperature still reads -1.
  ComReply stillUnselected = Call(dispid::GetTemperature, {});
  EXPECT_EQ(stillUnselected.out, std::vector<ComValue>{ComValue::I4(-1)});
}

TEST_F(SmartSvcDispatchTest, EachDispidCallsItsMethodWithTypedResults) {
  // The result 0 marks success. The values that follow come from the sample machine's drive 3.
  EXPECT_EQ(Call(dispid::SetCurrentDrive, {ComValue::I4(3)}).out,
            std::vector<ComValue>{ComValue::I4(0)});
  EXPECT_EQ(Call(dispid::GetModelName, {}).out,
            std::vector<ComValue>{ComValue::BStr("ST2000DM008-2FR102")});
  EXPECT_EQ(Call(dispid::GetTemperature, {}).out, std::vector<ComValue>{ComValue::I4(63)});
  EXPECT_EQ(Call(dispid::GetCapacity, {}).out, std::vector<ComValue>{ComValue::I8(2000398934016)});
  // The host has no thread, so StandInHost reports 0.
  EXPECT_EQ(Call(dispid::LastUpdate, {}).out, std::vector<ComValue>{ComValue::UI4(0)});
  EXPECT_EQ(Call(dispid::GetHealth, {ComValue::I4(0)}).out[0].type(), VarType::VT_R8);
  EXPECT_EQ(
      Call(dispid::GetWebInterfaceStatus, {}).out,
      (std::vector<ComValue>{ComValue::Bool(false), ComValue::I4(27018), ComValue::Bool(false)}));
  EXPECT_EQ(Call(dispid::GetThreshold, {ComValue::I4(0), ComValue::I4(5)}).out,
            std::vector<ComValue>{ComValue::I4(40)});
  // The call succeeds with S_OK, but no result is written for this pair.
  ComReply unmapped = Call(dispid::GetThreshold, {ComValue::I4(3), ComValue::I4(0)});
  EXPECT_EQ(unmapped.hr, S_OK);
  EXPECT_TRUE(unmapped.out.empty());  // the result is not written
}

TEST_F(SmartSvcDispatchTest, MethodFailureCarriesItsTextAndNoResults) {
  Call(dispid::SetCurrentDrive, {ComValue::I4(3)});
  // Index -1 fails with E_UNEXPECTED and the method's own text, and no results are returned.
  ComReply reply = Call(dispid::GetAttributeInformation, {ComValue::I4(-1), ComValue::I4(0)});
  EXPECT_EQ(reply.hr, E_UNEXPECTED);
  EXPECT_EQ(reply.errorText, "List index out of bounds (-1)");
  EXPECT_TRUE(reply.out.empty());
}

TEST_F(SmartSvcDispatchTest, SettingsChangesAreRefusedToOtherUsers) {
  const struct {
    DISPID dispid;
    std::vector<ComValue> in;
  } changes[] = {
      {dispid::SetThreshold, {ComValue::I4(0), ComValue::I4(0), ComValue::I4(1)}},
      {dispid::SetUpdateInterval, {ComValue::I4(1)}},
      {dispid::SaveRuleXML, {ComValue::BStr("<RizodUzuroriRules/>")}},
      {dispid::LoadRuleXML, {}},
      {dispid::ActivateWebInterface, {ComValue::Bool(true), ComValue::BStr("X"), ComValue::I4(1)}},
  };
  // Each change is refused with E_ACCESSDENIED before it runs, and the error text names kalvex.
  for (const auto& c : changes) {
    ComReply reply = Call(c.dispid, c.in);
    EXPECT_EQ(reply.hr, E_ACCESSDENIED) << c.dispid;
    EXPECT_NE(reply.errorText.find("kalvex"), std::string::npos);
  }
  // The settings are unchanged after the refused calls.
  EXPECT_EQ(ServiceConfig().Warning_Threshold_Health(), 80);
  EXPECT_EQ(ServiceConfig().ThreadUpdateInterval(), 300000);
  EXPECT_EQ(ServiceConfig().WebInterfacePW(), "");
  // The refused ActivateWebInterface never reached the host's CheckWebServerStatus.
  EXPECT_EQ(host_->webChecks, 0);
  // Reading stays open to everyone.
  EXPECT_EQ(Call(dispid::GetThreshold, {ComValue::I4(0), ComValue::I4(0)}).hr, S_OK);
  // The language of their own object only: the service's stays as it is.
  EXPECT_EQ(Call(dispid::SetLanguage, {ComValue::BStr("DE")}).hr, S_OK);
  EXPECT_EQ(Call(dispid::GetLanguage, {}).out, std::vector<ComValue>{ComValue::BStr("DE")});
  EXPECT_EQ(ServiceConfig().GetLanguage(), "EN");
}

TEST_F(SmartSvcDispatchTest, TrustedCallersMayChangeSettings) {
  const ComCaller trusted[] = {
      {0, kNobody, kNobody, true},       // in process
      {1, 0, 0, false},                  // root
      {1, geteuid(), getegid(), false},  // the service's own user
  };
  // The pre-increment gives 11, 12 and 13, so each caller's write can be told apart from the one
  // before it.
  int32_t value = 10;
  for (const ComCaller& caller : trusted) {
    ComReply reply = Call(dispid::SetThreshold,
                          {ComValue::I4(2), ComValue::I4(1), ComValue::I4(++value)}, caller);
    EXPECT_EQ(reply.hr, S_OK) << caller.uid;
    EXPECT_EQ(ServiceConfig().Critical_Threshold_Temp(), value);
    const std::string language = std::to_string(value) + "L";
    EXPECT_EQ(Call(dispid::SetLanguage, {ComValue::BStr(language)}, caller).hr, S_OK);
    EXPECT_EQ(ServiceConfig().GetLanguage(), language);
  }
}

TEST(KalvexSvcInProcess, CreationNeedsTheClassObjectOfThisProcess) {
  test::ScopedRegistry registry;
  CreateServiceConfig();
  std::shared_ptr<IKalvexSvc> svc;
  // Without a registered class object, creation fails and leaves svc null.
  EXPECT_EQ(CreateKalvexSvcInProcess(svc), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(svc, nullptr);
  uint32_t cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_KalvexSvs, KalvexSvsClassFactory(), &cookie), S_OK);
  ASSERT_EQ(CreateKalvexSvcInProcess(svc), S_OK);
  std::shared_ptr<IKalvexSvc> other;
  ASSERT_EQ(CreateKalvexSvcInProcess(other), S_OK);
  EXPECT_NE(svc, other);                         // one object per creation
  // Both objects share the service config, so a threshold set through one is read back through the
  // other.
  EXPECT_EQ(svc->SetThreshold(0, 1, 33), S_OK);  // in-process callers are trusted
  int32_t value = 0;
  EXPECT_EQ(other->GetThreshold(0, 1, value), S_OK);
  EXPECT_EQ(value, 33);
  // Revoking the class object leaves no registration behind for later tests.
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  ReleaseServiceConfig();
}

}  // namespace
}  // namespace kalvex
