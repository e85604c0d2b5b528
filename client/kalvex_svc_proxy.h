/*
 * Declares the proxy that owns one ComClient and overrides each automation method of IKalvexSvc.
 * It does not override GetAttributeTable, so the table comes from the base version, one
 * GetAttributeCount call and then one GetAttributeInformation call per column. Call and CallFor
 * are the only paths from the overrides to the client, apart from GetThreshold, which reads its
 * reply itself.
 */
#pragma once
// The client end of IKalvexSvc: every method is one late-bound call over a ComClient.
// A reply whose results do not have the method's types fails with RPC_E_INVALID_DATA.

#include <memory>

#include "client/kalvex_svc_intf.h"

namespace kalvex {

// Holds no state besides the client, so every method call is an independent round trip.
class TKalvexSvcProxy : public IKalvexSvc {
 public:
  // Every method dereferences client_ without a check, so `client` must not be null;
  // CreateKalvexSvc passes only a successfully created client.
  explicit TKalvexSvcProxy(std::unique_ptr<ComClient> client) : client_(std::move(client)) {}

  HRESULT SetCurrentDrive(int32_t drivenum, int32_t& ret) override;
  HRESULT GetAttributeInformation(int32_t attindex, int32_t attType, std::string& info) override;
  HRESULT GetAttributeCount(int32_t& count) override;
  HRESULT SetLanguage(const std::string& lang) override;
  HRESULT GetHealth(int32_t method, double& health) override;
  HRESULT GetPerformance(int32_t method, double& perf) override;
  HRESULT GetTemperature(int32_t& temp) override;
  HRESULT GetModelName(std::string& name) override;
  HRESULT GetFirmWare(std::string& firmware) override;
  HRESULT GetCapacity(int64_t& capacity) override;
  HRESULT GetSerial(std::string& serial) override;
  HRESULT GetPartitionCount(int32_t& count) override;
  HRESULT GetPartitionInformation(int32_t partition, int32_t infotype, std::string& data) override;
  HRESULT SendLogToURL(const std::string& url) override;
  HRESULT IsNewDrive(int32_t& known) override;
  HRESULT IsDriveInDB(int32_t& inDB) override;
  HRESULT LastUpdate(uint32_t& tickcount) override;
  HRESULT GetPowerOnHours(int32_t& hours) override;
  HRESULT SetUpdateInterval(int32_t interval) override;
  HRESULT GetUpdateInterval(int32_t& interval) override;
  HRESULT SetThreshold(int32_t category, int32_t threshtype, int32_t value) override;
  HRESULT GetThreshold(int32_t category, int32_t threshtype, int32_t& result) override;
  HRESULT SaveRuleXML(const std::string& xml) override;
  HRESULT LoadRuleXML(std::string& xml) override;
  HRESULT IsInitialized(int32_t& res) override;
  HRESULT GetDriveActivity(int32_t activitytype, int32_t& read) override;
  HRESULT GetDriveLetters(std::string& letters) override;
  HRESULT ActivateWebInterface(bool Active, const std::string& InterfacePassword,
                               int32_t Port) override;
  HRESULT GetWebInterfaceStatus(bool& IsActive, int32_t& Port, bool& pswset) override;
  HRESULT GetLanguage(std::string& language) override;

 private:
  // One call; on success the reply's results must have `types` (nullptr: no check).
  HRESULT Call(DISPID dispid, std::vector<ComValue> in, std::vector<VarType> types,
               std::vector<ComValue>& out);
  // For methods with exactly one result: checks it against `type` and converts it with ValueOf
  // into `result`.
  template <class T>
  HRESULT CallFor(DISPID dispid, std::vector<ComValue> in, VarType type, T& result);

  // Owned by the proxy, so the remote object's client lives exactly as long as the proxy.
  std::unique_ptr<ComClient> client_;
};

}  // namespace kalvex
