/*
 * Builds the TLS settings for connections to the service and words their certificate errors for
 * people. The app's settings come from a chain of calls: the run setting gives a path, the file
 * gives certificates, and these join the system's authorities in one configuration that is then
 * kept.
 */
#include "core/network/service_tls.h"

#include <QFile>
#include <QSslSocket>
#include <QStringList>

#include "core/base/log.h"
#include "core/network/network_log.h"

namespace ravok::network {

QSslConfiguration serviceTlsConfiguration(const QList<QSslCertificate>& addedCas, bool withSystemStore) {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
  // Setting any authority turns off the loading of the system's on demand, so they are listed too.
  if (!addedCas.isEmpty() || !withSystemStore) {
    // Without added authorities and with the system store, this block is skipped and the system's
    // loading on demand stays on. With neither, the empty list is still set, so no authority is
    // trusted.
    QList<QSslCertificate> authorities =
        withSystemStore ? QSslConfiguration::systemCaCertificates() : QList<QSslCertificate>();
    authorities += addedCas;
    configuration.setCaCertificates(authorities);
  }
  return configuration;
}

QList<QSslCertificate> caCertificatesFromFile(const QString& path) {
  // An empty path means the setting is not in use, so nothing is logged.
  if (path.isEmpty()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    log::failure(logCategory(),
                 QStringLiteral("Reading the CA certificates of %1").arg(QLatin1String(kCaCertificatesSetting)),
                 QStringLiteral("%1: %2").arg(path, file.errorString()));
    return {};
  }
  const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
  if (certificates.isEmpty()) {
    log::failure(logCategory(),
                 QStringLiteral("Reading the CA certificates of %1").arg(QLatin1String(kCaCertificatesSetting)),
                 QStringLiteral("%1 holds no PEM certificate").arg(path));
  }
  return certificates;
}

const QSslConfiguration& appServiceTlsConfiguration() {
  // A local static is initialised once, even when several threads arrive together; later changes
  // of the environment variable have no effect. Trimming makes a setting of blanks count as empty.
  static const QSslConfiguration configuration =
      serviceTlsConfiguration(caCertificatesFromFile(qEnvironmentVariable(kCaCertificatesSetting).trimmed()));
  return configuration;
}

QString describeCertificateErrors(const QList<QSslError>& errors) {
  QStringList reasons;
  for (const QSslError& error : errors) {
    // Several certificates of a chain can raise the same error, so each text is listed once.
    if (!reasons.contains(error.errorString())) reasons << error.errorString();
  }
  return QStringLiteral("certificate refused: ") + reasons.join(QStringLiteral("; "));
}

}  // namespace ravok::network
