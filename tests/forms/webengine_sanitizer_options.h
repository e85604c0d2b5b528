// Include once in a test program that shows pages through Qt WebEngine.
//
// Under AddressSanitizer: Chromium inside Qt WebEngine keeps some allocations
// (and fontconfig's) until the process ends, and frees some objects with a sized
// delete of another size; both are the library's, not ours, so such a program
// lets them pass.
#pragma once

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n";
}
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
