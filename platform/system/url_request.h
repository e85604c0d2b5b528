#pragma once
// One HTTP GET whose reply is discarded.

#include <string>
#include <string_view>

namespace kalvex {

class UrlRequester {
 public:
  virtual ~UrlRequester() = default;
  // Follows redirections; raises Exception with the error's text on a connection,
  // protocol or HTTP status failure. No read time-out.
  virtual void Get(const std::string& url, int connectTimeoutMs) = 0;
};

class CurlUrlRequester : public UrlRequester {
 public:
  void Get(const std::string& url, int connectTimeoutMs) override;
};

}  // namespace kalvex
