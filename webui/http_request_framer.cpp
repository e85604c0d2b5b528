/*
 * Decides where one HTTP/1.1 request ends in a growing receive buffer, and when to refuse it. Feed
 * resumes scanning at scanned_ for the empty line that ends the head, counting line ends, so each
 * byte is examined once. When the head is found, ReadHead takes the body length, and later calls
 * only compare the buffer size with head plus body. A refusal sticks: status_ stays set until
 * Reset, so every later Feed returns Refused.
 */
#include "webui/http_request_framer.h"

#include <cctype>

#include "platform/text/text_compare.h"
#include "webui/http_limits.h"

namespace kalvex {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Digits only; false on anything else or on a value above the body limit's range.
bool ParseLength(std::string_view text, size_t& length) {
  // At most 18 digits stays below 10^18, so the accumulation cannot overflow a 64-bit size_t; the
  // body limit is checked by the caller.
  if (text.empty() || text.size() > 18) return false;
  length = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    length = length * 10 + static_cast<size_t>(c - '0');
  }
  return true;
}

}  // namespace

THttpRequestFramer::TState THttpRequestFramer::Refuse(int status) {
  status_ = status;
  return TState::Refused;
}

THttpRequestFramer::TState THttpRequestFramer::Feed(std::string_view received) {
  if (status_ != 0) return TState::Refused;
  if (headEnd_ == 0) {
    for (; scanned_ < received.size() && headEnd_ == 0; ++scanned_) {
      if (received[scanned_] != '\n') continue;
      // Every line end counts, including those of the request line and the empty line; with
      // kMaxHeaderLines 100 the 102nd refuses.
      if (++lines_ > http_limits::kMaxHeaderLines + 1) return Refuse(431);
      // Only "\r\n\r\n" ends the head; headEnd_ points just past it.
      if (scanned_ >= 3 && received.substr(scanned_ - 3, 4) == "\r\n\r\n") headEnd_ = scanned_ + 1;
    }
    if (headEnd_ == 0)
      return received.size() > http_limits::kMaxHeadBytes ? Refuse(431) : TState::Incomplete;
    if (headEnd_ > http_limits::kMaxHeadBytes) return Refuse(431);
    if (TState state = ReadHead(received.substr(0, headEnd_)); state == TState::Refused)
      return state;
  }
  // For a 120-byte head with Content-Length 30, the request is complete once 150 bytes have
  // arrived; bytes beyond belong to the next request.
  return received.size() >= RequestLength() ? TState::Complete : TState::Incomplete;
}

// Takes the body's length from the head; a body in chunks is not taken.
THttpRequestFramer::TState THttpRequestFramer::ReadHead(std::string_view head) {
  bool haveLength = false;
  // The head always ends in "\n", so find never fails here.
  size_t at = head.find('\n') + 1;  // past the request line
  while (at < head.size()) {
    size_t end = head.find('\n', at);
    std::string_view line = head.substr(at, end - at);
    at = end + 1;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon);
    std::string_view value = Trimmed(line.substr(colon + 1));
    if (SameText(name, "Transfer-Encoding")) return Refuse(501);
    if (!SameText(name, "Content-Length")) continue;
    size_t length = 0;
    // A repeated Content-Length is accepted only with the same value.
    if (!ParseLength(value, length) || (haveLength && length != contentLength_)) return Refuse(400);
    if (length > http_limits::kMaxBodyBytes) return Refuse(413);
    contentLength_ = length;
    haveLength = true;
  }
  // Incomplete only means "not refused"; Feed decides completeness by size.
  return TState::Incomplete;
}

}  // namespace kalvex
