/*
 * Resolves a user's name twice over: at once from memory, then from the directory's name stream,
 * both through resolve() and assignName(), which signals only real changes. A new id or directory
 * needs both steps, while a new fallback only needs resolving again. The identity model supplies
 * its own fallback and recomputes its handle line on demand from the name, username and deleted
 * mark.
 */
#include "shared/design/faces/name_models.h"

#include "core/identity/user_label.h"

namespace ravok::design {

UserNameModel::UserNameModel(QObject* parent)
    : QObject(parent), deletedWatch_([this](bool) { emit deletedChanged(); }) {}

void UserNameModel::setServices(FaceServices* services) {
  if (services == services_) return;
  disconnect(servicesConnection_);
  services_ = services;
  if (services) {
    servicesConnection_ = connect(services, &FaceServices::changed, this, [this] {
      resolveFromMemory();
      subscribe();
    });
  }
  emit servicesChanged();
  resolveFromMemory();
  subscribe();
}

void UserNameModel::setUserId(const QString& userId) {
  if (userId == userId_) return;
  userId_ = userId;
  emit userIdChanged();
  resolveFromMemory();
  subscribe();
}

void UserNameModel::setFallback(const QString& fallback) {
  if (fallback == fallback_) return;
  fallback_ = fallback;
  emit fallbackChanged();
  resolveFromMemory();
}

void UserNameModel::componentComplete() {
  complete_ = true;
  resolveFromMemory();
  subscribe();
}

QString UserNameModel::resolve(const std::optional<QString>& offered) const {
  // The label is built from the trimmed id because the directory is asked with the trimmed id;
  // otherwise the two labels could differ and hide a better fallback.
  if (!offered || offered->isEmpty() || *offered == identity::shortUserLabel(userId_.trimmed())) {
    return effectiveFallback();
  }
  return *offered;
}

// Not held back by complete_, unlike subscribe(), so a name is there before QML has finished the
// object.
void UserNameModel::resolveFromMemory() {
  FaceDirectory* dir = directory();
  const QString id = userId_.trimmed();
  assignName(resolve(dir && !id.isEmpty() ? dir->knownName(id) : std::nullopt));
}

void UserNameModel::subscribe() {
  if (!complete_) return;
  nameWatch_.reset();
  // The new watch takes its mark from memory silently, so the old value is kept to tell whether to
  // signal.
  const bool before = deletedWatch_.deleted();
  deletedWatch_.dispose();
  FaceDirectory* dir = directory();
  const QString id = userId_.trimmed();
  deletedWatch_.watch(dir, id, /*readsRow=*/false);
  if (deletedWatch_.deleted() != before) emit deletedChanged();
  // Returning only here lets an emptied id or a removed directory still cancel the old watches and
  // clear the mark.
  if (!dir || id.isEmpty()) return;
  nameWatch_ = dir->watchName(id, [this](const QString& offered) { assignName(resolve(offered)); });
}

void UserNameModel::assignName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  emit nameChanged();
}

UserIdentityModel::UserIdentityModel(QObject* parent) : UserNameModel(parent) {
  connect(this, &UserNameModel::nameChanged, this, &UserIdentityModel::handleLineChanged);
  connect(this, &UserNameModel::deletedChanged, this, &UserIdentityModel::handleLineChanged);
  connect(this, &UserNameModel::userIdChanged, this, &UserIdentityModel::handleLineChanged);
}

void UserIdentityModel::setDisplayName(const QString& name) {
  if (name == displayName_) return;
  displayName_ = name;
  emit identityChanged();
  resolveFromMemory();
  emit handleLineChanged();
}

void UserIdentityModel::setUsername(const QString& name) {
  if (name == username_) return;
  username_ = name;
  emit identityChanged();
  resolveFromMemory();
  // The name may stay the same while the line changes: with "Ann Lee" from the directory, going
  // from "ann" to "ann2" turns "@ann" into "@ann2" without a nameChanged.
  emit handleLineChanged();
}

QString UserIdentityModel::effectiveFallback() const {
  return identity::resolveUserName(displayName_, userId(), username_);
}

QString UserIdentityModel::handleLine() const {
  if (deleted()) return {};
  const QString handle = username_.trimmed();
  // The match is exact: the name "ann" hides the handle "ann", but "Ann" still shows "@ann".
  if (handle.isEmpty() || handle == name()) return {};
  return QLatin1Char('@') + handle;
}

}  // namespace ravok::design
