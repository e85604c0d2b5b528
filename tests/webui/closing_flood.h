#pragma once
// A client that holds the Remote Monitor's places with connections in their closing
// phase: from each of many loopback addresses, many connections that each send a
// request the server refuses (Transfer-Encoding), read the refusal and keep their end
// open. Whatever the server closes is opened again at once. Bounded in time; for the
// tests of the connection limits.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kalvex::test {

class ClosingFlood {
 public:
  // Clients 127.0.1.1, 127.0.1.2, ... (`addresses` of them), `each` connections apiece.
  ClosingFlood(int port, int addresses, int each) : port_(port) {
    for (int a = 1; a <= addresses; ++a) {
      for (int i = 0; i < each; ++i)
        connections_.push_back({"127.0.1." + std::to_string(a), -1, std::string()});
    }
  }
  ~ClosingFlood() {
    for (Connection& c : connections_) {
      if (c.fd >= 0) close(c.fd);
    }
  }
  ClosingFlood(const ClosingFlood&) = delete;
  ClosingFlood& operator=(const ClosingFlood&) = delete;

  // Opens every connection and reads each refusal to the server's end of sending; then
  // the server holds every one in its closing phase. False when a connection failed
  // or got something other than a refusal (within 60 s).
  bool Fill() {
    for (Connection& c : connections_) {
      if (!Open(c)) return false;
    }
    const auto end = Clock::now() + std::chrono::seconds(60);
    size_t refused = 0;
    while (refused < connections_.size() && Clock::now() < end) {
      refused = 0;
      for (Connection& c : connections_) {
        if (c.fd < 0 || (!c.refused && !ReadRefusal(c))) return false;
        refused += c.refused ? 1 : 0;
      }
      if (refused < connections_.size()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return refused == connections_.size();
  }

  // Keeps the connections for at most `seconds`, until `stop` answers true: every 0.1 s
  // each sends a byte (which a closing server reads and drops) and what the server has
  // closed is opened again. Answers how many connections it opened again.
  long Hold(const std::function<bool()>& stop, int seconds) {
    long reopened = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!stop() && Clock::now() < end) {
      for (Connection& c : connections_) {
        // One still waiting for its refusal lives while it has not failed.
        if (c.fd >= 0 && (c.refused ? Alive(c.fd) : ReadRefusal(c))) continue;
        if (c.fd >= 0) close(c.fd);
        c.fd = -1;
        if (Open(c)) ++reopened;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return reopened;
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Connection {
    std::string from;
    int fd;
    std::string received;
    bool refused = false;
  };

  bool Open(Connection& c) {
    c.received.clear();
    c.refused = false;
    c.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (c.fd < 0) return false;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, c.from.c_str(), &source.sin_addr);
    int yes = 1;  // the port is picked at connect, so thousands of clients fit
    setsockopt(c.fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes);
    timeval limit{2, 0};  // a full backlog slows the flood but never stops it
    setsockopt(c.fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(static_cast<uint16_t>(port_));
    static const std::string refused =
        "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n";
    if (bind(c.fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        connect(c.fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 ||
        send(c.fd, refused.data(), refused.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(refused.size())) {
      close(c.fd);
      c.fd = -1;
      return false;
    }
    return true;
  }

  // Reads what has come of the refusal; false when the connection failed or the answer
  // is no refusal. c.refused once the server has sent all of it and stopped sending.
  static bool ReadRefusal(Connection& c) {
    char chunk[512];
    for (;;) {
      const ssize_t n = recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) {
        c.received.append(chunk, static_cast<size_t>(n));
        continue;
      }
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      c.refused = c.received.starts_with("HTTP/1.1 501");
      return c.refused;
    }
  }

  // False once the server has closed the connection: the byte sent now or the one
  // before was answered with a reset.
  static bool Alive(int fd) {
    char byte;
    if (recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
      return false;
    return send(fd, "x", 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1;
  }

  const int port_;
  std::vector<Connection> connections_;
};

}  // namespace kalvex::test
