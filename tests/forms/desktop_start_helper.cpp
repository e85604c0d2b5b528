// The desktop program's main routine with a stand-in main window: it writes
// "window" to the file named by KALVEX_START_OUT when it is made, then one line per
// hand-over it receives ("<data kind> <hex bytes>"), and closes once the file
// named by KALVEX_START_STOP exists. When it is first shown it writes whether the
// install id was stored by then to the file named by KALVEX_START_SHOWN.
// Message boxes are answered at once, each written to KALVEX_START_OUT as
// "message <text>", except the one numbered KALVEX_START_HOLD_MESSAGE (from 1),
// which stays open. KALVEX_START_READONLY_REGISTRY=1 opens the registry read-only.
// KALVEX_START_WINDOW=real makes the program's own main window instead of the
// stand-in; =signal makes the stand-in and sends the process SIGTERM before it is
// shown. KALVEX_START_SERVICE=uninitialized puts in a service that never reports
// itself initialised, and writes "waiting" when a drive client first asks.

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <signal.h>

#include <climits>
#include <string>

#include "desktop/product_constants.h"
#include "desktop/program_paths.h"
#include "forms/desktop_start.h"
#include "forms/mainform.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_hive.h"
#include "platform/system/program_folder.h"
#include "tests/desktop/fake_kalvex_svc.h"
#include "webengine_sanitizer_options.h"  // the start may show the notification page

namespace standin {

class Tfmsmartmon : public QWidget {
  Q_OBJECT

 public:
  Tfmsmartmon() : out_(std::getenv("KALVEX_START_OUT"), std::ios::app) {
    out_ << "window" << std::endl;
    connect(&poll_, &QTimer::timeout, this, [this] {
      if (access(std::getenv("KALVEX_START_STOP"), F_OK) == 0) close();
    });
    poll_.start(10);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    const char* shown = std::getenv("KALVEX_START_SHOWN");
    if (shown == nullptr || shownOnce_) return;
    shownOnce_ = true;
    kalvex::TRegistry reg(kalvex::HKEY_CURRENT_USER);
    const bool stored =
        reg.OpenKeyReadOnly(kalvex::GetProductRegPath()) && reg.ValueExists("AppID");
    std::ofstream(shown) << (stored ? "AppID stored" : "no AppID") << std::endl;
  }

  bool event(QEvent* event) override {
    if (event->type() != kalvex::TCopyDataEvent::EventType()) return QWidget::event(event);
    const auto& message = static_cast<kalvex::TCopyDataEvent*>(event)->Message;
    out_ << message.dwData << ' ';
    for (uint8_t byte : message.data) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", byte);
      out_ << hex;
    }
    out_ << std::endl;
    return true;
  }

 private:
  std::ofstream out_;
  QTimer poll_;
  bool shownOnce_ = false;
};

void Note(const std::string& line) {
  std::ofstream(std::getenv("KALVEX_START_OUT"), std::ios::app) << line << std::endl;
}

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// Answers every message box as soon as it is up, noting its text; the held one is
// noted and left open.
void AnswerMessageBoxes() {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [] {
    static QPointer<QMessageBox> noted;  // a later box may take the same address
    static int count = 0;
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box == noted.data()) return;
    noted = box;
    Note("message " + box->text().toStdString());
    if (++count != std::atoi(Setting("KALVEX_START_HOLD_MESSAGE").c_str())) box->close();
  });
  timer->start(10);
}
Q_COREAPP_STARTUP_FUNCTION(AnswerMessageBoxes)

}  // namespace standin

int main(int argc, char** argv) {
  const char* readOnly = std::getenv("KALVEX_START_READONLY_REGISTRY");
  if (readOnly != nullptr && std::string(readOnly) == "1")
    kalvex::RegistryHive::SetProcessAccess(kalvex::HiveAccess::kReadOnly);
  kalvex::test::FakeService service;
  std::unique_ptr<kalvex::test::ScopedFakeService> fake;
  if (standin::Setting("KALVEX_START_SERVICE") == "uninitialized") {
    service.initializedAfterCalls = INT_MAX;
    service.onCall = [](const std::string& method) {
      static bool told = false;
      if (method != "IsInitialized" || told) return;
      told = true;
      standin::Note("waiting");
    };
    fake = std::make_unique<kalvex::test::ScopedFakeService>(service);
  }
  const std::string window = standin::Setting("KALVEX_START_WINDOW");
  return kalvex::RunDesktopProgram(argc, argv, [&window]() -> QWidget* {
    if (window == "real") {
      kalvex::SetProgramFileNameForTesting(kalvex::ProgramFolder() + "../../forms/TELMORA_KALVEX");
      return new kalvex::Tfmsmartmon;
    }
    auto* made = new standin::Tfmsmartmon;
    if (window == "signal") raise(SIGTERM);
    return made;
  });
}

#include "desktop_start_helper.moc"
