/*
 * Builds picked files from a path or from bytes, reads their content on demand, and derives the
 * media root from the shared storage root.
 */
#include "core/media/media_platform.h"

#include <QDir>
#include <QFileInfo>

#include "core/media/file_types.h"
#include "core/media/private_files.h"
#include "core/storage/storage_paths.h"

namespace ravok::media {

PickedFile PickedFile::onDisk(const QString& path) {
  const QFileInfo info(path);
  return PickedFile{info.fileName(), info.size(), info.absoluteFilePath(), {}};
}

PickedFile PickedFile::inMemory(QString name, QByteArray bytes) {
  // The size is taken before the bytes are moved away.
  const qint64 size = bytes.size();
  return PickedFile{std::move(name), size, {}, std::move(bytes)};
}

QCoro::Task<QByteArray> PickedFile::bytes() const {
  if (path.isEmpty()) co_return held;
  // The worker gets its own copy of the path, so it does not depend on this object while it reads.
  const QString file = path;
  auto read = [file] {
    // Judged as the file is now: it may have grown since it was picked.
    std::optional<QByteArray> bytes = readFileAtMost(file, kLargerCapBytes);
    if (!bytes) throw FileTooLargeError();
    return std::move(*bytes);
  };
  co_return co_await offThread(std::move(read));
}

QString resolveMediaRoot(const QString& applicationSupport, const QProcessEnvironment& environment) {
  return QDir(storage::resolveSharedStorageRoot({}, environment, applicationSupport)).filePath(QStringLiteral("media"));
}

}  // namespace ravok::media
