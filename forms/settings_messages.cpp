/*
 * Sends every settings message either to a process-wide hook or to a modal QMessageBox, and turns
 * an exception from reading or applying settings into such a message. The hook is a function-local
 * static created on first use, so setting it before any dialog runs is enough.
 */
#include "forms/settings_messages.h"

#include <QMessageBox>
#include <exception>

#include "desktop/settings_refusal.h"

namespace kalvex {
namespace {

TSettingsMessageHook& Hook() {
  static TSettingsMessageHook hook;
  return hook;
}

// Error and any value outside the enum map to Critical.
QMessageBox::Icon BoxIcon(TSettingsMessageIcon icon) {
  switch (icon) {
    case TSettingsMessageIcon::Information:
      return QMessageBox::Information;
    case TSettingsMessageIcon::Warning:
      return QMessageBox::Warning;
    case TSettingsMessageIcon::Error:
      break;
  }
  return QMessageBox::Critical;
}

}  // namespace

void ShowSettingsMessage(QWidget* parent, TSettingsMessageIcon icon, const std::string& caption,
                         const std::string& text) {
  if (Hook()) {
    Hook()(icon, caption, text);
    return;
  }
  QMessageBox box(BoxIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok, parent);
  box.exec();
}

void SetSettingsMessageHook(TSettingsMessageHook hook) { Hook() = std::move(hook); }

void ReportSettingsError(QWidget* parent, const std::exception& error,
                         std::string (*refusalText)()) {
  // A refusal is shown as a warning with the refusal text, and any other error as critical with
  // what(); the caption is empty in both cases.
  const bool refused = IsSettingsRefusal(error);
  ShowSettingsMessage(parent, refused ? TSettingsMessageIcon::Warning : TSettingsMessageIcon::Error,
                      "", refused ? refusalText() : std::string(error.what()));
}

}  // namespace kalvex
