#pragma once
// The pictures of users, groups and servers: in memory for the views that draw them (at most 200,
// the least recently stored going first), on disk under "avatars/<kind>/<id>" in the storage root,
// and in the avatar_cache table, which names the stamp each file holds. A picture is served from
// memory or disk when the stamp asked for is the one held; otherwise the service is asked with the
// held stamp as the ETag. Also the square JPEG that the profile screens upload as a new picture.
//
// Only ids that are one plain path segment ever reach the disk. Files are written whole or not at
// all, readable by this user only.
//
// Threads: the main thread; files are read and written on the media layer's file workers.
// Failures: a failed fetch serves whatever the disk holds; failed reads count as missing files and
// failed deletes are ignored; a folder or a file that cannot be written reaches the caller.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/media/face_kind.h"
#include "core/media/thumbnails.h"
#include "core/network/attachment_api.h"
#include "core/storage/app_database.h"

namespace ravok::media {

inline constexpr int kAvatarMemoryEntries = 200;
inline constexpr int kAvatarSide = 512;
inline constexpr qsizetype kAvatarGoodBytes = 204'800;
inline constexpr int kAvatarQualities[] = {85, 75, 65, 50, 35};

// One plain path segment: ^[A-Za-z0-9_-]{1,64}$.
bool isAvatarCacheId(const QString& id);
// "avatars" in the storage root (not created).
QString avatarCacheRoot(const QString& storageRoot);
// avatars/<kind>/<id>; std::invalid_argument ("id: is not one plain path segment") for another id.
QString avatarCacheFile(const QString& avatarsFolder, FaceKind kind, const QString& id);

class AvatarCache {
 public:
  AvatarCache(storage::AppDatabase& database, network::AvatarApi& api);

  // The picture of that stamp, or none (no stamp, no picture at the service, or nothing on disk
  // when the service cannot be reached).
  QCoro::Task<std::optional<QByteArray>> bytesFor(FaceKind kind, QString id, std::optional<QString> stamp);
  // The memory copy when it holds that very stamp; reads nothing and moves nothing.
  std::optional<QByteArray> peekBytes(FaceKind kind, const QString& id, const std::optional<QString>& stamp) const;
  // Forgets a user's picture everywhere.
  QCoro::Task<void> evict(QString userId);
  // Forgets the pictures of every other id of the kind.
  QCoro::Task<void> prune(FaceKind kind, QSet<QString> keep);

 private:
  struct Held {
    QString stamp;
    QByteArray bytes;
  };
  QCoro::Task<QString> folder();
  QCoro::Task<std::optional<QByteArray>> read(QString folder, FaceKind kind, QString id);
  QCoro::Task<void> write(QString folder, FaceKind kind, QString id, QByteArray bytes);
  QCoro::Task<void> evict(QString folder, FaceKind kind, QString id);
  QByteArray remember(FaceKind kind, const QString& id, const QString& stamp, QByteArray bytes);

  storage::AppDatabase& database_;
  network::AvatarApi& api_;
  std::optional<QString> folder_;
  QList<QString> order_;  // least recently stored first
  QHash<QString, Held> memory_;
  // Work that comes back after the cache went ends there: its callers run detached and may
  // outlive it (a face directory's eviction, a picture asked for as the app goes).
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A square inside a picture, in pixels.
struct AvatarCrop {
  int left = 0;
  int top = 0;
  int side = 0;
  bool operator==(const AvatarCrop&) const = default;
  // "AvatarCrop(left: <left>, top: <top>, side: <side>)"
  QString toString() const;
};

// The JPEG of a square crop of RGBA pixels: the crop kept inside the picture, scaled (averaging) to
// 512 × 512 when larger, then the first of the qualities 85, 75, 65, 50, 35 (4:2:0) that fits
// 204,800 bytes, else the quality-35 one. None when a side is not positive or the bytes are too
// few for the picture.
std::optional<QByteArray> encodeAvatarJpeg(const QByteArray& rgba, int width, int height, AvatarCrop crop,
                                           const JpegEncoder& encoder = encodeJpeg);
// The same from a decoded picture of any format, read in place: the square is not copied before it
// is scaled. None for an empty picture.
std::optional<QByteArray> encodeAvatarJpeg(const QImage& picture, AvatarCrop crop,
                                           const JpegEncoder& encoder = encodeJpeg);

}  // namespace ravok::media
