#include "linux/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "core/url_protocol.h"

namespace ravok::host {

QString AutostartEntryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") +
         QLatin1String(kAutostartEntryName);
}

bool WriteAutostartEntry(const QString& programPath) {
  const auto entry = AutostartEntry(programPath.toStdString());
  if (!entry) return false;
  const QString path = AutostartEntryPath();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(entry->data(), qint64(entry->size()));
  return file.commit();
}

bool RemoveAutostartEntry() {
  const QString path = AutostartEntryPath();
  return !QFile::exists(path) || QFile::remove(path);
}

}  // namespace ravok::host
