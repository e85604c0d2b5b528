/*
 * Carries out each IKalvexSvc method as one invoke of its DISPID through client_. Arguments are
 * packed as ComValues and the expected result types are named. Call rejects failed or ill-typed
 * replies and puts the description in the thread's error information. CallFor then reads the
 * single result through ValueOf. String outputs are cleared before the call, so a failed call
 * leaves them empty, while numeric outputs keep their old value. GetThreshold and
 * GetWebInterfaceStatus read their replies themselves. CreateKalvexSvc makes the remote object and
 * wraps its client in the proxy.
 */
#include "client/kalvex_svc_proxy.h"

namespace kalvex {
namespace {

// Only declared; each specialization reads one ComValue through the accessor of its type, so a T
// without a specialization fails at link time.
template <class T>
T ValueOf(const ComValue& v);
template <>
int32_t ValueOf<int32_t>(const ComValue& v) {
  return v.AsI4();
}
template <>
uint32_t ValueOf<uint32_t>(const ComValue& v) {
  return v.AsUI4();
}
template <>
int64_t ValueOf<int64_t>(const ComValue& v) {
  return v.AsI8();
}
template <>
double ValueOf<double>(const ComValue& v) {
  return v.AsR8();
}
template <>
std::string ValueOf<std::string>(const ComValue& v) {
  return v.AsBStr();
}

// Short names for the two result types most methods expect.
constexpr VarType I4 = VarType::VT_I4;
constexpr VarType BSTR = VarType::VT_BSTR;

}  // namespace

// On a failed invoke the server's description goes into the thread's error information, and its
// result is returned with out untouched. On success the results must match `types` in count and in
// order; an empty `types` demands a reply with no results. Any success code of the reply is passed
// on, not just S_OK.
HRESULT TKalvexSvcProxy::Call(DISPID dispid, std::vector<ComValue> in, std::vector<VarType> types,
                              std::vector<ComValue>& out) {
  ComReply reply = client_->Invoke(dispid, in);
  if (FAILED(reply.hr)) {
    SetErrorInfoText(reply.errorText);
    return reply.hr;
  }
  // The counts are compared first, so the loop below never indexes past reply.out.
  bool typesMatch = reply.out.size() == types.size();
  for (size_t i = 0; typesMatch && i < types.size(); ++i) {
    typesMatch = reply.out[i].type() == types[i];
  }
  if (!typesMatch) {
    SetErrorInfoText("The reply does not carry the results of the method");
    return RPC_E_INVALID_DATA;
  }
  // out is written only for a reply whose results all matched.
  out = std::move(reply.out);
  return reply.hr;
}

// One expected result: when Call succeeds, out holds exactly one value of `type`, so out[0]
// exists; on failure `result` is left as it was.
template <class T>
HRESULT TKalvexSvcProxy::CallFor(DISPID dispid, std::vector<ComValue> in, VarType type, T& result) {
  std::vector<ComValue> out;
  HRESULT hr = Call(dispid, std::move(in), {type}, out);
  if (SUCCEEDED(hr)) result = ValueOf<T>(out[0]);
  return hr;
}

HRESULT TKalvexSvcProxy::SetCurrentDrive(int32_t drivenum, int32_t& ret) {
  return CallFor(dispid::SetCurrentDrive, {ComValue::I4(drivenum)}, I4, ret);
}

HRESULT TKalvexSvcProxy::GetAttributeInformation(int32_t attindex, int32_t attType,
                                                 std::string& info) {
  // Cleared first so that a failed call leaves no earlier text behind.
  info.clear();
  return CallFor(dispid::GetAttributeInformation, {ComValue::I4(attindex), ComValue::I4(attType)},
                 BSTR, info);
}

HRESULT TKalvexSvcProxy::GetAttributeCount(int32_t& count) {
  return CallFor(dispid::GetAttributeCount, {}, I4, count);
}

HRESULT TKalvexSvcProxy::SetLanguage(const std::string& lang) {
  std::vector<ComValue> out;
  // No results are expected; a reply that carries any fails with RPC_E_INVALID_DATA.
  return Call(dispid::SetLanguage, {ComValue::BStr(lang)}, {}, out);
}

HRESULT TKalvexSvcProxy::GetHealth(int32_t method, double& health) {
  return CallFor(dispid::GetHealth, {ComValue::I4(method)}, VarType::VT_R8, health);
}

HRESULT TKalvexSvcProxy::GetPerformance(int32_t method, double& perf) {
  return CallFor(dispid::GetPerformance, {ComValue::I4(method)}, VarType::VT_R8, perf);
}

HRESULT TKalvexSvcProxy::GetTemperature(int32_t& temp) {
  return CallFor(dispid::GetTemperature, {}, I4, temp);
}

HRESULT TKalvexSvcProxy::GetModelName(std::string& name) {
  name.clear();
  return CallFor(dispid::GetModelName, {}, BSTR, name);
}

HRESULT TKalvexSvcProxy::GetFirmWare(std::string& firmware) {
  firmware.clear();
  return CallFor(dispid::GetFirmWare, {}, BSTR, firmware);
}

HRESULT TKalvexSvcProxy::GetCapacity(int64_t& capacity) {
  return CallFor(dispid::GetCapacity, {}, VarType::VT_I8, capacity);
}

HRESULT TKalvexSvcProxy::GetSerial(std::string& serial) {
  serial.clear();
  return CallFor(dispid::GetSerial, {}, BSTR, serial);
}

HRESULT TKalvexSvcProxy::GetPartitionCount(int32_t& count) {
  return CallFor(dispid::GetPartitionCount, {}, I4, count);
}

HRESULT TKalvexSvcProxy::GetPartitionInformation(int32_t partition, int32_t infotype,
                                                 std::string& data) {
  data.clear();
  return CallFor(dispid::GetPartitionInformation, {ComValue::I4(partition), ComValue::I4(infotype)},
                 BSTR, data);
}

HRESULT TKalvexSvcProxy::SendLogToURL(const std::string& url) {
  std::vector<ComValue> out;
  return Call(dispid::SendLogToURL, {ComValue::BStr(url)}, {}, out);
}

HRESULT TKalvexSvcProxy::IsNewDrive(int32_t& known) {
  return CallFor(dispid::IsNewDrive, {}, I4, known);
}

HRESULT TKalvexSvcProxy::IsDriveInDB(int32_t& inDB) {
  return CallFor(dispid::IsDriveInDB, {}, I4, inDB);
}

HRESULT TKalvexSvcProxy::LastUpdate(uint32_t& tickcount) {
  return CallFor(dispid::LastUpdate, {}, VarType::VT_UI4, tickcount);
}

HRESULT TKalvexSvcProxy::GetPowerOnHours(int32_t& hours) {
  return CallFor(dispid::GetPowerOnHours, {}, I4, hours);
}

HRESULT TKalvexSvcProxy::SetUpdateInterval(int32_t interval) {
  std::vector<ComValue> out;
  return Call(dispid::SetUpdateInterval, {ComValue::I4(interval)}, {}, out);
}

HRESULT TKalvexSvcProxy::GetUpdateInterval(int32_t& interval) {
  return CallFor(dispid::GetUpdateInterval, {}, I4, interval);
}

HRESULT TKalvexSvcProxy::SetThreshold(int32_t category, int32_t threshtype, int32_t value) {
  std::vector<ComValue> out;
  return Call(dispid::SetThreshold,
              {ComValue::I4(category), ComValue::I4(threshtype), ComValue::I4(value)}, {}, out);
}

// A category the service does not map answers success without a value: `result` stays.
HRESULT TKalvexSvcProxy::GetThreshold(int32_t category, int32_t threshtype, int32_t& result) {
  // Not routed through Call, because a reply with no results must be accepted here.
  ComReply reply =
      client_->Invoke(dispid::GetThreshold, {ComValue::I4(category), ComValue::I4(threshtype)});
  if (FAILED(reply.hr)) {
    SetErrorInfoText(reply.errorText);
    return reply.hr;
  }
  // No results: success with `result` unchanged.
  if (reply.out.empty()) return reply.hr;
  // Otherwise the reply must hold exactly one VT_I4.
  if (reply.out.size() != 1 || reply.out[0].type() != I4) {
    SetErrorInfoText("The reply does not carry the results of the method");
    return RPC_E_INVALID_DATA;
  }
  result = reply.out[0].AsI4();
  return reply.hr;
}

HRESULT TKalvexSvcProxy::SaveRuleXML(const std::string& xml) {
  std::vector<ComValue> out;
  return Call(dispid::SaveRuleXML, {ComValue::BStr(xml)}, {}, out);
}

HRESULT TKalvexSvcProxy::LoadRuleXML(std::string& xml) {
  xml.clear();
  return CallFor(dispid::LoadRuleXML, {}, BSTR, xml);
}

HRESULT TKalvexSvcProxy::IsInitialized(int32_t& res) {
  return CallFor(dispid::IsInitialized, {}, I4, res);
}

HRESULT TKalvexSvcProxy::GetDriveActivity(int32_t activitytype, int32_t& read) {
  return CallFor(dispid::GetDriveActivity, {ComValue::I4(activitytype)}, I4, read);
}

HRESULT TKalvexSvcProxy::GetDriveLetters(std::string& letters) {
  letters.clear();
  return CallFor(dispid::GetDriveLetters, {}, BSTR, letters);
}

HRESULT TKalvexSvcProxy::ActivateWebInterface(bool Active, const std::string& InterfacePassword,
                                              int32_t Port) {
  std::vector<ComValue> out;
  return Call(dispid::ActivateWebInterface,
              {ComValue::Bool(Active), ComValue::BStr(InterfacePassword), ComValue::I4(Port)}, {},
              out);
}

HRESULT TKalvexSvcProxy::GetWebInterfaceStatus(bool& IsActive, int32_t& Port, bool& pswset) {
  std::vector<ComValue> out;
  // Three results in this order; after success out[0] to out[2] all exist with these types.
  HRESULT hr = Call(dispid::GetWebInterfaceStatus, {},
                    {VarType::VT_BOOL, VarType::VT_I4, VarType::VT_BOOL}, out);
  if (SUCCEEDED(hr)) {
    IsActive = out[0].AsBool();
    Port = out[1].AsI4();
    pswset = out[2].AsBool();
  }
  return hr;
}

HRESULT TKalvexSvcProxy::GetLanguage(std::string& language) {
  language.clear();
  return CallFor(dispid::GetLanguage, {}, BSTR, language);
}

// svc is reset first, so on failure the caller holds no object; on success the proxy takes
// ownership of the created client.
HRESULT CreateKalvexSvc(std::unique_ptr<IKalvexSvc>& svc) {
  svc.reset();
  std::unique_ptr<ComClient> client;
  HRESULT hr = CoCreateInstance(CLSID_KalvexSvs, kKalvexSvsProgID, client);
  if (FAILED(hr)) return hr;
  svc = std::make_unique<TKalvexSvcProxy>(std::move(client));
  return S_OK;
}

}  // namespace kalvex
