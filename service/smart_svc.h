#pragma once
// TSmartSvc: one automation object of the class KalvexSvs. It remembers one selected
// drive number and one language and answers every drive method from the drive of
// that number in the service's current list, looked up anew on each call. Each
// object serializes its own calls. As an IComObject it is the server end of a
// client's connection: Invoke checks the arguments of a DISPID, refuses the
// settings-changing methods to callers outside the trusted users (SetLanguage sets
// only their own object's language), and dispatches.

#include <exception>
#include <mutex>
#include <string>

#include "client/kalvex_svc_intf.h"
#include "platform/com/com.h"
#include "service/service_host.h"

namespace kalvex {

class TSmartSvc : public IKalvexSvc, public IComObject {
 public:
  TSmartSvc() = default;  // FDriveNum -1, FLanguage empty

  HRESULT SetCurrentDrive(int32_t drivenum, int32_t& ret) override;
  HRESULT GetAttributeInformation(int32_t attindex, int32_t attType, std::string& info) override;
  HRESULT GetAttributeCount(int32_t& count) override;
  // This object's language and, when it differs, the stored service language (which
  // forces a polling cycle).
  HRESULT SetLanguage(const std::string& lang) override;
  // This object's language only: the texts its calls answer with.
  HRESULT SetOwnLanguage(const std::string& lang);
  HRESULT GetHealth(int32_t method, double& health) override;
  HRESULT GetPerformance(int32_t method, double& perf) override;
  HRESULT GetTemperature(int32_t& temp) override;
  HRESULT GetModelName(std::string& name) override;
  HRESULT GetFirmWare(std::string& firmware) override;
  HRESULT GetCapacity(int64_t& capacity) override;
  HRESULT GetSerial(std::string& serial) override;
  HRESULT GetPartitionCount(int32_t& count) override;
  HRESULT GetPartitionInformation(int32_t partition, int32_t infotype, std::string& data) override;
  // Uploads as this process's user.
  HRESULT SendLogToURL(const std::string& url) override;
  // Starts the upload in the background, counted against `user`'s share of the upload
  // places; dropped, as a failed upload would be, when the share or all places are
  // taken or a stop has begun.
  HRESULT SendLogToURLAs(const std::string& url, uid_t user);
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
  HRESULT GetAttributeTable(std::vector<TAttributeTexts>& rows) override;

  ComReply Invoke(DISPID dispid, const std::vector<ComValue>& in, const ComCaller& caller) override;

 private:
  // Runs one call under the object's lock; an error becomes E_UNEXPECTED with its text.
  template <class Body>
  HRESULT Call(Body&& body) {
    std::lock_guard<std::mutex> lock(FCallLock);
    try {
      body();
      return S_OK;
    } catch (...) {
      return CallFailed(std::current_exception());
    }
  }
  static HRESULT CallFailed(const std::exception_ptr& error);
  // This object's language, handed to the selected drive at once.
  void UseLanguage(const std::string& lang);
  // The selected drive, looked up now; null when the list has no drive of that number.
  PSharedDrive GetSmartInstance();
  // Runs `use` under the drive's own lock after giving it this client's language;
  // false (and nothing run) when there is no drive.
  template <class Use>
  bool WithDrive(Use&& use) {
    PSharedDrive shared = GetSmartInstance();
    if (!shared) return false;
    std::lock_guard<std::mutex> lock(shared->Mutex);
    shared->Drive.SetLanguage(FLanguage);
    use(shared->Drive);
    return true;
  }

  std::mutex FCallLock;
  int32_t FDriveNum = -1;
  std::string FLanguage;
};

// Of the kMaxUrlRequestsInFlight places, how many log uploads of one user may hold:
// one user's uploads to a silent server leave room for others.
inline constexpr int kMaxLogUploadsPerUser = 2;

// Refuses log uploads from now on and ends those in flight (CancelUrlRequests): the
// stop calls it before it waits for requests, so none begins in between.
void StopLogUploads();
// Lets log uploads begin again; the service start calls it.
void AllowLogUploads();

// The class factory of KalvexSvs: every creation makes a new TSmartSvc.
ComClassFactory KalvexSvsClassFactory();

// True when the caller may change the service's settings: in-process callers, root,
// the service's own user and members of the group "kalvex".
bool MayChangeSettings(const ComCaller& caller);

}  // namespace kalvex
