#include "desktop/program_language.h"

#include <QCoreApplication>
#include <array>

#include "client/locales_key.h"
#include "desktop/program_paths.h"
#include "platform/registry/registry.h"
#include "platform/text/text_compare.h"
#include "platform/text/url_encode.h"

namespace kalvex {
namespace {

constexpr std::array<const char*, 5> kLanguageCodes = {"EN", "DE", "FR", "IT", "ES"};
constexpr std::array<const char*, 5> kLanguageNames = {
    QT_TRANSLATE_NOOP("Languages", "English"), QT_TRANSLATE_NOOP("Languages", "German"),
    QT_TRANSLATE_NOOP("Languages", "French"), QT_TRANSLATE_NOOP("Languages", "Italian"),
    QT_TRANSLATE_NOOP("Languages", "Spanish")};

bool HoldsText(const TRegistry& reg, const std::string& name) {
  const TRegDataType type = reg.GetDataType(name);
  return type == TRegDataType::rdString || type == TRegDataType::rdExpandString;
}

// The language value under one root; false when the key or a text value is missing.
bool ReadLanguage(HKEY root, std::string& code) {
  TRegistry reg(root);
  const std::string& name = ProgramFileName();
  if (!reg.OpenKey(kLocalesKey, true) || !HoldsText(reg, name)) return false;
  code = reg.ReadString(name);
  return true;
}

}  // namespace

void FillLanguageList(QStringList& list) {
  list.clear();
  for (const char* name : kLanguageNames)
    list.append(QCoreApplication::translate("Languages", name));
}

int LanguageCodeToIndex(const std::string& code) {
  for (size_t i = 0; i < kLanguageCodes.size(); ++i) {
    if (SameText(code, kLanguageCodes[i])) return static_cast<int>(i);
  }
  return 0;
}

void LanguageIndexToCode(int index, std::string& code) {
  if (index >= 0 && index < static_cast<int>(kLanguageCodes.size())) code = kLanguageCodes[index];
}

void SaveUILanguage(const std::string& code) {
  TRegistry reg(HKEY_CURRENT_USER);
  reg.OpenKey(kLocalesKey, true);  // with no key open the write raises
  reg.WriteString(ProgramFileName(), code);
}

std::string LoadUILanguage() {
  std::string code;
  if (ReadLanguage(HKEY_CURRENT_USER, code) || ReadLanguage(HKEY_LOCAL_MACHINE, code)) return code;
  return "EN";
}

std::string GetAIDParam(const std::string& regPath) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKeyReadOnly(regPath) || !HoldsText(reg, "AID")) return "";
  // Encoded here, once, so that every address it is appended to (statistics, the
  // notification page, the website) keeps it as the one parameter it is, whatever
  // the installer wrote: a blank, '&', '=' or '+' would otherwise break or split it.
  return "&AID=" + UrlEncodeComponent(reg.ReadString("AID"));
}

}  // namespace kalvex
