#include "desktop/help_file.h"

#include <QCoreApplication>
#include <filesystem>
#include <system_error>

#include "desktop/program_paths.h"
#include "desktop/program_language.h"
#include "platform/shell/shell_execute.h"

namespace kalvex {

std::string HelpFileFor(const std::string& exePath, const std::string& language) {
  const std::string file = exePath + "TELMORA_KALVEX_" + language + ".html";
  std::error_code ignored;
  if (std::filesystem::is_regular_file(file, ignored)) return file;
  return exePath + "TELMORA_KALVEX_EN.html";
}

std::string ProgramHelpFile() { return HelpFileFor(ExePath(), LoadUILanguage()); }

bool ShowHelpContents(const std::string& helpFile, ProcessStarter& starter) {
  return ShellOpen(helpFile, starter);
}

std::string HelpNotOpenedText(const std::string& helpFile) {
  return QCoreApplication::translate("HelpFile",
                                     "The help could not be opened: no program to show web pages "
                                     "(xdg-open) was found.\n\n%1")
      .arg(QString::fromStdString(helpFile))
      .toStdString();
}

}  // namespace kalvex
