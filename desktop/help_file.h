#pragma once
// The program's help: an HTML page per language beside the program, opened in the
// user's browser.

#include <string>

#include "platform/system/process_start.h"

namespace kalvex {

// exePath + "TELMORA_KALVEX_<language>.html" when that file exists, else the EN page
// (not checked further).
std::string HelpFileFor(const std::string& exePath, const std::string& language);
// The program's help file: HelpFileFor(ExePath(), LoadUILanguage()).
std::string ProgramHelpFile();
// Opens `helpFile` (its table of contents) with the shell's open verb; false when
// the opener cannot be started.
bool ShowHelpContents(const std::string& helpFile, ProcessStarter& starter);
// What the user is told when ShowHelpContents fails.
std::string HelpNotOpenedText(const std::string& helpFile);

}  // namespace kalvex
