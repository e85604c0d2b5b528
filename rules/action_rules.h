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
  // does not parse or its root is not RizodUzuroriRules.
  bool LoadFromXMLString(const std::string& xmlstring);
  std::string SaveToXMLString() const;
  // Loads the file's rules; a missing, unreadable or malformed file changes nothing.
  void LoadFromFile(const std::string& filename);
  // Writes a UTF-8 byte order mark and the rules text; replaces the file only once
  // the new content is complete. Raises Exception when it cannot be written.
  void SaveToFile(const std::string& filename) const;

 private:
  bool LoadFromRoot(const pugi::xml_node& root);

  std::vector<std::unique_ptr<TActionRule>> FItems;
  std::string FRegPSW;
};

}  // namespace kalvex
