/*
 * Writes files by filling a temporary file beside the target and renaming it into place, and reads
 * whole files with an optional size limit. The atomic writers and the copy go through
 * replaceAtomically, which joins writeBeside and putInPlace; writeUnfinishedFileWith stops after
 * the first half and leaves the rename to the caller. A failure in either half removes the
 * temporary file and reaches the caller as an exception. fileWorkers is the shared pool on which
 * such blocking work can run.
 */
#include "core/media/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <filesystem>
#include <stdexcept>

#include <unistd.h>

#include "core/storage/storage_paths.h"

namespace ravok::media {

namespace {

// 1 MiB: a file of 2.5 MiB is copied in three reads, and memory use does not grow with the file.
constexpr qint64 kCopyChunk = 1 << 20;

[[noreturn]] void fail(const QString& what, const QFile& file) {
  throw std::runtime_error(QStringLiteral("%1 %2: %3").arg(what, file.fileName(), file.errorString()).toStdString());
}

// For "a.jpg" and the random number 255 this gives ".a.jpg.00000000000000ff.part". It stays in the
// target's own folder so that the later rename does not cross file systems. isUnfinishedWrite
// relies on the leading dot and the ending.
QString temporaryNameFor(const QString& target) {
  const QFileInfo info(target);
  return info.dir().filePath(QStringLiteral(".%1.%2.part")
                                 .arg(info.fileName())
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
}

// Writes through `fill` into a new private temporary file beside `target`, flushed to disk; its path.
QString writeBeside(const QString& target, const std::function<void(QFile&)>& fill, bool privateFile = true) {
  QFile temporary(temporaryNameFor(target));
  // Without the private mode the process's umask decides, as for any file the user saves.
  const QFileDevice::Permissions mode = privateFile ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                          QFileDevice::ReadOther | QFileDevice::WriteOther;
  // NewOnly makes the open fail when the name already exists, so another write's temporary file is
  // never overwritten.
  if (!temporary.open(QIODevice::WriteOnly | QIODevice::NewOnly, mode)) {
    fail(QStringLiteral("cannot create"), temporary);
  }
  try {
    fill(temporary);
    // flush hands Qt's buffer to the kernel and fsync then pushes it to the disk; in the other
    // order the buffered bytes would miss the sync.
    if (!temporary.flush()) fail(QStringLiteral("cannot write"), temporary);
    if (::fsync(temporary.handle()) != 0) fail(QStringLiteral("cannot flush"), temporary);
    temporary.close();
  } catch (...) {
    temporary.close();
    QFile::remove(temporary.fileName());
    throw;
  }
  return temporary.fileName();
}

// Writes through `fill` into a new private temporary file, then puts it in place of `target`.
void replaceAtomically(const QString& target, const std::function<void(QFile&)>& fill, bool privateFile = true) {
  putInPlace(writeBeside(target, fill, privateFile), target);
}

}  // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
  replaceAtomically(path, [&bytes](QFile& out) {
    if (out.write(bytes) != bytes.size()) fail(QStringLiteral("cannot write"), out);
  });
}

void writeFileAtomicallyWith(const QString& path, const std::function<void(QFile&)>& fill) {
  replaceAtomically(path, fill);
}

QString writeUnfinishedFileWith(const QString& path, const std::function<void(QFile&)>& fill) {
  return writeBeside(path, fill);
}

void putInPlace(const QString& unfinished, const QString& path) {
  try {
    // On POSIX the rename replaces an existing target in one step, so a reader sees the old file
    // or the new one.
    std::filesystem::rename(unfinished.toStdString(), path.toStdString());
  } catch (...) {
    QFile::remove(unfinished);
    throw;
  }
}

void copyFileAtomically(const QString& source, const QString& target, bool privateFile) {
  QFile in(source);
  // The source is opened first, so a missing source fails before any temporary file is created.
  if (!in.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot open"), in);
  replaceAtomically(
      target,
      [&in](QFile& out) {
        QByteArray chunk;
        while (!in.atEnd()) {
          chunk = in.read(kCopyChunk);
          if (chunk.isEmpty() && in.error() != QFileDevice::NoError) fail(QStringLiteral("cannot read"), in);
          if (out.write(chunk) != chunk.size()) fail(QStringLiteral("cannot write"), out);
        }
      },
      privateFile);
}

QByteArray readWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot open"), file);
  // readAll returns what it has when a read fails, so only the error state tells a partial result
  // from a whole one.
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) fail(QStringLiteral("cannot read"), file);
  return bytes;
}

std::optional<QByteArray> readFileAtMost(const QString& path, qint64 maxBytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot open"), file);
  if (file.size() > maxBytes) return std::nullopt;
  // The file may grow while it is read: never take more than one byte past the limit.
  QByteArray bytes = file.read(maxBytes + 1);
  if (file.error() != QFileDevice::NoError) fail(QStringLiteral("cannot read"), file);
  // With a limit of 100, a file that grew to 150 after the size check yields 101 bytes here and is
  // refused.
  if (bytes.size() > maxBytes) return std::nullopt;
  return bytes;
}

// Only the two ends of the name are tested, so any hidden name ending in ".part" counts.
bool isUnfinishedWrite(const QString& fileName) {
  return fileName.startsWith(u'.') && fileName.endsWith(QLatin1String(".part"));
}

QThreadPool& fileWorkers() {
  // The pool is never deleted, so no destructor waits for running jobs at exit. Jobs beyond the
  // four threads queue up.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(4);
    return p;
  }();
  return *pool;
}

}  // namespace ravok::media
