/*
 * Keeps a face's picture in step with the directory: the setters here and the services' changed
 * signal end in follow(), which shows what memory holds, refreshes the subclass's extra state and
 * subscribes to stamps. Each stamp goes through onStamp() to a detached load(), whose bytes reach
 * show() only if nothing newer has started. Between classBegin() and componentComplete() follow()
 * does nothing, so a face built by QML subscribes once, with its properties set.
 */
#include "shared/design/faces/face_models.h"

#include "core/base/task.h"

namespace ravok::design {

void FacePictureModel::setServices(FaceServices* services) {
  if (services == services_) return;
  disconnect(servicesConnection_);
  services_ = services;
  if (services) servicesConnection_ = connect(services, &FaceServices::changed, this, &FacePictureModel::follow);
  emit servicesChanged();
  follow();
}

void FacePictureModel::componentComplete() {
  complete_ = true;
  follow();
}

AvatarCache* FacePictureModel::cache() const {
  if (cacheOverride_) return cacheOverride_;
  return services_ ? services_->cache() : nullptr;
}

void FacePictureModel::follow() {
  if (!complete_) return;
  stampWatch_.reset();
  // Advanced here as well as per stamp, so a load still running for the previous face is dropped
  // even if the new one never gets a stamp.
  ++generation_;
  FaceDirectory* dir = directory();
  const QString id = faceId().trimmed();
  const FaceKind kind = faceKind();
  // The picture in memory first, so that a known face shows on the first frame.
  std::optional<QByteArray> inMemory;
  if (dir && cache()) {
    if (auto stamp = dir->knownStamp(kind, id)) inMemory = cache()->peekBytes(kind, id, *stamp);
  }
  show(inMemory.value_or(QByteArray()));
  followExtra(dir);
  if (dir) {
    stampWatch_ = dir->watchStamp(kind, id, [this](const std::optional<QString>& stamp) { onStamp(stamp); });
  }
}

void FacePictureModel::onStamp(const std::optional<QString>& stamp) {
  AvatarCache* avatars = cache();
  if (!avatars) return;
  // If two stamps start loads 5 and 6, the answer to 5 finds generation_ at 6 and is dropped,
  // whichever finishes first.
  runDetached(QStringLiteral("loading a face"), load(avatars, faceKind(), faceId().trimmed(), stamp, ++generation_));
}

QCoro::Task<void> FacePictureModel::load(AvatarCache* cache, FaceKind kind, QString id, std::optional<QString> stamp,
                                         quint64 generation) {
  // The model can be destroyed during the await, so self must be tested before any member is read.
  QPointer<FacePictureModel> self(this);
  const std::optional<QByteArray> bytes = co_await cache->bytesFor(kind, std::move(id), std::move(stamp));
  // A newer stamp or another face has started since: this answer is stale.
  if (!self || generation != generation_) co_return;
  show(bytes.value_or(QByteArray()));
}

void FacePictureModel::show(const QByteArray& bytes) {
  if (bytes == picture_) return;
  picture_ = bytes;
  emit pictureChanged();
}

UserFaceModel::UserFaceModel(QObject* parent)
    : FacePictureModel(parent), deletedWatch_([this](bool) { emit deletedChanged(); }) {}

void UserFaceModel::setUserId(const QString& userId) {
  if (userId == userId_) return;
  userId_ = userId;
  emit userIdChanged();
  follow();
}

void UserFaceModel::followExtra(FaceDirectory* directory) {
  // watch() sets the mark from memory without calling onChange, so a difference is announced by
  // hand below.
  const bool before = deletedWatch_.deleted();
  // Follow afresh: the directory itself may be another one now.
  deletedWatch_.dispose();
  deletedWatch_.watch(directory, userId_, /*readsRow=*/false);
  if (deletedWatch_.deleted() != before) emit deletedChanged();
}

void IconFaceModel::setKind(Kind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  emit kindChanged();
  follow();
}

void IconFaceModel::setFaceId(const QString& id) {
  if (id == id_) return;
  id_ = id;
  emit faceIdChanged();
  follow();
}

}  // namespace ravok::design
