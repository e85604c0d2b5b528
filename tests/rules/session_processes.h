#pragma once
// Processes of another user that stand for a session: one with the environment a
// test chooses, and one whose environment is a huge piece of its memory.

#include <linux/prctl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/user_account.h"
#include "tests/fork_support.h"

namespace kalvex::test {

// A process of `account` with the given environment that waits to be ended.
inline pid_t SessionProcess(const UserAccount& account, std::vector<std::string> environment) {
  return Fork([&] {
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    if (!BecomeUser(account)) return 98;
    execle("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr), envp.data());
    return 97;
  });
}

// A process of `account` whose environment is `size` bytes of memory that start with
// "DISPLAY=<display>" and hold nothing else; what any process may do with prctl. The
// memory is never touched, so it costs nothing. Returns once that is in place; -1 when
// the process could not do it.
inline pid_t HugeEnvironment(const UserAccount& account, const std::string& display, size_t size) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = Fork([&] {
    close(ready[0]);
    if (!BecomeUser(account)) return 98;
    char* memory = static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    if (memory == MAP_FAILED) return 97;
    const std::string first = "DISPLAY=" + display;
    std::memcpy(memory, first.c_str(), first.size() + 1);
    std::ifstream statFile("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::vector<unsigned long long> field(3);  // numbered from 1, as proc(5) does
    for (std::string word; fields >> word;) field.push_back(std::strtoull(word.c_str(), 0, 10));
    prctl_mm_map map{};
    map.start_code = field[26];
    map.end_code = field[27];
    map.start_stack = field[28];
    map.start_data = field[45];
    map.end_data = field[46];
    map.start_brk = field[47];
    map.brk = reinterpret_cast<uintptr_t>(sbrk(0));
    map.arg_start = field[48];
    map.arg_end = field[49];
    map.env_start = reinterpret_cast<uintptr_t>(memory);
    map.env_end = map.env_start + size;
    map.exe_fd = static_cast<uint32_t>(-1);
    if (prctl(PR_SET_MM, PR_SET_MM_MAP, &map, sizeof map, 0) != 0) return 96;
    const char done = 1;
    if (write(ready[1], &done, 1) != 1) return 95;
    pause();
    return 0;
  });
  close(ready[1]);
  char done = 0;
  const bool inPlace = pid > 0 && read(ready[0], &done, 1) == 1;  // end of file: it ended
  close(ready[0]);
  if (!inPlace && pid > 0) {
    kill(pid, SIGKILL);
    ExitStatus(pid);
  }
  return inPlace ? pid : -1;
}

}  // namespace kalvex::test
