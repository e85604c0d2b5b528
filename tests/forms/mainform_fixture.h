#pragma once
// What the main window needs around it, for its tests and screenshots: the built
// kalvexsvc on the sample machine, scratch launcher and settings folders, the
// program's folder as built (its Data/ pictures) and the settings object.

#include <stdlib.h>

#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <string>

#include "desktop/global_config_main.h"
#include "desktop/program_paths.h"
#include "forms/mainform.h"
#include "tests/desktop/running_kalvexsvc.h"

namespace kalvex::test {

class MainWindowEnvironment {
 public:
  MainWindowEnvironment() {
    const std::string home = folder_.path().toStdString();
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    SetProgramFileNameForTesting(ProgramFolder() + "../../forms/TELMORA_KALVEX");
    CreateGlobalConfig();
  }
  ~MainWindowEnvironment() {
    ReleaseGlobalConfig();
    SetProgramFileNameForTesting("");
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }

  RunningKalvexsvc service;

 private:
  QTemporaryDir folder_;
};

template <class T>
T* Find(const QWidget& window, const char* name) {
  return window.findChild<T*>(name);
}

inline void SelectRow(QTreeView* list, int row) {
  list->selectionModel()->setCurrentIndex(
      list->model()->index(row, 0),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace kalvex::test
