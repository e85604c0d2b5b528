#pragma once
// Connections kept open against a server in one hostile shape: whatever the server
// closes is opened again at once, and the slow shapes send one more piece a second.

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace kalvex::bench {

struct FloodShape {
  std::function<int()> connect;  // a connected blocking socket, or -1
  std::string opening;           // sent at once after connecting
  std::string drip;              // then sent once a second; empty: nothing more
  // Keeps the connection when the server has answered and stopped sending, until the
  // server closes it (a drip then meets a reset).
  bool holdAfterAnswer = false;
};

// Keeps `count` connections of the shapes (taken in turn) for `seconds` or until `stop`
// is set; returns how many connections it opened in all.
long RunFlood(const std::vector<FloodShape>& shapes, int count, int seconds,
              const volatile std::sig_atomic_t& stop);

}  // namespace kalvex::bench
