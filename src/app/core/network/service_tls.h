#pragma once
// How the app checks the service's TLS peer. The service's HTTP client and its socket verify the
// peer's certificate chain and host name against the system's trust store plus the certificate
// authorities that the run setting RAVOK_CA_CERTIFICATES adds (a PEM file of one or more
// certificates, for a service whose authority the system does not know: a private deployment, or
// the loopback service run over TLS). A connection whose certificate does not verify fails; nothing
// in the app ever skips the check or falls back to an unencrypted connection.
//
// Threads: any; the app's configuration is read once, on first use. Failures: a setting that names
// a file which cannot be read or holds no certificate adds none, and says so once in the log.

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

namespace ravok::network {

inline constexpr char kCaCertificatesSetting[] = "RAVOK_CA_CERTIFICATES";

// TLS settings for a connection to the service: the peer is verified against `addedCas`, together
// with the system's trust store unless `withSystemStore` is false (tests trust their own CA only).
QSslConfiguration serviceTlsConfiguration(const QList<QSslCertificate>& addedCas, bool withSystemStore = true);

// The certificate authorities that the PEM file at `path` holds; none for an empty path.
QList<QSslCertificate> caCertificatesFromFile(const QString& path);

// The app's settings: the system's trust store and the authorities the run setting adds.
const QSslConfiguration& appServiceTlsConfiguration();

// The certificate problems of a refused handshake as one line, e.g. "certificate refused: The
// certificate has expired".
QString describeCertificateErrors(const QList<QSslError>& errors);

}  // namespace ravok::network
