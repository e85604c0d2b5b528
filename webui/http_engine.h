#pragma once
// The HTTP protocol of the Remote Monitor's server: cpp-httplib parses one request that
// has arrived whole, routes it to the handler and writes the answer into a buffer.
// Reading from and writing to clients is the connection loop's business, so nothing
// here waits for a client.

#include <httplib.h>

#include <string>

namespace kalvex {

class THttpEngine : private httplib::Server {
 public:
  using Handler = httplib::Server::Handler;

  // GET, HEAD and POST of every path go to the handler; other methods get the
  // library's own answers.
  THttpEngine(const Handler& handler, bool keepAlive);

  // The answer's bytes to one whole request received on the socket fd (for the
  // client's address). closeAfter: the connection ends after the answer, because
  // lastRequest was set or the client asked for it.
  std::string Answer(const std::string& request, int fd, bool lastRequest, bool& closeAfter);
};

// A short answer of the server itself (for a request it refuses to read), with
// "Connection: close".
std::string RefusalAnswer(int status);

}  // namespace kalvex
