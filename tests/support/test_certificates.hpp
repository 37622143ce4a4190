// File: certificates for the tests' HTTPS servers, made at test time.
//
// Tests must not touch the internet or ship keys, so each test process
// generates its own certificate authorities (EC P-256, SHA-256) and issues
// server certificates from them. The trusted authority's certificate is written
// to a file that the client is pointed at through SSL_CERT_FILE; the untrusted
// one is never written anywhere.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::testing {

/** A server's certificate and private key, both in PEM. */
struct ServerCredentials {
  std::string certificate_pem;
  std::string private_key_pem;
};

/** When an issued certificate is valid. */
enum class Validity {
  /** From an hour ago for a month. */
  kCurrent,
  /** From two days ago until an hour ago. */
  kExpired,
};

/** A certificate authority with its own key and self-signed certificate. */
class CertificateAuthority {
 public:
  explicit CertificateAuthority(const std::string& common_name);
  ~CertificateAuthority();
  CertificateAuthority(const CertificateAuthority&) = delete;
  CertificateAuthority& operator=(const CertificateAuthority&) = delete;

  /** The authority's own certificate in PEM. */
  std::string certificate_pem() const;

  /** A server certificate for the given DNS names and IP addresses. */
  ServerCredentials issue(const std::vector<std::string>& dns_names,
                          const std::vector<std::string>& ip_addresses,
                          Validity validity = Validity::kCurrent) const;

 private:
  struct Impl;
  Impl* impl_;
};

/** The authority the tests trust, created once per process. */
const CertificateAuthority& trusted_authority();

/** An authority nobody trusts, created once per process. */
const CertificateAuthority& untrusted_authority();

/**
 * A file holding the trusted authority's certificate, written once per process
 * into a temporary directory that is removed at exit; the value for SSL_CERT_FILE.
 */
const std::filesystem::path& trusted_authority_file();

}  // namespace velmora::testing
