#pragma once
// Downloading one update file into a folder and checking it against its entry.

#include <cstdint>
#include <functional>
#include <string>

#include "modules/update_info.h"

namespace kalvex {

// Time-outs of the update component's requests.
constexpr int kUpdateConnectTimeoutMs = 5000;
constexpr int kUpdateReadTimeoutMs = 30000;

// Fetches `url` into the file `destination`; raises Exception when the request
// fails, the reply is not a success, or the bytes differ from `file`'s size or
// CRC-32 (zlib's crc32). `progress` receives (bytes so far, file.Size).
void DownloadUpdateFile(const std::string& url, const TUpdateFile& file,
                        const std::string& destination, const std::string& agent,
                        const std::function<void(uint64_t, uint64_t)>& progress);

}  // namespace kalvex
