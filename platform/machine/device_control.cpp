/*
 * Emulates a handful of Windows disk calls over the drives that CurrentMachine() reports.
 * CreateFileW parses a physical-drive path and records the drive number in a process-wide handle
 * table. DeviceIoControl looks the handle up, fetches the drive afresh and lets AnswerRequest fill
 * the caller's buffer, and CloseHandle drops the entry. Each call leaves its outcome in a
 * per-thread last error that GetLastError reads, while the error mode is a single atomic value
 * shared by all threads.
 */
#include "platform/machine/device_control.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

#include "platform/machine/machine_layout.h"
#include "platform/machine/machine_source.h"

namespace kalvex {
namespace {

// Kept per thread, so one thread's failure never overwrites the error another thread is about to
// read.
thread_local DWORD lastError = 0;
std::atomic<DWORD> errorMode{0};

// Open handles and the drive number each one was opened for.
class HandleTable {
 public:
  // Handle values start at 0x100 and only grow by 4, so they stay clear of INVALID_HANDLE_VALUE
  // and a closed value is not handed out again before the counter wraps.
  HANDLE Open(int driveNumber) {
    std::lock_guard<std::mutex> lock(mutex_);
    HANDLE handle = next_;
    next_ += 4;
    drives_[handle] = driveNumber;
    return handle;
  }
  std::optional<int> DriveOf(HANDLE handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = drives_.find(handle);
    if (it == drives_.end()) return std::nullopt;
    return it->second;
  }
  bool Close(HANDLE handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    return drives_.erase(handle) > 0;
  }

 private:
  std::mutex mutex_;
  std::map<HANDLE, int> drives_;
  HANDLE next_ = 0x100;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

bool Fail(DWORD error) {
  lastError = error;
  return false;
}

// The drive number of "\\.\PhysicalDriveN" in any letter case, none for other names.
std::optional<int> PhysicalDriveNumber(const std::u16string& name) {
  static constexpr std::u16string_view kPrefix = u"\\\\.\\physicaldrive";
  // Requires one to nine characters after the prefix, so the parsed number stays below 10^9 and
  // fits an int.
  if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 9) return std::nullopt;
  for (size_t i = 0; i < kPrefix.size(); ++i) {
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kPrefix[i]) return std::nullopt;
  }
  std::u16string_view digits = std::u16string_view(name).substr(kPrefix.size());
  // "PhysicalDrive0" is accepted but "PhysicalDrive01" is not, so each drive number has a single
  // spelling.
  if (digits.size() > 1 && digits[0] == u'0') return std::nullopt;
  int number = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    number = number * 10 + (c - u'0');
  }
  return number;
}

bool AnswerRequest(const MachineDrive& drive, DWORD code, void* out, DWORD outSize,
                   DWORD* bytesReturned) {
  // The request code is checked before the medium, so an unknown request fails with
  // ERROR_INVALID_FUNCTION even on a drive of size 0.
  if (code != IOCTL_DISK_GET_DRIVE_GEOMETRY_EX && code != IOCTL_DISK_GET_DRIVE_LAYOUT_EX) {
    return Fail(ERROR_INVALID_FUNCTION);
  }
  if (drive.size == 0) return Fail(ERROR_NOT_READY);
  bool geometry = code == IOCTL_DISK_GET_DRIVE_GEOMETRY_EX;
  DWORD needed = geometry ? kDiskGeometryExSize : DriveLayoutSize(drive);
  // A null buffer counts as too small, and nothing is written unless the whole structure fits.
  if (!out || outSize < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  auto* bytes = static_cast<uint8_t*>(out);
  if (geometry) {
    WriteDiskGeometryEx(drive, bytes);
  } else {
    WriteDriveLayoutEx(drive, bytes);
  }
  if (bytesReturned) *bytesReturned = needed;
  lastError = 0;
  return true;
}

}  // namespace

HANDLE CreateFileW(const std::u16string& fileName, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) {
  std::optional<int> number = PhysicalDriveNumber(fileName);
  if (!number || !CurrentMachine().Drive(*number)) {
    lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  lastError = 0;
  return Handles().Open(*number);
}

bool DeviceIoControl(HANDLE device, DWORD ioControlCode, const void*, DWORD, void* outBuffer,
                     DWORD outSize, DWORD* bytesReturned, void*) {
  // Zeroed first so that every failure path reports no bytes returned.
  if (bytesReturned) *bytesReturned = 0;
  std::optional<int> number = Handles().DriveOf(device);
  if (!number) return Fail(ERROR_INVALID_HANDLE);
  // The handle holds only a number, and the drive is fetched anew on each request, so a drive that
  // vanished after opening yields ERROR_NO_SUCH_DEVICE.
  std::optional<MachineDrive> drive = CurrentMachine().Drive(*number);
  if (!drive) return Fail(ERROR_NO_SUCH_DEVICE);
  return AnswerRequest(*drive, ioControlCode, outBuffer, outSize, bytesReturned);
}

bool CloseHandle(HANDLE handle) {
  if (!Handles().Close(handle)) return Fail(ERROR_INVALID_HANDLE);
  lastError = 0;
  return true;
}

DWORD GetLastError() { return lastError; }

DWORD SetErrorMode(DWORD mode) { return errorMode.exchange(mode); }

}  // namespace kalvex
