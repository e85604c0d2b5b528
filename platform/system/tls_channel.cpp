/*
 * Runs the client side of TLS over an already connected socket through OpenSSL. It uses its own
 * BIO that sends with MSG_NOSIGNAL, so a vanished peer makes a write fail instead of raising
 * SIGPIPE. Start builds the context and session, attaches that BIO, sets the host the certificate
 * must name and handshakes; Read, Write and Pending then work on the same session. The destructor
 * frees both OpenSSL objects and leaves the descriptor open. Read and Write use session_ without a
 * null check, so they need a Start that got as far as creating the session.
 */
#include "platform/system/tls_channel.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

namespace kalvex {

namespace {

// SocketBio stores the descriptor in the BIO's data pointer, so it is cast back here.
int SocketOf(BIO* bio) { return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio))); }

// Like OpenSSL's socket BIO, but a peer that has gone raises no SIGPIPE: the write fails.
int SocketWrite(BIO* bio, const char* data, int size) {
  ssize_t n;
  do {
    n = send(SocketOf(bio), data, static_cast<size_t>(size), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  // With the retry flags cleared, OpenSSL treats -1 as a hard error and not as a retry. On a
  // blocking socket, a time-out therefore ends the read or write with -1.
  BIO_clear_retry_flags(bio);
  return static_cast<int>(n);
}

int SocketRead(BIO* bio, char* data, int size) {
  ssize_t n;
  do {
    n = recv(SocketOf(bio), data, static_cast<size_t>(size), 0);
  } while (n < 0 && errno == EINTR);
  BIO_clear_retry_flags(bio);
  return static_cast<int>(n);
}

// Flush reports success because send keeps no buffer; every other control command answers 0,
// unsupported.
long SocketControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

BIO* SocketBio(int fd) {
  // The method table is built once, on first use, and shared by every BIO. The function-local
  // static makes its setup thread-safe.
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "kalvex socket");
    BIO_meth_set_write(m, SocketWrite);
    BIO_meth_set_read(m, SocketRead);
    BIO_meth_set_ctrl(m, SocketControl);
    return m;
  }();
  BIO* bio = BIO_new(method);
  if (bio == nullptr) return nullptr;
  // No destroy callback is set, so freeing the BIO never closes the socket.
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
  BIO_set_init(bio, 1);
  return bio;
}

// The host is checked as an address when it is one, else as a DNS name.
bool ExpectHost(SSL* session, const std::string& host) {
  // An in6_addr is large enough for either family, so one buffer serves both parse attempts. Only
  // the return codes matter here; the parsed bytes are not used.
  in6_addr address{};
  const bool isAddress = inet_pton(AF_INET, host.c_str(), &address) == 1 ||
                         inet_pton(AF_INET6, host.c_str(), &address) == 1;
  if (isAddress) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session), host.c_str()) == 1;
  // A name is sent as SNI and becomes the name the certificate must match. An address gets only
  // the IP check.
  return SSL_set_tlsext_host_name(session, host.c_str()) == 1 &&
         SSL_set1_host(session, host.c_str()) == 1;
}

}  // namespace

TlsChannel::~TlsChannel() {
  if (session_ != nullptr) {
    // The closing alert is sent only after a finished handshake. SSL_shutdown's result is ignored,
    // so the destructor does not wait for the peer's reply.
    if (SSL_is_init_finished(session_)) SSL_shutdown(session_);
    SSL_free(session_);
  }
  if (context_ != nullptr) SSL_CTX_free(context_);
}

bool TlsChannel::Start(int fd, const std::string& host) {
  context_ = SSL_CTX_new(TLS_client_method());
  if (context_ == nullptr) return false;
  SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
  SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
  // Without the default trust paths no server certificate could verify, so Start gives up here.
  if (SSL_CTX_set_default_verify_paths(context_) != 1) return false;
  session_ = SSL_new(context_);
  if (session_ == nullptr) return false;
  BIO* bio = SocketBio(fd);
  if (bio == nullptr) return false;
  SSL_set_bio(session_, bio, bio);  // the session owns it now
  if (!ExpectHost(session_, host)) return false;
  // Besides the handshake succeeding, the verify result must be X509_V_OK.
  return SSL_connect(session_) == 1 && SSL_get_verify_result(session_) == X509_V_OK;
}

ssize_t TlsChannel::Read(char* buffer, size_t size) {
  size_t done = 0;
  if (SSL_read_ex(session_, buffer, size, &done) == 1) return static_cast<ssize_t>(done);
  // 0 comes only from a clean close alert; an EOF without the alert, or a time-out, gives -1.
  return SSL_get_error(session_, 0) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

ssize_t TlsChannel::Write(const char* data, size_t size) {
  size_t done = 0;
  return SSL_write_ex(session_, data, size, &done) == 1 ? static_cast<ssize_t>(done) : -1;
}

bool TlsChannel::Pending() const { return session_ != nullptr && SSL_pending(session_) > 0; }

}  // namespace kalvex
