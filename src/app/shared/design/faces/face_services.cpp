/*
 * Holds the instance that QML's singleton hands out, and builds the deleted test on the directory
 * registered in it. Call install() before an engine first asks create(), since the engine keeps
 * what it got; registerServices() then swaps the contents and tells the models.
 */
#include "shared/design/faces/face_services.h"

#include <QQmlEngine>

namespace ravok::design {

namespace {
QPointer<FaceServices>& installed() {
  static QPointer<FaceServices> services;
  return services;
}
}  // namespace

void FaceServices::install(FaceServices* services) { installed() = services; }

FaceServices* FaceServices::create(QQmlEngine*, QJSEngine*) {
  if (FaceServices* services = installed()) {
    // Without this the engine could delete an object the app owns.
    QJSEngine::setObjectOwnership(services, QJSEngine::CppOwnership);
    return services;
  }
  auto* none = new FaceServices(nullptr, nullptr);
  QJSEngine::setObjectOwnership(none, QJSEngine::JavaScriptOwnership);
  return none;
}

void FaceServices::registerServices(FaceDirectory* directory, AvatarCache* cache) {
  if (directory == directory_ && cache == cache_) return;
  directory_ = directory;
  cache_ = cache;
  emit changed();
}

bool isKnownDeletedUser(const FaceServices* services, const QString& userId) {
  return services && services->directory() && services->directory()->knownDeleted(userId);
}

mentions::MentionDirectory emptyMentionDirectory(const FaceServices* services) {
  mentions::MentionDirectory directory;
  // The returned test may outlive the services; the guard then turns null and it answers false.
  QPointer<const FaceServices> guard(services);
  directory.isDeleted = [guard](const QString& userId) { return isKnownDeletedUser(guard, userId); };
  return directory;
}

}  // namespace ravok::design
