#pragma once
// The design system's faces over the media layer: names, avatar stamps and deleted marks from the
// face directory, pictures from the avatar cache, so that every face and name of the views follows
// what the device learns of people.
//
// Main thread. Both services must outlive this adapter and every watch made through it.

#include "core/media/avatar_cache.h"
#include "core/media/face_directory.h"
#include "shared/design/faces/face_services.h"

namespace ravok::app {

class DesignFaces final : public design::FaceDirectory, public design::AvatarCache {
 public:
  DesignFaces(media::FaceDirectory& faces, media::AvatarCache& avatars) : faces_(faces), avatars_(avatars) {}

  QCoro::Task<bool> isDeleted(QString userId) override;
  bool knownDeleted(const QString& userId) const override { return faces_.knownDeleted(userId); }
  std::optional<QString> knownName(const QString& userId) const override { return faces_.knownName(userId); }
  std::optional<QString> knownStamp(design::FaceKind kind, const QString& id) const override;
  design::FaceWatch watchDeleted(const QString& userId, std::function<void(bool)> onValue) override;
  design::FaceWatch watchName(const QString& userId, std::function<void(const QString&)> onValue) override;
  design::FaceWatch watchStamp(design::FaceKind kind, const QString& id,
                               std::function<void(const std::optional<QString>&)> onValue) override;

  QCoro::Task<std::optional<QByteArray>> bytesFor(design::FaceKind kind, QString id,
                                                  std::optional<QString> stamp) override;
  std::optional<QByteArray> peekBytes(design::FaceKind kind, const QString& id, const QString& stamp) const override;

 private:
  media::FaceDirectory& faces_;
  media::AvatarCache& avatars_;
};

}  // namespace ravok::app
