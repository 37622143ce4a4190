/*
 * Generates certificate authorities and the server certificates they sign, all with OpenSSL. An
 * authority makes a key and a self-signed certificate when constructed; issue() then builds a
 * fresh key and certificate, links it to the authority through issuer name and key identifier,
 * signs it and returns both as PEM. Each certificate takes its fields and extensions first and its
 * signature last, since the signature covers them. The two shared authorities and the PEM file are
 * made on first use and live until the process ends.
 */
#include "tests/support/test_certificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "tests/support/process.hpp"

namespace velmora::testing {
namespace {

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("generating test certificates failed: ") + what);
}

EVP_PKEY* new_key() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  require(key != nullptr, "key generation");
  return key;
}

// Key identifiers are read from the certificates: "hash" needs the subject's public key in place,
// and "keyid:always" needs the issuer to carry its own subject key identifier already.
void add_extension(X509* certificate, X509* issuer, int nid, const std::string& text) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, text.c_str());
  require(extension != nullptr, "extension");
  // X509_add_ext stores a copy, so the extension made here is freed below.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

long next_serial() {
  static std::atomic<long> serial{1};
  return serial++;
}

// Leaves the issuer unset and the certificate unsigned; the caller adds both and owns the result.
X509* new_certificate(EVP_PKEY* key, const std::string& common_name,
                      Validity validity = Validity::kCurrent) {
  X509* certificate = X509_new();
  require(certificate != nullptr, "certificate");
  // Version numbers are zero-based: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), next_serial());
  const bool current = validity == Validity::kCurrent;
  // Offsets in seconds from now: an expired certificate runs from -172800 to -3600, a current one
  // from -3600 to 2678400.
  X509_gmtime_adj(X509_getm_notBefore(certificate), current ? -3600 : -2L * 24 * 3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), current ? 31L * 24 * 3600 : -3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  return certificate;
}

template <class Writer>
std::string to_pem(Writer write) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  require(bio != nullptr && write(bio.get()) == 1, "PEM output");
  char* data = nullptr;
  // `data` points into the BIO's memory, so the text is copied before the BIO is freed.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

struct CertificateAuthority::Impl {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
};

CertificateAuthority::CertificateAuthority(const std::string& common_name) : impl_(new Impl) {
  impl_->key = new_key();
  impl_->certificate = new_certificate(impl_->key, common_name);
  X509_set_issuer_name(impl_->certificate, X509_get_subject_name(impl_->certificate));
  add_extension(impl_->certificate, impl_->certificate, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(impl_->certificate, impl_->certificate, NID_key_usage,
                "critical,keyCertSign,cRLSign");
  add_extension(impl_->certificate, impl_->certificate, NID_subject_key_identifier, "hash");
  require(X509_sign(impl_->certificate, impl_->key, EVP_sha256()) > 0, "signing");
}

CertificateAuthority::~CertificateAuthority() {
  X509_free(impl_->certificate);
  EVP_PKEY_free(impl_->key);
  delete impl_;
}

std::string CertificateAuthority::certificate_pem() const {
  return to_pem([&](BIO* bio) { return PEM_write_bio_X509(bio, impl_->certificate); });
}

// At least one name or address is required: with no DNS name the first IP address becomes the
// common name, and front() needs one to exist.
ServerCredentials CertificateAuthority::issue(const std::vector<std::string>& dns_names,
                                              const std::vector<std::string>& ip_addresses,
                                              Validity validity) const {
  EVP_PKEY* key = new_key();
  const std::string common_name = dns_names.empty() ? ip_addresses.front() : dns_names.front();
  X509* certificate = new_certificate(key, common_name, validity);
  X509_set_issuer_name(certificate, X509_get_subject_name(impl_->certificate));
  std::string names;
  // DNS names "a" and "b" give "DNS:a,DNS:b"; an IP address then follows after ",IP:".
  for (const std::string& name : dns_names) names += (names.empty() ? "DNS:" : ",DNS:") + name;
  for (const std::string& ip : ip_addresses) names += (names.empty() ? "IP:" : ",IP:") + ip;
  add_extension(certificate, impl_->certificate, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(certificate, impl_->certificate, NID_key_usage, "critical,digitalSignature");
  add_extension(certificate, impl_->certificate, NID_ext_key_usage, "serverAuth");
  add_extension(certificate, impl_->certificate, NID_subject_alt_name, names);
  add_extension(certificate, impl_->certificate, NID_authority_key_identifier, "keyid:always");
  // Signed with the authority's key, not with the certificate's own.
  require(X509_sign(certificate, impl_->key, EVP_sha256()) > 0, "signing");
  ServerCredentials credentials;
  credentials.certificate_pem =
      to_pem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate); });
  credentials.private_key_pem = to_pem([&](BIO* bio) {
    // The null cipher writes the private key unencrypted, so no passphrase is needed to load it.
    return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  });
  X509_free(certificate);
  EVP_PKEY_free(key);
  return credentials;
}

const CertificateAuthority& trusted_authority() {
  static const CertificateAuthority authority("velmora test authority");
  return authority;
}

const CertificateAuthority& untrusted_authority() {
  static const CertificateAuthority authority("velmora unknown authority");
  return authority;
}

const std::filesystem::path& trusted_authority_file() {
  // Declared before `file`, whose initializer writes into this folder; the folder is removed when
  // the statics are destroyed at exit.
  static const TempDir directory;
  static const std::filesystem::path file = [] {
    const std::filesystem::path path = directory.path() / "test-authority.pem";
    write_file(path, trusted_authority().certificate_pem());
    return path;
  }();
  return file;
}

}  // namespace velmora::testing
