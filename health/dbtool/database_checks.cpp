/*
 * Parses the UTF-8 attribute database with pugixml and turns a parse failure into an Exception
 * carrying pugixml's reason and its line and column. It then walks every element recursively and
 * trial-formats the text of each element named description, in any case, with the widest six-byte
 * raw value.
 */
#include "health/dbtool/database_checks.h"

#include <cstdint>
#include <pugixml.hpp>
#include <string>

#include "health/dbtool/text_position.h"
#include "platform/base/errors.h"
#include "platform/text/format.h"
#include "platform/text/text_compare.h"

namespace kalvex {

namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration;
// Raw values are six bytes; the widest one shows a placeholder's worst case.
constexpr int64_t kLargestRawValue = (int64_t{1} << 48) - 1;

void LoadDocument(std::string_view utf8Xml, pugi::xml_document& doc) {
  const pugi::xml_parse_result result =
      doc.load_buffer(utf8Xml.data(), utf8Xml.size(), kParseOptions, pugi::encoding_utf8);
  if (!result) {
    throw Exception(std::string("XML is not well-formed: ") + result.description() + " at " +
                    TextPosition(utf8Xml, static_cast<std::size_t>(result.offset)));
  }
}

std::string EntryLabel(const pugi::xml_node& description) {
  // The description's parent is the entry and its grandparent is the language element, which gives
  // labels such as "description of entry 5 in DE".
  const pugi::xml_node entry = description.parent();
  return "description of entry " + std::string(entry.attribute("id").value()) + " in " +
         entry.parent().name();
}

void CheckDescriptionFormat(const pugi::xml_node& description) {
  try {
    // 2^48 - 1 has 15 digits. Format raises Exception for what it cannot fill with one integer,
    // such as "%s", a bare "%" or a second "%d", as the tests show.
    Format(description.text().get(), {kLargestRawValue});
  } catch (const Exception& e) {
    throw Exception(EntryLabel(description) + " cannot take the raw value: " + e.Message());
  }
}

// Element names are matched without regard to case, as the service reads them.
void CheckDescriptionsBelow(const pugi::xml_node& node) {
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (LowerCase(child.name()) == "description") CheckDescriptionFormat(child);
    CheckDescriptionsBelow(child);
  }
}

}  // namespace

void CheckAttributeDatabase(std::string_view utf8Xml) {
  pugi::xml_document doc;
  LoadDocument(utf8Xml, doc);
  CheckDescriptionsBelow(doc);
}

}  // namespace kalvex
