/*
 * Creates and removes the entry file that starts the program with the session. Both operations
 * take their path from AutostartEntryPath, so they act on the same file, and an unusable program
 * path fails before the disk is touched.
 */
#include "linux/autostart.h"

#include <QFile>
#include <QStandardPaths>

#include "core/url_protocol.h"
#include "linux/entry_file.h"

namespace ravok::host {

QString AutostartEntryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") +
         QLatin1String(kAutostartEntryName);
}

bool WriteAutostartEntry(const QString& programPath) {
  const auto entry = AutostartEntry(programPath.toStdString());
  if (!entry) return false;
  return WriteEntryFile(AutostartEntryPath(), *entry);
}

bool RemoveAutostartEntry() {
  const QString path = AutostartEntryPath();
  return !QFile::exists(path) || QFile::remove(path);
}

}  // namespace ravok::host
