/*
 * Reads the attribute database, deciphering it unless it is already XML text. Also checks the file
 * for use and splits a drive entry's default list into identifier and maximum pairs.
 */
#include "health/attribute_database.h"

#include "health/file_bytes.h"
#include "health/xml_text.h"
#include "platform/system/dec_cipher.h"
#include "platform/text/text_compare.h"
#include "platform/text/text_convert.h"

namespace kalvex {

std::string ReadDataBaseText(const std::string& path, const std::string& key) {
  std::string bytes = ReadFileBytes(path);
  // The marker may appear anywhere in the bytes, not only at the start.
  if (bytes.find("<?xml") != std::string::npos) return bytes;
  return DecDecipher(Utf8ToAnsi(key), bytes);
}

void LoadDataBaseDocument(pugi::xml_document& document, const std::string& path,
                          const std::string& key) {
  try {
    // Errors from reading or deciphering are swallowed here; AttributeDataBaseFault reports the
    // same failures as text.
    LoadAnsiXml(document, ReadDataBaseText(path, key));
  } catch (const std::exception&) {
    // An unreadable or wrongly keyed database just finds nothing.
  }
}

std::string AttributeDataBaseFault(const std::string& path, const std::string& key) {
  const std::string which = "The attribute database \"" + path + "\" ";
  if (!FileExists(path)) return which + "is missing";
  pugi::xml_document document;
  try {
    if (!LoadAnsiXml(document, ReadDataBaseText(path, key))) return which + "is damaged";
  } catch (const std::exception& e) {
    return which + "cannot be read: " + e.what();
  }
  const pugi::xml_node root = document.document_element();
  if (!FirstChildNoCase(root, "attributes") || !FirstChildNoCase(root, "languages")) {
    return which + "holds no attribute names";
  }
  return "";
}

TDefaultsList SplitDefaults(const std::string& defaults) {
  TDefaultsList list;
  size_t from = 0;
  // The <= lets the last piece be taken; after it, from is size + 1 and the loop ends.
  // "5=100;9=200 7" gives (5, 100), (9, 200) and (7, ""). Doubled separators give empty pieces,
  // which are skipped.
  while (from <= defaults.size()) {
    size_t end = defaults.find_first_of("; ", from);
    if (end == std::string::npos) end = defaults.size();
    std::string pair = defaults.substr(from, end - from);
    if (!pair.empty()) {
      size_t equals = pair.find('=');
      if (equals == std::string::npos) {
        list.emplace_back(pair, "");
      } else {
        list.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
      }
    }
    from = end + 1;
  }
  return list;
}

std::string DefaultFor(const TDefaultsList& list, const std::string& id) {
  for (const auto& [name, value] : list) {
    // A pair listed without a value returns "" just like a missing one.
    if (SameText(name, id)) return value;
  }
  return "";
}

}  // namespace kalvex
