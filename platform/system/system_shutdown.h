#pragma once
// Asking the system to power off or restart after a delay (InitiateSystemShutdown on Windows).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvex {

class SystemShutdown {
 public:
  virtual ~SystemShutdown() = default;
  // Schedules the shutdown and returns at once; false when the system refused it.
  virtual bool InitiateShutdown(std::string_view message, int delaySeconds, bool forceAppsClosed,
                                bool reboot) = 0;
};

// Through systemd's logind (busctl), falling back to shutdown(8) rounded up to whole minutes.
class LogindSystemShutdown : public SystemShutdown {
 public:
  // Runs a program with its arguments, waits for it and gives its exit status.
  using CommandRunner = std::function<int(const std::vector<std::string>& argv)>;

  LogindSystemShutdown();
  explicit LogindSystemShutdown(CommandRunner runner);
  bool InitiateShutdown(std::string_view message, int delaySeconds, bool forceAppsClosed,
                        bool reboot) override;

 private:
  CommandRunner runner_;
};

// Asking the system to restart now, as the user's own request (ExitWindowsEx with
// the restart flag only): no delay, no message, no forcing.
class SystemRestart {
 public:
  virtual ~SystemRestart() = default;
  // Returns once the request was made; false when the system refused it.
  virtual bool Restart() = 0;
};

// Through logind's Reboot, which honours inhibitors and may ask the user to authorise it.
class LogindSystemRestart : public SystemRestart {
 public:
  LogindSystemRestart();
  explicit LogindSystemRestart(LogindSystemShutdown::CommandRunner runner);
  bool Restart() override;

 private:
  LogindSystemShutdown::CommandRunner runner_;
};

// Runs argv[0] (searched on PATH) with the arguments and waits; -1 when it cannot start.
int RunCommandAndWait(const std::vector<std::string>& argv);

}  // namespace kalvex
