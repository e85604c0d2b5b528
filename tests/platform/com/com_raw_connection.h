#pragma once
// A client connection to a COM server speaking raw frames, and the frames to send.

#include <errno.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/com/com.h"
#include "platform/com/com_socket.h"
#include "platform/com/com_wire.h"

namespace kalvex {

// A connection speaking raw bytes.
class RawConnection {
 public:
  explicit RawConnection(const std::string& path) : fd_(comwire::ConnectUnix(path)) {
    timeval limit{30, 0};  // turns a server that never closes into a failure, not a hang
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~RawConnection() { close(fd_); }

  void Send(const std::string& bytes) { comwire::SendAll(fd_, bytes); }
  // Bytes sent that the server has not read yet.
  int Unread() const {
    int queued = 0;
    return ioctl(fd_, SIOCOUTQ, &queued) == 0 ? queued : -1;
  }
  void EndWriting() { shutdown(fd_, SHUT_WR); }
  // True when a reply or the server's close waits to be read.
  bool HasInput() const {
    pollfd input{fd_, POLLIN, 0};
    return poll(&input, 1, 0) == 1;
  }

  std::optional<ComReply> Reply() {
    comwire::FrameHeader header;
    std::string payload, error;
    if (comwire::ReadFrame(fd_, header, payload, error) != comwire::FrameRead::kFrame) {
      return std::nullopt;
    }
    return comwire::DecodeReply(payload, error);
  }

  // True when the server closed the connection (after any replies still in flight);
  // closing with our bytes unread makes that a reset.
  bool ClosedByServer() {
    char buffer[256];
    ssize_t n;
    while ((n = recv(fd_, buffer, sizeof buffer, 0)) > 0) {
    }
    return n == 0 || errno == ECONNRESET;
  }

 private:
  int fd_;
};

// A frame header, also one with a kind or version the server does not know.
inline std::string Header(char kind, uint32_t length, char version = comwire::kVersion) {
  std::string bytes = comwire::EncodeHeader(static_cast<comwire::FrameKind>(kind), length);
  bytes[2] = version;
  return bytes;
}

inline std::string CallWith(const std::string& arguments) {
  std::string payload = std::string{1, 0, 0, 0} + arguments;
  return Header(2, static_cast<uint32_t>(payload.size())) + payload;
}

}  // namespace kalvex
