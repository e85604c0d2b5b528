#include "health/dbtool/database_build.h"

#include "health/dbtool/ansi_text.h"
#include "health/dbtool/database_checks.h"
#include "health/dbtool/xml_declaration.h"
#include "platform/base/errors.h"
#include "platform/system/dec_cipher.h"

namespace kalvex {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The service reads any file containing this as plain text.
constexpr std::string_view kPlainMarker = "<?xml";

std::string_view WithoutByteOrderMark(std::string_view text) {
  return text.substr(0, kByteOrderMark.size()) == kByteOrderMark
             ? text.substr(kByteOrderMark.size())
             : text;
}

}  // namespace

std::string BuildAttributeDatabase(std::string_view utf8Xml, std::string_view key) {
  const std::string_view xml = WithoutByteOrderMark(utf8Xml);
  CheckAttributeDatabase(xml);
  // Converted before the declaration is touched, so error positions match the source.
  const std::string ansi = WithAnsiDeclaration(CheckedUtf8ToAnsi(xml));
  std::string enciphered = DecEncipher(key, ansi);
  if (enciphered.find(kPlainMarker) != std::string::npos) {
    throw Exception("the enciphered text contains \"<?xml\" and would be read as plain text");
  }
  return enciphered;
}

}  // namespace kalvex
