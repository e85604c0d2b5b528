#pragma once
// The service refuses to change its settings, and to show its alarm rules, to a
// user it does not admit; the dialogs tell the user so, once, in these words.

#include <exception>
#include <string>

namespace kalvex {

// Whether the error is the service's refusal of a settings change (access denied).
bool IsSettingsRefusal(const std::exception& error);
// What the user is told: nothing was changed, who is admitted and how to be admitted.
std::string SettingsRefusalText();
// What the user is told when the service refuses to show its alarm settings: they
// are kept to its administrators, who is admitted and how to be admitted.
std::string AlarmSettingsRefusalText();

}  // namespace kalvex
