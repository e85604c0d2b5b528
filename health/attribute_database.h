#pragma once
// The attribute database file: plain XML text, or that text enciphered with the
// database key. Holds attribute names, per-language names and explanations, and
// a drive database of normal maxima by maker, model and firmware.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace kalvex {

// The file's bytes, deciphered with `key` (ANSI bytes of the key text) unless they
// contain "<?xml". Raises when the file cannot be read or the key is refused.
std::string ReadDataBaseText(const std::string& path, const std::string& key);

// Parses the database into `document`; every error is swallowed and leaves what was read.
void LoadDataBaseDocument(pugi::xml_document& document, const std::string& path,
                          const std::string& key);

// What makes the database unusable (missing, unreadable, wrongly keyed, not
// well-formed, or without attribute names); "" when drives can read their texts from it.
std::string AttributeDataBaseFault(const std::string& path, const std::string& key);
// The parsed database as LoadDataBaseDocument gives it, shared with every caller while
// the file's identity, size and times stay the same; a changed file is read again.
// Never null. Thread-safe; the document is not to be changed.
std::shared_ptr<const pugi::xml_document> SharedDataBaseDocument(const std::string& path,
                                                                 const std::string& key);

// "id=max" pairs of a drive entry's "default" list, closed by ";" or separated by blanks.
using TDefaultsList = std::vector<std::pair<std::string, std::string>>;
TDefaultsList SplitDefaults(const std::string& defaults);
// The maximum listed for `id` (the first pair whose identifier text matches); empty when none.
std::string DefaultFor(const TDefaultsList& list, const std::string& id);

}  // namespace kalvex
