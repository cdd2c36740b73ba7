#pragma once
// A small certificate authority made with OpenSSL when a test first asks for it (once per test
// program, in memory), with a good server certificate for 127.0.0.1 and localhost and the bad
// variants a client must refuse. Clients trust the test CA alone through `clientTls()`, the same
// TLS settings the app's clients take; nothing here ignores a certificate error.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

namespace ravok::test {

// A certificate with its private key (PEM).
struct TlsIdentity {
  QByteArray certificatePem;
  QByteArray keyPem;

  // The settings of a server that presents this identity.
  QSslConfiguration serverTls() const;
  // Writes "<name>.pem" and "<name>.key" into `dir`; false when a write fails.
  bool writeTo(const QString& dir, const QString& name) const;
};

// A server certificate that a client must refuse, and why.
enum class BadCertificate { otherHost, expired, notYetValid, unknownCa, selfSigned };

class TestPki {
 public:
  static const TestPki& instance();

  // The test CA's certificate.
  const QByteArray& caPem() const { return caPem_; }
  // Issued by the test CA for 127.0.0.1 and localhost, valid now.
  const TlsIdentity& server() const { return server_; }
  const TlsIdentity& bad(BadCertificate kind) const;
  // Client settings that trust the test CA and nothing else.
  QSslConfiguration clientTls() const;

 private:
  TestPki();

  QByteArray caPem_;
  TlsIdentity server_;
  QList<TlsIdentity> bad_;  // in the order of BadCertificate
};

}  // namespace ravok::test
