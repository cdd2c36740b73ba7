/*
 * Turns the compiled-in host and release key into the updater's addresses and settings, with both
 * URLs built from one host helper.
 */
#include "core/update/update_config.h"

namespace ravok::update {
namespace {

QString downloadHost() { return QString::fromUtf8(RAVOK_UPDATE_HOST); }

}  // namespace

std::optional<WindowsUpdateConfig> WindowsUpdateConfig::forBuild() {
  const QString key = QString::fromUtf8(RAVOK_RELEASE_PUBLIC_KEY);
  if (key.isEmpty()) return std::nullopt;
  // releaseSignerRequired is not set here and so keeps its default, true.
  WindowsUpdateConfig config;
  config.feed = QUrl(QStringLiteral("https://%1/download/windows/appcast.xml").arg(downloadHost()));
  config.releasePublicKey = key;
  return config;
}

QUrl UpdateDownloadAddress::forBuild() {
  return QUrl(QStringLiteral("https://%1/download/windows").arg(downloadHost()));
}

}  // namespace ravok::update
