// The drive methods of the automation object.

#include "service/smart_svc.h"

#include <functional>
#include <map>
#include <memory>

#include "health/file_bytes.h"
#include "health/http_post.h"
#include "platform/base/errors.h"
#include "platform/system/url_request_limits.h"
#include "platform/text/float_format.h"
#include "platform/text/text_convert.h"
#include "service/service_folder.h"

namespace kalvex {
namespace {

// Maps a column number from 0 to 9 to one attribute field as text. GetAttributeTable walks the
// columns in this order, so column numbers and table columns line up. Any other number gives an
// empty string. Health alone goes through FloatToInvariantStr instead of std::to_string.
std::string AttributeColumn(const TSmartAttribute& a, int32_t attType) {
  switch (attType) {
    case 0:
      return std::to_string(a.AttributeID());
    case 1:
      return a.Name();
    case 2:
      return std::to_string(a.Threshold());
    case 3:
      return std::to_string(a.Value());
    case 4:
      return std::to_string(a.WorstValue());
    case 5:
      return std::to_string(a.RawValue());
    case 6:
      return std::to_string(a.MaxNormalValue());
    case 7:
      return std::to_string(a.Flags());
    case 8:
      return FloatToInvariantStr(a.Health());
    case 9:
      return a.Description();
    default:
      return {};
  }
}

// Maps an info type from 0 to 7 to one partition field as text, and any other type to an empty
// string. Validity becomes "1" or "0", and the drive letter, a single UTF-16 unit, is converted to
// a one-character UTF-8 string.
std::string PartitionField(const TDevicePartitionInformation& p, int32_t infotype) {
  switch (infotype) {
    case 0:
      return p.Valid() ? "1" : "0";
    case 1:
      return Utf16ToUtf8(std::u16string(1, p.DriveLetter()));
    case 2:
      return std::to_string(p.StartingOffset());
    case 3:
      return std::to_string(p.Len());
    case 4:
      return std::to_string(p.Number());
    case 5:
      return std::to_string(p.PartitionStyle());
    case 6:
      return std::to_string(p.PartitionType());
    case 7:
      return p.PartitionTypeGUID();
    default:
      return {};
  }
}

// The log uploads in flight, per user, and whether a stop has begun. Never destroyed:
// an upload thread may end after the process has begun to exit.
class TLogUploads {
 public:
  // Makes the request ready and starts it, unless a stop has begun or `user`'s share
  // or all places are taken; false then.
  bool Start(uid_t user, const std::function<std::unique_ptr<THttpPost>()>& prepare) {
    // This one lock guards FStopped and FRunning for Start, Stop, Allow and Ended alike.
    std::lock_guard<std::mutex> lock(FLock);
    const auto running = FRunning.find(user);
    // A user absent from FRunning has nothing in flight. With kMaxLogUploadsPerUser at 2, a user
    // with two uploads running is refused a third until one of them ends.
    if (FStopped || (running != FRunning.end() && running->second >= kMaxLogUploadsPerUser)) {
      return false;
    }
    // Made ready under the lock, the request counts as begun before any stop's
    // CancelUrlRequests, which therefore ends it.
    std::shared_ptr<THttpPost> upload = prepare();
    // A null request from prepare counts as a refusal, and no place is taken.
    if (!upload) return false;
    // A shared_ptr holds the request so that the lambda capturing it stays copyable. The thread
    // sends the request and then gives the user's place back through Ended.
    const bool started = StartUrlRequest([this, user, upload] {
      TSmartDrive::SendLogUpload(*upload);
      Ended(user);
    });
    // The count rises under the same lock that Ended needs, so an upload that finishes at once
    // cannot decrement before this increment.
    if (started) ++FRunning[user];
    return started;
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(FLock);
      // The flag is set under the lock and before the cancel, so any Start that follows is refused
      // rather than slipping a new request past CancelUrlRequests.
      FStopped = true;
    }
    CancelUrlRequests();
  }
  void Allow() {
    std::lock_guard<std::mutex> lock(FLock);
    FStopped = false;
  }

 private:
  void Ended(uid_t user) {
    std::lock_guard<std::mutex> lock(FLock);
    // The entry is erased when it reaches zero, so FRunning holds only users with uploads in
    // flight.
    if (--FRunning[user] == 0) FRunning.erase(user);
  }

  std::mutex FLock;
  bool FStopped = false;
  std::map<uid_t, int> FRunning;
};

TLogUploads& LogUploads() {
  static auto* uploads = new TLogUploads;
  return *uploads;
}

}  // namespace

void StopLogUploads() { LogUploads().Stop(); }

void AllowLogUploads() { LogUploads().Allow(); }

// Rethrows the captured exception to recover its message for the client's error text. Anything not
// derived from std::exception gets a fixed text, and every failure maps to E_UNEXPECTED.
HRESULT TSmartSvc::CallFailed(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    SetErrorInfoText(e.what());
  } catch (...) {
    SetErrorInfoText("Unexpected error");
  }
  return E_UNEXPECTED;
}

PSharedDrive TSmartSvc::GetSmartInstance() {
  std::shared_ptr<IServiceHost> host = CurrentServiceHost();
  // Without a host there is no drive, so every drive method then answers its default value.
  return host ? host->GetSmartInstance(FDriveNum) : nullptr;
}

HRESULT TSmartSvc::SetCurrentDrive(int32_t drivenum, int32_t& ret) {
  return Call([&] {
    // The number is kept even when no drive has it. Later calls then find nothing and answer their
    // defaults, until a later list supplies that drive.
    FDriveNum = drivenum;
    // ret is 0 when the drive exists and 1 when it does not. The empty use still hands the drive
    // this object's language.
    ret = WithDrive([](TSmartDrive&) {}) ? 0 : 1;
  });
}

HRESULT TSmartSvc::GetAttributeInformation(int32_t attindex, int32_t attType, std::string& info) {
  // Cleared before the lock is taken, so a missing drive or an index past the end returns S_OK
  // with an empty string.
  info.clear();
  return Call([&] {
    WithDrive([&](TSmartDrive& drive) {
      if (attindex >= drive.Attributes().Count()) return;
      info = AttributeColumn(drive.Attributes().Items(attindex), attType);  // raises below 0
    });
  });
}

HRESULT TSmartSvc::GetAttributeTable(std::vector<TAttributeTexts>& rows) {
  rows.clear();
  return Call([&] {
    WithDrive([&](TSmartDrive& drive) {
      const TSmartAttributes& attributes = drive.Attributes();
      // Sized under the drive's lock, so the count cannot change while the rows are filled. With
      // no drive the table stays empty.
      rows.resize(static_cast<size_t>(attributes.Count()));
      for (int32_t position = 0; position < attributes.Count(); ++position) {
        for (int32_t column = 0; column < kAttributeColumns; ++column)
          rows[position][column] = AttributeColumn(attributes.Items(position), column);
      }
    });
  });
}

HRESULT TSmartSvc::GetAttributeCount(int32_t& count) {
  return Call([&] {
    count = 0;
    WithDrive([&](TSmartDrive& drive) { count = drive.Attributes().Count(); });
  });
}

HRESULT TSmartSvc::GetHealth(int32_t, double& health) {
  return Call([&] {
    // Set before the look-up, so -1 is the answer when no drive is selected, and the call still
    // succeeds.
    health = -1.0;
    WithDrive([&](TSmartDrive& drive) { health = drive.Health(); });
  });
}

HRESULT TSmartSvc::GetPerformance(int32_t, double& perf) {
  return Call([&] {
    perf = -1.0;
    WithDrive([&](TSmartDrive& drive) { perf = drive.Performance(); });
  });
}

HRESULT TSmartSvc::GetTemperature(int32_t& temp) {
  return Call([&] {
    temp = -1;
    WithDrive([&](TSmartDrive& drive) { temp = drive.TemperatureC(); });
  });
}

HRESULT TSmartSvc::GetModelName(std::string& name) {
  name.clear();
  return Call([&] { WithDrive([&](TSmartDrive& drive) { name = drive.Modelname(); }); });
}

HRESULT TSmartSvc::GetFirmWare(std::string& firmware) {
  firmware.clear();
  return Call([&] { WithDrive([&](TSmartDrive& drive) { firmware = drive.Firmware(); }); });
}

HRESULT TSmartSvc::GetSerial(std::string& serial) {
  serial.clear();
  return Call([&] { WithDrive([&](TSmartDrive& drive) { serial = drive.Serial(); }); });
}

HRESULT TSmartSvc::GetCapacity(int64_t& capacity) {
  return Call([&] {
    capacity = 0;
    WithDrive([&](TSmartDrive& drive) {
      // A drive without device information reports a capacity of 0.
      if (drive.DeviceInfos() != nullptr) capacity = drive.DeviceInfos()->Capacity();
    });
  });
}

HRESULT TSmartSvc::GetPartitionCount(int32_t& count) {
  return Call([&] {
    count = 0;
    WithDrive([&](TSmartDrive& drive) {
      if (drive.DeviceInfos() != nullptr) count = drive.DeviceInfos()->PartitionCount();
    });
  });
}

HRESULT TSmartSvc::GetPartitionInformation(int32_t partition, int32_t infotype, std::string& data) {
  data.clear();
  return Call([&] {
    WithDrive([&](TSmartDrive& drive) {
      const TDeviceInfo* device = drive.DeviceInfos();
      // No device information, or a partition number at or past the count, leaves the data empty.
      if (device == nullptr || partition >= device->PartitionCount()) return;
      data = PartitionField(device->GetPartition(partition), infotype);  // raises below 0
    });
  });
}

HRESULT TSmartSvc::SendLogToURL(const std::string& url) {
  return SendLogToURLAs(url, CurrentProcessCaller().uid);
}

HRESULT TSmartSvc::SendLogToURLAs(const std::string& url, uid_t user) {
  return Call([&] {
    PSharedDrive shared = GetSmartInstance();
    // With no drive nothing is sent, and the call still succeeds.
    if (!shared) return;
    {
      std::lock_guard<std::mutex> lock(shared->Mutex);
      // The language goes to the drive under its lock, the same step WithDrive takes. The result
      // of Start is not returned, so a refused upload still answers S_OK.
      shared->Drive.SetLanguage(FLanguage);
    }
    // The upload reads identity and sectors only, which no one changes after the
    // hand-over, so it is made ready without the drive's lock. It runs on its own
    // thread: the client is not told how it went, and a server that stalls must not
    // keep the client waiting past its call time-out.
    LogUploads().Start(user, [&] { return shared->Drive.PrepareLogUpload(url); });
  });
}

HRESULT TSmartSvc::IsNewDrive(int32_t& known) {
  return Call([&] {
    known = 0;
    WithDrive([&](TSmartDrive& drive) {
      // The log file's name comes from the drive and sits under the service's state folder.
      const std::string path = ServiceStateFolder() + drive.LogFileName();
      // An existing log marks the drive as seen before, so known stays 0.
      if (FileExists(path)) return;
      known = 1;
      // Saving the log at once means a second call for the same drive finds the file and answers
      // 0.
      drive.SaveLogToFile(path);
    });
  });
}

HRESULT TSmartSvc::IsDriveInDB(int32_t& inDB) {
  return Call([&] {
    inDB = 0;
    WithDrive([&](TSmartDrive& drive) { inDB = drive.DriveKnown() ? 1 : 0; });
  });
}

HRESULT TSmartSvc::GetPowerOnHours(int32_t& hours) {
  return Call([&] {
    hours = 0;
    WithDrive([&](TSmartDrive& drive) { hours = drive.UpTimeHours(); });
  });
}

HRESULT TSmartSvc::GetDriveLetters(std::string& letters) {
  letters.clear();
  return Call([&] { WithDrive([&](TSmartDrive& drive) { letters = drive.DriveLetters(); }); });
}

}  // namespace kalvex
