#pragma once
// One HTTP GET with explicit time-outs (libcurl), for the desktop program's talks
// with the maker's server. Every request ends: it has a total time limit and a
// body size cap, fails when the program is asked to end, and never follows a
// redirect from https to http. Never raises: the outcome says what happened.

#include <cstdint>
#include <functional>
#include <string>

namespace kalvex {

struct HttpOptions {
  int connectTimeoutMs = 0;             // 0: the library's default
  int readTimeoutMs = 0;                // longest wait (from the start) for the next bytes; 0: none
  int totalTimeoutMs = 30000;           // the whole request, connection to last byte
  uint64_t maxBodyBytes = 1024 * 1024;  // a longer body fails the request
  // Fewer bytes than this a second over a whole window of lowestRateWindowMs (counted
  // from the start, window after window) fail the request; 0: no lowest rate.
  uint64_t lowestBytesPerSecond = 0;
  int lowestRateWindowMs = 30000;
  bool followRedirects = false;
  std::string userAgent;            // empty: none sent
  std::string trustedCertificates;  // a PEM file of authorities trusted instead of the system's
  // Called as bytes arrive with (received, announced size or 0); false aborts.
  std::function<bool(uint64_t received, uint64_t total)> onProgress;
  // Receives the body in pieces instead of keeping it in HttpResult::body; false aborts.
  std::function<bool(const char* data, size_t size)> onData;
};

struct HttpResult {
  bool completed = false;  // a reply was read to its end (any status)
  long status = 0;         // the last reply's status code; 0 without a reply
  std::string body;
  std::string contentType;  // the reply's Content-Type, empty without one
  std::string error;        // why the request failed, empty when it completed

  // Completed with a status below 400: what an HTTP client that raises on
  // connection failures, time-outs and error statuses counts as success.
  bool Succeeded() const { return completed && status < 400; }
};

// Options with these time limits and size cap, redirects followed.
HttpOptions FollowingOptions(int connectTimeoutMs, int readTimeoutMs, int totalTimeoutMs,
                             uint64_t maxBodyBytes);

HttpResult HttpGet(const std::string& url, const HttpOptions& options);

}  // namespace kalvex
