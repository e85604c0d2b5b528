// hostile_clients: the hostile clients and the measuring caller of
// scripts/load-test.sh --hostile.
//   hostile_clients http PORT COUNT SECONDS
//     COUNT connections from 127.0.0.1, in turn idle, with a request head that grows
//     by a line a second, and with a POST body that grows by a byte a second.
//   hostile_clients closing PORT COUNT SECONDS
//     COUNT connections from 127.0.1.1 to 127.0.1.64 in turn, each sending a request the
//     server refuses (Transfer-Encoding), reading the refusal and keeping its end open
//     (a byte a second finds out when the server has closed it).
//   hostile_clients stalled SOCKET COUNT SECONDS
//     COUNT automation connections that each send a frame of 1 MiB but its last byte.
//   hostile_clients trickle SOCKET COUNT SECONDS
//     COUNT automation connections that each send a frame one byte a second.
//   hostile_clients calls COUNT
//     COUNT calls of GetHealth through the automation interface; prints their median
//     answer time in microseconds.
//   hostile_clients socket
//     Prints the path of the automation socket.
// The floods open again at once what the server closes; they end after SECONDS or at
// SIGTERM and print how many connections they opened in all.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hostile_flood.h"
#include "platform/com/com.h"
#include "platform/com/com_socket.h"
#include "platform/com/com_wire.h"

namespace kalvex::bench {
namespace {

constexpr char kKalvexSvs[] = "{807C32F0-FF76-4C3E-BABC-38AF802BDC89}";
constexpr DISPID kSetCurrentDrive = 201;
constexpr DISPID kGetHealth = 206;

volatile std::sig_atomic_t stopRequested = 0;

// Connecting gives up after 2 s, so a full backlog slows the flood but never stops it.
int Bounded(int fd) {
  timeval limit{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return fd;
}

// From `from` (network order) when it is set, else from the address the system picks.
int ConnectTcp(int port, uint32_t from = 0) {
  const int fd = Bounded(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (from != 0) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = from;
    int yes = 1;  // the port is picked at connect, so thousands of clients fit
    setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes);
    bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  close(fd);
  return -1;
}

CLSID KalvexSvs() {
  CLSID clsid;
  StringToGUID(kKalvexSvs, clsid);
  return clsid;
}

std::vector<FloodShape> HttpShapes(int port) {
  auto connect = [port] { return ConnectTcp(port); };
  return {
      {connect, "", ""},
      {connect, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", "X-Slow: 1\r\n"},
      {connect, "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 60000\r\n\r\n", "x"},
  };
}

// Refused requests kept open, from 64 addresses in turn.
std::vector<FloodShape> ClosingShapes(int port) {
  auto connect = [port, next = 0u]() mutable {
    return ConnectTcp(port, htonl(INADDR_LOOPBACK + 256 + 1 + next++ % 64));  // 127.0.1.x
  };
  return {{connect,
           "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
           "x", true}};
}

std::vector<FloodShape> ComShapes(const std::string& socket, bool stalled) {
  auto connect = [socket] {
    const int fd = comwire::ConnectUnix(socket);
    return fd < 0 ? -1 : Bounded(fd);
  };
  const std::string create = comwire::EncodeCreate(KalvexSvs());
  const std::string header = comwire::EncodeHeader(comwire::FrameKind::kCall, comwire::kMaxPayload);
  if (stalled) return {{connect, create + header + std::string(comwire::kMaxPayload - 1, 'x'), ""}};
  return {{connect, create, "x"}};
}

// The median answer time of `count` calls, in microseconds; -1 when a call failed.
long CallMedian(int count) {
  std::unique_ptr<ComClient> client;
  if (CoCreateInstance(KalvexSvs(), client) != S_OK) return -1;
  if (client->Invoke(kSetCurrentDrive, {ComValue::I4(0)}).hr != S_OK) return -1;
  std::vector<long> times;
  for (int i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (client->Invoke(kGetHealth, {ComValue::I4(0)}).hr != S_OK) return -1;
    times.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count()));
  }
  std::nth_element(times.begin(), times.begin() + count / 2, times.end());
  return times[static_cast<size_t>(count / 2)];
}

int Usage() {
  std::fprintf(stderr,
               "usage: hostile_clients http PORT COUNT SECONDS | closing PORT COUNT SECONDS |"
               " stalled SOCKET COUNT SECONDS |"
               " trickle SOCKET COUNT SECONDS | calls COUNT | socket\n");
  return 2;
}

int Run(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "socket") {
    std::printf("%s\n", RegisteredSocketPath(KalvexSvs()).c_str());
    return 0;
  }
  if (args.size() == 2 && args[0] == "calls") {
    const long median = CallMedian(std::max(1, std::atoi(args[1].c_str())));
    std::printf("%ld\n", median);
    return median < 0 ? 1 : 0;
  }
  if (args.size() != 4) return Usage();
  std::vector<FloodShape> shapes;
  if (args[0] == "http")
    shapes = HttpShapes(std::atoi(args[1].c_str()));
  else if (args[0] == "closing")
    shapes = ClosingShapes(std::atoi(args[1].c_str()));
  else if (args[0] == "stalled" || args[0] == "trickle")
    shapes = ComShapes(args[1], args[0] == "stalled");
  else
    return Usage();
  std::signal(SIGTERM, [](int) { stopRequested = 1; });
  std::signal(SIGPIPE, SIG_IGN);
  const long opened =
      RunFlood(shapes, std::atoi(args[2].c_str()), std::atoi(args[3].c_str()), stopRequested);
  std::printf("%ld\n", opened);
  return 0;
}

}  // namespace
}  // namespace kalvex::bench

int main(int argc, char** argv) {
  return kalvex::bench::Run(std::vector<std::string>(argv + 1, argv + argc));
}
