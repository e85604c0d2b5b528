#pragma once
// Unix-domain stream sockets as the COM layer uses them: whole frames in and
// out, never a SIGPIPE, interrupted system calls resumed.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/com_wire.h"

namespace kalvex::comwire {

// False when the peer is gone or the socket failed.
bool SendAll(int fd, std::string_view bytes);

enum class FrameRead { kFrame, kClosed, kBad };

// Reads the frames of a blocking socket. Reading ahead, a small frame comes in one read
// and what follows it is kept for the next frame; otherwise nothing beyond the frame is
// read, so the socket can be read in other ways between frames.
class FrameReader {
 public:
  FrameReader(int fd, bool readAhead) : fd_(fd), readAhead_(readAhead) {}
  // kClosed: the peer closed before the first byte of a frame. kBad: a truncated or
  // invalid frame or a socket error, named in `error`.
  FrameRead Next(FrameHeader& header, std::string& payload, std::string& error);

 private:
  size_t ReadUpTo(char* buffer, size_t size);
  bool ReadPayload(size_t length, std::string& payload);

  // What the first read of a frame may take when reading ahead.
  static constexpr size_t kReadAhead = 4096;

  int fd_;
  bool readAhead_;
  char ahead_[kReadAhead];  // [aheadBegin_, aheadEnd_): read, not yet taken
  size_t aheadBegin_ = 0;
  size_t aheadEnd_ = 0;
};

// The next frame, reading nothing beyond it.
FrameRead ReadFrame(int fd, FrameHeader& header, std::string& payload, std::string& error);

// A connected socket (close-on-exec), or -1 with errno set.
int ConnectUnix(const std::string& path);
// A socket bound to `path` and listening, or -1 with errno set. `path` must not exist.
int ListenUnix(const std::string& path);

}  // namespace kalvex::comwire
