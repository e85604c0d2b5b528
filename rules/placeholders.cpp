// Placeholder expansion of action parameters from the rule's alarm data.
#include <functional>
#include <utility>

#include "platform/system/process_start.h"
#include "platform/text/date_time.h"
#include "platform/text/format.h"
#include "platform/text/format_settings.h"
#include "platform/text/text_compare.h"
#include "platform/text/url_encode.h"
#include "rules/action_platform.h"
#include "rules/action_rule.h"

namespace kalvex {

namespace {

// Replaces every occurrence of `placeholder` (ASCII letters in any case); the
// inserted value is not searched again.
std::string ReplaceAllIgnoreCase(const std::string& text, std::string_view placeholder,
                                 const std::string& value) {
  // Matches are found in upper-cased copies, while the pieces are copied from the original text,
  // so the text keeps its case outside the replaced placeholders.
  const std::string upperText = UpperCase(text);
  const std::string upperPlaceholder = UpperCase(placeholder);
  std::string out;
  size_t from = 0;
  for (size_t at = upperText.find(upperPlaceholder); at != std::string::npos;
       at = upperText.find(upperPlaceholder, from)) {
    out.append(text, from, at - from);
    out += value;
    // With "{TIME}" and the text "at {time}!", at is 3, out gets "at " and the value, from becomes
    // 9, and "!" is appended after the loop.
    from = at + placeholder.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

using TPlaceholders = std::vector<std::pair<std::string_view, std::string>>;

// The placeholder that starts at `at` in `upperMask`, or nullptr.
const std::pair<std::string_view, std::string>* PlaceholderAt(const std::string& upperMask,
                                                              size_t at,
                                                              const TPlaceholders& placeholders) {
  for (const auto& placeholder : placeholders) {
    // compare clips the length at the mask's end, so a placeholder cut off there simply fails to
    // match; the placeholders are upper-case, so the match ignores case.
    if (upperMask.compare(at, placeholder.first.size(), placeholder.first) == 0) {
      return &placeholder;
    }
  }
  return nullptr;
}

// One pass from left to right: `literal` gets the mask's own text, `value` each
// placeholder's value, which is never searched for placeholders itself.
void ExpandOnce(const std::string& mask, const TPlaceholders& placeholders,
                const std::function<void(std::string_view)>& literal,
                const std::function<void(const std::string&)>& value) {
  const std::string upperMask = UpperCase(mask);
  size_t from = 0;
  for (size_t at = mask.find('{'); at != std::string::npos; at = mask.find('{', at + 1)) {
    const auto* placeholder = PlaceholderAt(upperMask, at, placeholders);
    // A brace that starts no known placeholder, such as "{X}", stays in the literal text.
    if (placeholder == nullptr) continue;
    literal(std::string_view(mask).substr(from, at - from));
    value(placeholder->second);
    from = at + placeholder->first.size();
    // The loop searches from at + 1, so the search resumes exactly at from, and braces in the
    // replaced placeholder are never examined.
    at = from - 1;
  }
  literal(std::string_view(mask).substr(from));
}

}  // namespace

std::vector<std::pair<std::string_view, std::string>> TActionRule::Placeholders() const {
  const TFormatSettings& fs = FormatSettings();
  // Taking the time once makes {DATE} and {TIME} give the same instant; the clock comes from the
  // installed platform, which may supply a fixed one.
  const TDateTime now = CurrentActionPlatform().Now();
  // Health and performance are multiplied by 100 and written with "%.2n" under the format
  // settings, so a health of 0.875 is written as 87.5 with two decimals.
  return {
      {"{DATE}", DateToStr(now, fs)},
      {"{TIME}", TimeToStr(now, fs)},
      {"{DEVICE}", FModel},
      {"{SERIALNUMBER}", FSerial},
      {"{WARNINGTEXT}", FWarningText},
      {"{HEALTH}", Format("%.2n", {Fhealth * 100}, fs)},
      {"{PERFORMANCE}", Format("%.2n", {FPerformance * 100}, fs)},
      {"{TEMPERATURE}", std::to_string(FTemperature)},
  };
}

std::string TActionRule::ParseParams(const std::string& mask) const {
  std::string text = mask;
  // Placeholders are replaced one after another in the order listed, each over the text the
  // earlier replacements produced.
  for (const auto& [placeholder, value] : Placeholders())
    text = ReplaceAllIgnoreCase(text, placeholder, value);
  return text;
}

std::string TActionRule::ParseCommandLine(const std::string& mask) const {
  std::string line;
  // Each value is quoted against the line built so far, which QuoteIntoCommandLine receives along
  // with the value.
  ExpandOnce(
      mask, Placeholders(), [&](std::string_view text) { line += text; },
      [&](const std::string& value) { line += QuoteIntoCommandLine(line, value); });
  return line;
}

std::string TActionRule::ParseUrl(const std::string& mask) const {
  std::vector<UrlPiece> pieces;
  ExpandOnce(
      mask, Placeholders(), [&](std::string_view text) { pieces.push_back({std::string(text)}); },
      [&](const std::string& value) {
        // Values are percent-encoded here as one component and flagged true; literal pieces stay
        // unflagged, for UrlEncode to treat as the mask's own text.
        pieces.push_back({UrlEncodeComponent(value), true});
      });
  return UrlEncode(pieces);
}

std::string TActionRule::ExpandedParam(const TSmartAction& action) const {
  // The URL and program kinds get values escaped for their syntax; every other kind, e-mail
  // included, gets plain replacement.
  switch (action.ActionType()) {
    case sa_launchurl:
      return ParseUrl(action.Param());
    case sa_launchprogram:
      return ParseCommandLine(action.Param());
    default:
      return ParseParams(action.Param());
  }
}

}  // namespace kalvex
