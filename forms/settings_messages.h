#pragma once
// The message boxes of the settings dialogs, in one place so tests can record
// them instead of showing them.

#include <functional>
#include <string>

#include "desktop/settings_message_icon.h"
#include "desktop/settings_refusal.h"

class QWidget;

namespace kalvex {

// Shows a modal box with an OK button (or hands it to the hook tests put in).
void ShowSettingsMessage(QWidget* parent, TSettingsMessageIcon icon, const std::string& caption,
                         const std::string& text);

using TSettingsMessageHook = std::function<void(
    TSettingsMessageIcon icon, const std::string& caption, const std::string& text)>;
// Replaces the boxes by the hook; an empty hook shows boxes again. Not thread-safe.
void SetSettingsMessageHook(TSettingsMessageHook hook);

// Reports an error that ended reading or applying settings: the service's refusal
// as `refusalText` says it, any other error with its message.
void ReportSettingsError(QWidget* parent, const std::exception& error,
                         std::string (*refusalText)() = SettingsRefusalText);

}  // namespace kalvex
