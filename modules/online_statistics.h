#pragma once
// The once-per-start usage-statistics request: one GET carrying the product code,
// the install id ("AppID" under HKEY_CURRENT_USER\<regPath>), the program's file
// version and the system's name, sent from a thread of its own.

#include <QThread>
#include <string>

#include "modules/http_get.h"

namespace kalvex {

// "<statistics server>/statistics/?ProductCode=%s&InstallID=%s&Version=%s&OS=%s".
std::string StatisticsAddressTemplate();
// Percent-encodes (upper-case hex, per UTF-8 byte) * < > # % " { } | \ ^ [ ] `,
// control characters, the blank and every non-ASCII character.
std::string EncodeStatisticsValue(const std::string& value);
// The template's four "%s" filled in order with the encoded values, then `aidParam`
// as it stands: GetAIDParam hands it out already encoded.
std::string BuildStatisticsAddress(const std::string& templ, const std::string& productID,
                                   const std::string& installID, const std::string& version,
                                   const std::string& os, const std::string& aidParam);

// The request's time-outs, size cap and redirects.
HttpOptions StatisticsRequestOptions();

class TOnlineStatisticsThread : public QThread {
 public:
  explicit TOnlineStatisticsThread(bool CreateSuspended = true);

  std::string URL;
  std::string RegPath;
  std::string ProductID;
  std::string ComID;
  // When set before Start(), the thread deletes itself (on the user-interface thread) once done.
  bool FreeOnTerminate = false;

  void Start();

 protected:
  // Execute: builds the address on the user-interface thread (registry, version
  // and system name are read there), then makes up to three GETs.
  void run() override;

 private:
  std::string BuildAddress() const;
};

// "AppID" under HKEY_CURRENT_USER\regPath, created as a new GUID's registry text
// when missing. Raises Exception when the registry refuses.
std::string ObtainInstallID(const std::string& regPath);
// Obtains the install id and starts a self-freeing request thread; returns at
// once with the thread, valid until it ends.
TOnlineStatisticsThread* StartOnlineStatistics(const std::string& RegPath,
                                               const std::string& ProductID);

}  // namespace kalvex
