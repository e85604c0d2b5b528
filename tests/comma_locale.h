#pragma once
// Puts the calling process, and the programs it starts, under a decimal-comma locale
// (de_DE.UTF-8) while it lives; the locale and environment before it afterwards.

#include <stdlib.h>

#include <clocale>
#include <optional>
#include <string>

#include "platform/text/format_settings.h"

namespace kalvex::test {

class CommaLocale {
 public:
  CommaLocale() : saved_(std::setlocale(LC_ALL, nullptr)) {
    if (const char* env = getenv("LC_ALL")) savedEnv_ = env;
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    ReloadFormatSettings();
  }
  ~CommaLocale() {
    std::setlocale(LC_ALL, saved_.c_str());
    if (savedEnv_) {
      setenv("LC_ALL", savedEnv_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
    ReloadFormatSettings();
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  // False when the locale is not installed (scripts/install-deps.sh generates it).
  bool Active() const { return active_ && FormatSettings().DecimalSeparator == ','; }

 private:
  std::string saved_;
  std::optional<std::string> savedEnv_;
  bool active_ = false;
};

}  // namespace kalvex::test
