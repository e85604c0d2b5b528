#pragma once
// The client side of TLS over a connected socket (OpenSSL), for protocols that switch
// to TLS mid-way (SMTP's STARTTLS). The server's certificate must verify against the
// system's trusted authorities (OpenSSL's default paths; SSL_CERT_FILE and SSL_CERT_DIR
// move them) and name the host.

#include <sys/types.h>

#include <cstddef>
#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace kalvex {

class TlsChannel {
 public:
  TlsChannel() = default;
  ~TlsChannel();  // sends the closing alert when a session is up; leaves the socket open
  TlsChannel(const TlsChannel&) = delete;
  TlsChannel& operator=(const TlsChannel&) = delete;

  // Handshakes on the blocking socket fd; every wait is bounded by the socket's own
  // time-outs. False when the handshake fails or the certificate does not verify.
  bool Start(int fd, const std::string& host);
  // As recv and send: bytes moved, 0 when the peer closed, -1 on an error or time-out.
  ssize_t Read(char* buffer, size_t size);
  ssize_t Write(const char* data, size_t size);
  // True while decrypted bytes wait to be read (the socket may then have none).
  bool Pending() const;

 private:
  SSL_CTX* context_ = nullptr;
  SSL* session_ = nullptr;
};

}  // namespace kalvex
