#pragma once
// Pictures delivered beside the program: Data/<LANG>/<name> when present, else Data/<name>.

#include <string>

namespace kalvex {

// The path of the picture `name` for language `lang` (the language's one when it
// exists, else the shared one, which need not exist either).
std::string LocalizedDataFile(const std::string& lang, const std::string& name);

}  // namespace kalvex
