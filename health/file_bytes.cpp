/*
 * Reads and writes whole files through stdio and turns every failure into an Exception naming the
 * action, the path and the strerror text. FileExists counts only regular files, so a directory
 * gives false. WriteFileBytes opens with open() to pass the creation mode and O_CLOEXEC, then
 * wraps the descriptor in a FILE.
 */
#include "health/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/base/errors.h"

namespace kalvex {
namespace {

// Closes the stream on every exit, including when RaiseFileError throws.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void RaiseFileError(const char* action, const std::string& path, int error) {
  throw Exception(std::string(action) + " \"" + path + "\". " + std::strerror(error));
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ReadFileBytes(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) RaiseFileError("Cannot open file", path, errno);
  std::string bytes;
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.append(chunk, got);
  if (std::ferror(file.get())) RaiseFileError("Cannot open file", path, errno);
  return bytes;
}

void WriteFileBytes(const std::string& path, std::string_view bytes, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) RaiseFileError("Cannot create file", path, errno);
  File file(::fdopen(fd, "wb"));
  // When fdopen fails, no FILE owns the descriptor, so it is closed here. errno is saved first
  // because close may change it.
  if (!file) {
    const int error = errno;
    ::close(fd);
    RaiseFileError("Cannot create file", path, error);
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // release keeps the unique_ptr from closing the stream a second time. fclose flushes buffered
  // bytes, so a write error may first show up in its result.
  int closeResult = std::fclose(file.release());
  if (!written || closeResult != 0) RaiseFileError("Cannot create file", path, errno);
}

}  // namespace kalvex
