#include "linux/entry_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ravok::host {

bool WriteEntryFile(const QString& path, const std::string& text) {
  const QByteArray wanted(text.data(), qsizetype(text.size()));
  QFile current(path);
  // Read at most one byte past the wanted text: a longer file differs whatever it holds.
  if (current.open(QIODevice::ReadOnly) && current.read(wanted.size() + 1) == wanted) return true;
  current.close();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(wanted);
  return file.commit();
}

}  // namespace ravok::host
