/*
 * An https server on loopback that redirects each request to one fixed address and counts only the
 * requests it fully read. The acceptor thread starts one thread per connection, and each does the
 * handshake, reads the head and writes the 302. The destructor stops accepting and joins every
 * thread before it frees the TLS context they share.
 */
#pragma once
// An https server on loopback (with a certificate made for the test) that answers
// every request with a redirect to one address; stops with the test.

#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/loopback_listener.h"
#include "tests/platform/system/test_certificate.h"

namespace kalvex::test {

class TlsRedirectServer {
 public:
  explicit TlsRedirectServer(std::string location)
      : location_(std::move(location)), listen_(ListenOnLoopback(port_, 16)) {
    // The context carries the test certificate and its key; certificate_ is declared first, so it
    // is built before this body runs.
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context_, certificate_.certificate());
    SSL_CTX_use_PrivateKey(context_, certificate_.key());
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~TlsRedirectServer() {
    // shutdown makes the blocked accept4 fail, which ends Accept; after that join, no other thread
    // touches connections_.
    shutdown(listen_, SHUT_RDWR);
    acceptor_.join();
    for (std::thread& t : connections_) t.join();
    close(listen_);
    SSL_CTX_free(context_);
  }
  TlsRedirectServer(const TlsRedirectServer&) = delete;
  TlsRedirectServer& operator=(const TlsRedirectServer&) = delete;

  std::string Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The PEM file a client is to trust.
  const std::string& Certificate() const { return certificate_.path(); }
  int Requests() const { return requests_; }

 private:
  void Accept() {
    for (;;) {
      const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      connections_.emplace_back([this, fd] {
        Answer(fd);
        close(fd);
      });
    }
  }

  void Answer(int fd) {
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, fd);
    // A client that rejects the certificate or closes early fails the handshake or the read, so it
    // is not counted.
    if (SSL_accept(ssl) == 1 && ReadHead(ssl)) {
      ++requests_;
      const std::string reply = "HTTP/1.1 302 Found\r\nLocation: " + location_ +
                                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
  }

  static bool ReadHead(SSL* ssl) {
    std::string head;
    char chunk[512];
    // Reads until the blank line that ends the head, stopping after 64 KiB; a closed or failed
    // connection returns false.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      const int n = SSL_read(ssl, chunk, sizeof chunk);
      if (n <= 0) return false;
      head.append(chunk, static_cast<size_t>(n));
    }
    return true;
  }

  TestCertificate certificate_;
  std::string location_;
  uint16_t port_ = 0;  // set by ListenOnLoopback, so declared before listen_
  int listen_ = -1;
  SSL_CTX* context_ = nullptr;
  std::atomic<int> requests_{0};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

}  // namespace kalvex::test
