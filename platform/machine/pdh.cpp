/*
 * Routes each PDH function to one process-wide PdhApi backend, which tests can swap through
 * SetPdhForTesting. Backend creates the default from MakeMachinePdh on first use and again after
 * nullptr has been installed, and copies the pointer while holding the mutex.
 */
#include "platform/machine/pdh.h"

#include <mutex>

namespace kalvex {
namespace {

// Function-local statics are built on their first call, so the mutex and the slot exist whenever
// they are first used, whatever the order of static initialization across files.
std::mutex& BackendMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<PdhApi>& Installed() {
  static std::shared_ptr<PdhApi> installed;
  return installed;
}

// A backend replaced meanwhile lives on until the calls using it have returned.
std::shared_ptr<PdhApi> Backend() {
  std::lock_guard<std::mutex> lock(BackendMutex());
  if (!Installed()) Installed() = MakeMachinePdh();
  return Installed();
}

}  // namespace

// Installing nullptr does not build the default at once; the next Backend call does.
void SetPdhForTesting(std::shared_ptr<PdhApi> api) {
  std::lock_guard<std::mutex> lock(BackendMutex());
  Installed() = std::move(api);
}

PDH_STATUS PdhOpenQueryW(const char16_t* dataSource, uintptr_t userData, PDH_HQUERY* query) {
  return Backend()->PdhOpenQueryW(dataSource, userData, query);
}

PDH_STATUS PdhCloseQuery(PDH_HQUERY query) { return Backend()->PdhCloseQuery(query); }

PDH_STATUS PdhAddCounterW(PDH_HQUERY query, const char16_t* fullPath, uintptr_t userData,
                          PDH_HCOUNTER* counter) {
  return Backend()->PdhAddCounterW(query, fullPath, userData, counter);
}

PDH_STATUS PdhRemoveCounter(PDH_HCOUNTER counter) { return Backend()->PdhRemoveCounter(counter); }

PDH_STATUS PdhCollectQueryData(PDH_HQUERY query) { return Backend()->PdhCollectQueryData(query); }

PDH_STATUS PdhGetFormattedCounterValue(PDH_HCOUNTER counter, uint32_t format, uint32_t* type,
                                       PDH_FMT_COUNTERVALUE* value) {
  return Backend()->PdhGetFormattedCounterValue(counter, format, type, value);
}

PDH_STATUS PdhLookupPerfNameByIndexW(const char16_t* machineName, uint32_t nameIndex,
                                     char16_t* nameBuffer, uint32_t* bufferSize) {
  return Backend()->PdhLookupPerfNameByIndexW(machineName, nameIndex, nameBuffer, bufferSize);
}

PDH_STATUS PdhExpandCounterPathW(const char16_t* wildCardPath, char16_t* expandedPathList,
                                 uint32_t* pathListLength) {
  return Backend()->PdhExpandCounterPathW(wildCardPath, expandedPathList, pathListLength);
}

}  // namespace kalvex
