/*
 * Gives the text an XML declaration naming windows-1252. A declaration counts only at the very
 * start and ends at the first "?>". Inside it the encoding value is replaced in place; otherwise
 * an encoding pseudo-attribute is inserted after the version value, or right after "<?xml" when
 * there is no version. Text without a declaration gets one prepended on its own line.
 */
#include "health/dbtool/xml_declaration.h"

#include <utility>

namespace kalvex {

namespace {

constexpr std::string_view kDeclarationEnd = "?>";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool StartsWithDeclaration(std::string_view xml) {
  // A blank must follow, so "<?xml-stylesheet" is not taken for a declaration.
  return xml.size() > 5 && xml.substr(0, 5) == "<?xml" && IsBlank(xml[5]);
}

std::size_t SkipBlanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  return pos;
}

// [begin, end) of the quoted value of a pseudo-attribute inside the declaration, or npos.
std::pair<std::size_t, std::size_t> PseudoAttributeValue(std::string_view declaration,
                                                         std::string_view name) {
  const std::size_t at = declaration.find(name);
  if (at == std::string_view::npos) return {std::string_view::npos, 0};
  std::size_t pos = SkipBlanks(declaration, at + name.size());
  if (pos >= declaration.size() || declaration[pos] != '=') return {std::string_view::npos, 0};
  pos = SkipBlanks(declaration, pos + 1);
  if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\'')) {
    return {std::string_view::npos, 0};
  }
  // The value ends at the next quote of the same kind, so a ' inside a double-quoted value is
  // kept.
  const std::size_t close = declaration.find(declaration[pos], pos + 1);
  if (close == std::string_view::npos) return {std::string_view::npos, 0};
  return {pos + 1, close};
}

std::string RewriteDeclaration(std::string_view declaration) {
  std::string result(declaration);
  const auto [begin, end] = PseudoAttributeValue(declaration, "encoding");
  if (begin != std::string_view::npos) return result.replace(begin, end - begin, kAnsiEncodingName);
  const std::string addition = " encoding=\"" + std::string(kAnsiEncodingName) + "\"";
  const auto [versionBegin, versionEnd] = PseudoAttributeValue(declaration, "version");
  // In <?xml version="1.0" standalone="yes"?> the version value spans [15, 18) and its closing
  // quote is at 18, so the addition goes in at 19, before " standalone".
  const std::size_t insertAt = versionBegin != std::string_view::npos ? versionEnd + 1 : 5;
  return result.insert(insertAt, addition);
}

}  // namespace

std::string WithAnsiDeclaration(std::string_view xml) {
  const std::size_t end =
      StartsWithDeclaration(xml) ? xml.find(kDeclarationEnd) : std::string_view::npos;
  if (end == std::string_view::npos) {
    return "<?xml version=\"1.0\" encoding=\"" + std::string(kAnsiEncodingName) + "\"?>\n" +
           std::string(xml);
  }
  return RewriteDeclaration(xml.substr(0, end)) + std::string(xml.substr(end));
}

}  // namespace kalvex
