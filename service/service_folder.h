#pragma once
// Where the service keeps its files: the folder of the running executable.

#include <string>

namespace kalvex {

// The folder of the running executable with a trailing "/", or the folder set for testing.
std::string ServiceFolder();
// Tests point the rules file and the attribute database elsewhere; empty restores the default.
void SetServiceFolderForTesting(const std::string& folder);
// The attribute database the drives read their texts from, beside the program.
std::string ServiceAttributeDataBase();

// The full path of the running executable (the service's locale value is named after it).
std::string ServiceProgramFileName();

}  // namespace kalvex
