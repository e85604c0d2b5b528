#pragma once
// The performance data helper (PDH) calls the disk counters need, with the shape
// of their Windows counterparts. Only the physical-disk object exists, with its
// read-time and write-time percentages per disk instance and for "_Total". Data
// come from the machine source (platform/machine_source.h); a rate needs two
// collections of the query. Wide texts are UTF-16 where Windows counts code
// units in buffers. Thread-safe: any thread may call any function.

#include <cstdint>
#include <memory>
#include <string>

namespace kalvex {

using PDH_STATUS = uint32_t;
using PDH_HQUERY = uintptr_t;
using PDH_HCOUNTER = uintptr_t;

inline constexpr PDH_HQUERY PDH_INVALID_HQUERY = ~PDH_HQUERY{0};
inline constexpr PDH_HCOUNTER PDH_INVALID_HCOUNTER = ~PDH_HCOUNTER{0};

inline constexpr PDH_STATUS ERROR_SUCCESS = 0;
inline constexpr PDH_STATUS PDH_CSTATUS_VALID_DATA = 0x00000000;
inline constexpr PDH_STATUS PDH_CSTATUS_NEW_DATA = 0x00000001;
inline constexpr PDH_STATUS PDH_CSTATUS_NO_MACHINE = 0x800007D0;
inline constexpr PDH_STATUS PDH_CSTATUS_NO_INSTANCE = 0x800007D1;
inline constexpr PDH_STATUS PDH_MORE_DATA = 0x800007D2;
inline constexpr PDH_STATUS PDH_NO_DATA = 0x800007D5;
inline constexpr PDH_STATUS PDH_CSTATUS_NO_OBJECT = 0xC0000BB8;
inline constexpr PDH_STATUS PDH_CSTATUS_NO_COUNTER = 0xC0000BB9;
inline constexpr PDH_STATUS PDH_CSTATUS_INVALID_DATA = 0xC0000BBA;
inline constexpr PDH_STATUS PDH_INVALID_HANDLE = 0xC0000BBC;
inline constexpr PDH_STATUS PDH_INVALID_ARGUMENT = 0xC0000BBD;
inline constexpr PDH_STATUS PDH_CSTATUS_BAD_COUNTERNAME = 0xC0000BC0;
inline constexpr PDH_STATUS PDH_INSUFFICIENT_BUFFER = 0xC0000BC2;
inline constexpr PDH_STATUS PDH_INVALID_DATA = 0xC0000BC6;

inline constexpr uint32_t PDH_FMT_LONG = 0x00000100;

// Indexes in the counter name table.
inline constexpr uint32_t PDH_INDEX_PHYSICAL_DISK = 234;
inline constexpr uint32_t PDH_INDEX_DISK_READ_TIME = 202;
inline constexpr uint32_t PDH_INDEX_DISK_WRITE_TIME = 204;

struct PDH_FMT_COUNTERVALUE {
  PDH_STATUS CStatus = PDH_CSTATUS_INVALID_DATA;
  int32_t longValue = 0;
};

// The calls, as one replaceable backend (tests override single calls).
class PdhApi {
 public:
  virtual ~PdhApi() = default;
  // dataSource must be null (live data).
  virtual PDH_STATUS PdhOpenQueryW(const char16_t* dataSource, uintptr_t userData,
                                   PDH_HQUERY* query) = 0;
  // Frees the query with all its counters.
  virtual PDH_STATUS PdhCloseQuery(PDH_HQUERY query) = 0;
  // The counter is added even when its instance does not exist (yet); reads of it fail.
  virtual PDH_STATUS PdhAddCounterW(PDH_HQUERY query, const char16_t* fullPath, uintptr_t userData,
                                    PDH_HCOUNTER* counter) = 0;
  virtual PDH_STATUS PdhRemoveCounter(PDH_HCOUNTER counter) = 0;
  // Takes one sample of every counter of the query; PDH_NO_DATA when it has none.
  virtual PDH_STATUS PdhCollectQueryData(PDH_HQUERY query) = 0;
  // The rate between the query's last two samples; PDH_INVALID_DATA before two.
  virtual PDH_STATUS PdhGetFormattedCounterValue(PDH_HCOUNTER counter, uint32_t format,
                                                 uint32_t* type, PDH_FMT_COUNTERVALUE* value) = 0;
  // machineName null for this machine. *bufferSize counts char16_t with the
  // terminating zero; a null or short buffer answers PDH_MORE_DATA with the size needed.
  virtual PDH_STATUS PdhLookupPerfNameByIndexW(const char16_t* machineName, uint32_t nameIndex,
                                               char16_t* nameBuffer, uint32_t* bufferSize) = 0;
  // Fills a list of zero-terminated paths ended by an empty one. *pathListLength
  // counts char16_t; a null or short buffer answers PDH_MORE_DATA with the length needed.
  virtual PDH_STATUS PdhExpandCounterPathW(const char16_t* wildCardPath, char16_t* expandedPathList,
                                           uint32_t* pathListLength) = 0;
};

// The backend over the current machine source (the default one).
std::shared_ptr<PdhApi> MakeMachinePdh();

// Tests install a backend of their own; nullptr returns to the default.
void SetPdhForTesting(std::shared_ptr<PdhApi> api);

// The calls on the backend in force.
PDH_STATUS PdhOpenQueryW(const char16_t* dataSource, uintptr_t userData, PDH_HQUERY* query);
PDH_STATUS PdhCloseQuery(PDH_HQUERY query);
PDH_STATUS PdhAddCounterW(PDH_HQUERY query, const char16_t* fullPath, uintptr_t userData,
                          PDH_HCOUNTER* counter);
PDH_STATUS PdhRemoveCounter(PDH_HCOUNTER counter);
PDH_STATUS PdhCollectQueryData(PDH_HQUERY query);
PDH_STATUS PdhGetFormattedCounterValue(PDH_HCOUNTER counter, uint32_t format, uint32_t* type,
                                       PDH_FMT_COUNTERVALUE* value);
PDH_STATUS PdhLookupPerfNameByIndexW(const char16_t* machineName, uint32_t nameIndex,
                                     char16_t* nameBuffer, uint32_t* bufferSize);
PDH_STATUS PdhExpandCounterPathW(const char16_t* wildCardPath, char16_t* expandedPathList,
                                 uint32_t* pathListLength);

}  // namespace kalvex
