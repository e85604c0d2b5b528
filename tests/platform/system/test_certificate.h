#pragma once
// A self-signed certificate for "localhost" and 127.0.0.1, made when the test runs, and
// its PEM file for clients to trust (through SSL_CERT_FILE).

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace kalvex {

class TestCertificate {
 public:
  TestCertificate() {
    key_ = EVP_EC_gen("P-256");
    certificate_ = X509_new();
    // The version field is zero-based: 2 means an X.509 v3 certificate, which is needed for the
    // extensions added below.
    X509_set_version(certificate_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate_), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate_), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate_), 3600);
    X509_set_pubkey(certificate_, key_);
    X509_NAME* name = X509_get_subject_name(certificate_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Setting the issuer equal to the subject makes the certificate self-signed.
    X509_set_issuer_name(certificate_, name);
    AddExtension(NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    AddExtension(NID_basic_constraints, "critical,CA:TRUE");
    X509_sign(certificate_, key_, EVP_sha256());
    char path[] = "/tmp/kalvex-cert-XXXXXX";
    int fd = mkstemp(path);
    path_ = path;
    FILE* file = fdopen(fd, "w");
    PEM_write_X509(file, certificate_);
    fclose(file);
  }
  ~TestCertificate() {
    unlink(path_.c_str());
    X509_free(certificate_);
    EVP_PKEY_free(key_);
  }
  // Copying is deleted because the destructor frees the key and certificate and removes the file;
  // a copy would do all of that a second time.
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  X509* certificate() const { return certificate_; }
  EVP_PKEY* key() const { return key_; }
  const std::string& path() const { return path_; }

 private:
  void AddExtension(int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate serves as both issuer and subject in the extension context.
    X509V3_set_ctx(&context, certificate_, certificate_, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    // X509_add_ext stores its own copy, so the built extension is freed here.
    X509_add_ext(certificate_, extension, -1);
    X509_EXTENSION_free(extension);
  }

  EVP_PKEY* key_ = nullptr;
  X509* certificate_ = nullptr;
  std::string path_;
};

}  // namespace kalvex
