#pragma once
// Shared pieces of the settings dialogs' tests: the real kalvexsvc with the
// desktop settings object, the message boxes recorded instead of shown, and a
// modal dialog driven from the event loop.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/kalvex_svc_intf.h"
#include "desktop/global_config_main.h"
#include "forms/settings_messages.h"
#include "tests/desktop/desktop_test_support.h"
#include "tests/desktop/fake_kalvex_svc.h"
#include "tests/desktop/running_kalvexsvc.h"

namespace kalvex::test {

struct RecordedMessage {
  TSettingsMessageIcon icon;
  std::string caption, text;
};

// Records every message box of the settings dialogs for the life of the object.
class RecordedMessages {
 public:
  RecordedMessages() {
    SetSettingsMessageHook(
        [this](TSettingsMessageIcon icon, const std::string& caption, const std::string& text) {
          messages.push_back({icon, caption, text});
        });
  }
  ~RecordedMessages() { SetSettingsMessageHook(nullptr); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const RecordedMessage& m : messages) texts.push_back(m.text);
    return texts;
  }
  std::vector<RecordedMessage> messages;
};

// The dialog's widget of that name and type; a test failure when there is none.
template <class W>
W* Child(QWidget& dialog, const char* name) {
  W* widget = dialog.findChild<W*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

inline void Click(QWidget& dialog, const char* button) {
  QTest::mouseClick(Child<QAbstractButton>(dialog, button), Qt::LeftButton);
}

// Scratch hives, a scripted service (none with `unreachable`), the desktop
// settings object and the message boxes recorded, for the life of the object.
struct ScriptedSettingsScope {
  explicit ScriptedSettingsScope(bool unreachable = false) : fake(service, unreachable) {
    CreateGlobalConfig();
  }
  ~ScriptedSettingsScope() { ReleaseGlobalConfig(); }
  ScopedDesktopHome home;
  FakeService service;
  ScopedFakeService fake;
  RecordedMessages messages;
};

// Runs `show` (which shows a modal dialog of type D) and, once the dialog is up,
// `act` on it; `act` must end the dialog.
template <class D>
void DriveModal(const std::function<void()>& show, const std::function<void(D&)>& act) {
  bool acted = false;
  std::function<void()> poll;
  poll = [&] {
    auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      QTimer::singleShot(10, poll);
      return;
    }
    acted = true;
    act(*dialog);
  };
  QTimer::singleShot(0, poll);
  show();
  EXPECT_TRUE(acted);
}

// Runs `show`; a modal D that opens meanwhile is closed with Cancel at once.
// Whether one opened.
template <class D>
bool OpensModal(const std::function<void()>& show) {
  bool opened = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
      opened = true;
      dialog->reject();
    }
  });
  poll.start();
  show();
  return opened;
}

// The built kalvexsvc on the sample machine, the desktop settings object, and
// the message boxes recorded.
class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.Start()) << "see " << service_.LogFile();
    CreateGlobalConfig();
  }
  void TearDown() override { ReleaseGlobalConfig(); }

  static std::unique_ptr<IKalvexSvc> Service() {
    std::unique_ptr<IKalvexSvc> svc;
    EXPECT_EQ(CreateKalvexSvc(svc), S_OK);
    return svc;
  }

  RunningKalvexsvc service_;
  RecordedMessages messages_;
};

}  // namespace kalvex::test
