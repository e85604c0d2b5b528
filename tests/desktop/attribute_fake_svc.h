#pragma once
// A scripted service that also answers the attribute table, the new-drive question
// and the log upload: attributes as rows of the eight GetAttributeInformation
// texts the table reads (types 0..5, 7, 8, 9).

#include <map>
#include <vector>

#include "fake_kalvex_svc.h"

namespace kalvex::test {

struct FakeAttribute {
  std::string id, name, value, worst, threshold, raw, flags, health, description;
};

struct FakeAttributeService : FakeService {
  std::vector<FakeAttribute> attributes;
  int failAttributeAt = -1;  // GetAttributeInformation fails from this index on
  bool failDescriptions = false;  // GetAttributeInformation fails for descriptions (type 9)
  int32_t isNew = 1;
  std::vector<std::string> uploads;
  int refuseAfterConnections = -1;  // no new connection once this many were made
  int32_t goneAtDrive = -1;         // selecting this drive number ends the service
  int notReadyAfterDrive0 = 0;      // IsInitialized answers 0 this often once drive 0 was selected
  bool drive0Selected = false;
};

class FakeAttributeSvc : public FakeKalvexSvc {
 public:
  explicit FakeAttributeSvc(FakeAttributeService& s) : FakeKalvexSvc(s), a_(s) {}

  HRESULT IsInitialized(int32_t& v) override {
    if (!a_.drive0Selected || a_.notReadyAfterDrive0 == 0) return FakeKalvexSvc::IsInitialized(v);
    --a_.notReadyAfterDrive0;
    v = 0;
    return S_OK;
  }
  HRESULT SetCurrentDrive(int32_t n, int32_t& ret) override {
    if (n == 0) a_.drive0Selected = true;
    if (a_.goneAtDrive < 0 || n < a_.goneAtDrive) return FakeKalvexSvc::SetCurrentDrive(n, ret);
    a_.refuseAfterConnections = 0;
    return RPC_E_DISCONNECTED;
  }
  HRESULT GetAttributeCount(int32_t& count) override {
    count = static_cast<int32_t>(a_.attributes.size());
    return a_.Result("GetAttributeCount");
  }
  HRESULT GetAttributeInformation(int32_t i, int32_t type, std::string& info) override {
    if (a_.failAttributeAt >= 0 && i >= a_.failAttributeAt) return E_FAIL;
    if (a_.failDescriptions && type == 9) return E_FAIL;
    const FakeAttribute& at = a_.attributes.at(i);
    const std::map<int32_t, std::string> texts = {
        {0, at.id},  {1, at.name},  {2, at.threshold}, {3, at.value},      {4, at.worst},
        {5, at.raw}, {7, at.flags}, {8, at.health},    {9, at.description}};
    info = texts.at(type);
    return a_.Result("GetAttributeInformation");
  }
  HRESULT IsNewDrive(int32_t& isNew) override {
    isNew = a_.isNew;
    a_.isNew = 0;  // asking makes the drive known
    return a_.Result("IsNewDrive");
  }
  HRESULT SendLogToURL(const std::string& url) override {
    a_.uploads.push_back(url);
    return a_.Result("SendLogToURL");
  }

 private:
  FakeAttributeService& a_;
};

// Makes every connection a FakeAttributeSvc over `service`, for the life of the object.
class ScopedFakeAttributeService {
 public:
  explicit ScopedFakeAttributeService(FakeAttributeService& service) {
    SetKalvexSvcFactory([&service](std::unique_ptr<IKalvexSvc>& svc) {
      if (service.refuseAfterConnections >= 0 &&
          service.connections >= service.refuseAfterConnections) {
        return CO_E_SERVER_EXEC_FAILURE;
      }
      svc = std::make_unique<FakeAttributeSvc>(service);
      return S_OK;
    });
  }
  ~ScopedFakeAttributeService() { SetKalvexSvcFactory(nullptr); }
};

}  // namespace kalvex::test
