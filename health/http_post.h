#pragma once
// A blocking HTTP POST for the drive log upload.

#include <string>

namespace kalvex {

// Posts `body` with the given content type and returns the reply text. Raises
// Exception on a failed connection or transfer and on an HTTP error status (400 and up),
// when connecting outlasts connectTimeoutMs or the whole request totalTimeoutMs, when
// the reply is larger than 64 KiB, and when CancelUrlRequests ends it.
std::string HttpPost(const std::string& url, const std::string& contentType,
                     const std::string& body, long connectTimeoutMs, long totalTimeoutMs);

}  // namespace kalvex
