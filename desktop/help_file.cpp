/*
 * Finds the help page for the program's language, falling back to the English page. It opens the
 * page either with the shell's open verb or through a watched opener process. The watched process
 * reports its end to a callback and then frees itself.
 */
#include "desktop/help_file.h"

#include <QCoreApplication>
#include <QProcess>
#include <filesystem>
#include <system_error>

#include "desktop/program_paths.h"
#include "desktop/program_language.h"
#include "platform/shell/shell_execute.h"

namespace kalvex {

std::string HelpFileFor(const std::string& exePath, const std::string& language) {
  const std::string file = exePath + "TELMORA_KALVEX_" + language + ".html";
  // Errors from the file check are ignored, so a path that cannot be read counts as missing and
  // leads to the EN page.
  std::error_code ignored;
  if (std::filesystem::is_regular_file(file, ignored)) return file;
  return exePath + "TELMORA_KALVEX_EN.html";
}

std::string ProgramHelpFile() { return HelpFileFor(ExePath(), LoadUILanguage()); }

bool ShowHelpContents(const std::string& helpFile, ProcessStarter& starter) {
  return ShellOpen(helpFile, starter);
}

void OpenHelpWatched(const std::string& helpFile, THelpOpened done, const std::string& opener) {
  // Not owned: the opener may show the page in the foreground and outlive the window.
  auto* process = new QProcess;
  process->setProgram(QString::fromStdString(opener));
  process->setArguments({QString::fromStdString(helpFile)});
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  auto report = [process, done = std::move(done)](bool opened) {
    // The callback is copied out first because disconnect destroys the connected lambdas, which
    // own the copies of report and done.
    const THelpOpened callback = done;  // the connections holding this go next
    process->disconnect();
    process->deleteLater();
    if (callback) callback(opened);
  };
  QObject::connect(process, &QProcess::finished, [report](int code, QProcess::ExitStatus status) {
    report(status == QProcess::NormalExit && code == 0);
  });
  QObject::connect(process, &QProcess::errorOccurred, [report](QProcess::ProcessError error) {
    // Only a start failure reports here, because a process that never started emits no finished
    // signal.
    if (error == QProcess::FailedToStart) report(false);
  });
  process->start();
}

std::string HelpNotOpenedText(const std::string& helpFile) {
  return QCoreApplication::translate("HelpFile",
                                     "The help could not be opened: no program was found to "
                                     "show it (xdg-open and a web browser).\n\n%1")
      .arg(QString::fromStdString(helpFile))
      .toStdString();
}

}  // namespace kalvex
