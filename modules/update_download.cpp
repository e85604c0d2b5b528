/*
 * Downloads update files and checks them as they arrive, keeping a running byte count and zlib
 * CRC-32 in a Check. UpdateRequestOptions gives the fixed limits used for the update information.
 * DownloadUpdateFile tightens those options for one file: its time limit and body cap come from
 * the announced size. Each arriving piece is counted, added to the CRC and written to the
 * destination. After HttpGet returns, the checks run in a set order: the request, the flush, the
 * size, then the CRC. FileCrc32 runs the same Check over a file already on disk.
 */
#include "modules/update_download.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "modules/http_get.h"
#include "modules/update_preflight.h"
#include "platform/base/errors.h"

namespace kalvex {
namespace {

constexpr int kConnectTimeoutMs = 5000;
constexpr int kReadTimeoutMs = 30000;
constexpr int kInfoTotalTimeoutMs = 30000;
// Caps only the update information's body; a file's download replaces this with its own announced
// size.
constexpr uint64_t kInfoMaxBytes = 1024 * 1024;
// A file's whole request may take a fixed base plus the time its announced size
// needs at a slow line's rate; a fixed limit alone fails every large file there.
constexpr int64_t kFileBaseTimeoutMs = 10 * 60 * 1000;
// At this rate a 512 MiB file adds 16384 seconds to the ten-minute base.
constexpr uint64_t kSlowLineBytesPerSecond = 32 * 1024;

struct Check {
  uint64_t size = 0;
  // zlib's starting CRC value, so an empty file ends with exactly this value.
  uLong crc = crc32(0L, Z_NULL, 0);
};

// zlib takes lengths as uInt: feed large pieces in slices.
void AddToCrc(Check& check, const char* data, size_t size) {
  const auto* bytes = reinterpret_cast<const Bytef*>(data);
  while (size > 0) {
    // Each slice is at most 1 GiB, which fits in uInt; a 3 GiB buffer would be fed as three
    // slices.
    const uInt slice = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
    check.crc = crc32(check.crc, bytes, slice);
    bytes += slice;
    size -= slice;
  }
}

}  // namespace

std::optional<uint32_t> FileCrc32(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> in(fopen(path.c_str(), "rbe"), fclose);
  if (!in) return std::nullopt;
  Check check;
  char buffer[64 * 1024];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, in.get())) > 0) AddToCrc(check, buffer, got);
  // A read error also ends the loop, just as end of file does; ferror tells them apart, so a
  // partly read file never yields a CRC.
  if (ferror(in.get())) return std::nullopt;
  return static_cast<uint32_t>(check.crc);
}

HttpOptions UpdateRequestOptions(const std::string& agent) {
  HttpOptions options =
      FollowingOptions(kConnectTimeoutMs, kReadTimeoutMs, kInfoTotalTimeoutMs, kInfoMaxBytes);
  options.userAgent = agent;
  return options;
}

std::string UpdateRequestFailure(const std::string& what, const HttpResult& reply) {
  // An empty error means the transfer itself completed with a failing status, giving for example
  // "Update information \"...\": HTTP 404".
  return what + ": " + (reply.error.empty() ? "HTTP " + std::to_string(reply.status) : reply.error);
}

int UpdateFileTotalTimeoutMs(uint64_t size) {
  // Sizes above the largest a file may have get that size's limit (and no overflow).
  const uint64_t counted = std::min(size, kMaxUpdateFileBytes);
  // Example: the 512 MiB maximum gives 600000 + 16384000 = 16984000 ms, well inside int; larger
  // announced sizes are clamped to that same value.
  return static_cast<int>(kFileBaseTimeoutMs +
                          static_cast<int64_t>(counted * 1000 / kSlowLineBytesPerSecond));
}

void DownloadUpdateFile(const std::string& url, const TUpdateFile& file,
                        const std::string& destination, const std::string& agent,
                        int lowestRateWindowMs,
                        const std::function<void(uint64_t, uint64_t)>& progress) {
  std::unique_ptr<FILE, int (*)(FILE*)> out(fopen(destination.c_str(), "wbe"), fclose);
  if (!out) throw Exception("Cannot create \"" + destination + "\"");
  Check check;
  HttpOptions options = UpdateRequestOptions(agent);
  options.totalTimeoutMs = UpdateFileTotalTimeoutMs(file.Size);
  options.maxBodyBytes = file.Size;
  options.lowestBytesPerSecond = kLowestUpdateBytesPerSecond;
  options.lowestRateWindowMs = lowestRateWindowMs;
  options.onData = [&](const char* data, size_t size) {
    check.size += size;  // HttpGet stops a reply longer than announced (a foreign file)
    AddToCrc(check, data, size);
    // A short write returns false, so HttpGet learns that the piece was not stored.
    return fwrite(data, 1, size, out.get()) == size;
  };
  options.onProgress = [&](uint64_t received, uint64_t) {
    // The total passed on is the announced size, not the total HttpGet reports.
    if (progress) progress(received, file.Size);
    return true;
  };
  const HttpResult reply = HttpGet(url, options);
  // The flush comes before any check so buffered bytes reach the file, but its result is tested
  // only after the reply, so a failed request reports the request's error first.
  const bool written = fflush(out.get()) == 0;
  if (!reply.Succeeded()) throw Exception(UpdateRequestFailure("\"" + url + "\"", reply));
  if (!written) throw Exception("Cannot write \"" + destination + "\"");
  // Size is compared before the CRC, so a truncated reply is reported as a wrong size.
  if (check.size != file.Size) throw Exception("\"" + url + "\" has a wrong size");
  if (check.crc != file.CRC32) throw Exception("\"" + url + "\" fails its CRC-32 check");
}

}  // namespace kalvex
