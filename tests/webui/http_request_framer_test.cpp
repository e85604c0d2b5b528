/*
 * Tests THttpRequestFramer, which looks at the bytes received so far and tells whether one whole
 * request (head plus any Content-Length body) is there, is still incomplete, or must be refused
 * with an HTTP status. Each case feeds a new framer its whole buffer. RequestLength is read only
 * after Complete, and RefusalStatus only after Refused. Reset readies the framer for the request
 * that follows.
 */
#include "webui/http_request_framer.h"

#include <gtest/gtest.h>

#include <string>

#include "webui/http_limits.h"

namespace kalvex {
namespace {

using TState = THttpRequestFramer::TState;

TEST(HttpRequestFramer, FindsTheEndOfOneRequest) {
  struct Case {
    const char* name;
    std::string bytes;
    TState state;
    size_t length;
  };
  const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  // The header name is lower case and its value has spaces around it, yet the 4-byte body is still
  // counted, so both are accepted.
  const std::string post = "POST / HTTP/1.1\r\ncontent-length:  4 \r\n\r\nbody";
  // Two equal Content-Length headers are accepted, while two different ones are refused in the
  // test below.
  const std::string twice = "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx";
  const Case cases[] = {
      {"head only", get, TState::Complete, get.size()},
      {"head cut short", get.substr(0, get.size() - 1), TState::Incomplete, 0},
      {"body", post, TState::Complete, post.size()},
      {"body cut short", post.substr(0, post.size() - 1), TState::Incomplete, 0},
      {"second request behind", get + post, TState::Complete, get.size()},
      {"same length twice", twice, TState::Complete, twice.size()},
  };
  for (const Case& c : cases) {
    THttpRequestFramer framer;
    EXPECT_EQ(c.state, framer.Feed(c.bytes)) << c.name;
    if (c.state == TState::Complete) {
      EXPECT_EQ(c.length, framer.RequestLength()) << c.name;
    }
  }
}

TEST(HttpRequestFramer, RefusesWhatExceedsTheLimits) {
  std::string manyLines = "GET / HTTP/1.1\r\n";
  // The loop runs kMaxHeaderLines + 1 times and no blank line ends the head, so the framer must
  // refuse before the head is finished.
  for (size_t i = 0; i <= http_limits::kMaxHeaderLines; ++i) manyLines += "X: y\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  };
  const Case cases[] = {
      {"too many lines, unfinished", manyLines, 431},
      {"head too long, unfinished",
       "GET / HTTP/1.1\r\nX: " + std::string(http_limits::kMaxHeadBytes, 'a'), 431},
      {"body too long",
       "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(http_limits::kMaxBodyBytes + 1) +
           "\r\n\r\n",
       413},
      {"huge length", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 400},
      {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxy", 400},
      {"chunks", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
  };
  for (const Case& c : cases) {
    THttpRequestFramer framer;
    EXPECT_EQ(TState::Refused, framer.Feed(c.bytes)) << c.name;
    EXPECT_EQ(c.status, framer.RefusalStatus()) << c.name;
  }
}

TEST(HttpRequestFramer, BytesArrivingOneByOneGiveTheSameResult) {
  // The trailing "GET" is the start of a next request and must not count toward this one.
  const std::string post = "POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET";
  THttpRequestFramer framer;
  std::string received;
  TState state = TState::Incomplete;
  for (char c : post) {
    received += c;
    // The framer is always given the whole buffer so far, never just the new byte.
    state = framer.Feed(received);
    if (state != TState::Incomplete) break;
  }
  EXPECT_EQ(TState::Complete, state);
  // The length stops after "abc", 3 bytes before the end, so the bytes of the next request stay
  // unread.
  EXPECT_EQ(post.size() - 3, framer.RequestLength());
  framer.Reset();
  // After Reset the earlier Complete is gone, and a head with no end is Incomplete again.
  EXPECT_EQ(TState::Incomplete, framer.Feed("GET"));
}

}  // namespace
}  // namespace kalvex
