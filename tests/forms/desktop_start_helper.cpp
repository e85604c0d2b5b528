// The desktop program's main routine with a stand-in main window: it writes
// "window" to the file named by KALVEX_START_OUT when it is made, then one line per
// hand-over it receives ("<data kind> <hex bytes>"), and closes once the file
// named by KALVEX_START_STOP exists.

#include <unistd.h>

#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "forms/desktop_start.h"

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
};

}  // namespace standin

int main(int argc, char** argv) {
  return kalvex::RunDesktopProgram(argc, argv, [] { return new standin::Tfmsmartmon; });
}

#include "desktop_start_helper.moc"
