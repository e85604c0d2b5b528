/*
 * Returns the version text the build defines as KALVEX_FILE_VERSION.
 */
#include "modules/file_version.h"

namespace kalvex {

std::string ProgramFileVersion() { return KALVEX_FILE_VERSION; }

}  // namespace kalvex
