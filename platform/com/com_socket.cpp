#include "platform/com/com_socket.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace kalvex::comwire {

namespace {

// Bytes read before the peer closed or the socket failed; errno tells which. With
// `some`, the first bytes to come are enough.
size_t Receive(int fd, char* buffer, size_t size, bool some = false) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = recv(fd, buffer + done, size - done, 0);
    if (n > 0) {
      done += static_cast<size_t>(n);
      if (some) break;
    } else if (n == 0) {
      errno = 0;
      break;
    } else if (errno != EINTR) {
      break;
    }
  }
  return done;
}

// Room for the payload is made as its bytes arrive, never more than this ahead, so a
// header announcing a large frame reserves nothing the peer has not sent.
constexpr size_t kPayloadStep = 16 * 1024;

bool FillAddress(const std::string& path, sockaddr_un& address) {
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  memcpy(address.sun_path, path.data(), path.size());
  return true;
}

int Fail(int fd) {
  int saved = errno;
  close(fd);
  errno = saved;
  return -1;
}

}  // namespace

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Bytes read before the peer closed or the socket failed (errno tells which), those
// read ahead first.
size_t FrameReader::ReadUpTo(char* buffer, size_t size) {
  if (readAhead_ && aheadBegin_ == aheadEnd_ && size < kReadAhead) {
    aheadBegin_ = 0;
    aheadEnd_ = Receive(fd_, ahead_, kReadAhead, true);
    if (aheadEnd_ == 0) return 0;
  }
  const size_t kept = std::min(size, aheadEnd_ - aheadBegin_);
  memcpy(buffer, ahead_ + aheadBegin_, kept);
  aheadBegin_ += kept;
  return kept + Receive(fd_, buffer + kept, size - kept);
}

// False when the peer closed or the socket failed before `length` bytes came.
bool FrameReader::ReadPayload(size_t length, std::string& payload) {
  payload.clear();
  while (payload.size() < length) {
    const size_t done = payload.size();
    const size_t want = std::min(kPayloadStep, length - done);
    payload.resize(done + want);
    const size_t got = ReadUpTo(payload.data() + done, want);
    payload.resize(done + got);
    if (got < want) return false;
  }
  return true;
}

FrameRead FrameReader::Next(FrameHeader& header, std::string& payload, std::string& error) {
  char head[kHeaderSize];
  size_t got = ReadUpTo(head, sizeof head);
  if (got == 0 && errno == 0) return FrameRead::kClosed;
  if (got < sizeof head) {
    error =
        errno != 0 ? std::string("Receive failed: ") + strerror(errno) : "Truncated frame header";
    return FrameRead::kBad;
  }
  std::optional<FrameHeader> decoded = DecodeHeader(std::string_view(head, sizeof head), error);
  if (!decoded) return FrameRead::kBad;
  header = *decoded;
  if (!ReadPayload(header.length, payload)) {
    error = errno != 0 ? std::string("Receive failed: ") + strerror(errno) : "Truncated frame";
    return FrameRead::kBad;
  }
  return FrameRead::kFrame;
}

FrameRead ReadFrame(int fd, FrameHeader& header, std::string& payload, std::string& error) {
  return FrameReader(fd, false).Next(header, payload, error);
}

int ConnectUnix(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  while (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EISCONN) break;  // an interrupted connect that completed meanwhile
    if (errno != EINTR) return Fail(fd);
  }
  return fd;
}

int ListenUnix(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return Fail(fd);
  if (listen(fd, SOMAXCONN) != 0) return Fail(fd);
  return fd;
}

}  // namespace kalvex::comwire
