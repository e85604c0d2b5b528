#include "forms/browser_view.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLibrary>
#include <QOpenGLContext>
#include <QProcess>
#include <QTimer>

#include "desktop/termination_request.h"
#include "platform/system/program_folder.h"

// Qt's own setter of the context every other one shares with (exported, declared
// only in a private header).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace kalvex {
namespace {

// Starting Chromium takes a second or two; one that takes this long will not show a page.
constexpr int kBrowserCheckTimeoutMs = 30000;
constexpr qsizetype kKeptCheckOutput = 2048;

// Qt WebEngine renders through a GL context shared with the application's. The
// program does not ask Qt for one at start (Qt::AA_ShareOpenGLContexts), since
// that loads the GL driver into every start though most never show a page: it is
// made here, before the module loads, the first time a page is shown.
void ShareGLContextForTheBrowser() {
  if (QOpenGLContext::globalShareContext() != nullptr) return;
  auto* context = new QOpenGLContext(QCoreApplication::instance());  // lives as long as Qt
  context->create();
  qt_gl_set_global_share_context(context);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

std::string FolderOrProgramFolder(const std::string& folder) {
  return folder.empty() ? ProgramFolder() : folder;
}

// Runs `check` to its end, keeping the end of what it writes; false when it had to
// be stopped (time limit, or the program is ending).
bool RunToItsEnd(QProcess& check, QByteArray& output) {
  QEventLoop loop;
  QObject::connect(&check, &QProcess::readyRead, &loop, [&check, &output] {
    output += check.readAll();
    if (output.size() > kKeptCheckOutput) output = output.right(kKeptCheckOutput);
  });
  QObject::connect(&check, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&check, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) loop.quit();
  });
  QElapsedTimer waited;
  waited.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &waited] {
    if (TerminationRequested() || waited.elapsed() > kBrowserCheckTimeoutMs) loop.quit();
  });
  poll.start(100);
  check.start();
  if (check.state() != QProcess::NotRunning) loop.exec();
  if (check.state() == QProcess::NotRunning) return true;
  check.kill();
  check.waitForFinished();
  return false;
}

}  // namespace

void PrepareBrowserProcess() {
  if (getuid() == 0 || geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

bool BrowserCanStart(QString& error, const std::string& folder) {
  QProcess check;
  check.setProgram(QString::fromStdString(FolderOrProgramFolder(folder) + kBrowserCheckProgram));
  check.setProcessChannelMode(QProcess::MergedChannels);
  QByteArray output;
  if (!RunToItsEnd(check, output)) {
    error = TerminationRequested() ? QString("The program is ending")
                                   : QString("The browser did not start in time");
    return false;
  }
  if (check.error() == QProcess::FailedToStart) {
    error = check.program() + ": " + check.errorString();
    return false;
  }
  if (check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0) return true;
  error = QString("The browser cannot start here (%1 %2): %3")
              .arg(check.exitStatus() == QProcess::NormalExit ? "exit code" : "ended by signal")
              .arg(check.exitCode())
              .arg(QString::fromLocal8Bit(output).trimmed());
  return false;
}

IBrowserView* CreateBrowserView(QWidget* parent, const TBrowserViewHooks& hooks, QString& error,
                                const std::string& folder, TNoBrowserView* why) {
  ShareGLContextForTheBrowser();
  // Never unloaded: the views it made, and Qt WebEngine's own threads, use its code.
  QLibrary module(QString::fromStdString(FolderOrProgramFolder(folder) + kBrowserViewModule));
  auto create = reinterpret_cast<TCreateBrowserView>(module.resolve(kCreateBrowserViewSymbol));
  if (create == nullptr) {
    error = module.errorString();
    if (why != nullptr) *why = TNoBrowserView::kNoModule;
    return nullptr;
  }
  PrepareBrowserProcess();
  if (!BrowserCanStart(error, folder)) {
    if (why != nullptr) *why = TNoBrowserView::kCannotStart;
    return nullptr;
  }
  return create(parent, hooks);
}

}  // namespace kalvex
