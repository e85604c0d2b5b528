// The settings, rules and service-state methods of the automation object.

#include "platform/base/debug_output.h"
#include "platform/com/com_wire.h"
#include "platform/text/password_digest.h"
#include "rules/action_rules.h"
#include "service/performance_counters.h"
#include "service/service_config.h"
#include "service/service_thread.h"
#include "service/smart_svc.h"

namespace kalvex {
namespace {

using TGetter = int32_t (TGlobalConfigService::*)() const;
using TSetter = void (TGlobalConfigService::*)(int32_t);

// A pair of member pointers into TGlobalConfigService for one threshold; both stay null for an
// unmapped category.
struct TThresholdAccess {
  TGetter Get = nullptr;
  TSetter Set = nullptr;
};

// Category 0 health, 1 performance, 2 temperature; type 0 warning, any other critical.
// Another category maps to nothing.
TThresholdAccess ThresholdAccess(int32_t category, int32_t threshtype) {
  using C = TGlobalConfigService;
  // Any type other than 0 means critical: (1, 5) selects the critical performance threshold, while
  // (3, 0) selects nothing.
  const bool warning = threshtype == 0;
  switch (category) {
    case 0:
      return warning
                 ? TThresholdAccess{&C::Warning_Threshold_Health, &C::SetWarning_Threshold_Health}
                 : TThresholdAccess{&C::Critical_Threshold_Health,
                                    &C::SetCritical_Threshold_Health};
    case 1:
      return warning
                 ? TThresholdAccess{&C::Warning_Threshold_Perf, &C::SetWarning_Threshold_Perf}
                 : TThresholdAccess{&C::Critical_Threshold_Perf, &C::SetCritical_Threshold_Perf};
    case 2:
      return warning
                 ? TThresholdAccess{&C::Warning_Threshold_Temp, &C::SetWarning_Threshold_Temp}
                 : TThresholdAccess{&C::Critical_Threshold_Temp, &C::SetCritical_Threshold_Temp};
    default:
      return {};
  }
}

// Why rules whose LoadRuleXML answer would not fit one automation message are refused;
// "" for rules that fit and for a text the rule set itself refuses.
std::string TooLargeToLoad(const std::string& xml) {
  // Parses and re-serializes rather than measuring xml, since the read-back text is what
  // LoadRuleXML will send.
  TActionRules rules;
  // Unparsable text returns "" here, so SetRuleXMLString can give its own refusal.
  if (!rules.LoadFromXMLString(xml)) return "";
  try {
    // Encodes exactly the reply LoadRuleXML would produce; a throw means that reply would not fit.
    comwire::EncodeReply({S_OK, {ComValue::BStr(rules.SaveToXMLString())}, {}});
  } catch (const std::exception&) {
    // The shift gives whole MiB, rounding down: a limit of 8388608 bytes prints 8.
    return "The rules are too large: read back, their XML would exceed the " +
           std::to_string(comwire::kMaxPayload >> 20) +
           " MiB one automation message may carry. The rules stay unchanged.";
  }
  return "";
}

std::shared_ptr<TServiceThread> PollingThread() {
  std::shared_ptr<IServiceHost> host = CurrentServiceHost();
  return host ? host->Thread() : nullptr;
}

void UpdatePollingThread() {
  // Nothing happens when the host or its thread is gone.
  if (std::shared_ptr<TServiceThread> thread = PollingThread()) thread->UpdateSettings();
}

}  // namespace

HRESULT TSmartSvc::SetLanguage(const std::string& lang) {
  return Call([&] {
    // This object's language is applied even when the service's language already matches.
    UseLanguage(lang);
    // The language the service already has changes nothing: no write, no cycle.
    if (ServiceConfig().GetLanguage() == lang) return;
    ServiceConfig().SetLanguage(lang);
    UpdatePollingThread();
  });
}

HRESULT TSmartSvc::SetOwnLanguage(const std::string& lang) {
  return Call([&] { UseLanguage(lang); });
}

void TSmartSvc::UseLanguage(const std::string& lang) {
  FLanguage = lang;
  WithDrive([](TSmartDrive&) {});  // the look-up hands the language to the drive
}

HRESULT TSmartSvc::GetLanguage(std::string& language) {
  language.clear();
  return Call([&] { language = FLanguage; });
}

HRESULT TSmartSvc::LastUpdate(uint32_t& tickcount) {
  return Call([&] {
    std::shared_ptr<IServiceHost> host = CurrentServiceHost();
    tickcount = host ? host->LastUpdate() : 0;
  });
}

HRESULT TSmartSvc::IsInitialized(int32_t& res) {
  return Call([&] {
    std::shared_ptr<IServiceHost> host = CurrentServiceHost();
    res = host && host->isReady() ? 1 : 0;
  });
}

HRESULT TSmartSvc::SetUpdateInterval(int32_t interval) {
  return Call([&] {
    // The interval is saved before the polling thread is told to update.
    ServiceConfig().SetThreadUpdateInterval(interval);
    ServiceConfig().SaveToRegistry();
    UpdatePollingThread();
  });
}

HRESULT TSmartSvc::GetUpdateInterval(int32_t& interval) {
  return Call([&] { interval = ServiceConfig().ThreadUpdateInterval(); });
}

HRESULT TSmartSvc::SetThreshold(int32_t category, int32_t threshtype, int32_t value) {
  return Call([&] {
    TThresholdAccess access = ThresholdAccess(category, threshtype);
    // An unmapped category writes nothing, yet the configuration is still saved and the polling
    // thread updated.
    if (access.Set != nullptr) (ServiceConfig().*access.Set)(value);
    ServiceConfig().SaveToRegistry();
    UpdatePollingThread();
  });
}

HRESULT TSmartSvc::GetThreshold(int32_t category, int32_t threshtype, int32_t& result) {
  return Call([&] {
    TThresholdAccess access = ThresholdAccess(category, threshtype);
    // An unmapped category leaves result as the caller passed it.
    if (access.Get != nullptr) result = (ServiceConfig().*access.Get)();
  });
}

// Refused rules and a rules file that cannot be written are failures the client sees.
HRESULT TSmartSvc::SaveRuleXML(const std::string& xml) {
  std::string refusal;
  const HRESULT hr = Call([&] {
    std::shared_ptr<TServiceThread> thread = PollingThread();
    // With no polling thread, the call succeeds and nothing is stored.
    if (!thread) return;
    try {
      refusal = TooLargeToLoad(xml);
      // A size refusal skips SetRuleXMLString; otherwise that method's non-empty return becomes
      // the refusal text.
      if (refusal.empty()) refusal = thread->SetRuleXMLString(xml);
    } catch (const std::exception& e) {
      OutputDebugString(std::string("EX SaveRuleXML: ") + e.what());
      // Rethrown after logging, so Call turns it into E_UNEXPECTED with the exception's text.
      throw;
    }
  });
  if (FAILED(hr) || refusal.empty()) return hr;
  // Set after Call has released the lock, so the refusal reaches the client as E_INVALIDARG with
  // its text.
  SetErrorInfoText(refusal);
  return E_INVALIDARG;
}

HRESULT TSmartSvc::LoadRuleXML(std::string& xml) {
  xml.clear();
  return Call([&] {
    std::shared_ptr<TServiceThread> thread = PollingThread();
    if (!thread) return;
    try {
      xml = thread->GetRuleXMLString();
    } catch (const std::exception& e) {
      // A failure to read the rules answers an empty text with S_OK.
      xml.clear();
      OutputDebugString(std::string("EX LoadRuleXML: ") + e.what());
    }
  });
}

HRESULT TSmartSvc::ActivateWebInterface(bool Active, const std::string& InterfacePassword,
                                        int32_t Port) {
  return Call([&] {
    TGlobalConfigService& config = ServiceConfig();
    config.SetWebInterfaceActive(Active);
    // An empty password keeps the stored one, while activity and port are always written.
    if (!InterfacePassword.empty()) config.SetWebInterfacePW(InterfacePassword);
    config.SetWebInterfacePort(Port);
    config.SaveToRegistry();
    if (std::shared_ptr<IServiceHost> host = CurrentServiceHost()) host->CheckWebServerStatus();
  });
}

HRESULT TSmartSvc::GetWebInterfaceStatus(bool& IsActive, int32_t& Port, bool& pswset) {
  return Call([&] {
    TGlobalConfigService& config = ServiceConfig();
    Port = config.WebInterfacePort();
    pswset = !IsNoPasswordDigest(config.WebInterfacePW());
    // A stored active flag with no password set reads as inactive, so IsActive is false.
    IsActive = config.WebInterfaceActive() && pswset;
  });
}

// Percent of time as the counters give them; a missing counter adds nothing.
HRESULT TSmartSvc::GetDriveActivity(int32_t activitytype, int32_t& read) {
  return Call([&] {
    read = 0;
    std::shared_ptr<IServiceHost> host = CurrentServiceHost();
    std::shared_ptr<TDrivePerformanceCounters> counters = host ? host->PerfCounter() : nullptr;
    if (!counters) return;
    // The counters stay locked from the update through the reads, so the read and write values
    // come from one update.
    auto lock = counters->Lock();
    counters->UpdateAllCounters();
    auto value = [&](TCounterType type) {
      const TPerformanceCounter* counter = counters->GetCounterByDriveNum(FDriveNum, type);
      return counter != nullptr ? counter->Value() : 0;
    };
    switch (activitytype) {
      case 0:
        read = value(ct_driveread);
        break;
      case 1:
        read = value(ct_drivewrite);
        break;
      case 2:
        // Type 2 adds both values: 30 read and 15 write give 45. An unknown type leaves 0.
        read = value(ct_driveread) + value(ct_drivewrite);
        break;
      default:
        break;
    }
  });
}

}  // namespace kalvex
