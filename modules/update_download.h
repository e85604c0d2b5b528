#pragma once
// Downloading one update file into a folder and checking it against its entry.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "modules/http_get.h"
#include "modules/update_info.h"

namespace kalvex {

// The update component's requests: their time-outs, the update information's
// size cap (a file's own is its announced size), redirects followed, `agent` as
// the user agent.
HttpOptions UpdateRequestOptions(const std::string& agent);
// "<what>: <the request's error>", or the HTTP status when the request completed.
std::string UpdateRequestFailure(const std::string& what, const HttpResult& reply);

// The whole-request time limit for an update file of `size` announced bytes:
// ten minutes plus the size at 32 KiB/s, sizes above kMaxUpdateFileBytes counted
// as that.
int UpdateFileTotalTimeoutMs(uint64_t size);

// An update file that arrives slower than this over a whole window of the given
// length (by default kLowestRateWindowMs) fails, whatever its time limit.
constexpr uint64_t kLowestUpdateBytesPerSecond = 1024;
constexpr int kLowestRateWindowMs = 30000;

// The CRC-32 (zlib's crc32) of the file at `path`; none when it cannot be read.
std::optional<uint32_t> FileCrc32(const std::string& path);

// Fetches `url` into the file `destination`; raises Exception when the request
// fails (also for arriving slower than the lowest rate over `lowestRateWindowMs`),
// the reply is not a success, or the bytes differ from `file`'s size or CRC-32.
// The reply may not outgrow the announced size. `progress` receives (bytes so
// far, file.Size).
void DownloadUpdateFile(const std::string& url, const TUpdateFile& file,
                        const std::string& destination, const std::string& agent,
                        int lowestRateWindowMs,
                        const std::function<void(uint64_t, uint64_t)>& progress);

}  // namespace kalvex
