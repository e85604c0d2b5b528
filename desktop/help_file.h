#pragma once
// The program's help: an HTML page per language beside the program, opened in the
// user's browser.

#include <functional>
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
// Reports whether the help was shown: false when the opener could not start or
// ended with an error (no browser, no program for the page).
using THelpOpened = std::function<void(bool opened)>;
// Opens `helpFile` with `opener` and, without waiting, reports through `done` on
// the calling thread's event loop once the opener has ended.
void OpenHelpWatched(const std::string& helpFile, THelpOpened done,
                     const std::string& opener = "xdg-open");
// What the user is told when the help could not be opened.
std::string HelpNotOpenedText(const std::string& helpFile);

}  // namespace kalvex
