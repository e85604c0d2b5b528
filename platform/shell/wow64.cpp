/*
 * Fixed answers: no 32-bit emulation and no redirection switches.
 */
#include "platform/shell/wow64.h"

namespace kalvex {

bool IsWow64Process() { return false; }

bool Wow64RedirectionOffered() { return false; }

}  // namespace kalvex
