/*
 * Builds the text of a hidden per-user desktop entry whose Actions are the jump list's tasks, and
 * writes it to the user's applications folder. Each action reruns the program with its task's
 * argument; Commit fills in title, program path and icon and turns a write failure into false.
 */
#include "desktop/jump_list.h"

#include <stdlib.h>

#include "desktop/product_constants.h"
#include "desktop/program_paths.h"
#include "platform/base/errors.h"
#include "platform/shell/desktop_entry_text.h"

namespace kalvex {
namespace {

std::string DataHome() {
  const char* data = getenv("XDG_DATA_HOME");
  // Only an absolute XDG_DATA_HOME counts; an unset, empty or relative one falls back to
  // $HOME/.local/share, as the XDG base directory rules require.
  if (data != nullptr && data[0] == '/') return data;
  const char* home = getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/share";
}

std::string ExecLine(const std::string& program, const std::string& arguments) {
  std::string exec = DesktopExecArgument(program);
  // Program and argument each go through DesktopExecArgument on their own, then the whole line
  // through DesktopEntryValue; an empty argument adds no word.
  if (!arguments.empty()) exec += " " + DesktopExecArgument(arguments);
  return "Exec=" + DesktopEntryValue(exec) + "\n";
}

}  // namespace

std::string JumpListEntryText(const std::string& title, const std::string& program,
                              const std::string& icon, const std::vector<TJumpTask>& tasks) {
  std::string actions;
  std::string groups;
  for (size_t i = 0; i < tasks.size(); ++i) {
    const std::string id = "task" + std::to_string(i);
    // Ids follow task order (task0, task1, ...), and each is listed in Actions with the ';' the
    // format ends items with.
    actions += id + ";";
    groups += "\n[Desktop Action " + id + "]\nName=" + DesktopEntryValue(tasks[i].DisplayName) +
              "\n" + ExecLine(program, tasks[i].Arguments);
  }
  return "[Desktop Entry]\nType=Application\nName=" + DesktopEntryValue(title) + "\n" +
         ExecLine(program, "") + "TryExec=" + DesktopEntryValue(program) +
         "\nIcon=" + DesktopEntryValue(icon) +
         "\nTerminal=false\nNoDisplay=true\nCategories=System;Monitor;\nActions=" + actions + "\n" +
         groups;
}

std::string TJumpList::EntryFile() {
  return DataHome() + "/applications/" + kJumpListDesktopId + ".desktop";
}

bool TJumpList::Commit() const {
  try {
    WriteDesktopEntryFile(EntryFile(),
                          JumpListEntryText(GetProductTitle(), ProgramFileName(),
                                            DataPath() + "kalvex_app.png", tasks_),
                          "The jump list could not be written");
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace kalvex
