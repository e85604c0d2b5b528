#pragma once
// Shared pieces of the programs that run the desktop program under a real display
// and grab the screen: waiting with events processed, and the main routine.

#include <sys/wait.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

namespace kalvex::test {

// Waits `ms` milliseconds while this program's events are processed.
inline void Pause(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// True once `file` exists; false when the program ends or 30 s pass first.
inline bool WaitForFile(pid_t pid, const std::string& file) {
  for (int i = 0; i < 3000; ++i) {
    if (std::filesystem::exists(file)) return true;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
    Pause(10);
  }
  return false;
}

// The main routine: `run` with the output folder the one argument names.
inline int ScreenProgramMain(int argc, char** argv, int (*run)(const std::string& out)) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " <output folder>\n";
    return 2;
  }
  QApplication app(argc, argv);
  return run(argv[1]);
}

}  // namespace kalvex::test
