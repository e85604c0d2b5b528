/*
 * Turns raw XML file bytes into UTF-8, parses them with pugixml and reads attributes by name in
 * any letter case. DecodeXmlBytes produces the UTF-8 text that ParseXmlText and XmlParseError
 * expect. The typed readers build on XmlAttribute: XmlBoolAttribute tries an integer, then a
 * float, then the word True.
 */
#include "rules/xml_reading.h"

#include <cmath>

#include "platform/text/float_format.h"
#include "platform/text/str_to_int.h"
#include "platform/text/text_compare.h"
#include "platform/text/text_convert.h"

namespace kalvex {

namespace {

// References resolved, nothing else normalised: no end-of-line or whitespace conversion.
constexpr unsigned kParseFlags = pugi::parse_cdata | pugi::parse_escapes;

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  // Pairs the bytes into 16-bit units, dropping an odd trailing byte; the bytes 41 00 read
  // little-endian give unit 0x0041.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
  }
  return Utf16ToUtf8(units);
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::u16string units;
  // Each Latin-1 byte equals the Unicode code point of the same value, so widening it to one
  // UTF-16 unit converts it.
  for (unsigned char c : bytes) units.push_back(c);
  return Utf16ToUtf8(units);
}

// The encoding named by a leading declaration, in lower case; empty when none.
std::string DeclaredEncoding(std::string_view bytes) {
  const size_t start = bytes.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || bytes.substr(start, 5) != "<?xml") return "";
  // The declaration runs to its closing ?>; when that is missing, the view runs to the end of the
  // given bytes.
  const std::string_view decl = bytes.substr(start, bytes.find("?>", start) - start);
  size_t pos = decl.find("encoding");
  if (pos == std::string_view::npos) return "";
  // Skips the 8 letters of encoding and any blanks to the equals sign, then to the opening quote;
  // the value ends at the next quote of the same kind.
  pos = decl.find_first_not_of(" \t\r\n", pos + 8);
  if (pos == std::string_view::npos || decl[pos] != '=') return "";
  pos = decl.find_first_not_of(" \t\r\n", pos + 1);
  if (pos == std::string_view::npos || (decl[pos] != '"' && decl[pos] != '\'')) return "";
  const size_t end = decl.find(decl[pos], pos + 1);
  if (end == std::string_view::npos) return "";
  return LowerCase(decl.substr(pos + 1, end - pos - 1));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::optional<std::string> DecodeXmlBytes(std::string_view bytes) {
  if (StartsWith(bytes, "\xEF\xBB\xBF")) return std::string(bytes.substr(3));
  if (StartsWith(bytes, "\xFF\xFE")) return Utf16BytesToUtf8(bytes.substr(2), false);
  if (StartsWith(bytes, "\xFE\xFF")) return Utf16BytesToUtf8(bytes.substr(2), true);
  // Without a byte order mark, a declaration whose '<' and '?' each have a zero byte after or
  // before them still shows UTF-16 and its byte order.
  if (StartsWith(bytes, std::string_view("<\0?\0", 4))) return Utf16BytesToUtf8(bytes, false);
  if (StartsWith(bytes, std::string_view("\0<\0?", 4))) return Utf16BytesToUtf8(bytes, true);
  const std::string encoding = DeclaredEncoding(bytes.substr(0, 512));
  if (encoding.empty() || encoding == "utf-8" || encoding == "utf8") return std::string(bytes);
  if (encoding == "windows-1252" || encoding == "cp1252" || encoding == "us-ascii" ||
      encoding == "ascii")
    return AnsiToUtf8(bytes);
  if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "iso_8859-1")
    return Latin1ToUtf8(bytes);
  return std::nullopt;
}

bool ParseXmlText(std::string_view text, pugi::xml_document& doc) {
  return XmlParseError(text, doc).empty();
}

std::string XmlParseError(std::string_view text, pugi::xml_document& doc) {
  // The text is already UTF-8, so the encoding is fixed rather than guessed from the bytes.
  const pugi::xml_parse_result result =
      doc.load_buffer(text.data(), text.size(), kParseFlags, pugi::encoding_utf8);
  if (result.status != pugi::status_ok) {
    return std::string(result.description()) + " at offset " + std::to_string(result.offset);
  }
  return doc.document_element() ? "" : "No document element found";
}

std::optional<std::string> XmlAttribute(const pugi::xml_node& node, std::string_view name) {
  for (const pugi::xml_attribute& a : node.attributes()) {
    if (SameText(a.name(), name)) return std::string(a.value());
  }
  return std::nullopt;
}

bool XmlBoolAttribute(const pugi::xml_node& node, std::string_view name, bool fallback) {
  const std::optional<std::string> value = XmlAttribute(node, name);
  if (!value || value->empty()) return fallback;
  // Integers are tried first, so "2" is true and "0" false; a float such as "0.0" is false and
  // "0.5" true.
  if (const std::optional<int64_t> i = TryStrToInt64(*value)) return *i != 0;
  double d = 0;
  // "NaN" is no number, so it reads like any other text.
  if (TryStrToFloat(*value, d)) return !std::isnan(d) && d != 0;
  return SameText(*value, "True");
}

int XmlIntAttribute(const pugi::xml_node& node, std::string_view name, int fallback) {
  const std::optional<std::string> value = XmlAttribute(node, name);
  return value ? StrToIntDef(*value, fallback) : fallback;
}

}  // namespace kalvex
