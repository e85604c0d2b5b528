#pragma once
// The desktop program's main routine: one instance per login session, the splash
// while the start-up update check runs, the main window, the usage statistics,
// the event loop.

#include <QEvent>
#include <QWidget>
#include <functional>
#include <string>

#include "desktop/app_instances.h"

namespace kalvex {

// The class name the hand-over of a later start is addressed to.
inline constexpr const char* kMainWindowClass = "Tfmsmartmon";

// What a later start hands over, delivered synchronously to the main window, which
// may ignore it (the program's own window does).
class TCopyDataEvent : public QEvent {
 public:
  explicit TCopyDataEvent(TCopyData message) : QEvent(EventType()), Message(std::move(message)) {}
  static QEvent::Type EventType();
  TCopyData Message;
};

// Hands `message` to every top-level window whose class (without namespace) is the
// message's window class.
void DeliverCopyData(const TCopyData& message);

// Runs the program with `createMainWindow` making its main window; answers the exit code.
int RunDesktopProgram(int argc, char** argv, const std::function<QWidget*()>& createMainWindow);

}  // namespace kalvex
