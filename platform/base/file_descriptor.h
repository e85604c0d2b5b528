#pragma once
// An open file descriptor that is closed when its holder goes.

#include <unistd.h>

namespace kalvex {

class FileDescriptor {
 public:
  // Takes over `fd`; a negative one is held as none.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace kalvex
