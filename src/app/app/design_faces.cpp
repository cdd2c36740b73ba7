/*
 * Passes the views' questions about faces on to the media layer's directory and avatar cache,
 * translating the face kind wherever one is given. Watches come back as a design::FaceWatch built
 * around a callback that cancels the media subscription it holds.
 */
#include "app/design_faces.h"

#include <memory>

namespace ravok::app {
namespace {

network::FaceKind kindOf(design::FaceKind kind) {
  switch (kind) {
    case design::FaceKind::group:
      return network::FaceKind::group;
    case design::FaceKind::server:
      return network::FaceKind::server;
    case design::FaceKind::user:
      // User leaves the switch for the return below it instead of a default label, so compilers
      // that check enum switches can still point out a newly added kind.
      break;
  }
  return network::FaceKind::user;
}

// A watch of the media layer held for as long as the design system's handle lives.
design::FaceWatch held(media::FaceSubscription subscription) {
  // The subscription sits behind a shared pointer so that the closure can be copied even if the
  // subscription cannot, and every copy cancels the same one.
  auto kept = std::make_shared<media::FaceSubscription>(std::move(subscription));
  return design::FaceWatch([kept] { kept->cancel(); });
}

}  // namespace

QCoro::Task<bool> DesignFaces::isDeleted(QString userId) { return faces_.isDeleted(std::move(userId)); }

std::optional<QString> DesignFaces::knownStamp(design::FaceKind kind, const QString& id) const {
  return faces_.knownStamp(kindOf(kind), id);
}

design::FaceWatch DesignFaces::watchDeleted(const QString& userId, std::function<void(bool)> onValue) {
  return held(faces_.watchDeleted(userId, std::move(onValue)));
}

design::FaceWatch DesignFaces::watchName(const QString& userId, std::function<void(const QString&)> onValue) {
  return held(faces_.watchName(userId, std::move(onValue)));
}

design::FaceWatch DesignFaces::watchStamp(design::FaceKind kind, const QString& id,
                                          std::function<void(const std::optional<QString>&)> onValue) {
  return held(faces_.watchStamp(kindOf(kind), id, std::move(onValue)));
}

QCoro::Task<std::optional<QByteArray>> DesignFaces::bytesFor(design::FaceKind kind, QString id,
                                                             std::optional<QString> stamp) {
  return avatars_.bytesFor(kindOf(kind), std::move(id), std::move(stamp));
}

std::optional<QByteArray> DesignFaces::peekBytes(design::FaceKind kind, const QString& id, const QString& stamp) const {
  return avatars_.peekBytes(kindOf(kind), id, stamp);
}

}  // namespace ravok::app
