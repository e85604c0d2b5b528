#include "desktop/global_config_main.h"

#include <cstdlib>
#include <exception>

#include "desktop/kalvex_svc_client.h"
#include "desktop/product_constants.h"
#include "desktop/program_paths.h"
#include "desktop/settings_service_check.h"
#include "platform/base/debug_output.h"
#include "platform/shell/autostart_list.h"
#include "platform/text/password_digest.h"
#include "settings/published.h"
#include "settings/rtti_list.h"
#include "settings/rtti_prop.h"

namespace kalvex {
namespace {

constexpr const char* kTrayTool = "varoruzeri";

std::unique_ptr<TGlobalConfigMain>& Instance() {
  static std::unique_ptr<TGlobalConfigMain> instance;
  return instance;
}

// A refused call and a dropped connection read like an unreachable service.
bool ReadsAsUnavailable(HRESULT hr) { return hr == E_ACCESSDENIED || hr == RPC_E_DISCONNECTED; }

// One relayed read: `call(svc, value)` on a fresh connection; `neutral` without one.
template <class T, class Call>
T RelayRead(T neutral, Call call) {
  std::unique_ptr<IKalvexSvc> svc = GetCOMService();
  if (!svc) return neutral;
  T value = neutral;
  const HRESULT hr = call(*svc, value);
  if (ReadsAsUnavailable(hr)) return neutral;
  OleCheck(hr);
  return value;
}

// One strict read: as RelayRead, but what RelayRead answers with `neutral` raises,
// so a dialog never shows a neutral value as the service's and writes it back over
// the real one: Exception(ServiceUnreachableText()) without a service, the refusal
// itself (EOleException, access denied) when the service keeps the value from the user.
template <class T, class Call>
T StrictRead(Call call) {
  std::unique_ptr<IKalvexSvc> svc = GetCOMService();
  if (!svc) throw Exception(ServiceUnreachableText());
  T value{};
  const HRESULT hr = call(*svc, value);
  if (hr == RPC_E_DISCONNECTED) throw Exception(ServiceUnreachableText());
  OleCheck(hr);
  return value;
}

// The relayed or the strict read of one value.
template <class T, class Call>
T ServiceRead(bool strict, T neutral, Call call) {
  return strict ? StrictRead<T>(call) : RelayRead<T>(neutral, call);
}

// One relayed write: `call(svc)` on a fresh connection; nothing without one.
template <class Call>
void RelayWrite(Call call) {
  std::unique_ptr<IKalvexSvc> svc = GetCOMService();
  if (svc) OleCheck(call(*svc));
}

struct TWebStatus {
  bool Active = false;
  int32_t Port = 0;
  bool PasswordSet = false;
};

HRESULT ReadWebStatus(IKalvexSvc& svc, TWebStatus& status) {
  return svc.GetWebInterfaceStatus(status.Active, status.Port, status.PasswordSet);
}

TWebStatus ServiceWebStatus(bool strict) {
  return ServiceRead<TWebStatus>(strict, {}, ReadWebStatus);
}

TWebStatus RelayedWebStatus() { return ServiceWebStatus(false); }

int32_t ServiceThreshold(bool strict, int32_t category, int32_t type) {
  return ServiceRead<int32_t>(strict, 0, [&](IKalvexSvc& svc, int32_t& value) {
    return svc.GetThreshold(category, type, value);
  });
}

int32_t ServiceUpdateInterval(bool strict) {
  return ServiceRead<int32_t>(
      strict, 0, [](IKalvexSvc& svc, int32_t& value) { return svc.GetUpdateInterval(value); });
}

std::string ServiceActionXML(bool strict) {
  return ServiceRead<std::string>(
      strict, "", [](IKalvexSvc& svc, std::string& xml) { return svc.LoadRuleXML(xml); });
}

// Sends the Remote Monitor settings with the two not being changed as the service reported them.
template <class Change>
void ChangeWebInterface(Change change) {
  RelayWrite([&](IKalvexSvc& svc) {
    TWebStatus status;
    OleCheck(ReadWebStatus(svc, status));
    std::string password;  // empty: the service keeps its stored password
    change(status, password);
    return svc.ActivateWebInterface(status.Active, password, status.Port);
  });
}

}  // namespace

TClass TGlobalConfigMain::StaticClass() {
  using C = TGlobalConfigMain;
  static const TClassInfo info(
      "TGlobalConfigMain", TGlobalSettings::StaticClass(),
      {
          Published("ShowGuardOnTop", &C::FShowGuardOnTop),
          Published("AutoStartWithWindows", &C::AutoStartWithWindows, &C::SetAutoStartWithWindows),
          Published("VisibleDrives", &C::FVisibleDrives),
          Published("SubmitLog", &C::FSubmitLog),
          Published("Transparenz", &C::FTransparenz),
          Published("UseScrollLock", &C::FUseScrollLock),
          Published("ShowWelcome", &C::FShowWelcome),
      });
  return &info;
}

TGlobalConfigMain::TGlobalConfigMain() = default;

bool TGlobalConfigMain::AutoStartWithWindows() const {
  return XdgAutostartList().EntryExists(GetProductTitle());
}

void TGlobalConfigMain::SetAutoStartWithWindows(bool v) {
  XdgAutostartList list;
  if (v) {
    list.WriteEntry(GetProductTitle(), ExePath() + kTrayTool);
  } else {
    list.DeleteEntry(GetProductTitle());
  }
}

int32_t TGlobalConfigMain::Threshold(int32_t category, int32_t type) const {
  return ServiceThreshold(false, category, type);
}

void TGlobalConfigMain::SetThreshold(int32_t category, int32_t type, int32_t value) {
  RelayWrite([&](IKalvexSvc& svc) { return svc.SetThreshold(category, type, value); });
}

int32_t TGlobalConfigMain::UpdateInterval() const { return ServiceUpdateInterval(false); }

void TGlobalConfigMain::SetUpdateInterval(int32_t v) {
  RelayWrite([&](IKalvexSvc& svc) { return svc.SetUpdateInterval(v); });
}

int32_t TGlobalConfigMain::Port() const { return RelayedWebStatus().Port; }

void TGlobalConfigMain::SetPort(int32_t v) {
  ChangeWebInterface([&](TWebStatus& status, std::string&) { status.Port = v; });
}

bool TGlobalConfigMain::RemoteActive() const { return RelayedWebStatus().Active; }

void TGlobalConfigMain::SetRemoteActive(bool v) {
  ChangeWebInterface([&](TWebStatus& status, std::string&) { status.Active = v; });
}

std::string TGlobalConfigMain::RemotePassword() const {
  return RelayedWebStatus().PasswordSet ? "SET" : "";
}

void TGlobalConfigMain::SetRemotePassword(const std::string& v) {
  ChangeWebInterface(
      [&](TWebStatus&, std::string& password) { password = RemotePasswordDigest(v); });
}

std::string TGlobalConfigMain::ActionXML() const { return ServiceActionXML(false); }

void TGlobalConfigMain::SetActionXML(const std::string& v) {
  RelayWrite([&](IKalvexSvc& svc) { return svc.SaveRuleXML(v); });
}

TServiceGeneralValues TGlobalConfigMain::StrictGeneralValues() const {
  const TWebStatus web = ServiceWebStatus(true);
  return {web.Port, web.Active, ServiceUpdateInterval(true)};
}

TServiceAlarmValues TGlobalConfigMain::StrictAlarmValues() const {
  TServiceAlarmValues values;
  values.ActionXML = ServiceActionXML(true);
  for (int32_t category = 0; category < 3; ++category) {
    for (int32_t type = 0; type < 2; ++type) {
      values.Thresholds[category * 2 + type] = ServiceThreshold(true, category, type);
    }
  }
  return values;
}

void TGlobalConfigMain::SetLanguage(const std::string& code) {
  RelayWrite([&](IKalvexSvc& svc) { return svc.SetLanguage(code); });
}

std::string RemotePasswordDigest(const std::string& password) { return PasswordDigest(password); }

TGlobalConfigMain& GlobalConfig() {
  if (!Instance()) throw Exception("The desktop settings do not exist");
  return *Instance();
}

bool GlobalConfigExists() { return Instance() != nullptr; }

void CreateGlobalConfig() {
  if (Instance()) return;
  auto config = std::make_unique<TGlobalConfigMain>();
  config->SetRegRootKey(HKEY_CURRENT_USER);
  config->SetRegPath(GetProductRegPath());
  try {
    config->LoadFromRegistry();
  } catch (const std::exception& e) {
    // The base loads every other value and keeps the rejected ones' stored texts.
    OutputDebugString(std::string("EX LoadFromRegistry: ") + e.what());
  }
  Instance() = std::move(config);
  // Registered after the registry's own objects exist, so it runs before they go.
  static const bool atEnd = std::atexit(ReleaseGlobalConfig) == 0;
  (void)atEnd;
}

void ReleaseGlobalConfig() { FreeAndNil(Instance()); }

}  // namespace kalvex
