#pragma once
// One HTTP GET whose reply is discarded.

#include <string>
#include <string_view>

namespace kalvex {

class UrlRequester {
 public:
  virtual ~UrlRequester() = default;
  // Follows redirections; raises Exception with the error's text on a connection,
  // protocol or HTTP status failure, when the request outlasts its total time limit
  // and when CancelUrlRequests ends it.
  virtual void Get(const std::string& url, int connectTimeoutMs) = 0;
};

// The total time one URL request may take, connecting and redirections included.
inline constexpr long kUrlRequestTimeLimitMs = 30000;

class CurlUrlRequester : public UrlRequester {
 public:
  explicit CurlUrlRequester(long totalTimeoutMs = kUrlRequestTimeLimitMs)
      : totalTimeoutMs_(totalTimeoutMs) {}
  void Get(const std::string& url, int connectTimeoutMs) override;

 private:
  long totalTimeoutMs_;
};

}  // namespace kalvex
