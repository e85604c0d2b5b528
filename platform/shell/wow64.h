#pragma once
// The answers of the 32-bit file-system redirection functions (IsWow64Process,
// Wow64DisableWow64FsRedirection, Wow64RevertWow64FsRedirection). Linux runs every
// program natively and redirects no path: the answers are those of a 64-bit process
// on a system that does not offer the redirection switches.

namespace kalvex {

// Whether this process runs as a 32-bit process under a 64-bit system: never.
bool IsWow64Process();
// Whether the redirection switches exist on this system: they do not, so callers
// treat them as missing functions and change nothing.
bool Wow64RedirectionOffered();

}  // namespace kalvex
