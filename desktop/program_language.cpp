#include "desktop/program_language.h"

#include "desktop/ui_language.h"

namespace kalvex {

std::string ProgramLanguage() { return LoadUILanguage(); }

}  // namespace kalvex
