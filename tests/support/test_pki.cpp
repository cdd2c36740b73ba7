/*
 * Builds two throwaway certificate authorities and signs one good and five bad server
 * certificates, each with a fresh P-256 key. The TestPki constructor does it all: issue() signs a
 * key's certificate, then identity() turns the pair into PEM. The OpenSSL objects die with the
 * constructor, so serverTls(), writeTo() and clientTls() work from the PEM bytes alone. Each
 * authority has to exist before issue() borrows it through a Signer.
 */
#include "support/test_pki.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QDir>
#include <QFile>
#include <memory>
#include <stdexcept>

#include "core/network/service_tls.h"

namespace ravok::test {
namespace {

template <auto Free>
struct Freer {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO_free>>;

constexpr long kHour = 3600;
constexpr long kDay = 24 * kHour;
const char kServerNames[] = "IP:127.0.0.1,DNS:localhost";

// Throws instead of failing a test: if this happens while instance() builds its static, the static
// stays unbuilt and the next call starts over.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what + " failed");
}

Key newKey() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

// `value` is in OpenSSL's configuration syntax. X509_add_ext() appends a copy (-1 is the end), so
// the parsed extension still has to be freed here.
void addExtension(X509* certificate, X509V3_CTX& context, int nid, const char* value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// Borrowed pointers, whose owners must outlive the issue() call. Set both or neither: each falls
// back separately, and a certificate without its key would name an issuer that the signature does
// not match.
struct Signer {
  X509* certificate = nullptr;  // null: the certificate signs itself
  EVP_PKEY* key = nullptr;
};

struct Validity {
  long fromSeconds = -kHour;  // relative to now
  long untilSeconds = 30 * kDay;
};

// A certificate for `key` named `commonName`; an authority when `altNames` is null.
Certificate issue(EVP_PKEY* key, const char* commonName, const char* altNames, Signer signer, Validity validity = {}) {
  Certificate certificate(X509_new());
  X509* x = certificate.get();
  // Versions count from zero, so 2 means X.509 v3, which extensions need.
  check(X509_set_version(x, 2) == 1, "version");
  quint64 serial = 0;
  check(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1, "serial");
  // The shift clears the top bit, so the serial stays below 2^63 and fits eight bytes as a
  // positive DER integer.
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(x), serial >> 1);
  X509_gmtime_adj(X509_getm_notBefore(x), validity.fromSeconds);
  X509_gmtime_adj(X509_getm_notAfter(x), validity.untilSeconds);
  // Points into the certificate, so entries land there directly. They go in before the issuer is
  // set, as a self-signed certificate copies this name.
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Ravok tests"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  check(X509_set_issuer_name(x, signer.certificate ? X509_get_subject_name(signer.certificate) : name) == 1, "issuer");
  check(X509_set_pubkey(x, key) == 1, "public key");

  X509V3_CTX context;
  // The key identifiers come from this context: "hash" digests the subject's public key, which
  // must be set by now, and "keyid" copies the issuer's own identifier.
  X509V3_set_ctx(&context, signer.certificate ? signer.certificate : x, x, nullptr, nullptr, 0);
  addExtension(x, context, NID_subject_key_identifier, "hash");
  if (signer.certificate) addExtension(x, context, NID_authority_key_identifier, "keyid:always");
  // The role does not depend on the signer: BadCertificate::selfSigned passes names but no signer,
  // so it is a server certificate signed with its own key.
  if (altNames) {
    addExtension(x, context, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(x, context, NID_key_usage, "critical,digitalSignature");
    addExtension(x, context, NID_ext_key_usage, "serverAuth");
    addExtension(x, context, NID_subject_alt_name, altNames);
  } else {
    addExtension(x, context, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(x, context, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  // Last, because the signature covers everything set above; success returns its length, hence the
  // > 0.
  check(X509_sign(x, signer.key ? signer.key : key, EVP_sha256()) > 0, "signing");
  return certificate;
}

QByteArray drain(BIO* bio) {
  char* data = nullptr;
  // `data` points into the BIO's own buffer; the returned array is a copy, so it outlives the Bio
  // in pem().
  const long size = BIO_get_mem_data(bio, &data);
  return QByteArray(data, size);
}

QByteArray pem(X509* certificate) {
  Bio bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(bio.get(), certificate) == 1, "certificate PEM");
  return drain(bio.get());
}

QByteArray pem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
  return drain(bio.get());
}

TlsIdentity identity(X509* certificate, EVP_PKEY* key) { return TlsIdentity{pem(certificate), pem(key)}; }

}  // namespace

QSslConfiguration TlsIdentity::serverTls() const {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificate(QSslCertificate(certificatePem, QSsl::Pem));
  configuration.setPrivateKey(QSslKey(keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey));
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients present no certificate
  return configuration;
}

bool TlsIdentity::writeTo(const QString& dir, const QString& name) const {
  QFile certificate(QDir(dir).filePath(name + QStringLiteral(".pem")));
  QFile key(QDir(dir).filePath(name + QStringLiteral(".key")));
  return certificate.open(QIODevice::WriteOnly) && certificate.write(certificatePem) == certificatePem.size() &&
         key.open(QIODevice::WriteOnly) && key.write(keyPem) == keyPem.size();
}

TestPki::TestPki() {
  const Key caKey = newKey();
  const Certificate ca = issue(caKey.get(), "Ravok Test CA", nullptr, {});
  caPem_ = pem(ca.get());
  const Signer byCa{ca.get(), caKey.get()};
  const Key serverKey = newKey();
  server_ = identity(issue(serverKey.get(), "Ravok loopback service", kServerNames, byCa).get(), serverKey.get());

  // This certificate never leaves the constructor, so clientTls() has no way to trust what it
  // signs.
  const Key otherCaKey = newKey();
  const Certificate otherCa = issue(otherCaKey.get(), "Ravok Unknown CA", nullptr, {});
  // bad() indexes by enum value, so this list must keep the enum's order: expired is 1 and is read
  // from bad_.at(1).
  for (const BadCertificate kind : {BadCertificate::otherHost, BadCertificate::expired, BadCertificate::notYetValid,
                                    BadCertificate::unknownCa, BadCertificate::selfSigned}) {
    const Key key = newKey();
    Certificate bad;
    switch (kind) {
      case BadCertificate::otherHost:
        bad = issue(key.get(), "other.example", "DNS:other.example", byCa);
        break;
      case BadCertificate::expired:
        // Valid from 2592000 s ago until 86400 s ago. Names and signer match server_, which leaves
        // the dates as the one reason to refuse it.
        bad = issue(key.get(), "Ravok loopback service", kServerNames, byCa, {-30 * kDay, -kDay});
        break;
      case BadCertificate::notYetValid:
        bad = issue(key.get(), "Ravok loopback service", kServerNames, byCa, {kDay, 30 * kDay});
        break;
      case BadCertificate::unknownCa:
        bad = issue(key.get(), "Ravok loopback service", kServerNames, {otherCa.get(), otherCaKey.get()});
        break;
      case BadCertificate::selfSigned:
        bad = issue(key.get(), "Ravok loopback service", kServerNames, {});
        break;
    }
    bad_.append(identity(bad.get(), key.get()));
  }
}

const TestPki& TestPki::instance() {
  static const TestPki pki;
  return pki;
}

const TlsIdentity& TestPki::bad(BadCertificate kind) const { return bad_.at(static_cast<int>(kind)); }

QSslConfiguration TestPki::clientTls() const {
  return network::serviceTlsConfiguration(QSslCertificate::fromData(caPem_, QSsl::Pem), /*withSystemStore=*/false);
}

}  // namespace ravok::test
