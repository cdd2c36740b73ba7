/*
 * Serves face pictures from disk or the service and shrinks new ones to an upload-sized JPEG.
 * bytesFor compares the stamp asked for with the stored one: if they agree it reads the file,
 * otherwise it fetches the picture, writes the file, records the stamp and fills the memory, in
 * that order. peekBytes sees only what bytesFor put in memory. After a co_await that can wait,
 * alive_ is checked before members are used again, since the cache can go meanwhile. The
 * encodeAvatarJpeg functions stand apart and share none of this state.
 */
#include "core/media/avatar_cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <stdexcept>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/media/media_log.h"
#include "core/media/private_files.h"
#include "core/storage/face_directory_store.h"
#include "core/storage/storage_paths.h"

namespace ravok::media {

using storage::Connection;

namespace {

// A picture file larger than this is not one the cache wrote.
constexpr qint64 kLargestPicture = 16LL << 20;

// The earlier layout kept user pictures directly in the avatars folder, with no folder per kind.
QString flatUserFile(const QString& folder, const QString& id) { return QDir(folder).filePath(id); }

}  // namespace

// The word is both a folder name on disk and a key in the database, so changing one orphans the
// files and rows stored under it.
QString faceKindWire(FaceKind kind) {
  switch (kind) {
    case FaceKind::user:
      return QStringLiteral("user");
    case FaceKind::group:
      return QStringLiteral("group");
    case FaceKind::server:
      return QStringLiteral("server");
  }
  return {};
}

bool isAvatarCacheId(const QString& id) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
  return plain.match(id).hasMatch();
}

QString avatarCacheRoot(const QString& storageRoot) { return QDir(storageRoot).filePath(QStringLiteral("avatars")); }

QString avatarCacheFile(const QString& avatarsFolder, FaceKind kind, const QString& id) {
  if (!isAvatarCacheId(id)) throw std::invalid_argument("id: is not one plain path segment");
  return QDir(QDir(avatarsFolder).filePath(faceKindWire(kind))).filePath(id);
}

AvatarCache::AvatarCache(storage::AppDatabase& database, network::AvatarApi& api) : database_(database), api_(api) {}

QCoro::Task<QString> AvatarCache::folder() {
  if (!folder_) folder_ = avatarCacheRoot(database_.storageRoot());
  // A copy: QCoro would move from a member returned as it is.
  co_return QString(*folder_);
}

QCoro::Task<std::optional<QByteArray>> AvatarCache::bytesFor(FaceKind kind, QString id, std::optional<QString> stamp) {
  id = id.trimmed();
  if (!isAvatarCacheId(id)) co_return std::nullopt;
  const std::weak_ptr<bool> alive = alive_;
  const QString avatars = co_await folder();
  // No stamp means the face has no picture now, so an older copy must go from memory, disk and
  // database.
  if (!stamp || stamp->isEmpty()) {
    co_await evict(avatars, kind, id);
    co_return std::nullopt;
  }
  const QString word = faceKindWire(kind);
  auto query = [word, id](Connection& c) { return storage::avatarCacheHash(c, word, id); };
  const std::optional<QString> stored = co_await database_.run(std::move(query));
  if (alive.expired()) co_return std::nullopt;
  // An empty `stored` never equals the stamp, which is known to be set here. When the stamps agree
  // but the file cannot be read, control falls through to the fetch.
  if (stored == stamp) {
    std::optional<QByteArray> onDisk = co_await read(avatars, kind, id);
    if (alive.expired()) co_return std::nullopt;
    if (onDisk) co_return std::optional<QByteArray>(remember(kind, id, *stamp, std::move(*onDisk)));
  }

  network::AvatarFetch fetched;
  // A catch block cannot co_await, so this flag carries the failure out to where the disk copy can
  // be read.
  bool reached = true;
  try {
    fetched = co_await api_.fetchPicture(kind, id, stored);
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("fetching a picture"), describeException(std::current_exception()));
    reached = false;
  }
  if (alive.expired()) co_return std::nullopt;
  // Unreachable or not modified: whatever the disk holds, without changing what is remembered.
  if (!reached || fetched.status == network::AvatarFetchStatus::notModified) co_return co_await read(avatars, kind, id);
  if (fetched.status == network::AvatarFetchStatus::found && !fetched.bytes.isEmpty()) {
    // The file goes before the row: if writing throws, the row still has its old stamp. The other
    // way round, the new stamp could name the old picture.
    co_await write(avatars, kind, id, fetched.bytes);
    if (alive.expired()) co_return std::nullopt;
    const QString newStamp = *stamp;
    auto store = [word, id, newStamp](Connection& c) { storage::setAvatarCacheHash(c, word, id, newStamp); };
    co_await database_.run(std::move(store));
    if (alive.expired()) co_return std::nullopt;
    co_return std::optional<QByteArray>(remember(kind, id, newStamp, std::move(fetched.bytes)));
  }
  // Reached when the service has no picture, and also when it reports one with no bytes.
  co_await evict(avatars, kind, id);
  co_return std::nullopt;
}

std::optional<QByteArray> AvatarCache::peekBytes(FaceKind kind, const QString& id,
                                                 const std::optional<QString>& stamp) const {
  if (!stamp || stamp->isEmpty()) return std::nullopt;
  // Trimmed as in bytesFor, so that both build the same key from the same id.
  const auto held = memory_.constFind(faceKey(kind, id.trimmed()));
  if (held == memory_.constEnd() || held->stamp != *stamp) return std::nullopt;
  return held->bytes;
}

// Keeps memory_ and order_ holding the same keys, each once in order_. A key left twice in order_
// would later drop an entry that had just been stored again.
QByteArray AvatarCache::remember(FaceKind kind, const QString& id, const QString& stamp, QByteArray bytes) {
  const QString key = faceKey(kind, id);
  if (const auto held = memory_.constFind(key); held != memory_.constEnd()) {
    // The same picture keeps its bytes object: views that compare them do not redraw.
    if (held->stamp == stamp) bytes = held->bytes;
    // `held` is invalid after this removal, so its bytes are taken over before it.
    memory_.remove(key);
    order_.removeOne(key);
  }
  memory_.insert(key, Held{stamp, bytes});
  // Appended before trimming, so the new entry is last in line: storing a 201st key drops the
  // first one, not this one.
  order_.append(key);
  while (order_.size() > kAvatarMemoryEntries) memory_.remove(order_.takeFirst());
  return bytes;
}

QCoro::Task<std::optional<QByteArray>> AvatarCache::read(QString folder, FaceKind kind, QString id) {
  const QString file = avatarCacheFile(folder, kind, id);
  const QString flat = flatUserFile(folder, id);
  const bool user = kind == FaceKind::user;
  auto load = [file, flat, user]() -> std::pair<std::optional<QByteArray>, bool> {
    const auto readQuietly = [](const QString& path) -> std::optional<QByteArray> {
      try {
        // For an id such as "group" the flat path is the folder of that kind; the isFile test
        // keeps it from being taken for a picture.
        if (!QFileInfo(path).isFile()) return std::nullopt;
        return readFileAtMost(path, kLargestPicture);
      } catch (...) {
        return std::nullopt;
      }
    };
    // The kind's own folder wins; the flat path is tried only for users, and the flag tells the
    // caller that the file still has to be moved.
    if (std::optional<QByteArray> bytes = readQuietly(file)) return {bytes, false};
    if (!user) return {std::nullopt, false};
    std::optional<QByteArray> before = readQuietly(flat);
    return {std::move(before), true};
  };
  const std::weak_ptr<bool> alive = alive_;
  auto [bytes, fromFlatLayout] = co_await offThread(std::move(load));
  if (alive.expired()) co_return std::nullopt;
  // A picture of the earlier flat layout moves into the user folder.
  if (bytes && fromFlatLayout) co_await write(folder, kind, id, *bytes);
  co_return std::move(bytes);
}

QCoro::Task<void> AvatarCache::write(QString folder, FaceKind kind, QString id, QByteArray bytes) {
  const QString file = avatarCacheFile(folder, kind, id);
  const QString flat = kind == FaceKind::user ? flatUserFile(folder, id) : QString();
  // Runs on a worker with copies of its own and no use of the cache. The flat file is removed
  // last, so a failed write leaves the old picture in place.
  auto put = [file, flat, bytes] {
    storage::createPrivateFolder(QFileInfo(file).absolutePath());
    writeFileAtomically(file, bytes);
    if (!flat.isEmpty() && QFileInfo(flat).isFile()) QFile::remove(flat);
  };
  co_await offThread(std::move(put));
}

QCoro::Task<void> AvatarCache::evict(QString folder, FaceKind kind, QString id) {
  const QString key = faceKey(kind, id);
  // Memory is cleared before the first wait, so peekBytes stops returning the picture at once,
  // while the file and the row go later.
  memory_.remove(key);
  order_.removeOne(key);
  const QString file = avatarCacheFile(folder, kind, id);
  const QString flat = kind == FaceKind::user ? flatUserFile(folder, id) : QString();
  auto drop = [file, flat] {
    QFile::remove(file);
    if (!flat.isEmpty() && QFileInfo(flat).isFile()) QFile::remove(flat);
  };
  const std::weak_ptr<bool> alive = alive_;
  co_await offThread(std::move(drop));
  if (alive.expired()) co_return;
  const QString word = faceKindWire(kind);
  auto forget = [word, id](Connection& c) { storage::deleteAvatarCacheRow(c, word, id); };
  co_await database_.run(std::move(forget));
}

QCoro::Task<void> AvatarCache::evict(QString userId) {
  userId = userId.trimmed();
  if (!isAvatarCacheId(userId)) co_return;
  const QString avatars = co_await folder();
  co_await evict(avatars, FaceKind::user, userId);
}

QCoro::Task<void> AvatarCache::prune(FaceKind kind, QSet<QString> keep) {
  const QString word = faceKindWire(kind);
  auto query = [word](Connection& c) { return storage::avatarCacheIds(c, word); };
  const std::weak_ptr<bool> alive = alive_;
  // The ids come from the database, so a file without a row is not found here. An empty `keep`
  // removes every listed picture of the kind.
  const QSet<QString> ids = co_await database_.run(std::move(query));
  if (alive.expired()) co_return;
  const QString avatars = co_await folder();
  for (const QString& id : ids) {
    if (alive.expired()) co_return;
    if (keep.contains(id)) continue;
    // avatarCacheFile would throw for an id that does not fit, so such a row is deleted on its
    // own.
    if (isAvatarCacheId(id)) {
      co_await evict(avatars, kind, id);
    } else {
      auto forget = [word, id](Connection& c) { storage::deleteAvatarCacheRow(c, word, id); };
      co_await database_.run(std::move(forget));
    }
  }
}

QString AvatarCrop::toString() const {
  return QStringLiteral("AvatarCrop(left: %1, top: %2, side: %3)").arg(left).arg(top).arg(side);
}

std::optional<QByteArray> encodeAvatarJpeg(const QByteArray& rgba, int width, int height, AvatarCrop crop,
                                           const JpegEncoder& encoder) {
  // Counted in 64 bits: 50,000 × 50,000 pixels need 10,000,000,000 bytes, more than an int holds.
  if (width < 1 || height < 1 || qint64(rgba.size()) < qint64(width) * height * 4) return std::nullopt;
  // Wraps the caller's bytes without copying them, so `rgba` has to stay alive until the encoding
  // returns.
  const QImage picture(reinterpret_cast<const uchar*>(rgba.constData()), width, height, width * 4,
                       QImage::Format_RGBA8888);
  return encodeAvatarJpeg(picture, crop, encoder);
}

std::optional<QByteArray> encodeAvatarJpeg(const QImage& picture, AvatarCrop crop, const JpegEncoder& encoder) {
  if (picture.isNull()) return std::nullopt;
  const int width = picture.width();
  const int height = picture.height();
  // The side is settled first because the limits of left and top depend on it. For an 800 × 600
  // picture and a crop of left 500, top 100, side 700, side becomes 600, left 200 and top 0.
  const int side = std::clamp(crop.side, 1, std::min(width, height));
  const int left = std::clamp(crop.left, 0, width - side);
  const int top = std::clamp(crop.top, 0, height - side);
  // A square of whole bytes per pixel and no colour table is a view into the picture's rows.
  QImage source = picture;
  // Pixels smaller than a byte have no byte address to start a view at, and palette indexes mean
  // nothing without their table, which the view below would lack.
  if (source.depth() % 8 != 0 || source.colorCount() > 0) {
    source = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  }
  const qsizetype bytesPerPixel = source.depth() / 8;
  // Starts `left` pixels into row `top` (left 200 at 4 bytes is 800 bytes in) and keeps the full
  // row stride to step to the next row. It borrows the pixels of `source`, which must outlive it.
  QImage square(source.constScanLine(top) + left * bytesPerPixel, side, side, source.bytesPerLine(), source.format());
  // Only shrinks: a smaller square keeps its size.
  if (side > kAvatarSide) {
    square = square.scaled(kAvatarSide, kAvatarSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  QByteArray last;
  // Stops at the first result that fits: 300,000 bytes at 85 and 190,000 at 75 returns the second,
  // and 65 is not tried.
  for (const int quality : kAvatarQualities) {
    last = encoder(square, quality);
    if (!last.isEmpty() && last.size() <= kAvatarGoodBytes) return last;
  }
  // `last` is now the lowest quality's result, returned even though it is over the limit; it is
  // empty only if that final encoding gave nothing.
  if (last.isEmpty()) return std::nullopt;
  return last;
}

}  // namespace ravok::media
