// Writing the rules file so that a crash or a full disk never leaves it truncated.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/errors.h"
#include "rules/action_rules.h"

namespace kalvex {

namespace {

[[noreturn]] void RaiseCreateError(const std::string& filename, int error) {
  throw Exception("Cannot create file \"" + filename + "\". " + std::strerror(error));
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The replaced file keeps its permissions; a new one gets the usual 0644.
mode_t TargetMode(const std::string& filename) {
  struct stat st {};
  return stat(filename.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
}

}  // namespace

void TActionRules::SaveToFile(const std::string& filename) const {
  const std::string bytes = "\xEF\xBB\xBF" + SaveToXMLString();
  std::string temp = filename + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) RaiseCreateError(filename, errno);
  const bool written =
      fchmod(fd, TargetMode(filename)) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
  const int writeError = errno;
  if (close(fd) != 0 || !written) {
    unlink(temp.c_str());
    RaiseCreateError(filename, written ? errno : writeError);
  }
  if (rename(temp.c_str(), filename.c_str()) != 0) {
    const int renameError = errno;
    unlink(temp.c_str());
    RaiseCreateError(filename, renameError);
  }
}

}  // namespace kalvex
