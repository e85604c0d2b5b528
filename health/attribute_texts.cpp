// The attribute-text pass: names and explanations from the attribute database,
// normal maxima from its drive database, then every record's health and the totals.

#include <cmath>
#include <unordered_map>
#include <vector>

#include "health/attribute_database.h"
#include "health/file_bytes.h"
#include "health/smart_drive.h"
#include "health/xml_text.h"
#include "platform/text/format.h"
#include "platform/text/str_to_int.h"
#include "platform/text/text_compare.h"

namespace kalvex {
namespace {

const char kUnknownAttribute[] = "Unknown Attribute";
const char kUnknownAttributeLocal[] = "Unbekanntes Attribut";
const char kUnknownManufacturer[] = "Unbekannter Hersteller";

// Raw value 0 with one of these current values is taken as the attribute's own normal maximum.
bool IsSimpleMaximum(int32_t value) { return value == 100 || value == 200 || value == 253; }

// The language element for `language`; falls back to "EN", which the drive then keeps.
pugi::xml_node LanguageElement(pugi::xml_node languages, std::string& language) {
  if (!languages) return {};
  pugi::xml_node element = FirstChildNoCase(languages, language);
  if (element) return element;
  // The caller passes FLanguage, so a drive whose language is not listed switches to "EN" for
  // good.
  language = "EN";
  return FirstChildNoCase(languages, "EN");
}

// The database's listings by identifier, gathered once per pass.
struct TextIndex {
  std::unordered_map<int32_t, std::vector<pugi::xml_node>> attributes;  // in document order
  std::unordered_map<int32_t, pugi::xml_node> entries;  // the first entry of each identifier
};

TextIndex IndexTexts(pugi::xml_node attributes, pugi::xml_node language) {
  TextIndex index;
  for (pugi::xml_node child : attributes.children()) {
    if (IsElement(child, "attribute")) {
      // Elements without an id are filed under -1.
      index.attributes[AttributeInt(child, "id", -1)].push_back(child);
    }
  }
  for (pugi::xml_node child : language.children()) {
    // emplace keeps the first entry of an identifier and ignores later duplicates.
    if (IsElement(child, "entry")) index.entries.emplace(AttributeInt(child, "id", -1), child);
  }
  return index;
}

void ApplyListedAttribute(TSmartAttribute& record, pugi::xml_node attribute, pugi::xml_node entry) {
  record.SetOrigName(AttributeText(attribute, "name"));
  if (entry) {
    record.SetName(AttributeText(entry, "name"));
    pugi::xml_node description = FirstChildNoCase(entry, "description");
    if (description) {
      // The description text is a format string filled with the raw value, then trimmed.
      record.SetDescription(Trim(Format(description.text().get(), {record.RawValue()})));
    }
  }
  if (record.RawValue() == 0 && IsSimpleMaximum(record.Value())) {
    record.SetMeasuredNormalValue(record.Value());
  }
}

// Every listing of the record's identifier is applied, so the last one wins.
void ApplyTexts(TSmartAttribute& record, const TextIndex& index) {
  // Every record is reset first, so an identifier the database does not list ends with the unknown
  // names and no normal values.
  record.SetDescription("");
  record.SetOrigName(kUnknownAttribute);
  record.SetName(kUnknownAttributeLocal);
  record.SetMeasuredNormalValue(-1);
  record.SetDatabaseNormalValue(-1);
  auto listed = index.attributes.find(record.AttributeID());
  if (listed == index.attributes.end()) return;
  auto entry = index.entries.find(record.AttributeID());
  for (pugi::xml_node attribute : listed->second) {
    ApplyListedAttribute(record, attribute,
                         entry == index.entries.end() ? pugi::xml_node() : entry->second);
  }
}

}  // namespace

// With a path to a missing file the records keep their previous texts.
void TSmartDrive::LoadAttributeTexts() {
  // With no database path nothing runs, not even the health and totals below.
  if (FAttributeDataBase.empty()) return;
  std::shared_ptr<const pugi::xml_document> document;
  pugi::xml_node language;
  pugi::xml_node attributes;
  if (FileExists(FAttributeDataBase)) {
    document = SharedDataBaseDocument(FAttributeDataBase, FDBPSW);
    pugi::xml_node root = document->document_element();
    attributes = FirstChildNoCase(root, "attributes");
    language = LanguageElement(FirstChildNoCase(root, "languages"), FLanguage);
  }
  // Without a language element, which includes a missing file, the texts stay as they were.
  // Matching, health and totals still run.
  if (language) {
    TextIndex index = IndexTexts(attributes, language);
    for (const auto& record : FAttributes) ApplyTexts(*record, index);
  }
  MatchDriveDatabase();
  for (const auto& record : FAttributes) record->SetHealth(record->CalcHealth());
  CalcTotals();
}

// What the walk over the drive database has chosen so far.
struct TSmartDrive::TDriveMatch {
  double best = -1.0;
  std::string defaults;
  bool found = false;
  bool modelSeen = false;
};

// An exact model match beats any distance; the first one with the same firmware ends
// the walk. Until a model matched, the entry with the smallest distance wins.
void TSmartDrive::ConsiderDrive(const pugi::xml_node& maker, const pugi::xml_node& drive,
                                TDriveMatch& match) {
  std::string entryDefaults = AttributeText(drive, "default");
  if (SameText(AttributeText(drive, "model"), FModelname)) {
    match.modelSeen = true;
    match.defaults = entryDefaults;
    // An exact model takes this entry's distance even when it is -1, and replaces any closer entry
    // chosen before.
    match.best = CalcEqualError(entryDefaults);
    FEqualsDrive = AttributeText(drive, "model");
    FManufacturer = AttributeText(maker, "name");
    match.found = SameText(AttributeText(drive, "firmware"), FFirmware);
  } else if (!match.modelSeen) {
    double e = CalcEqualError(entryDefaults);
    // A distance of -1 means the entry cannot fit; it is only taken while the best so far is also
    // -1. For distances 5, -1 and 3 in turn, best goes to 5, stays at 5, then becomes 3.
    if ((e > -1.0 && e < match.best) || match.best == -1.0) {
      match.best = e;
      match.defaults = entryDefaults;
      FEqualsDrive = AttributeText(drive, "model");
      FManufacturer = AttributeText(maker, "name") + "(?)";
    }
  }
}

void TSmartDrive::MatchDriveDatabase() {
  // Only the database method uses drive maxima; otherwise the earlier match results stay.
  if (FHealthCalculationMethod != hcm_database) return;
  if (!FileExists(FAttributeDataBase)) {
    FEqualError = 0.0;
    FDriveKnown = false;
    return;
  }
  std::shared_ptr<const pugi::xml_document> document =
      SharedDataBaseDocument(FAttributeDataBase, FDBPSW);
  pugi::xml_node database = FirstChildNoCase(document->document_element(), "drivedatabase");
  TDriveMatch match;
  // Reset before the walk, so it stays unknown when no entry is considered.
  FManufacturer = kUnknownManufacturer;
  for (pugi::xml_node maker : database.children()) {
    if (!IsElement(maker, "manufacturer")) continue;
    for (pugi::xml_node drive : maker.children()) {
      if (IsElement(drive, "drive")) ConsiderDrive(maker, drive, match);
      if (match.found) break;
    }
    if (match.found) break;
  }
  // -1 when no entry was considered or none could fit.
  FEqualError = match.best;
  if (!match.defaults.empty()) ApplyDataBaseDefaults(match.defaults);
  // Known only when model and firmware both matched. A model match alone leaves it false but still
  // applies that entry's maxima.
  FDriveKnown = match.found;
}

// The Euclidean distance between the current values and an entry's maxima, over the attributes the
// entry lists. Values 100 and 95 against maxima 100 and 100 give sqrt(0 + 25) = 5. A maximum below
// a current value rules the entry out with -1, and an unreadable maximum counts as 253.
double TSmartDrive::CalcEqualError(const std::string& defaults) const {
  TDefaultsList list = SplitDefaults(defaults);
  double sum = 0.0;
  for (const auto& record : FAttributes) {
    std::string maximum = DefaultFor(list, std::to_string(record->AttributeID()));
    if (maximum.empty()) continue;
    int32_t b = StrToIntDef(maximum, 253);
    if (b < record->Value()) return -1.0;
    double difference = static_cast<double>(record->Value()) - b;
    sum += difference * difference;
  }
  return std::sqrt(sum);
}

void TSmartDrive::ApplyDataBaseDefaults(const std::string& defaults) {
  for (const auto& [id, maximum] : SplitDefaults(defaults)) {
    TSmartAttribute* record = GetAttributeByID(StrToIntDef(id, -1));
    // An unreadable maximum is stored as -1.
    if (record != nullptr) record->SetDatabaseNormalValue(StrToIntDef(maximum, -1));
  }
}

std::string TSmartDrive::MaxNormalValues() const {
  std::string text;
  for (const auto& record : FAttributes) {
    int32_t maximum = record->MaxNormalValue();
    // Builds the same "id=max;" form that SplitDefaults reads, such as "1=100;5=200;", leaving out
    // negative maxima.
    if (maximum >= 0)
      text += std::to_string(record->AttributeID()) + "=" + std::to_string(maximum) + ";";
  }
  return text;
}

}  // namespace kalvex
