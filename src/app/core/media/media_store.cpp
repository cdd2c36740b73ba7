/*
 * Stores attachment files under the media root with database rows that describe them, and keeps
 * two folders beside the root: "staging" for blobs by id and "open" for copies under readable
 * names. A file's place follows from its storage key and owner alone, so the rows hold no path and
 * every lookup computes it again through placeOf. Saving completes the file before its row is
 * written. File writes and sweeps run on workers and rows go through the database worker, while
 * mediaRoot remembers the root that the synchronous lookups need. ensureReady does the start-up
 * cleaning and moves files that lie loose in the root into their owners' folders.
 */
#include "core/media/media_store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <openssl/evp.h>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/media/blob_files.h"
#include "core/media/media_file_queries.h"
#include "core/media/media_log.h"
#include "core/media/private_files.h"
#include "core/media/safe_file_name.h"
#include "core/storage/storage_paths.h"

namespace ravok::media {

using storage::Connection;

namespace {

// The length keeps joined parts apart: "ab" and "c" give "2:ab1:c", while "a" and "bc" give
// "1:a2:bc". Without it both would hash to the same folder.
QString lengthPrefixed(const QString& part) { return QString::number(part.size()) + u':' + part; }

// A blob id is used directly as a file name in the staging folder, so a separator could lead out
// of it. Refusing a leading dot rules out "." and ".." as well as the hidden names that unfinished
// writes use.
void requirePlainName(const QString& blobId) {
  if (blobId.isEmpty() || blobId.startsWith(u'.') || blobId.contains(u'/') || blobId.contains(u'\\')) {
    throw std::invalid_argument("blobId: not a plain file name");
  }
}

// A file that is already gone counts as deleted, so a deletion can be repeated; only a removal
// that fails throws.
void removeFileOrThrow(const QString& path) {
  QFile file(path);
  if (file.exists() && !file.remove()) {
    throw std::runtime_error(QStringLiteral("cannot delete %1: %2").arg(path, file.errorString()).toStdString());
  }
}

// Temporary files of writes that a crash or a kill interrupted.
void sweepUnfinishedWrites(const QStringList& folders) {
  for (const QString& folder : folders) {
    // The names begin with a dot, so QDir::Hidden is needed to see them. The pattern only narrows
    // the search; isUnfinishedWrite decides.
    QDirIterator it(folder, {QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (isUnfinishedWrite(QFileInfo(path).fileName())) QFile::remove(path);
    }
  }
}

// Keeps the copies whose stored file still exists; deletes the others, then the empty folders.
void sweepOpenedCopies(const QString& root, const QString& open) {
  if (!QFileInfo(open).isDir()) return;
  const QDir openDir(open);
  const QDir rootDir(root);
  QDirIterator files(open, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QFileInfo copy(files.next());
    // A copy lies in a folder that has the same relative place as its stored file:
    // open/<place>/cat.png belongs to the file <root>/<place>. The copy's folder name therefore
    // tells which file to look for.
    const QString place = openDir.relativeFilePath(copy.absolutePath());
    if (place.startsWith(QLatin1String("..")) || !QFileInfo(rootDir.filePath(place)).isFile()) {
      QFile::remove(copy.absoluteFilePath());
    }
  }
  QStringList folders;
  QDirIterator dirs(open, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (dirs.hasNext()) folders << dirs.next();
  // A folder's path is longer than its parent's, so sorting by falling length removes children
  // first. rmdir refuses a folder that still holds something, which protects the copies that were
  // kept.
  std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (const QString& folder : folders) QDir().rmdir(folder);
}

}  // namespace

MediaOwner MediaOwner::direct(QString conversationId, QString messageId) {
  return {QString::fromLatin1(kSurfaceDm), std::move(conversationId), std::move(messageId)};
}

MediaOwner MediaOwner::channel(QString channelId, QString messageId) {
  return {QString::fromLatin1(kSurfaceCom), std::move(channelId), std::move(messageId)};
}

QString MediaOwner::toString() const {
  return QStringLiteral("MediaOwner(%1, %2, %3)").arg(surface, conversationId, messageId);
}

std::optional<std::pair<QString, QString>> parseStorageKey(const QString& storageKey) {
  static const QRegularExpression uuid(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
  // Exactly two pieces are accepted, so a key with a second slash gives none, as does a UUID with
  // capital letters.
  const QStringList pieces = storageKey.split(u'/');
  if (pieces.size() != 2) return std::nullopt;
  if (pieces[0] != QLatin1String(kSurfaceDm) && pieces[0] != QLatin1String(kSurfaceCom)) return std::nullopt;
  if (!uuid.match(pieces[1]).hasMatch()) return std::nullopt;
  return std::make_pair(pieces[0], pieces[1]);
}

// The message id goes into the hash only for direct messages: each of them gets a folder of its
// own, while all messages of a channel share one. The result names folders on disk, so any change
// to the text or the hash would make existing files unfindable.
QString ownerFolderOf(const MediaOwner& owner) {
  QString text = lengthPrefixed(owner.surface) + lengthPrefixed(owner.conversationId);
  if (owner.surface == QLatin1String(kSurfaceDm)) text += lengthPrefixed(owner.messageId);
  const QByteArray bytes = text.toUtf8();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.constData(), std::size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  // The first 16 of the digest's 32 bytes are kept, which gives a folder name of 32 hex
  // characters.
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), 16).toHex());
}

// The result is <surface>/<owner folder>/<uuid>, relative to the root. None means that the key is
// malformed or belongs to the other surface than the owner.
std::optional<QString> placeOf(const QString& storageKey, const MediaOwner& owner) {
  const auto parsed = parseStorageKey(storageKey);
  if (!parsed || parsed->first != owner.surface) return std::nullopt;
  return owner.surface + u'/' + ownerFolderOf(owner) + u'/' + parsed->second;
}

MediaStore::MediaStore(storage::AppDatabase& database, MediaPlatform& platform, Clock& clock)
    : database_(database), platform_(platform), clock_(clock) {}

QStringList MediaStore::folders(const MediaPlatform& platform) {
  // cleanPath drops a trailing slash; with one, the parent of "/x/media/" would come out as
  // "/x/media" itself, and the two sibling folders would land inside the root.
  const QString root = QDir::cleanPath(platform.mediaDirectoryPath());
  const QDir parent = QFileInfo(root).dir();
  return {root, parent.filePath(QStringLiteral("staging")), parent.filePath(QStringLiteral("open"))};
}

QString MediaStore::besideRoot(const QString& root, const char* name) const {
  return QFileInfo(root).dir().filePath(QString::fromLatin1(name));
}

QCoro::Task<QString> MediaStore::mediaRoot() {
  const QString root = QDir::cleanPath(platform_.mediaDirectoryPath());
  storage::createPrivateFolder(root);
  // fileSync and openableFileSync find nothing until this has been set once.
  root_ = root;
  co_return root;
}

// A key that does not fit the owner throws here, because a write needs a target; the reading
// methods answer none instead.
QCoro::Task<QString> MediaStore::targetOf(QString storageKey, MediaOwner owner) {
  const std::optional<QString> place = placeOf(storageKey, owner);
  if (!place) {
    throw std::invalid_argument(
        QStringLiteral("storageKey: not a storage key of %1/").arg(owner.surface).toStdString());
  }
  co_return QDir(co_await mediaRoot()).filePath(*place);
}

QCoro::Task<void> MediaStore::recordSaved(QString storageKey, MediaOwner owner, QString filename, qint64 size,
                                          std::optional<QDateTime> expiresAt) {
  // Only channel rows get a channel id. The queries that clean up, move or list channel files
  // select by that column.
  const bool channel = owner.surface == QLatin1String(kSurfaceCom);
  const auto row = storage::MediaFilesCompanion::insert(
      storageKey, filename, size, owner.conversationId, owner.messageId,
      QDateTime::fromMSecsSinceEpoch(clock_.nowMs(), Qt::UTC),
      channel ? std::optional<QString>(owner.conversationId) : std::nullopt, expiresAt);
  auto upsert = [row](Connection& c) { upsertMediaFile(c, row); };
  co_await database_.run(std::move(upsert));
}

QCoro::Task<QString> MediaStore::save(QByteArray bytes, std::optional<QDateTime> expiresAt, QString filename,
                                      MediaOwner owner, QString storageKey) {
  const QString target = co_await targetOf(storageKey, owner);
  // The file is written whole before its row, so a failed write throws and records nothing.
  auto write = [target, bytes] {
    storage::createPrivateFolder(QFileInfo(target).absolutePath());
    writeFileAtomically(target, bytes);
  };
  co_await offThread(std::move(write));
  platform_.markOfTheWeb(target);
  co_await recordSaved(storageKey, owner, filename, bytes.size(), expiresAt);
  co_return target;
}

QCoro::Task<QString> MediaStore::saveWith(FileFill fill, std::optional<QDateTime> expiresAt, QString filename,
                                          MediaOwner owner, QString storageKey) {
  PreparedFile prepared = co_await prepareWith(std::move(fill), std::move(owner), std::move(storageKey));
  co_return co_await place(std::move(prepared), std::move(expiresAt), std::move(filename));
}

// Writes the content to an unfinished file and records nothing yet. The caller must hand the
// result to place, which gives it its final name and its row, or to dropPrepared, which deletes
// it.
QCoro::Task<MediaStore::PreparedFile> MediaStore::prepareWith(FileFill fill, MediaOwner owner, QString storageKey) {
  PreparedFile prepared;
  prepared.target = co_await targetOf(storageKey, owner);
  prepared.storageKey = std::move(storageKey);
  prepared.owner = std::move(owner);
  auto write = [target = prepared.target, fill = std::move(fill)] {
    storage::createPrivateFolder(QFileInfo(target).absolutePath());
    qint64 size = 0;
    // The fill reports how many bytes it wrote, and that number travels back with the temporary
    // name to become the size in the row.
    const QString unfinished = writeUnfinishedFileWith(target, [&](QFile& out) { size = fill(out); });
    return std::make_pair(unfinished, size);
  };
  const std::pair<QString, qint64> written = co_await onOwnThread(std::move(write));
  prepared.unfinished = written.first;
  prepared.size = written.second;
  co_return prepared;
}

QCoro::Task<QString> MediaStore::place(PreparedFile prepared, std::optional<QDateTime> expiresAt, QString filename) {
  // The file takes its final name before the row is written, so a failure here leaves no row
  // behind.
  putInPlace(prepared.unfinished, prepared.target);
  platform_.markOfTheWeb(prepared.target);
  co_await recordSaved(prepared.storageKey, prepared.owner, filename, prepared.size, expiresAt);
  co_return QString(prepared.target);
}

void MediaStore::dropPrepared(const PreparedFile& prepared) {
  if (!prepared.unfinished.isEmpty()) QFile::remove(prepared.unfinished);
}

// When the file has vanished from disk, its rows are dropped too, so the table stops listing it.
// For a direct message that is one row; for a channel it is the row of every message sharing the
// file.
QCoro::Task<std::optional<QString>> MediaStore::file(QString storageKey, MediaOwner owner) {
  const std::optional<QString> place = placeOf(storageKey, owner);
  if (!place) co_return std::nullopt;
  const QString path = QDir(co_await mediaRoot()).filePath(*place);
  if (QFileInfo(path).isFile()) co_return std::optional<QString>(path);
  const bool direct = owner.surface == QLatin1String(kSurfaceDm);
  auto forget = [storageKey, owner, direct](Connection& c) {
    forgetMediaFile(c, storageKey, owner.conversationId, direct ? std::optional(owner.messageId) : std::nullopt);
  };
  co_await database_.run(std::move(forget));
  co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> MediaStore::bytes(QString storageKey, MediaOwner owner) {
  const std::optional<QString> path = co_await file(std::move(storageKey), std::move(owner));
  if (!path) co_return std::nullopt;
  auto read = [file = *path] { return readWholeFile(file); };
  co_return std::optional<QByteArray>(co_await offThread(std::move(read)));
}

// Only looks at the disk: unlike file, it leaves the row alone when the file is missing.
std::optional<QString> MediaStore::fileSync(const QString& storageKey, const MediaOwner& owner) const {
  if (!root_) return std::nullopt;
  const std::optional<QString> place = placeOf(storageKey, owner);
  if (!place) return std::nullopt;
  const QString path = QDir(*root_).filePath(*place);
  if (!QFileInfo(path).isFile()) return std::nullopt;
  return path;
}

std::optional<QString> MediaStore::openableFileSync(const QString& fileName, const MediaOwner& owner,
                                                    const QString& storageKey) {
  const std::optional<QString> source = fileSync(storageKey, owner);
  if (!source) return std::nullopt;
  // fileSync succeeded, so the root is known and the key fits the owner; both dereferences rely on
  // that. Using the file's own place as the folder keeps two files with the same name apart.
  const QString folder = QDir(besideRoot(*root_, "open")).filePath(*placeOf(storageKey, owner));
  storage::createPrivateFolder(folder);
  const QString target = QDir(folder).filePath(sanitizeFilename(fileName));
  const QFileInfo existing(target);
  // Equal size is taken to mean that the copy is current: for a stored file of 900 bytes a copy of
  // 900 is returned as it is, and one of 850 is written again.
  if (existing.isFile() && existing.size() == QFileInfo(*source).size()) return target;
  copyFileAtomically(*source, target);
  platform_.markOfTheWeb(target);
  return target;
}

QCoro::Task<void> MediaStore::remove(QString storageKey, MediaOwner owner) {
  if (!placeOf(storageKey, owner)) co_return;
  const bool channel = owner.surface == QLatin1String(kSurfaceCom);
  auto forgetRow = [storageKey, owner, channel](Connection& c) {
    // The row goes first, so that the check below sees only other messages. If messages 1 and 2 of
    // a channel show one file, removing 1 still finds the row of 2 and keeps the file; removing 2
    // finds none and deletes it.
    deleteMediaFileRow(c, storageKey, owner.conversationId, owner.messageId);
    // Another message of the channel still shows the same file.
    return channel && mediaFileReferenced(c, storageKey, owner.conversationId);
  };
  const bool stillNeeded = co_await database_.run(std::move(forgetRow));
  if (stillNeeded) co_return;
  co_await deletePlace(std::move(storageKey), std::move(owner));
}

QCoro::Task<void> MediaStore::deletePlace(QString storageKey, MediaOwner owner) {
  // The key must fit the owner, or this dereferences an empty value. remove checks that
  // beforehand, and removeFile builds the owner from the key's own surface.
  const QString place = *placeOf(storageKey, owner);
  const QString root = co_await mediaRoot();
  const QString stored = QDir(root).filePath(place);
  // If the file cannot be deleted, this throws before anything is published and before the rows
  // below are forgotten.
  removeFileOrThrow(stored);
  gone_.publish(stored);
  // Succeeds only for an empty folder, so other files of the same owner, such as a thumbnail, keep
  // it in place.
  QDir().rmdir(QFileInfo(stored).absolutePath());

  // At this place the "open" tree has a folder, not a file, and it may hold copies under several
  // names.
  const QString opened = QDir(besideRoot(root, "open")).filePath(place);
  if (QFileInfo(opened).isDir()) QDir(opened).removeRecursively();
  QDir().rmdir(QFileInfo(opened).absolutePath());

  const bool direct = owner.surface == QLatin1String(kSurfaceDm);
  auto forget = [storageKey, owner, direct](Connection& c) {
    forgetMediaFile(c, storageKey, owner.conversationId, direct ? std::optional(owner.messageId) : std::nullopt);
  };
  co_await database_.run(std::move(forget));
}

QCoro::Task<void> MediaStore::removeFile(storage::MediaFile row) {
  const auto parsed = parseStorageKey(row.storageKey);
  // A malformed key has no place on disk, so there is only the row to delete.
  if (!parsed) {
    auto forgetRow = [row](Connection& c) { deleteMediaFileRow(c, row.storageKey, row.conversationId, row.messageId); };
    co_await database_.run(std::move(forgetRow));
    co_return;
  }
  const MediaOwner owner = parsed->first == QLatin1String(kSurfaceCom)
                               ? MediaOwner::channel(row.channelId.value_or(row.conversationId), row.messageId)
                               : MediaOwner::direct(row.conversationId, row.messageId);
  // For a channel this deletes the shared file and the rows of all its messages, whichever of them
  // was passed.
  co_await deletePlace(row.storageKey, owner);
}

QCoro::Task<void> MediaStore::reconcileChannel(QSet<QString> keysInUse, QString channelId, bool complete) {
  // Only a caller that holds the channel's whole history knows which files nothing names any more.
  if (!complete) co_return;
  auto query = [channelId](Connection& c) { return mediaFilesOfChannels(c, {channelId}); };
  const std::vector<storage::MediaFile> rows = co_await database_.run(std::move(query));
  for (const storage::MediaFile& row : rows) {
    // Several rows can name the same file. The first removal deletes it, and the later ones find
    // it missing, which is no error.
    if (!keysInUse.contains(row.storageKey)) co_await removeFile(row);
  }
}

QCoro::Task<void> MediaStore::channelMessageStored(QString channelId, QString clientMessageId, QString messageId) {
  // Only rows change: a channel's folder does not depend on the message id, so the file stays
  // where it is.
  auto move = [channelId, clientMessageId, messageId](Connection& c) {
    moveChannelMediaFiles(c, channelId, clientMessageId, messageId);
  };
  co_await database_.run(std::move(move));
}

QCoro::Task<void> MediaStore::pruneMediaOfChannels(QSet<QString> channelIds) {
  if (channelIds.isEmpty()) co_return;
  auto query = [channelIds](Connection& c) { return mediaFilesOfChannels(c, channelIds); };
  const std::vector<storage::MediaFile> rows = co_await database_.run(std::move(query));
  for (const storage::MediaFile& row : rows) co_await removeFile(row);
}

QCoro::Task<std::vector<storage::MediaFile>> MediaStore::allFiles() {
  auto query = [](Connection& c) { return mediaFilesForStoragePage(c); };
  co_return co_await database_.run(std::move(query));
}

QCoro::Task<void> MediaStore::stage(QString blobId, QByteArray ciphertext) {
  requirePlainName(blobId);
  const QString staging = besideRoot(co_await mediaRoot(), "staging");
  auto write = [staging, blobId, ciphertext] {
    storage::createPrivateFolder(staging);
    writeFileAtomically(QDir(staging).filePath(blobId), ciphertext);
  };
  co_await offThread(std::move(write));
}

QCoro::Task<void> MediaStore::stageWith(QString blobId, FileFill fill) {
  // The id is checked before any folder is made or path built from it.
  requirePlainName(blobId);
  const QString staging = besideRoot(co_await mediaRoot(), "staging");
  auto write = [staging, blobId, fill = std::move(fill)] {
    storage::createPrivateFolder(staging);
    writeFileAtomicallyWith(QDir(staging).filePath(blobId), [&](QFile& out) { fill(out); });
  };
  co_await onOwnThread(std::move(write));
}

// Only builds the path; whether the blob is there is for the caller to find out.
QCoro::Task<QString> MediaStore::stagedFile(QString blobId) {
  requirePlainName(blobId);
  co_return QDir(besideRoot(co_await mediaRoot(), "staging")).filePath(blobId);
}

QCoro::Task<std::optional<QByteArray>> MediaStore::stagedBytes(QString blobId) {
  requirePlainName(blobId);
  const QString path = QDir(besideRoot(co_await mediaRoot(), "staging")).filePath(blobId);
  auto read = [path]() -> std::optional<QByteArray> {
    // A blob that was never staged or is already discarded gives none.
    if (!QFileInfo(path).isFile()) return std::nullopt;
    return readWholeFile(path);
  };
  co_return co_await offThread(std::move(read));
}

QCoro::Task<void> MediaStore::discardStaged(QString blobId) {
  requirePlainName(blobId);
  removeFileOrThrow(QDir(besideRoot(co_await mediaRoot(), "staging")).filePath(blobId));
}

QCoro::Task<QStringList> MediaStore::stagedIds() {
  const QDir staging(besideRoot(co_await mediaRoot(), "staging"));
  QStringList ids;
  for (const QString& name : staging.entryList(QDir::Files)) {
    // Writes still in progress are left out, so each id returned stands for a finished blob.
    if (!isUnfinishedWrite(name)) ids << name;
  }
  co_return ids;
}

QCoro::Task<void> MediaStore::ensureReady() {
  const QString root = co_await mediaRoot();
  if (startUpRan_) co_return;
  // Set before the next wait, so an overlapping call cannot start the work twice. Such a call
  // returns at once, without waiting for the sweeps, and a run that throws is not repeated by this
  // object.
  startUpRan_ = true;
  const QStringList all = folders(platform_);
  auto sweepWrites = [all] { sweepUnfinishedWrites(all); };
  co_await offThread(std::move(sweepWrites));
  // Must come before the sweep of opened copies, which keeps a copy only if its stored file is at
  // its place; a file still lying loose in the root would cost its copy.
  co_await adoptFilesFromBefore(root);
  const QString open = besideRoot(root, "open");
  // Opened copies can be made again from the stored files, so a failure here is logged and
  // start-up goes on.
  auto sweepOpen = [root, open] {
    try {
      sweepOpenedCopies(root, open);
    } catch (...) {
      log::failure(logCategory(), QStringLiteral("sweeping opened copies"),
                   describeException(std::current_exception()));
    }
  };
  co_await offThread(std::move(sweepOpen));
}

// Moves files that lie directly in the root under their bare UUID to the places that placeOf
// computes, and brings their rows in line. Only rows without a message id whose file is among
// those loose names are considered.
QCoro::Task<void> MediaStore::adoptFilesFromBefore(QString root) {
  const QStringList flat = QDir(root).entryList(QDir::Files);
  if (flat.isEmpty()) co_return;
  const QSet<QString> names(flat.begin(), flat.end());
  auto unowned = [](Connection& c) { return unownedMediaFiles(c); };
  std::vector<storage::MediaFile> candidates = co_await database_.run(std::move(unowned));
  std::vector<storage::MediaFile> rows;
  for (storage::MediaFile& row : candidates) {
    const auto parsed = parseStorageKey(row.storageKey);
    if (parsed && names.contains(parsed->second)) rows.push_back(std::move(row));
  }
  // Leaving here spares the scan through all messages with attachments.
  if (rows.empty()) co_return;
  auto namersQuery = [](Connection& c) { return earliestNamers(c); };
  const auto namers = co_await database_.run(std::move(namersQuery));

  for (const storage::MediaFile& row : rows) {
    const auto [surface, uuid] = *parseStorageKey(row.storageKey);
    std::optional<std::pair<QString, QString>> namer;
    MediaOwner owner;
    if (surface == QLatin1String(kSurfaceCom)) {
      // The empty message id does no harm, since a channel's folder is computed without it.
      owner = MediaOwner::channel(row.channelId.value_or(row.conversationId), QString());
    } else {
      if (namers.contains(row.storageKey)) namer = namers.value(row.storageKey);
      // A direct file goes to the earliest message that names it. When none does, it gets the
      // folder of empty ids, which matches its row's empty message id but no real message.
      owner = namer ? MediaOwner::direct(namer->first, namer->second) : MediaOwner::direct(QString(), QString());
    }
    const QString target = QDir(root).filePath(*placeOf(row.storageKey, owner));
    const QString before = QDir(root).filePath(uuid);
    // Another row with the same key may have moved the file already; then only the check of the
    // target below matters.
    if (QFileInfo(before).isFile()) {
      storage::createPrivateFolder(QFileInfo(target).absolutePath());
      std::error_code failed;
      // With the error code a failed rename does not throw, so one file cannot stop the others;
      // the target's existence decides what happens to the row.
      std::filesystem::rename(before.toStdString(), target.toStdString(), failed);
    }
    if (!QFileInfo(target).isFile()) {
      auto forget = [row](Connection& c) { deleteMediaFileRow(c, row.storageKey, row.conversationId, row.messageId); };
      co_await database_.run(std::move(forget));
    } else if (namer) {
      // Only a direct row with a known message is rewritten. Channel rows and unnamed direct rows
      // keep their empty message id.
      auto own = [row, owner](Connection& c) { ownMediaFile(c, row, owner.conversationId, owner.messageId); };
      co_await database_.run(std::move(own));
    }
  }
}

}  // namespace ravok::media
