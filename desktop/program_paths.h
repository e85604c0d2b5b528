#pragma once
// The folders the desktop program works from: ExePath, the running executable's
// folder, and DataPath, its "Data/" folder. Both end with "/".

#include <string>

namespace kalvex {

// The running executable's full path; names the program's language value.
const std::string& ProgramFileName();
// The folder of ProgramFileName() with a trailing "/".
const std::string& ExePath();
// ExePath() followed by "Data/".
const std::string& DataPath();

// Makes the three answers those of a program at `fileName` (empty: the running
// executable again). For tests that move the program; not thread-safe.
void SetProgramFileNameForTesting(const std::string& fileName);

}  // namespace kalvex
