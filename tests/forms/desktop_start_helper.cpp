// The desktop program's main routine with a stand-in main window: it writes
// "window" to the file named by KALVEX_START_OUT when it is made, then one line per
// hand-over it receives ("<data kind> <hex bytes>"), and closes once the file
// named by KALVEX_START_STOP exists. When it is first shown it writes whether the
// install id was stored by then to the file named by KALVEX_START_SHOWN.
// Message boxes are answered at once, each written to KALVEX_START_OUT as
// "message <text>". KALVEX_START_READONLY_REGISTRY=1 opens the registry read-only.

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "desktop/product_constants.h"
#include "forms/desktop_start.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_hive.h"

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

// Answers every message box as soon as it is up, noting its text.
void AnswerMessageBoxes() {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    std::ofstream(std::getenv("KALVEX_START_OUT"), std::ios::app)
        << "message " << box->text().toStdString() << std::endl;
    box->close();
  });
  timer->start(10);
}
Q_COREAPP_STARTUP_FUNCTION(AnswerMessageBoxes)

}  // namespace standin

int main(int argc, char** argv) {
  const char* readOnly = std::getenv("KALVEX_START_READONLY_REGISTRY");
  if (readOnly != nullptr && std::string(readOnly) == "1")
    kalvex::RegistryHive::SetProcessAccess(kalvex::HiveAccess::kReadOnly);
  return kalvex::RunDesktopProgram(argc, argv, [] { return new standin::Tfmsmartmon; });
}

#include "desktop_start_helper.moc"
