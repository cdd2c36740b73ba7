#pragma once
// The decrypted attachment files of this device: one folder per owner under the media root, each
// file indexed by a row of media_files; beside the root, "staging" holds the ciphertext of
// unfinished uploads and "open" the copies handed to the desktop under their own names.
//
// A storage key is "dm/<uuid>" or "com/<uuid>" (lower-case hexadecimal). A file's place is
// <surface>/<owner folder>/<uuid>, the owner folder being 32 hexadecimal digits of the SHA-256 of
// the owner's parts written as length-prefixed text: a channel's files share one folder, a direct
// message's files get a folder per message.
//
// Every file is written whole or not at all (a temporary file renamed into place), readable by this
// user only (files 0600, folders 0700), so no lookup ever hands out a half-written file.
//
// Threads: the main thread; file work runs on the media layer's file workers and SQL on the
// database worker. fileSync and openableFileSync block briefly, for views that build on the spot.
// Failures: a storage key that does not parse, or whose surface is not the owner's, stores nothing
// (save throws std::invalid_argument) and finds nothing; deleting opened copies ignores file-system
// errors; other errors of writes and reads propagate.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/clock.h"
#include "core/media/media_platform.h"
#include "core/storage/app_database.h"
#include "core/storage/tables.h"

namespace ravok::media {

inline constexpr char kSurfaceDm[] = "dm";
inline constexpr char kSurfaceCom[] = "com";

// Who a stored file belongs to: "dm" (direct and group conversations) with the conversation and
// message ids, or "com" (server channels) with the channel id and the message id (the client's id
// until the service's is known).
struct MediaOwner {
  QString surface;
  QString conversationId;
  QString messageId;

  static MediaOwner direct(QString conversationId, QString messageId);
  static MediaOwner channel(QString channelId, QString messageId);
  bool operator==(const MediaOwner&) const = default;
  // "MediaOwner(<surface>, <conversationId>, <messageId>)"
  QString toString() const;
};

// (surface, uuid) of a storage key, or none when it is no storage key.
std::optional<std::pair<QString, QString>> parseStorageKey(const QString& storageKey);
// The owner's folder name: 32 lower-case hexadecimal digits.
QString ownerFolderOf(const MediaOwner& owner);
// <surface>/<owner folder>/<uuid>, or none when the key does not parse or is of another surface.
std::optional<QString> placeOf(const QString& storageKey, const MediaOwner& owner);

class MediaStore {
 public:
  MediaStore(storage::AppDatabase& database, MediaPlatform& platform, Clock& clock = Clock::system());

  // The media root, then "staging" and "open" beside it.
  static QStringList folders(const MediaPlatform& platform);

  // Writes the file and upserts its row; the stored file's path.
  QCoro::Task<QString> save(QByteArray bytes, std::optional<QDateTime> expiresAt, QString filename, MediaOwner owner,
                            QString storageKey);
  // Streams content of any size into a file: `fill` writes it into the open private temporary file
  // on a thread of its own and gives its length. The file takes its place (and its row is upserted)
  // only when `fill` returns; when it throws, nothing is stored and the failure reaches the caller.
  using FileFill = std::function<qint64(QFile&)>;
  QCoro::Task<QString> saveWith(FileFill fill, std::optional<QDateTime> expiresAt, QString filename, MediaOwner owner,
                                QString storageKey);
  // saveWith in two steps, for content that is ready before it may be kept (the sender's copy of
  // an upload, written while the upload runs): `prepareWith` writes and syncs the unfinished file
  // beside its place; `place` puts it there and upserts its row; `dropPrepared` removes it. An
  // unfinished file that a crash leaves is removed at start-up like any other.
  struct PreparedFile {
    QString unfinished;  // empty: nothing was prepared
    QString target;
    qint64 size = 0;
    QString storageKey;
    MediaOwner owner;
  };
  QCoro::Task<PreparedFile> prepareWith(FileFill fill, MediaOwner owner, QString storageKey);
  QCoro::Task<QString> place(PreparedFile prepared, std::optional<QDateTime> expiresAt, QString filename);
  static void dropPrepared(const PreparedFile& prepared);
  QCoro::Task<std::optional<QByteArray>> bytes(QString storageKey, MediaOwner owner);
  // The stored file; a row whose file is gone is dropped.
  QCoro::Task<std::optional<QString>> file(QString storageKey, MediaOwner owner);
  // The stored file without touching the database; none before the media root was first resolved.
  std::optional<QString> fileSync(const QString& storageKey, const MediaOwner& owner) const;
  // A copy of the stored file under the safe form of `fileName` in "open", made when missing or of
  // another length; none without a stored file.
  std::optional<QString> openableFileSync(const QString& fileName, const MediaOwner& owner, const QString& storageKey);
  // Deletes the owner's row and, unless another message of the channel still needs it, the file.
  QCoro::Task<void> remove(QString storageKey, MediaOwner owner);
  // Hears the path of every stored file the moment it is deleted (by remove, removeFile, a
  // reconcile or a prune), so that whatever shows it lets go before it would be read again.
  [[nodiscard]] Subscription whenFileGone(std::function<void(const QString& path)> gone) {
    return gone_.listen(std::move(gone));
  }
  // Deletes the file of a row with its rows; a row of no storage key only loses itself.
  QCoro::Task<void> removeFile(storage::MediaFile row);
  // With a complete set, removes the channel's files that no key of the set names.
  QCoro::Task<void> reconcileChannel(QSet<QString> keysInUse, QString channelId, bool complete);
  // Moves the channel's rows from the client message id to the service's; the files stay.
  QCoro::Task<void> channelMessageStored(QString channelId, QString clientMessageId, QString messageId);
  QCoro::Task<void> pruneMediaOfChannels(QSet<QString> channelIds);
  // The rows of the storage page.
  QCoro::Task<std::vector<storage::MediaFile>> allFiles();

  // Staging of unfinished uploads under their blob id (a plain file name; anything else throws
  // std::invalid_argument).
  QCoro::Task<void> stage(QString blobId, QByteArray ciphertext);
  // Staging streamed as saveWith streams a stored file.
  QCoro::Task<void> stageWith(QString blobId, FileFill fill);
  // Where the staging file of `blobId` lies (whether or not it exists).
  QCoro::Task<QString> stagedFile(QString blobId);
  QCoro::Task<std::optional<QByteArray>> stagedBytes(QString blobId);
  QCoro::Task<void> discardStaged(QString blobId);
  QCoro::Task<QStringList> stagedIds();

  // Resolves and creates the media root; the first time for this store, also removes what
  // interrupted writes left, adopts files of the former flat layout and sweeps opened copies.
  // Fails when the media root cannot be made.
  QCoro::Task<void> ensureReady();

 private:
  QCoro::Task<QString> mediaRoot();
  // The stored file's path for the key and owner; std::invalid_argument when the key has no place.
  QCoro::Task<QString> targetOf(QString storageKey, MediaOwner owner);
  QCoro::Task<void> recordSaved(QString storageKey, MediaOwner owner, QString filename, qint64 size,
                                std::optional<QDateTime> expiresAt);
  QString besideRoot(const QString& root, const char* name) const;
  QCoro::Task<void> deletePlace(QString storageKey, MediaOwner owner);
  QCoro::Task<void> adoptFilesFromBefore(QString root);

  storage::AppDatabase& database_;
  MediaPlatform& platform_;
  Clock& clock_;
  std::optional<QString> root_;
  Broadcast<QString> gone_;
  bool startUpRan_ = false;
};

}  // namespace ravok::media
