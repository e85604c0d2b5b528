/*
 * Runs a program as a systemd-style service. Run picks a command-line switch and either registers,
 * installs or uninstalls, or runs the service in the foreground. In the foreground, RunService
 * blocks SIGTERM and SIGINT, reads them through a signal descriptor, and starts a service thread
 * that owns a message queue. Stop and shutdown requests, from signals or from Stop and Shutdown,
 * are posted to that queue, so OnStart, OnStop and OnShutdown run on the service thread. The
 * service thread reports its end through an eventfd that the calling thread polls beside the
 * signal descriptor before joining it, and mutex_ guards the status, queue, flags and exit code
 * both threads share.
 */
#include "platform/system/service_control.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <iostream>
#include <thread>

#include "platform/system/program_folder.h"
#include "platform/text/text_compare.h"

namespace kalvex {

// Matches an argument whose first character is "-" or "/" and whose remainder equals name by
// SameText; a lone "-" or "/" is skipped by the size check, and "/install" is compared as
// "install".
bool FindCmdLineSwitch(const std::vector<std::string>& arguments, const std::string& name) {
  for (const std::string& argument : arguments) {
    if (argument.size() > 1 && (argument[0] == '-' || argument[0] == '/') &&
        SameText(std::string_view(argument).substr(1), name)) {
      return true;
    }
  }
  return false;
}

namespace {

// The one set of stop signals that the constructor, StopSignals and the signal descriptor all use,
// so the blocked set and the read set agree.
sigset_t StopSignalSet() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  return stopSignals;
}

}  // namespace

TService::TService(std::string name, std::string displayName)
    : Name(std::move(name)),
      DisplayName(std::move(displayName)),
      constructorThread_(std::this_thread::get_id()) {
  const sigset_t stopSignals = StopSignalSet();
  // The thread's previous mask is kept in constructorMask_ for the destructor to put back.
  pthread_sigmask(SIG_BLOCK, &stopSignals, &constructorMask_);
}

TService::~TService() {
  // Signal masks belong to a thread, so only the constructing thread restores its own mask; on any
  // other thread the destructor leaves masks alone.
  if (std::this_thread::get_id() == constructorThread_) {
    pthread_sigmask(SIG_SETMASK, &constructorMask_, nullptr);
  }
}

// The order of checks decides ties: REGSERVER wins over INSTALL when both are given, and SILENT
// matters only to INSTALL and UNINSTALL.
int TService::Run(const std::vector<std::string>& arguments) {
  if (FindCmdLineSwitch(arguments, "REGSERVER")) return Register(false);
  if (FindCmdLineSwitch(arguments, "UNREGSERVER")) return Register(true);
  const bool silent = FindCmdLineSwitch(arguments, "SILENT");
  if (FindCmdLineSwitch(arguments, "INSTALL")) return Install(silent);
  if (FindCmdLineSwitch(arguments, "UNINSTALL")) return Uninstall(silent);
  return RunService();
}

int TService::Register(bool unregister) {
  try {
    if (!unregister && OnRegisterServer) OnRegisterServer();
    if (unregister && OnUnregisterServer) OnUnregisterServer();
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  }
  return 0;
}

// Registration runs before the units are written; an exception from any step, including
// InstallServiceUnits, returns 1 and skips OnAfterInstall and the success message.
int TService::Install(bool silent) {
  try {
    if (OnRegisterServer) OnRegisterServer();
    ServiceUnit unit;
    unit.name = Name;
    unit.displayName = DisplayName;
    // An unresolved program path is empty, which ServiceUnitText rejects as not absolute, so
    // INSTALL then fails with exit code 1.
    unit.programPath = ProgramPath();
    unit.startType = StartType;
    unit.documentation = Documentation;
    if (ActivationClass) unit.socketPath = RegisteredSocketPath(*ActivationClass);
    InstallServiceUnits(unit);
    if (OnAfterInstall) OnAfterInstall(*this);
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  }
  if (!silent) std::cout << "Service installed successfully" << std::endl;
  return 0;
}

int TService::Uninstall(bool silent) {
  try {
    UninstallServiceUnits(Name);
    if (OnAfterUninstall) OnAfterUninstall(*this);
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  }
  if (!silent) std::cout << "Service uninstalled successfully" << std::endl;
  return 0;
}

TServiceStatus TService::Status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

void TService::SetStatus(TServiceStatus status) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
}

void TService::LogMessage(const std::string& message, TEventLogType type) const {
  ReportEvent(Name, type, message);
}

void TService::Stop() { PostControl(false); }

void TService::Shutdown() { PostControl(true); }

// At most one control waits in the queue: stopPosted_ drops repeats until StopOnServiceThread
// clears it, and calls before the queue exists or after it is reset do nothing.
void TService::PostControl(bool shutdown) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!serviceQueue_ || stopPosted_) return;
  stopPosted_ = true;
  serviceQueue_->Post([this, shutdown] { StopOnServiceThread(shutdown); });
}

// Clearing started in OnStart and throwing from it both refuse the start; either way exitCode_
// becomes 1 and ServiceThreadMain skips running the queue.
bool TService::StartOnServiceThread() {
  bool started = true;
  try {
    if (OnStart) OnStart(*this, started);
  } catch (const std::exception& error) {
    LogMessage(std::string("Service failed on start: ") + error.what());
    started = false;
  }
  if (!started) {
    std::lock_guard<std::mutex> lock(mutex_);
    exitCode_ = 1;
  }
  return started;
}

void TService::StopOnServiceThread(bool shutdown) {
  {
    // A stop requested while this one runs queues another, so a refusal loses none.
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before OnStop runs, so a second stop signal that arrives while OnStop refuses is
    // posted again instead of dropped.
    stopPosted_ = false;
  }
  bool stopped = true;
  try {
    if (shutdown) {
      if (OnShutdown) OnShutdown(*this);
    } else if (OnStop) {
      OnStop(*this, stopped);
    }
  } catch (const std::exception& error) {
    LogMessage(std::string("Service failed on ") + (shutdown ? "shutdown: " : "stop: ") +
               error.what());
  }
  // When OnStop cleared stopped the queue keeps running and the status stays csRunning; an
  // exception leaves stopped as it was, so unless it was cleared first the service still ends.
  if (!stopped) return;
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = TServiceStatus::csStopPending;
  // Quit makes queue->Run return in ServiceThreadMain, which ends the service thread.
  serviceQueue_->Quit();
}

// The queue is published under the lock before notifying, so RunService's wait predicate sees it
// and only then starts polling for signals.
void TService::ServiceThreadMain() {
  std::shared_ptr<MessageQueue> queue = MessageQueue::Current();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    serviceQueue_ = queue;
    status_ = TServiceStatus::csStartPending;
  }
  threadReady_.notify_all();
  if (StartOnServiceThread()) {
    SetStatus(TServiceStatus::csRunning);
    // An exception escaping Run is logged and the queue is run again; the loop ends only when Run
    // returns, after Quit.
    for (bool running = true; running;) {
      try {
        queue->Run();
        running = false;
      } catch (const std::exception& error) {
        LogMessage(std::string("Service failed on execute: ") + error.what());
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Resetting the queue makes later Stop and Shutdown calls do nothing; threadEnded_ also
    // releases RunService if it is still waiting.
    serviceQueue_.reset();
    threadEnded_ = true;
    status_ = TServiceStatus::csStopped;
  }
  threadReady_.notify_all();
  const uint64_t one = 1;
  // Adding 1 to the eventfd makes it readable, which wakes WaitForEnd's poll; a failed write is
  // ignored.
  [[maybe_unused]] ssize_t written = ::write(endedFd_, &one, sizeof one);
}

namespace {

// Takes every pending stop signal; true when there was one.
bool DrainSignals(int signalFd) {
  bool any = false;
  signalfd_siginfo info;
  while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) any = true;
  return any;
}

// Blocks SIGTERM and SIGINT for this thread and the threads it starts from now
// on, and receives them through a descriptor; restores the mask when done.
class StopSignals {
 public:
  StopSignals() {
    const sigset_t stopSignals = StopSignalSet();
    // Signals are blocked before the descriptor is made, so SIGTERM and SIGINT stay pending for
    // the descriptor instead of taking their default action.
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous_);
    fd_ = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  ~StopSignals() {
    if (fd_ >= 0) {
      DrainSignals(fd_);  // a signal left pending would strike once unblocked
      ::close(fd_);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  int fd() const { return fd_; }

 private:
  sigset_t previous_;
  int fd_ = -1;
};

}  // namespace

void TService::WaitForEnd(int signalFd) {
  // Slot 0 is the signal descriptor and slot 1 is the end of the service thread.
  pollfd waits[2] = {{signalFd, POLLIN, 0}, {endedFd_, POLLIN, 0}};
  for (;;) {
    waits[0].revents = waits[1].revents = 0;
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      Stop();  // cannot wait for signals any more: end the service rather than hang
      return;
    }
    // The end is checked first, so a thread that has ended is not sent a stop.
    if (waits[1].revents != 0) return;
    // Each burst of signals becomes one Stop; repeated signals while a stop is queued are dropped
    // by PostControl.
    if (waits[0].revents != 0 && DrainSignals(signalFd)) Stop();
  }
}

int TService::RunService() {
  StopSignals signals;
  // The eventfd counts writes; one write from ServiceThreadMain is enough to make it readable.
  endedFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (signals.fd() < 0 || endedFd_ < 0) {
    LogMessage("Service failed on start: cannot wait for stop signals");
    if (endedFd_ >= 0) ::close(endedFd_);
    endedFd_ = -1;
    return 1;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Resetting the flags and exit code lets a second call of RunService on the same object start
    // clean.
    threadEnded_ = stopPosted_ = false;
    exitCode_ = 0;
  }
  std::thread serviceThread([this] { ServiceThreadMain(); });
  {
    // A signal that comes before the queue exists waits in the signal descriptor.
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits until the service thread has its queue or has ended, so a stop posted from WaitForEnd
    // finds a queue.
    threadReady_.wait(lock, [this] { return serviceQueue_ || threadEnded_; });
  }
  WaitForEnd(signals.fd());
  serviceThread.join();
  ::close(endedFd_);
  endedFd_ = -1;
  std::lock_guard<std::mutex> lock(mutex_);
  // exitCode_ is 1 only when the start was refused or raised; a normal stop returns 0.
  return exitCode_;
}

}  // namespace kalvex
