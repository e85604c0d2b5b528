#pragma once
// The settings dialogs' check for values that cannot be read: no dialog opens,
// one error is shown, nothing is written.

#include <functional>
#include <string>
#include <vector>

#include "desktop/settings_service_check.h"
#include "settings_dialog_support.h"

namespace kalvex::test {

// A service that cannot be reached, or one whose read `failing` fails.
struct UnreadCase {
  const char* what;
  bool unreachable;
  const char* failing;
};

// For each case: `show` opens no dialog D, shows one error (the unreachable service
// in its own words), and none of `writes` reaches the service.
template <class D>
void ExpectUnreadValuesKeepTheDialogShut(const std::function<void()>& show,
                                         const std::vector<UnreadCase>& cases,
                                         const std::vector<std::string>& writes) {
  for (const UnreadCase& c : cases) {
    ScriptedSettingsScope scope(c.unreachable);
    scope.service.failures[c.failing] = E_FAIL;
    EXPECT_FALSE(OpensModal<D>(show)) << c.what;
    ASSERT_EQ(scope.messages.messages.size(), 1u) << c.what;
    EXPECT_EQ(scope.messages.messages[0].icon, TSettingsMessageIcon::Error) << c.what;
    if (c.unreachable) {
      EXPECT_EQ(scope.messages.Texts()[0], ServiceUnreachableText());
    }
    for (const std::string& write : writes) {
      EXPECT_EQ(scope.service.Count(write), 0) << c.what << " " << write;
    }
  }
}

}  // namespace kalvex::test
