#pragma once
// Compiles and runs a script the way the test cases expect and returns one
// text: what the script wrote, then every compiler message, then a run-time error.
// Source and result are UTF-8; the script itself sees Windows-1252.
// Besides WriteLn and Write the script may call TempFileName: a new empty file of its own,
// removed after the run.

#include <string>

namespace kalvex::test {

// `include_dir` is where {$I name} looks for files.
std::string RunScript(const std::string& source, const std::string& include_dir = {});

}  // namespace kalvex::test
