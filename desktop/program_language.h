#pragma once
// The user-interface languages and the program's chosen language, kept in the
// framework's per-program locale value: "Software\CodeGear\Locales", value named
// by the executable's full path (ProgramFileName).

#include <QStringList>
#include <string>

namespace kalvex {

// Clears `list` and adds the five language names (translatable) in index order,
// so a box filled from it has the language index as its item index.
void FillLanguageList(QStringList& list);
// 0..4 for "EN", "DE", "FR", "IT", "ES" in any ASCII letter case; 0 for anything else.
int LanguageCodeToIndex(const std::string& code);
// Sets `code` to the code of index 0..4; any other index leaves `code` as it was.
void LanguageIndexToCode(int index, std::string& code);

// Stores `code` as the program's language under HKEY_CURRENT_USER; raises
// Exception when the registry refuses the write.
void SaveUILanguage(const std::string& code);
// The stored code as stored (HKEY_CURRENT_USER first, then HKEY_LOCAL_MACHINE),
// "EN" when neither holds a text value. Reads the registry on every call.
std::string LoadUILanguage();

// "&AID=" followed by the "AID" text under HKEY_LOCAL_MACHINE\regPath, percent-encoded
// as one query value (UrlEncodeComponent), ready to append to an address; empty when
// the key or a text value is missing or the key cannot be read.
std::string GetAIDParam(const std::string& regPath);

}  // namespace kalvex
