// Placeholder expansion of action parameters from the rule's alarm data.
#include <utility>

#include "platform/text/date_time.h"
#include "platform/text/format.h"
#include "platform/text/format_settings.h"
#include "platform/text/text_compare.h"
#include "rules/action_platform.h"
#include "rules/action_rule.h"

namespace kalvex {

namespace {

// Replaces every occurrence of `placeholder` (ASCII letters in any case); the
// inserted value is not searched again.
std::string ReplaceAllIgnoreCase(const std::string& text, std::string_view placeholder,
                                 const std::string& value) {
  const std::string upperText = UpperCase(text);
  const std::string upperPlaceholder = UpperCase(placeholder);
  std::string out;
  size_t from = 0;
  for (size_t at = upperText.find(upperPlaceholder); at != std::string::npos;
       at = upperText.find(upperPlaceholder, from)) {
    out.append(text, from, at - from);
    out += value;
    from = at + placeholder.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace

std::string TActionRule::ParseParams(const std::string& mask) const {
  const TFormatSettings& fs = FormatSettings();
  const TDateTime now = CurrentActionPlatform().Now();
  const std::pair<std::string_view, std::string> steps[] = {
      {"{DATE}", DateToStr(now, fs)},
      {"{TIME}", TimeToStr(now, fs)},
      {"{DEVICE}", FModel},
      {"{SERIALNUMBER}", FSerial},
      {"{WARNINGTEXT}", FWarningText},
      {"{HEALTH}", Format("%.2n", {Fhealth * 100}, fs)},
      {"{PERFORMANCE}", Format("%.2n", {FPerformance * 100}, fs)},
      {"{TEMPERATURE}", std::to_string(FTemperature)},
  };
  std::string text = mask;
  for (const auto& [placeholder, value] : steps)
    text = ReplaceAllIgnoreCase(text, placeholder, value);
  return text;
}

}  // namespace kalvex
