#pragma once
// Live names: a name on screen follows the face directory, so a friend who renames shows the new
// name in every open list, and a deleted account turns into the deleted-account label (which the
// view takes from the text table). Names are plain text; views never read them as rich text.
//
// Main thread. Without a directory the caller's fallback shows.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

#include "shared/design/faces/deleted_user_watch.h"
#include "shared/design/faces/face_services.h"

namespace ravok::design {

class UserNameModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(ravok::design::FaceServices* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)
  Q_PROPERTY(QString fallback READ fallback WRITE setFallback NOTIFY fallbackChanged)
  // The resolved name; while `deleted`, views show the deleted-account label instead.
  Q_PROPERTY(QString name READ name NOTIFY nameChanged)
  Q_PROPERTY(bool deleted READ deleted NOTIFY deletedChanged)

 public:
  explicit UserNameModel(QObject* parent = nullptr);

  FaceServices* services() const { return services_; }
  void setServices(FaceServices* services);
  const QString& userId() const { return userId_; }
  void setUserId(const QString& userId);
  const QString& fallback() const { return fallback_; }
  void setFallback(const QString& fallback);
  const QString& name() const { return name_; }
  bool deleted() const { return deletedWatch_.deleted(); }

  void classBegin() override { complete_ = false; }
  void componentComplete() override;

 signals:
  void servicesChanged();
  void userIdChanged();
  void fallbackChanged();
  void nameChanged();
  void deletedChanged();

 protected:
  // The fallback passed in; subclasses derive their own.
  virtual QString effectiveFallback() const { return fallback_; }
  // Re-resolves from memory without subscribing again.
  void resolveFromMemory();

 private:
  // The directory's name unless it has none or only the short id label; then the fallback.
  QString resolve(const std::optional<QString>& offered) const;
  void subscribe();
  void assignName(const QString& name);
  FaceDirectory* directory() const { return services_ ? services_->directory() : nullptr; }

  QPointer<FaceServices> services_;
  QMetaObject::Connection servicesConnection_;
  QString userId_;
  QString fallback_;
  QString name_;
  DeletedUserWatch deletedWatch_;
  FaceWatch nameWatch_;
  bool complete_ = true;
};

// A name with its handle line: the fallback is worked out from the display name, the id and the
// username; the handle line is "@" and the username unless the account is deleted or the username
// is what the name shows.
class UserIdentityModel : public ravok::design::UserNameModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY identityChanged)
  Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY identityChanged)
  Q_PROPERTY(QString handleLine READ handleLine NOTIFY handleLineChanged)

 public:
  explicit UserIdentityModel(QObject* parent = nullptr);

  const QString& displayName() const { return displayName_; }
  void setDisplayName(const QString& name);
  const QString& username() const { return username_; }
  void setUsername(const QString& name);
  // Empty when there is none.
  QString handleLine() const;

 signals:
  void identityChanged();
  void handleLineChanged();

 protected:
  QString effectiveFallback() const override;

 private:
  QString displayName_;
  QString username_;
};

}  // namespace ravok::design
