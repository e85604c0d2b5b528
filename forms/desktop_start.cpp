#include "forms/desktop_start.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "desktop/global_config_main.h"
#include "desktop/jump_list.h"
#include "desktop/product_constants.h"
#include "desktop/program_language.h"
#include "desktop/program_paths.h"
#include "desktop/program_translation.h"
#include "desktop/startup_wait.h"
#include "forms/splash_form.h"
#include "forms/update_form.h"
#include "modules/online_statistics.h"

namespace kalvex {
namespace {

std::string ClassNameWithoutNamespace(const QObject& object) {
  const std::string name = object.metaObject()->className();
  const size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

std::vector<std::string> Parameters(int argc, char** argv) {
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

// Writes one line to $KALVEX_READY_FILE once the event loop has handled the shown
// window's first events; only start-up measurements set it.
void TellReadyWhenIdle() {
  const char* path = std::getenv("KALVEX_READY_FILE");
  if (path == nullptr || *path == '\0') return;
  QTimer::singleShot(0, [file = std::string(path)] { std::ofstream(file) << "ready\n"; });
}

int terminateSignalFds[2] = {-1, -1};

void OnTerminateSignal(int) {
  const char byte = 't';
  [[maybe_unused]] const ssize_t written = write(terminateSignalFds[0], &byte, 1);
}

// SIGTERM (the session ending) ends the event loop as closing the window does, so
// the settings are saved on the way out.
void QuitOnTerminateSignal(QObject* owner) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminateSignalFds) != 0) return;
  auto* notifier = new QSocketNotifier(terminateSignalFds[1], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, [] { QCoreApplication::exit(0); });
  struct sigaction action {};
  action.sa_handler = OnTerminateSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

QEvent::Type TCopyDataEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void DeliverCopyData(const TCopyData& message) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (ClassNameWithoutNamespace(*window) != message.windowClass) continue;
    TCopyDataEvent event(message);
    QApplication::sendEvent(window, &event);
  }
}

int RunDesktopProgram(int argc, char** argv, const std::function<QWidget*()>& createMainWindow) {
  // Qt WebEngine, loaded later with the browser view module, shares the GL contexts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromStdString(GetProductTitle()));
  QGuiApplication::setDesktopFileName(kJumpListDesktopId);  // ties the window to its launcher entry
  InstallProgramLanguage(LoadUILanguage());
  CreateGlobalConfig();

  auto instances = std::make_unique<TAppInstances>(ProgramFileName());
  if (!instances->CheckInstance(1)) {
    instances->SendCmdLineParams(kMainWindowClass, static_cast<uint64_t>(getpid()),
                                 Parameters(argc, argv));
    return 0;
  }
  instances->OnCopyData = DeliverCopyData;
  QuitOnTerminateSignal(&app);

  ShowSplash(LoadUILanguage(), "splash_pro.png");
  WaitProcessingMessages(500);
  RunUpdateCheck();
  CloseSplash();

  QPointer<QWidget> mainWindow = createMainWindow();
  mainWindow->show();
  TellReadyWhenIdle();
  StartOnlineStatistics(GetProductRegPath(), GetProductID());
  app.exec();
  delete mainWindow.data();  // unless it freed itself on closing
  instances.reset();         // leaves the list of running instances
  return 0;
}

}  // namespace kalvex
