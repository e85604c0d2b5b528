#pragma once
// Unix-domain stream sockets as the COM layer uses them: whole frames in and
// out, never a SIGPIPE, interrupted system calls resumed.

#include <string>
#include <string_view>

#include "platform/com/com_wire.h"

namespace kalvex::comwire {

// False when the peer is gone or the socket failed.
bool SendAll(int fd, std::string_view bytes);

enum class FrameRead { kFrame, kClosed, kBad };
// kClosed: the peer closed before the first byte of a frame. kBad: a truncated
// or invalid frame or a socket error, named in `error`.
FrameRead ReadFrame(int fd, FrameHeader& header, std::string& payload, std::string& error);

// A connected socket (close-on-exec), or -1 with errno set.
int ConnectUnix(const std::string& path);
// A socket bound to `path` and listening, or -1 with errno set. `path` must not exist.
int ListenUnix(const std::string& path);

}  // namespace kalvex::comwire
