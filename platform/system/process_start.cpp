/*
 * Starts programs without waiting for them, either under this process via posix_spawnp or as a
 * session's user via fork and exec. Both paths split the command line with SplitCommandLine. Both
 * give the child /dev/null as its standard streams, default signals and no descriptors above 2,
 * and both hand the pid to ReapInBackground. On the other-account path, the child looks up the
 * program on the session's PATH after taking the user's rights. It reports an exec failure through
 * a close-on-exec pipe, so the parent can return false.
 */
#include "platform/system/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/system/child_process.h"
#include "platform/system/session_environment.h"
#include "platform/system/user_account.h"

extern char** environ;

namespace kalvex {

namespace {

// The pointers point into `words`, which must outlive them and stay unchanged. The trailing
// nullptr ends the list as exec requires.
std::vector<char*> CStrings(std::vector<std::string>& words) {
  std::vector<char*> out;
  for (std::string& w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

// Children start with default signal handling, an empty mask, /dev/null as standard
// input, output and error, and no descriptor beyond 2.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Every signal is reset to its default, including ones this process ignores, which would
    // otherwise stay ignored across exec.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // A glibc extension that closes every descriptor from 3 up in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

// Runs the program as execvp would, searching `path` when its name has no "/",
// with the rights the child has now. Async-signal-safe; returns only on failure,
// with errno of the most telling attempt.
void ExecOnPath(const char* program, std::string_view path, char* const* argv, char* const* envp) {
  if (std::strchr(program, '/') != nullptr) {
    execve(program, argv, envp);
    return;
  }
  const size_t nameLength = std::strlen(program);
  // Stays ENOENT unless some candidate was found but refused with EACCES; then EACCES is reported.
  int error = ENOENT;
  while (true) {
    const size_t colon = path.find(':');
    const std::string_view folder = path.substr(0, colon);
    char candidate[PATH_MAX];
    // Skips empty folders and candidates too long for PATH_MAX. The buffer is on the stack because
    // allocating memory is not async-signal-safe after fork.
    if (!folder.empty() && folder.size() + 1 + nameLength < sizeof candidate) {
      std::memcpy(candidate, folder.data(), folder.size());
      candidate[folder.size()] = '/';
      std::memcpy(candidate + folder.size() + 1, program, nameLength + 1);
      execve(candidate, argv, envp);
      if (errno == EACCES)
        error = EACCES;  // found, but not this user's to run
      else if (errno != ENOENT && errno != ENOTDIR)
        return;
    }
    if (colon == std::string_view::npos) break;
    path = path.substr(colon + 1);
  }
  errno = error;
}

// Runs in the forked child: only async-signal-safe calls until execve.
[[noreturn]] void ExecAsUser(const UserAccount& a, const char* program, std::string_view path,
                             char* const* argv, char* const* envp, int errorFd) {
  setsid();
  if (NullStandardStreams() && BecomeUser(a)) {
    // If changing to the home folder fails, the child falls back to "/". Failure of both is
    // ignored.
    if (chdir(a.home.c_str()) != 0 && chdir("/") != 0) {
    }
    // Ignored signals and the signal mask survive exec, so both are reset explicitly.
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    CloseDescriptorsFrom(3, true);
    ExecOnPath(program, path, argv, envp);
  }
  // Reached when NullStandardStreams, BecomeUser or every exec attempt failed. errno goes to the
  // parent through the pipe.
  const int error = errno;
  if (write(errorFd, &error, sizeof error) < 0) {
  }
  _exit(127);
}

// Forks the child and learns through a close-on-exec pipe whether execve succeeded.
bool ForkAsUser(const UserAccount& a, std::vector<std::string> words,
                std::vector<std::string> env) {
  // Built in the parent, because the child may not allocate after fork. The search uses the
  // session's PATH, not this process's.
  const std::string path = EnvironmentValue(env, "PATH");
  std::vector<char*> argv = CStrings(words);
  std::vector<char*> envp = CStrings(env);
  int pipeFds[2];
  // Close-on-exec means a successful execve closes the write end, and the parent then reads
  // end-of-file.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) ExecAsUser(a, argv[0], path, argv.data(), envp.data(), pipeFds[1]);
  // The parent must close its own write end, or read would never see end-of-file.
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    return false;
  }
  int error = 0;
  ssize_t n;
  // Retries only on EINTR. n == 0 means end-of-file after a successful exec; n > 0 means the child
  // sent its errno.
  while ((n = read(pipeFds[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(pipeFds[0]);
  ReapInBackground(pid);
  // A read error (n < 0) also counts as failure.
  return n == 0;
}

}  // namespace

bool PosixProcessStarter::StartDirect(std::string_view commandLine) {
  std::optional<std::vector<std::string>> words = SplitCommandLine(commandLine);
  if (!words || words->empty()) return false;
  std::vector<char*> argv = CStrings(*words);
  SpawnSetup setup;
  pid_t pid = 0;
  // posix_spawnp searches this process's PATH, and it reports failure as a nonzero error number
  // rather than -1.
  if (posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), environ) != 0)
    return false;
  ReapInBackground(pid);
  return true;
}

bool PosixProcessStarter::StartAsUser(const TerminalSession& session,
                                      std::string_view commandLine) {
  // Taking another user's identity needs root, so without it the call fails here instead of in a
  // child.
  if (geteuid() != 0) return false;
  std::optional<UserAccount> account = LookUpUser(session.UserName);
  if (!account) return false;
  std::optional<std::vector<std::string>> words = SplitCommandLine(commandLine);
  if (!words || words->empty()) return false;
  return ForkAsUser(*account, std::move(*words), SessionProgramEnvironment(*account, session));
}

}  // namespace kalvex
