// The late-bound entry of the automation object: argument checks, the access rule
// for the settings-changing methods, and the call by DISPID.

#include <map>

#include "service/smart_svc.h"

namespace kalvex {
namespace {

using TArgs = std::vector<ComValue>;
// The caller is passed for the methods whose limits are per user.
using THandler =
    std::function<HRESULT(TSmartSvc&, const TArgs& in, TArgs& out, const ComCaller& caller)>;

// One dispatchable method: its exact argument types in order, whether it is reserved to callers
// who may change settings, and the handler that unpacks the arguments, calls the method and packs
// its outputs.
struct TMember {
  std::vector<VarType> Params;
  bool ChangesSettings = false;
  THandler Handler;
  // Runs instead of Handler for a caller who may not change settings; none: refused.
  THandler Untrusted = nullptr;
};

constexpr VarType I4 = VarType::VT_I4;
constexpr VarType BSTR = VarType::VT_BSTR;
constexpr VarType BOOL = VarType::VT_BOOL;

// A method with no [in] parameter and one [out, retval] result.
template <class T>
THandler Getter(HRESULT (TSmartSvc::*method)(T&), ComValue (*wrap)(T)) {
  return [method, wrap](TSmartSvc& svc, const TArgs&, TArgs& out, const ComCaller&) {
    // The value starts value-initialized and is packed even when the method fails; Invoke then
    // clears the outputs.
    T value{};
    HRESULT hr = (svc.*method)(value);
    out.push_back(wrap(value));
    return hr;
  };
}

// Adapts ComValue::BStr to the wrap signature that Getter takes for string results.
ComValue WrapText(std::string text) { return ComValue::BStr(std::move(text)); }

const std::map<DISPID, TMember>& Members();

}  // namespace

namespace {

// The refusal of a call whose arguments do not fit its method; S_OK when they do.
ComReply Refusal(const TMember& member, const std::vector<ComValue>& in) {
  // The count is checked before any type, so a short argument list reports DISP_E_BADPARAMCOUNT
  // and is never read past its end.
  if (in.size() != member.Params.size()) {
    return {DISP_E_BADPARAMCOUNT, {}, "Invalid number of parameters"};
  }
  for (size_t i = 0; i < in.size(); ++i) {
    // Types must match exactly, with no conversion. The message numbers parameters from 1, so a
    // text in the second place of SetThreshold reports parameter 2.
    if (in[i].type() != member.Params[i]) {
      return {DISP_E_TYPEMISMATCH, {}, "Type mismatch in parameter " + std::to_string(i + 1)};
    }
  }
  // An empty reply carries S_OK, which Invoke reads as no refusal.
  return {};
}

// What runs the call for this caller; null when the caller may not make it.
const THandler* HandlerFor(const TMember& member, const ComCaller& caller) {
  // Methods that change no settings run for every caller; for the others, the caller's identity
  // decides.
  if (!member.ChangesSettings || MayChangeSettings(caller)) return &member.Handler;
  // Only SetLanguage has an Untrusted handler. An untrusted caller of it sets its own object's
  // language, while every other settings method is refused.
  return member.Untrusted ? &member.Untrusted : nullptr;
}

}  // namespace

ComReply TSmartSvc::Invoke(DISPID dispid, const std::vector<ComValue>& in,
                           const ComCaller& caller) {
  auto member = Members().find(dispid);
  // Unknown DISPIDs fail before any argument or caller check.
  if (member == Members().end()) return {DISP_E_MEMBERNOTFOUND, {}, "Member not found"};
  // Arguments are checked before the caller's rights, so an untrusted caller with wrong arguments
  // gets the argument error, not E_ACCESSDENIED.
  ComReply reply = Refusal(member->second, in);
  if (FAILED(reply.hr)) return reply;
  const THandler* handler = HandlerFor(member->second, caller);
  if (handler == nullptr) {
    return {E_ACCESSDENIED,
            {},
            "Access denied: changing the service settings is reserved to root, the service's "
            "user and members of the group \"kalvex\""};
  }
  GetErrorInfoText();  // a stale description must not reach this reply
  // The reply starts as Refusal's S_OK with empty outputs, and the handler appends its values to
  // reply.out.
  reply.hr = (*handler)(*this, in, reply.out, caller);
  if (FAILED(reply.hr)) {
    // Outputs are dropped on failure, so a Getter's default value never reaches the client
    // alongside an error.
    reply.out.clear();
    // The text is whatever SetErrorInfoText stored during this call, from CallFailed or
    // SaveRuleXML.
    reply.errorText = GetErrorInfoText();
  }
  return reply;
}

namespace {

void AddDriveMembers(std::map<DISPID, TMember>& m) {
  using S = TSmartSvc;
  m[dispid::SetCurrentDrive] = {
      {I4}, false, [](S& s, const TArgs& in, TArgs& out, const ComCaller&) {
        int32_t ret = 0;
        HRESULT hr = s.SetCurrentDrive(in[0].AsI4(), ret);
        // ret is packed whether or not the drive exists: 0 for a drive found, 1 for none.
        out.push_back(ComValue::I4(ret));
        return hr;
      }};
  m[dispid::GetAttributeInformation] = {
      {I4, I4}, false, [](S& s, const TArgs& in, TArgs& out, const ComCaller&) {
        std::string info;
        HRESULT hr = s.GetAttributeInformation(in[0].AsI4(), in[1].AsI4(), info);
        out.push_back(ComValue::BStr(info));
        return hr;
      }};
  m[dispid::GetAttributeCount] = {{}, false, Getter<int32_t>(&S::GetAttributeCount, ComValue::I4)};
  // Any caller sets its own object's language; the service's only a trusted one.
  m[dispid::SetLanguage] = {
      {BSTR},
      true,
      [](S& s, const TArgs& in, TArgs&, const ComCaller&) { return s.SetLanguage(in[0].AsBStr()); },
      [](S& s, const TArgs& in, TArgs&, const ComCaller&) {
        return s.SetOwnLanguage(in[0].AsBStr());
      }};
  m[dispid::GetHealth] = {{I4}, false, [](S& s, const TArgs& in, TArgs& out, const ComCaller&) {
                            double value = 0;
                            // The I4 method argument is type-checked and forwarded, though
                            // GetHealth does not read it.
                            HRESULT hr = s.GetHealth(in[0].AsI4(), value);
                            out.push_back(ComValue::R8(value));
                            return hr;
                          }};
  m[dispid::GetPerformance] = {
      {I4}, false, [](S& s, const TArgs& in, TArgs& out, const ComCaller&) {
        double value = 0;
        HRESULT hr = s.GetPerformance(in[0].AsI4(), value);
        out.push_back(ComValue::R8(value));
        return hr;
      }};
  m[dispid::GetTemperature] = {{}, false, Getter<int32_t>(&S::GetTemperature, ComValue::I4)};
  m[dispid::GetModelName] = {{}, false, Getter<std::string>(&S::GetModelName, WrapText)};
  m[dispid::GetFirmWare] = {{}, false, Getter<std::string>(&S::GetFirmWare, WrapText)};
  m[dispid::GetCapacity] = {{}, false, Getter<int64_t>(&S::GetCapacity, ComValue::I8)};
  m[dispid::GetSerial] = {{}, false, Getter<std::string>(&S::GetSerial, WrapText)};
  m[dispid::GetPartitionCount] = {{}, false, Getter<int32_t>(&S::GetPartitionCount, ComValue::I4)};
  m[dispid::GetPartitionInformation] = {
      {I4, I4}, false, [](S& s, const TArgs& in, TArgs& out, const ComCaller&) {
        std::string data;
        HRESULT hr = s.GetPartitionInformation(in[0].AsI4(), in[1].AsI4(), data);
        out.push_back(ComValue::BStr(data));
        return hr;
      }};
  m[dispid::SendLogToURL] = {
      {BSTR}, false, [](S& s, const TArgs& in, TArgs&, const ComCaller& caller) {
        // The remote caller's uid, not this process's, counts against the per-user upload share.
        return s.SendLogToURLAs(in[0].AsBStr(), caller.uid);
      }};
  m[dispid::IsNewDrive] = {{}, false, Getter<int32_t>(&S::IsNewDrive, ComValue::I4)};
  m[dispid::IsDriveInDB] = {{}, false, Getter<int32_t>(&S::IsDriveInDB, ComValue::I4)};
  m[dispid::LastUpdate] = {{}, false, Getter<uint32_t>(&S::LastUpdate, ComValue::UI4)};
  m[dispid::GetPowerOnHours] = {{}, false, Getter<int32_t>(&S::GetPowerOnHours, ComValue::I4)};
}

void AddSettingsMembers(std::map<DISPID, TMember>& m) {
  using S = TSmartSvc;
  // Marked as changing settings, so only callers accepted by MayChangeSettings reach it.
  m[dispid::SetUpdateInterval] = {{I4}, true, [](S& s, const TArgs& in, TArgs&, const ComCaller&) {
                                    return s.SetUpdateInterval(in[0].AsI4());
                                  }};
  m[dispid::GetUpdateInterval] = {{}, false, Getter<int32_t>(&S::GetUpdateInterval, ComValue::I4)};
  m[dispid::SetThreshold] = {
      {I4, I4, I4}, true, [](S& s, const TArgs& in, TArgs&, const ComCaller&) {
        return s.SetThreshold(in[0].AsI4(), in[1].AsI4(), in[2].AsI4());
      }};
  // An unmapped category leaves the result unwritten: the reply then carries no value.
  m[dispid::GetThreshold] = {
      {I4, I4}, false, [](S& s, const TArgs& in, TArgs& out, const ComCaller&) {
        int32_t result = 0;
        HRESULT hr = s.GetThreshold(in[0].AsI4(), in[1].AsI4(), result);
        if (in[0].AsI4() >= 0 && in[0].AsI4() <= 2) out.push_back(ComValue::I4(result));
        return hr;
      }};
  m[dispid::SaveRuleXML] = {{BSTR}, true, [](S& s, const TArgs& in, TArgs&, const ComCaller&) {
                              return s.SaveRuleXML(in[0].AsBStr());
                            }};
  // Reading the rules back is reserved in the same way as a settings change.
  m[dispid::LoadRuleXML] = {{}, true, Getter<std::string>(&S::LoadRuleXML, WrapText)};
  m[dispid::IsInitialized] = {{}, false, Getter<int32_t>(&S::IsInitialized, ComValue::I4)};
  m[dispid::GetDriveActivity] = {
      {I4}, false, [](S& s, const TArgs& in, TArgs& out, const ComCaller&) {
        int32_t value = 0;
        HRESULT hr = s.GetDriveActivity(in[0].AsI4(), value);
        out.push_back(ComValue::I4(value));
        return hr;
      }};
  m[dispid::GetDriveLetters] = {{}, false, Getter<std::string>(&S::GetDriveLetters, WrapText)};
  m[dispid::ActivateWebInterface] = {
      {BOOL, BSTR, I4}, true, [](S& s, const TArgs& in, TArgs&, const ComCaller&) {
        return s.ActivateWebInterface(in[0].AsBool(), in[1].AsBStr(), in[2].AsI4());
      }};
  m[dispid::GetWebInterfaceStatus] = {
      {}, false, [](S& s, const TArgs&, TArgs& out, const ComCaller&) {
        bool active = false, pswset = false;
        int32_t port = 0;
        HRESULT hr = s.GetWebInterfaceStatus(active, port, pswset);
        // Three outputs, in the order active, port, password set.
        out = {ComValue::Bool(active), ComValue::I4(port), ComValue::Bool(pswset)};
        return hr;
      }};
  m[dispid::GetLanguage] = {{}, false, Getter<std::string>(&S::GetLanguage, WrapText)};
}

const std::map<DISPID, TMember>& Members() {
  // Built once on the first call. Initialization of a function-local static is thread-safe, so
  // concurrent first Invokes share one table.
  static const std::map<DISPID, TMember> members = [] {
    std::map<DISPID, TMember> m;
    AddDriveMembers(m);
    AddSettingsMembers(m);
    return m;
  }();
  return members;
}

}  // namespace

ComClassFactory KalvexSvsClassFactory() {
  // Each creation makes a separate object, so each client keeps its own selected drive and
  // language.
  return [] { return std::make_shared<TSmartSvc>(); };
}

}  // namespace kalvex
