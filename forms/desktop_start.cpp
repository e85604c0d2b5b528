#include "forms/desktop_start.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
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
#include "desktop/termination_request.h"
#include "forms/splash_form.h"
#include "forms/update_form.h"
#include "modules/online_statistics.h"
#include "platform/base/debug_output.h"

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
bool gMainLoopRunning = false;

void OnTerminateSignal(int) {
  RequestTermination();
  const char byte = 't';
  [[maybe_unused]] const ssize_t written = write(terminateSignalFds[0], &byte, 1);
}

// SIGTERM (the session ending) is noted from the first moment on: every start-up
// step and wait ends early on it, and the program then ends as closing does, so
// the settings are saved on the way out.
void NoteTerminateSignal() {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminateSignalFds) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnTerminateSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
}

// Wakes the user-interface thread on the signal. Before the main loop runs, only
// the modal windows of the start-up are closed: an exit() there would leave Qt's
// quit flag set and end every nested wait at once, instead of the start-up.
void WakeOnTerminateSignal(QObject* owner) {
  if (terminateSignalFds[1] < 0) return;
  auto* notifier = new QSocketNotifier(terminateSignalFds[1], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char byte = 0;
    [[maybe_unused]] const ssize_t got = read(terminateSignalFds[1], &byte, 1);
    if (gMainLoopRunning) {
      QCoreApplication::exit(0);
    } else if (QWidget* modal = QApplication::activeModalWidget()) {
      modal->close();
    }
  });
}

// Runs the main loop unless the program was asked to end before it.
void RunMainLoop(QApplication& app) {
  QTimer::singleShot(0, [] {
    gMainLoopRunning = true;
    if (TerminationRequested()) QCoreApplication::exit(0);  // a signal just before the loop
  });
  if (!TerminationRequested()) app.exec();
  gMainLoopRunning = false;
}

// A start-up step's failure (a read-only user registry, say) is shown, at most
// once per start, and the start goes on.
void RunStartupStep(const std::function<void()>& step, bool& errorShown) {
  try {
    step();
  } catch (const std::exception& error) {
    OutputDebugString(std::string("Start-up: ") + error.what());
    if (errorShown || TerminationRequested()) return;
    errorShown = true;
    QMessageBox::critical(nullptr, QString::fromStdString(GetProductTitle()),
                          QString::fromStdString(error.what()));
  }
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
  NoteTerminateSignal();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromStdString(GetProductTitle()));
  QGuiApplication::setDesktopFileName(kJumpListDesktopId);  // ties the window to its launcher entry
  // Read once: the splash screen and the update check use the same language.
  const std::string language = LoadUILanguage();
  InstallProgramLanguage(language);
  CreateGlobalConfig();

  auto instances = std::make_unique<TAppInstances>(ProgramFileName());
  if (!instances->CheckInstance(1)) {
    instances->SendCmdLineParams(kMainWindowClass, static_cast<uint64_t>(getpid()),
                                 Parameters(argc, argv));
    return 0;
  }
  instances->OnCopyData = DeliverCopyData;
  WakeOnTerminateSignal(&app);

  bool errorShown = false;
  if (!TerminationRequested()) {
    ShowSplash(language, "splash_pro.png");
    WaitProcessingMessages(500);
  }
  if (!TerminationRequested())
    RunStartupStep([&language] { RunUpdateCheck(language); }, errorShown);
  CloseSplash();

  QPointer<QWidget> mainWindow;
  if (!TerminationRequested()) mainWindow = createMainWindow();
  // Its creation waits for the service and may show boxes: the signal may come meanwhile.
  if (!TerminationRequested())
    RunStartupStep([] { StartOnlineStatistics(GetProductRegPath(), GetProductID()); }, errorShown);
  if (!mainWindow.isNull() && !TerminationRequested()) {
    mainWindow->show();
    TellReadyWhenIdle();
    RunMainLoop(app);
  }
  delete mainWindow.data();  // unless it freed itself on closing
  instances.reset();         // leaves the list of running instances
  return 0;
}

}  // namespace kalvex
