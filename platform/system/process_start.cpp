#include "platform/system/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/session_environment.h"
#include "platform/system/user_account.h"

extern char** environ;

namespace kalvex {

namespace {

constexpr char kUserPath[] = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games";

std::vector<char*> CStrings(std::vector<std::string>& words) {
  std::vector<char*> out;
  for (std::string& w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

// Children start with default signal handling, an empty mask and no descriptor beyond 2.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

// The environment of a program started in the session: the account's own
// variables and what the session's processes have, never this process's own.
std::vector<std::string> UserEnvironment(const UserAccount& a, const TerminalSession& session) {
  std::vector<std::string> env = {"HOME=" + a.home, "USER=" + a.name, "LOGNAME=" + a.name,
                                  "SHELL=" + a.shell};
  // What a session without the variable still has: a login record's display, the
  // user's runtime folder and a search path of the usual folders.
  auto fallback = [&](std::string_view name) {
    if (name == "PATH") return std::string(kUserPath);
    if (name == "DISPLAY") return SessionDisplay(session);
    if (name == "XDG_RUNTIME_DIR") return UserRuntimeFolder(a.uid);
    return std::string();
  };
  for (const std::string_view name : kSessionVariables) {
    std::string value = SessionVariable(session, name);
    if (value.empty()) value = fallback(name);
    if (!value.empty()) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

// The program as given when it names a folder, else the first match on the PATH
// the program gets.
std::optional<std::string> ResolveProgram(const std::string& program, std::string_view path) {
  if (program.find('/') != std::string::npos) return program;
  while (!path.empty()) {
    const size_t colon = path.find(':');
    const std::string candidate = std::string(path.substr(0, colon)) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    path = colon == std::string_view::npos ? "" : path.substr(colon + 1);
  }
  return std::nullopt;
}

// Runs in the forked child: only async-signal-safe calls until execve.
[[noreturn]] void ExecAsUser(const UserAccount& a, const char* program, char* const* argv,
                             char* const* envp, int errorFd) {
  setsid();
  if (BecomeUser(a)) {
    if (chdir(a.home.c_str()) != 0 && chdir("/") != 0) {
    }
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execve(program, argv, envp);
  }
  const int error = errno;
  if (write(errorFd, &error, sizeof error) < 0) {
  }
  _exit(127);
}

// Forks the child and learns through a close-on-exec pipe whether execve succeeded.
bool ForkAsUser(const UserAccount& a, const std::string& program, std::vector<std::string> words,
                std::vector<std::string> env) {
  std::vector<char*> argv = CStrings(words);
  std::vector<char*> envp = CStrings(env);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) ExecAsUser(a, program.c_str(), argv.data(), envp.data(), pipeFds[1]);
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    return false;
  }
  int error = 0;
  ssize_t n;
  while ((n = read(pipeFds[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(pipeFds[0]);
  ReapInBackground(pid);
  return n == 0;
}

}  // namespace

bool PosixProcessStarter::StartDirect(std::string_view commandLine) {
  std::optional<std::vector<std::string>> words = SplitCommandLine(commandLine);
  if (!words || words->empty()) return false;
  std::vector<char*> argv = CStrings(*words);
  SpawnSetup setup;
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), environ) != 0)
    return false;
  ReapInBackground(pid);
  return true;
}

bool PosixProcessStarter::StartAsUser(const TerminalSession& session,
                                      std::string_view commandLine) {
  if (geteuid() != 0) return false;
  std::optional<UserAccount> account = LookUpUser(session.UserName);
  if (!account) return false;
  std::optional<std::vector<std::string>> words = SplitCommandLine(commandLine);
  if (!words || words->empty()) return false;
  std::vector<std::string> env = UserEnvironment(*account, session);
  const std::optional<std::string> program =
      ResolveProgram(words->front(), EnvironmentValue(env, "PATH"));
  return program && ForkAsUser(*account, *program, std::move(*words), std::move(env));
}

}  // namespace kalvex
