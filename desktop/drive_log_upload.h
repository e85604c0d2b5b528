#pragma once
// The upload of a drive's log the first time the program shows that drive.

#include <string>

#include "client/kalvex_svc_intf.h"

namespace kalvex {

// The maker's drive-log endpoint: ProductWebsiteBase() (KALVEX_MAKER_HOST moves it)
// + "/upload/hddlogs/submithddlog.php".
std::string DriveLogUploadAddress();

// Asks the connection's drive whether it is new (which also makes it known) and,
// when it is and `submitLog` is set, has the service post its log to
// DriveLogUploadAddress(). Returns whether an upload was asked for; a failed result
// raises EOleException.
bool RequestLogUpload(IKalvexSvc& svc, bool submitLog);

}  // namespace kalvex
