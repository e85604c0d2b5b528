/*
 * Stands in for the kalvexsvc client so desktop tests can run without a real service. FakeService
 * holds the script and the log. Each FakeKalvexSvc the factory creates adds one to connections,
 * and adds one to released when it is destroyed. Every method except the E_FAIL stubs goes through
 * FakeService::Result, which logs the method name, tells onCall and returns the scripted failure
 * or S_OK. Drive getters read the drive that SetCurrentDrive picked, while settings methods read
 * and write FakeService fields, so one connection's write is seen by the next. ScopedFakeService
 * installs the factory for its lifetime, so the FakeService it names must outlive it.
 */
#pragma once
// A scripted IKalvexSvc for the desktop tests: every connection the factory makes
// shares one state, which records the calls and answers from its fields; any
// method can be made to fail by name.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/kalvex_svc_client.h"

namespace kalvex::test {

// What the drive getters return. A default FakeDrive (health and performance 1.0, temperature 30,
// capacity 0, empty texts) is what they get for a drive number that is not in drives.
struct FakeDrive {
  std::string model, firmware, serial, letters;
  double health = 1.0, performance = 1.0;
  int32_t temperature = 30;
  int64_t capacity = 0;
};

struct FakeService {
  int initializedAfterCalls = 0;  // IsInitialized answers 1 from this call on (0-based)
  std::map<int32_t, FakeDrive> drives;
  // Indexed [category][type] exactly as SetThreshold and GetThreshold receive them, with no bounds
  // check, so category must be 0 to 2 and type 0 or 1.
  int32_t thresholds[3][2] = {{70, 40}, {60, 30}, {50, 60}};
  bool webActive = false, webPasswordSet = false;
  int32_t webPort = 27018;
  std::string webPasswordSent, rules;
  std::vector<std::array<int32_t, 3>> thresholdsSent;  // (category, type, value) per write
  // A method name missing from this map answers S_OK.
  std::map<std::string, HRESULT> failures;  // method name -> result
  std::vector<std::string> calls;
  // Called after the call is logged and before its result is looked up.
  std::function<void(const std::string& method)> onCall;  // told of every call
  int connections = 0, released = 0;

  // Counts by scanning the whole log, so it includes every logged attempt, including refused ones.
  int Count(const std::string& method) const {
    int n = 0;
    for (const std::string& call : calls) n += call == method;
    return n;
  }
  // Logs the call before looking up a failure, so calls lists every attempt and not only the
  // successful ones.
  HRESULT Result(const std::string& method) {
    calls.push_back(method);
    if (onCall) onCall(method);
    auto it = failures.find(method);
    return it == failures.end() ? S_OK : it->second;
  }
};

class FakeKalvexSvc : public IKalvexSvc {
 public:
  explicit FakeKalvexSvc(FakeService& s) : s_(s) { ++s_.connections; }
  ~FakeKalvexSvc() override { ++s_.released; }

  // Sets ret to 0 for a drive in drives and 1 otherwise; drive_ changes in both cases, even when
  // the call is scripted to fail.
  HRESULT SetCurrentDrive(int32_t n, int32_t& ret) override {
    drive_ = n;
    ret = s_.drives.count(n) != 0 ? 0 : 1;
    return s_.Result("SetCurrentDrive");
  }
  // These stubs return E_FAIL without logging, so neither failures nor calls ever involve them.
  HRESULT GetAttributeInformation(int32_t, int32_t, std::string&) override { return Unused(); }
  HRESULT GetAttributeCount(int32_t&) override { return Unused(); }
  HRESULT SetLanguage(const std::string& lang) override {
    language = lang;
    return s_.Result("SetLanguage");
  }
  HRESULT GetHealth(int32_t, double& v) override { return Read("GetHealth", v, Drive().health); }
  HRESULT GetPerformance(int32_t, double& v) override {
    return Read("GetPerformance", v, Drive().performance);
  }
  HRESULT GetTemperature(int32_t& v) override {
    return Read("GetTemperature", v, Drive().temperature);
  }
  HRESULT GetModelName(std::string& v) override { return Read("GetModelName", v, Drive().model); }
  HRESULT GetFirmWare(std::string& v) override { return Read("GetFirmWare", v, Drive().firmware); }
  HRESULT GetCapacity(int64_t& v) override { return Read("GetCapacity", v, Drive().capacity); }
  HRESULT GetSerial(std::string& v) override { return Read("GetSerial", v, Drive().serial); }
  HRESULT GetPartitionCount(int32_t&) override { return Unused(); }
  HRESULT GetPartitionInformation(int32_t, int32_t, std::string&) override { return Unused(); }
  HRESULT SendLogToURL(const std::string&) override { return Unused(); }
  HRESULT IsNewDrive(int32_t&) override { return Unused(); }
  HRESULT IsDriveInDB(int32_t&) override { return Unused(); }
  HRESULT LastUpdate(uint32_t&) override { return Unused(); }
  HRESULT GetPowerOnHours(int32_t&) override { return Unused(); }
  HRESULT SetUpdateInterval(int32_t) override { return s_.Result("SetUpdateInterval"); }
  // Always reads 300000, and SetUpdateInterval drops its argument, so a test can only check that
  // the interval was sent.
  HRESULT GetUpdateInterval(int32_t& v) override { return Read("GetUpdateInterval", v, 300000); }
  // State changes before Result runs, so a write scripted to fail still updates thresholds and
  // thresholdsSent.
  HRESULT SetThreshold(int32_t c, int32_t t, int32_t value) override {
    s_.thresholds[c][t] = value;
    s_.thresholdsSent.push_back({c, t, value});
    return s_.Result("SetThreshold");
  }
  HRESULT GetThreshold(int32_t c, int32_t t, int32_t& v) override {
    return Read("GetThreshold", v, s_.thresholds[c][t]);
  }
  HRESULT SaveRuleXML(const std::string& xml) override {
    s_.rules = xml;
    return s_.Result("SaveRuleXML");
  }
  HRESULT LoadRuleXML(std::string& v) override { return Read("LoadRuleXML", v, s_.rules); }
  HRESULT IsInitialized(int32_t& v) override {
    // Count runs before Result logs this call, so it counts only earlier calls. With
    // initializedAfterCalls = 2 the answers are 0, 0, then 1 from the third call on.
    v = s_.Count("IsInitialized") >= s_.initializedAfterCalls ? 1 : 0;
    return s_.Result("IsInitialized");
  }
  HRESULT GetDriveActivity(int32_t, int32_t&) override { return Unused(); }
  HRESULT GetDriveLetters(std::string& v) override {
    return Read("GetDriveLetters", v, Drive().letters);
  }
  HRESULT ActivateWebInterface(bool active, const std::string& password, int32_t port) override {
    const HRESULT hr = s_.Result("ActivateWebInterface");
    if (FAILED(hr)) return hr;  // a refused call changes nothing
    s_.webActive = active;
    s_.webPort = port;
    s_.webPasswordSent = password;
    // An empty password leaves webPasswordSet as it was, so once it is set nothing here clears it.
    if (!password.empty()) s_.webPasswordSet = true;
    return hr;
  }
  // Unlike Read, this fills the outputs before Result runs, so they are written even when the call
  // is scripted to fail.
  HRESULT GetWebInterfaceStatus(bool& active, int32_t& port, bool& pswset) override {
    active = s_.webActive;
    port = s_.webPort;
    pswset = s_.webPasswordSet;
    return s_.Result("GetWebInterfaceStatus");
  }
  HRESULT GetLanguage(std::string&) override { return Unused(); }

  // Kept per connection rather than in FakeService, so it is lost when the connection is
  // destroyed.
  std::string language;

 private:
  // Returns a copy, so the getters never change drives.
  FakeDrive Drive() const {
    auto it = s_.drives.find(drive_);
    return it == s_.drives.end() ? FakeDrive{} : it->second;
  }
  // Leaves out untouched on a scripted failure, so the caller keeps whatever value it held before.
  template <class T, class U>
  HRESULT Read(const char* method, T& out, const U& value) {
    const HRESULT hr = s_.Result(method);
    if (SUCCEEDED(hr)) out = value;
    return hr;
  }
  HRESULT Unused() { return E_FAIL; }

  FakeService& s_;
  // Stays -1 until SetCurrentDrive runs, so getters called first read a default FakeDrive unless
  // drives has a key of -1.
  int32_t drive_ = -1;
};

// Makes every connection of the desktop code a FakeKalvexSvc over `service` (or,
// with `refuse`, fails to connect), for the life of the object.
class ScopedFakeService {
 public:
  // Captures service by reference. With refuse set, the factory returns CO_E_SERVER_EXEC_FAILURE
  // without building a connection, so connections does not change.
  explicit ScopedFakeService(FakeService& service, bool refuse = false) {
    SetKalvexSvcFactory([&service, refuse](std::unique_ptr<IKalvexSvc>& svc) {
      if (refuse) return CO_E_SERVER_EXEC_FAILURE;
      svc = std::make_unique<FakeKalvexSvc>(service);
      return S_OK;
    });
  }
  ~ScopedFakeService() { SetKalvexSvcFactory(nullptr); }
};

}  // namespace kalvex::test
