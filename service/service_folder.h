#pragma once
// Where the service keeps its files: what it ships beside the running executable, what
// it writes in its state folder.

#include <string>

namespace kalvex {

// The folder of the running executable with a trailing "/", or the folder set for testing.
std::string ServiceFolder();
// Tests point the shipped files and the state elsewhere; empty restores the defaults.
void SetServiceFolderForTesting(const std::string& folder);
// The folder of the files the service writes (rules.xml, drive logs) with a trailing "/":
// $KALVEX_STATE_DIR, else /var/lib/kalvex; the folder set for testing when there is one.
std::string ServiceStateFolder();
// The attribute database the drives read their texts from, beside the program.
std::string ServiceAttributeDataBase();

// The full path of the running executable (the service's locale value is named after it).
std::string ServiceProgramFileName();

}  // namespace kalvex
