#pragma once
// Puts English separators ('.' before the decimals, ',' between thousands) into the
// format settings while it lives, whatever the process locale; those before it
// afterwards. For tests whose expected texts are English.

#include "platform/text/format_settings.h"

namespace kalvex::test {

class ScopedEnglishSeparators {
 public:
  ScopedEnglishSeparators() : saved_(FormatSettings()) {
    TFormatSettings english = saved_;
    english.DecimalSeparator = '.';
    english.ThousandSeparator = ',';
    SetFormatSettings(english);
  }
  ~ScopedEnglishSeparators() { SetFormatSettings(saved_); }
  ScopedEnglishSeparators(const ScopedEnglishSeparators&) = delete;
  ScopedEnglishSeparators& operator=(const ScopedEnglishSeparators&) = delete;

 private:
  TFormatSettings saved_;
};

}  // namespace kalvex::test
