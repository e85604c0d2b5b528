/*
 * Asks the service about the drive and may have it post the drive's log to the maker's endpoint.
 */
#include "desktop/drive_log_upload.h"

#include "desktop/kalvex_svc_client.h"
#include "desktop/maker_hosts.h"

namespace kalvex {

std::string DriveLogUploadAddress() {
  return ProductWebsiteBase() + "/upload/hddlogs/submithddlog.php";
}

bool RequestLogUpload(IKalvexSvc& svc, bool submitLog) {
  int32_t isNew = 0;
  // The question is asked even when submitLog is false, so the drive becomes known either way.
  OleCheck(svc.IsNewDrive(isNew));
  if (isNew != 1 || !submitLog) return false;
  OleCheck(svc.SendLogToURL(DriveLogUploadAddress()));
  return true;
}

}  // namespace kalvex
