#pragma once
// The rule set and its XML form, the document whose root is RizodUzuroriRules.

#include <memory>
#include <string>
#include <vector>

#include "rules/action_rule.h"

namespace pugi {
class xml_node;
}

namespace kalvex {

class TActionRules {
 public:
  TActionRules() = default;
  TActionRules(const TActionRules&) = delete;
  TActionRules& operator=(const TActionRules&) = delete;

  // Appends the rule and returns it; the set owns it from now on.
  TActionRule* Add(std::unique_ptr<TActionRule> rule);
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises the list-index error outside 0..Count-1.
  TActionRule* Get(int index) const;
  void Clear() { FItems.clear(); }

  const std::string& RegistryPSW() const { return FRegPSW; }
  // Stores the passphrase and sets it on every rule in list order.
  void SetRegistryPSW(const std::string& value);

  // Replaces all rules by those of the text; false (and no rules) when the text
  // does not parse or its root is not RizodUzuroriRules, and then `error` (when
  // given) says why.
  bool LoadFromXMLString(const std::string& xmlstring, std::string* error = nullptr);
  std::string SaveToXMLString() const;
  // Loads the file's rules and returns "", also for a missing file. A file that
  // cannot be read or decoded, or does not parse, changes nothing (one with a
  // foreign root empties the set) and is left as it is; the answer says what is
  // wrong with it. A file that others than its owner may read or write is made
  // the owner's alone (0600): it holds the e-mail settings.
  std::string LoadFromFile(const std::string& filename);
  // Writes a UTF-8 byte order mark and the rules text, readable by the owner only
  // (0600); replaces the file only once the new content is complete. Raises
  // Exception when it cannot be written.
  void SaveToFile(const std::string& filename) const;
  // Removes the temporary files (filename + ".saving-XXXXXX") that a save killed half-way left.
  static void RemoveStaleTempFiles(const std::string& filename);

 private:
  // Replaces the rules by those under the root; why they were refused, "" when loaded.
  std::string LoadFromRoot(const pugi::xml_node& root);
  // Loads the rules of UTF-8 text; why they were refused, "" when loaded.
  std::string LoadFromText(std::string_view text);

  std::vector<std::unique_ptr<TActionRule>> FItems;
  std::string FRegPSW;
};

}  // namespace kalvex
