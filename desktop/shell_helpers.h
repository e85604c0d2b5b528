#pragma once
// Whether a path the user typed names an existing program file or folder, as the
// rest of the system sees it. The 32-bit redirection parts keep their Windows
// contracts with Linux's answers: no process is redirected, so the switches are
// never offered and the aliases never apply.

#include <string>

namespace kalvex {

// Whether this is a 32-bit process under 64-bit redirection: always false here.
bool IsWow64();
// Switches the calling thread's redirection off; false: no system offers it here.
bool DisableWow64Redirection();
// Restores the state of the last DisableWow64Redirection; false, as above.
bool RevertWow64Redirection();
// The path with the system folder replaced by its "SysNative" alias under
// redirection; without redirection (always here) the path unchanged.
std::string MapToSysNative(const std::string& path);
// The same with the "SysWoW64" alias.
std::string MapToSysWow64(const std::string& path);

// Whether `path` names an existing folder; `resolved` receives it with a trailing
// "/" and its environment references expanded (ExpandEnvironmentStrings).
bool ResolveDirectory(const std::string& path, std::string& resolved, bool wow64Aware,
                      bool mapSysNative);
// Whether `path` names an existing file that is not a folder; `resolved` receives
// the expanded path it was found under, or the last path tried. An empty path gives
// false and leaves `resolved` alone; a folder gives false with the folder path in
// `resolved`. With `search`, a bare name (no "/") is looked up along PATH as the
// shell does.
bool ResolveProgramFile(const std::string& path, std::string& resolved, bool wow64Aware,
                        bool mapSysNative, bool search);

// Whether the command line starts a program as the service starts it: its first
// word, split by SplitCommandLine and not expanded, names an existing regular file
// this user may execute. A bare name (no "/") is not searched for and gives false.
bool CommandLineProgramExists(const std::string& commandLine);
// A command line that starts `path` with no arguments, quoted for SplitCommandLine.
std::string ProgramCommandLine(const std::string& path);

}  // namespace kalvex
