#pragma once
// A listening TCP socket on the loopback interface, on a port the system picks.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace kalvex::test {

// The listening socket, with its port in `port`; -1 when none could be made.
inline int ListenOnLoopback(uint16_t& port, int backlog) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(fd, backlog);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// A loopback port nothing listens on: it listened a moment ago.
inline uint16_t ClosedLoopbackPort() {
  uint16_t port = 0;
  close(ListenOnLoopback(port, 1));
  return port;
}

// Reads one HTTP request head, up to its blank line; empty when the peer went away first.
inline std::string ReadRequestHead(int fd) {
  std::string request;
  char chunk[2048];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return std::string();
    request.append(chunk, static_cast<size_t>(n));
  }
  return request;
}

// The request target of a request head ("/path?query").
inline std::string RequestTarget(const std::string& head) {
  const size_t start = head.find(' ') + 1;
  return head.substr(start, head.find(' ', start) - start);
}

}  // namespace kalvex::test
