/*
 * Runs cpp-httplib's request processing over a request that is already wholly in memory.
 * TRequestStream gives the library the request bytes as reads and gathers every write into a
 * string. THttpEngine sets the keep-alive and body limits and routes GET and POST of any path to
 * one handler. Answer wraps the request in a stream, calls process_request once and takes the
 * collected bytes; RefusalAnswer builds a fixed reply without the library.
 */
#include "webui/http_engine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "webui/http_limits.h"

namespace kalvex {

namespace {

// One received request to read, the answer collected in memory.
class TRequestStream final : public httplib::Stream {
 public:
  TRequestStream(const std::string& request, int fd) : request_(request), fd_(fd) {}

  // Readable only while unread request bytes remain, so the input ends once the whole request has
  // been consumed.
  bool is_readable() const override { return at_ < request_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    // Copies at most what is left; after the last byte every read returns 0.
    size_t n = std::min(size, request_.size() - at_);
    std::memcpy(ptr, request_.data() + at_, n);
    at_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    answer_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    // Addresses come from the real socket, so the handler sees the client even though the bytes
    // come from memory.
    Address(getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    Address(getsockname, ip, port);
  }
  socket_t socket() const override { return fd_; }

  std::string TakeAnswer() { return std::move(answer_); }

 private:
  // ip and port are cleared first, so a failed query or a family other than IPv4 or IPv6 leaves an
  // empty ip and port 0.
  void Address(int (*query)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    ip.clear();
    port = 0;
    if (query(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
    char text[INET6_ADDRSTRLEN] = "";
    if (addr.ss_family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(&addr);
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
      inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
      port = ntohs(in6->sin6_port);
    }
    ip = text;
  }

  // A reference: the request string must outlive the stream, which Answer guarantees by keeping
  // both within one call.
  const std::string& request_;
  size_t at_ = 0;
  int fd_;
  std::string answer_;
};

// Statuses not listed get "Error"; for example RefusalAnswer(413) starts "HTTP/1.1 413 Payload Too
// Large".
const char* ReasonPhrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 413:
      return "Payload Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    default:
      return "Error";
  }
}

}  // namespace

THttpEngine::THttpEngine(const Handler& handler, bool keepAlive) {
  // Without keep-alive a connection carries at most one request.
  set_keep_alive_max_count(keepAlive ? http_limits::kKeepAliveRequests : 1);
  set_keep_alive_timeout(http_limits::kIdleSeconds);
  set_payload_max_length(http_limits::kMaxBodyBytes);
  // A regex pattern is matched recursively per character; the head's length limit
  // keeps that bounded.
  Get(".*", handler);
  Post(".*", handler);
}

std::string THttpEngine::Answer(const std::string& request, int fd, bool lastRequest,
                                bool& closeAfter) {
  TRequestStream stream(request, fd);
  bool clientCloses = false;
  // lastRequest tells the library to close after this request; the library reports its own close
  // decision in clientCloses.
  bool answered = process_request(stream, lastRequest, clientCloses, nullptr);
  std::string answer = stream.TakeAnswer();
  // An empty answer also ends the connection, since nothing was written that the client could wait
  // for.
  closeAfter = lastRequest || clientCloses || !answered || answer.empty();
  return answer;
}

std::string RefusalAnswer(int status) {
  return "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) +
         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

}  // namespace kalvex
