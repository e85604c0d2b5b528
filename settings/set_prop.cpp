/*
 * Shows a set property as a bracketed, comma-separated list of element names and parses such text
 * back. The set is read and written as a 32-bit mask through the base class's property access,
 * with bit n standing for the element with ordinal n. CreateChilds builds a child list with one
 * TdvSetItemProp per element ordinal. Each child keeps a pointer to this set wrapper and reads or
 * changes its own bit through HasElement, IncludeElement and ExcludeElement.
 */
#include "settings/set_prop.h"

#include <string_view>

#include "platform/base/errors.h"
#include "platform/text/text_compare.h"
#include "settings/rtti_list.h"
#include "settings/strings.h"

namespace kalvex {

namespace {

// These are the separators between element words; the closing bracket counts as one, so a trailing
// "]" is skipped like a comma.
constexpr std::string_view kWordBreaks = ", ]";

// The ordinal whose element name equals `word` ignoring letter case, or -1.
int64_t FindElement(const TTypeInfo& element, std::string_view word) {
  // Ordinals MinValue..MaxValue of the element type are scanned in order, so the first name that
  // matches wins.
  for (int64_t ordinal = element.Data.MinValue; ordinal <= element.Data.MaxValue; ++ordinal) {
    if (SameText(GetEnumName(element, ordinal), word)) return ordinal;
  }
  return -1;
}

}  // namespace

TdvSetProp::TdvSetProp(TdvRTTIList* AOwner, PPropInfo APropInfo) : TdvRTTIProp(AOwner, APropInfo) {
  FCanHaveChilds = true;
}

const TTypeInfo& TdvSetProp::ElementType() const { return *PropType().Data.CompType; }

uint32_t TdvSetProp::ReadSet() const { return static_cast<uint32_t>(ReadProp().AsInt64()); }

void TdvSetProp::WriteSet(uint32_t members) const { WriteProp(Variant(int64_t{members})); }

std::string TdvSetProp::GetValue() {
  const TTypeInfo& element = ElementType();
  uint32_t members = ReadSet();
  std::string text = "[";
  // Bits run from 0 to 31 in order, so names come out in ordinal order; for elements a, b, c, mask
  // 5 sets bits 0 and 2 and gives "[a,c]".
  for (int n = 0; n < 32; ++n) {
    if ((members & (uint32_t{1} << n)) == 0) continue;
    std::string name = GetEnumName(element, n);
    if (name.empty()) continue;  // a bit outside the element type names nothing
    // A comma goes only between names, since text holds just "[" until the first name is added.
    if (text.size() > 1) text += ',';
    text += name;
  }
  return text + "]";
}

void TdvSetProp::SetValue(const std::string& Value) {
  const TTypeInfo& element = ElementType();
  std::string_view rest = Value;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '[')) rest.remove_prefix(1);
  uint32_t members = 0;
  // Each pass takes the text up to the next comma, space or bracket as a word and then skips the
  // separators after it, so " [a, c]" yields a, then c. A comma right after the opening bracket
  // gives an empty word and ends the parse.
  while (!rest.empty()) {
    size_t end = rest.find_first_of(kWordBreaks);
    std::string_view word = rest.substr(0, end);
    if (word.empty()) break;
    int64_t ordinal = FindElement(element, word);
    if (ordinal < 0) throw Exception("Invalid property element: " + std::string(word));
    // Ordinals above 31 match a name but have no bit in the mask, so they are dropped.
    if (ordinal <= 31) members |= uint32_t{1} << ordinal;
    rest.remove_prefix(word.size());
    while (!rest.empty() && kWordBreaks.find(rest.front()) != std::string_view::npos) {
      rest.remove_prefix(1);
    }
  }
  // The whole set is replaced, so elements not named are removed and "[]" clears the set.
  WriteSet(members);
}

bool TdvSetProp::CreateChilds() {
  if (FChilds != nullptr) return true;
  const TTypeInfo& element = ElementType();
  for (int64_t ordinal = element.Data.MinValue; ordinal <= element.Data.MaxValue; ++ordinal) {
    // The list is made inside the loop, so an element type with no ordinals leaves FChilds null
    // while the call still returns true.
    if (FChilds == nullptr) {
      FChilds = std::make_unique<TdvRTTIList>();
      // Children get the parent list's handlers, so their object lookups go to the same host.
      FOwner->CopyEventsTo(*FChilds);
    }
    FChilds->Add(std::make_unique<TdvSetItemProp>(
        FChilds.get(), this, FPropInfo, static_cast<int>(ordinal), GetEnumName(element, ordinal)));
  }
  return true;
}

void TdvSetProp::IncludeElement(int n) {
  uint32_t members = ReadSet();
  // An n outside 0..31 writes the set back unchanged.
  if (n >= 0 && n <= 31) members |= uint32_t{1} << n;
  WriteSet(members);
}

void TdvSetProp::ExcludeElement(int n) {
  uint32_t members = ReadSet();
  if (n >= 0 && n <= 31) members &= ~(uint32_t{1} << n);
  WriteSet(members);
}

bool TdvSetProp::HasElement(int n) {
  if (n < 0 || n > 31) return false;
  return (ReadSet() & (uint32_t{1} << n)) != 0;
}

TdvSetItemProp::TdvSetItemProp(TdvRTTIList* AOwner, TdvSetProp* ASet, PPropInfo APropInfo,
                               int AItem, std::string AName)
    : TdvRTTIProp(AOwner, APropInfo), FItem(AItem), FSet(ASet) {
  FName = std::move(AName);
}

std::string TdvSetItemProp::GetValue() { return FSet->HasElement(FItem) ? "True" : "False"; }

void TdvSetItemProp::SetValue(const std::string& Value) {
  if (SameText(Value, "True")) {
    FSet->IncludeElement(FItem);
  } else {
    FSet->ExcludeElement(FItem);
  }
}

std::unique_ptr<TStrings> TdvSetItemProp::GetValues() {
  auto values = std::make_unique<TStringList>();
  values->Add("False");
  values->Add("True");
  return values;
}

}  // namespace kalvex
