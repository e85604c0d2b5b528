#pragma once
// The launcher's quick list of the program (the taskbar jump list): a per-user
// desktop entry "$XDG_DATA_HOME/applications/<kJumpListDesktopId>.desktop" (default
// ~/.local/share/applications) whose Actions are the tasks. A task starts the
// program itself with its arguments. The entry has an id of its own and stays out
// of the menus, so the installed menu entry ("telmora-kalvex") is what menus show,
// and it names the program in TryExec, so it is ignored once the program is gone.

#include <string>
#include <vector>

namespace kalvex {

// The desktop entry id; the program names its windows after it
// (QGuiApplication::setDesktopFileName), so launchers tie both together.
inline constexpr const char* kJumpListDesktopId = "telmora-kalvex-tasks";

struct TJumpTask {
  std::string DisplayName;
  std::string Arguments;  // one argument, passed as it stands
  int IconIndex = 0;
};

class TJumpList {
 public:
  void ClearTasks() { tasks_.clear(); }
  void AddTask(TJumpTask task) { tasks_.push_back(std::move(task)); }
  const std::vector<TJumpTask>& Tasks() const { return tasks_; }
  // Replaces the entry by one that lists exactly the current tasks; false when the
  // file cannot be written (the launcher keeps the old list).
  bool Commit() const;

  // "$XDG_DATA_HOME/applications/telmora-kalvex-tasks.desktop", resolved on every call.
  static std::string EntryFile();

 private:
  std::vector<TJumpTask> tasks_;
};

// The entry's text: the program `program` titled `title` with `icon`, and one
// "[Desktop Action task<n>]" group per task, in order (n from 0).
std::string JumpListEntryText(const std::string& title, const std::string& program,
                              const std::string& icon, const std::vector<TJumpTask>& tasks);

}  // namespace kalvex
