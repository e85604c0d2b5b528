#include "modules/file_version.h"

namespace kalvex {

std::string ProgramFileVersion() { return ""; }

}  // namespace kalvex
