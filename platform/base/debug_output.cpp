/*
 * Fans each debug line out to every live DebugOutputCapture and, when KALVEX_DEBUG is exactly "1",
 * to stderr. One process-wide channel under a single mutex keeps a line list per capture, added at
 * construction and erased at destruction, so a capture sees only lines written while it lived.
 */
#include "platform/base/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace kalvex {

namespace {

// Lines collected per live capture, keyed by the capture object.
struct Channel {
  std::mutex mutex;
  std::map<const DebugOutputCapture*, std::vector<std::string>> captures;
};

Channel& TheChannel() {
  static Channel channel;
  return channel;
}

bool CopyToStderr() {
  // Read once, at the first line written; later changes to the variable have no effect.
  static const bool enabled = [] {
    const char* value = std::getenv("KALVEX_DEBUG");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return enabled;
}

}  // namespace

void OutputDebugString(std::string_view line) {
  Channel& channel = TheChannel();
  std::lock_guard<std::mutex> lock(channel.mutex);
  for (auto& [capture, lines] : channel.captures) lines.emplace_back(line);
  if (CopyToStderr()) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
}

DebugOutputCapture::DebugOutputCapture() {
  Channel& channel = TheChannel();
  std::lock_guard<std::mutex> lock(channel.mutex);
  // operator[] inserts an empty list for this capture.
  channel.captures[this];
}

DebugOutputCapture::~DebugOutputCapture() {
  Channel& channel = TheChannel();
  std::lock_guard<std::mutex> lock(channel.mutex);
  channel.captures.erase(this);
}

std::vector<std::string> DebugOutputCapture::Lines() const {
  Channel& channel = TheChannel();
  std::lock_guard<std::mutex> lock(channel.mutex);
  return channel.captures.at(this);
}

}  // namespace kalvex
