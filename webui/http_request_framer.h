#pragma once
// Finds where one HTTP/1.1 request ends in the bytes a connection has received,
// within the limits of http_limits.h. Incremental: each call looks only at the bytes
// it has not seen, so a client sending one byte at a time costs no rescanning.

#include <cstddef>
#include <string_view>

namespace kalvex {

class THttpRequestFramer {
 public:
  enum class TState { Incomplete, Complete, Refused };

  // Looks at the received bytes (the same buffer, grown since the last call). Complete:
  // RequestLength() bytes form the request. Refused: RefusalStatus() says why.
  TState Feed(std::string_view received);
  size_t RequestLength() const { return headEnd_ + contentLength_; }
  int RefusalStatus() const { return status_; }
  // Starts over for the next request on the connection.
  void Reset() { *this = THttpRequestFramer(); }

 private:
  TState Refuse(int status);
  TState ReadHead(std::string_view head);

  size_t scanned_ = 0;  // bytes searched for the end of the head
  size_t lines_ = 0;    // line ends among them
  size_t headEnd_ = 0;  // 0 until the empty line was found
  size_t contentLength_ = 0;
  int status_ = 0;
};

}  // namespace kalvex
