#pragma once
// What the Remote Monitor's HTTP server accepts of one client, so that no client can
// hold a worker thread or make the service's memory grow.

#include <cstddef>

namespace kalvex::http_limits {

// The request line and header lines of one request, with their line ends.
inline constexpr size_t kMaxHeadBytes = 32 * 1024;
inline constexpr size_t kMaxHeaderLines = 100;
// The status page reads no body; a form post's body is read and dropped.
inline constexpr size_t kMaxBodyBytes = 64 * 1024;
// A connection waiting for the first byte of a request is closed after this.
inline constexpr int kIdleSeconds = 5;
// A request must arrive whole this long after its first byte, an answer must be taken
// by the client this long after it was ready.
inline constexpr int kRequestSeconds = 10;
inline constexpr int kWriteSeconds = 10;
inline constexpr size_t kKeepAliveRequests = 100;
// Open connections at most, in all and from one client address (loopback is one
// address like any other). A new connection beyond either limit takes the place of a
// connection (of that address, or of any) whose answer ended it, the longest closing
// first (a refusal still being written, or the wait for the client's close), else of
// the one that has waited longest without a whole request; only when every one is
// being answered is the new one closed at once.
inline constexpr size_t kMaxConnections = 4096;
inline constexpr size_t kMaxConnectionsPerAddress = 64;
// Workers only turn whole requests into answers (a page renders in well under a
// millisecond); more of them would only each keep a stack and an allocator cache.
inline constexpr size_t kWorkerThreads = 16;

struct TConnectionLimits {
  size_t total = kMaxConnections;
  size_t perAddress = kMaxConnectionsPerAddress;
};

}  // namespace kalvex::http_limits
