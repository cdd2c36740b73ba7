#include "shared/design/faces/deleted_user_watch.h"

#include "core/base/task.h"

namespace ravok::design {

void DeletedUserWatch::watch(FaceDirectory* directory, const QString& userId, bool readsRow) {
  const QString id = userId.trimmed();
  if (id == userId_ && subscription_.isActive()) return;
  userId_ = id;
  subscription_.reset();
  deleted_ = directory && !id.isEmpty() && directory->knownDeleted(id);
  if (!directory || id.isEmpty()) return;
  subscription_ = directory->watchDeleted(id, [this](bool value) {
    if (value == deleted_) return;
    deleted_ = value;
    if (onChange_) onChange_(value);
  });
  // The answer arrives through the stream, which the directory feeds when it notes a mark.
  if (readsRow && !deleted_) runDetached(QStringLiteral("reading the deleted mark"), directory->isDeleted(id));
}

void DeletedUserWatch::dispose() {
  subscription_.reset();
  userId_.clear();
}

}  // namespace ravok::design
