#pragma once
// A raw HTTP client socket on loopback for tests of the Remote Monitor's server.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace kalvex {

// A client socket on loopback; reads give up after 20 s so a fault cannot hang the test.
class RawClient {
 public:
  // `from`: the loopback address the client connects from (the kernel routes all of
  // 127.0.0.0/8 locally), so a test can play several client machines.
  // `receiveBuffer`: the socket's receive buffer in bytes when not 0, so that a client
  // that does not read stops the server's writing early.
  explicit RawClient(int port, const char* from = "127.0.0.1", int receiveBuffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer != 0)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from, &source.sin_addr);
    int yes = 1;  // the port is picked at connect, so thousands of clients fit
    setsockopt(fd_, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes);
    bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    timeval limit{20, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }
  ~RawClient() { close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }
  bool Send(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      ssize_t n = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  // Everything up to the server's close (or the read limit).
  std::string ReadAll() {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = recv(fd_, chunk, sizeof chunk, 0)) > 0) text.append(chunk, static_cast<size_t>(n));
    return text;
  }
  // What has come once `text` is among it; what came before the server's close (or
  // the read limit) when it never is.
  std::string ReadUntil(const std::string& text) {
    std::string received;
    char chunk[4096];
    ssize_t n;
    while (received.find(text) == std::string::npos &&
           (n = recv(fd_, chunk, sizeof chunk, 0)) > 0)
      received.append(chunk, static_cast<size_t>(n));
    return received;
  }
  // Waits (20 s at most) until the server's side has acknowledged every byte sent, so
  // the bytes are there for the server to read; false when it has not.
  bool Acknowledged() {
    for (int i = 0; i < 20000; ++i) {
      tcp_info info{};
      socklen_t size = sizeof info;
      if (getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return false;
      if (info.tcpi_unacked == 0) return true;
      usleep(1000);
    }
    return false;
  }
  // True while the server has not closed the connection.
  bool StillOpen() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) == 0) return true;
    char byte;
    return recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

}  // namespace kalvex
