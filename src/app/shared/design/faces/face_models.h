#pragma once
// The live half of avatars: which picture a face shows. A face shows the picture already in memory
// on its first frame, then follows the directory's stamp stream and asks the avatar cache for each
// stamp's bytes. Every change of face and every stamp advances a load generation, and an answer
// is applied only while its generation is still the newest, so a late load never replaces a newer
// picture or another user's (a recycled row switching from one user to another).
//
// Main thread. Without a directory or cache a face shows no picture (initials) and never fails.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

#include "shared/design/faces/deleted_user_watch.h"
#include "shared/design/faces/face_services.h"

namespace ravok::design {

class FacePictureModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ANONYMOUS
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(ravok::design::FaceServices* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(QByteArray picture READ picture NOTIFY pictureChanged)
  Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)

 public:
  explicit FacePictureModel(QObject* parent = nullptr) : QObject(parent) {}

  FaceServices* services() const { return services_; }
  void setServices(FaceServices* services);
  // A cache used instead of the registered one.
  void setCacheOverride(AvatarCache* cache) { cacheOverride_ = cache; }

  const QByteArray& picture() const { return picture_; }
  bool hasPicture() const { return !picture_.isEmpty(); }

  void classBegin() override { complete_ = false; }
  void componentComplete() override;

 signals:
  void servicesChanged();
  void pictureChanged();

 protected:
  virtual FaceKind faceKind() const = 0;
  virtual QString faceId() const = 0;
  // Another face: the picture in memory now, then a new subscription.
  void follow();
  virtual void followExtra(FaceDirectory*) {}
  FaceDirectory* directory() const { return services_ ? services_->directory() : nullptr; }

 private:
  AvatarCache* cache() const;
  void onStamp(const std::optional<QString>& stamp);
  QCoro::Task<void> load(AvatarCache* cache, FaceKind kind, QString id, std::optional<QString> stamp,
                         quint64 generation);
  void show(const QByteArray& bytes);

  QPointer<FaceServices> services_;
  QMetaObject::Connection servicesConnection_;
  AvatarCache* cacheOverride_ = nullptr;
  QByteArray picture_;
  FaceWatch stampWatch_;
  quint64 generation_ = 0;
  bool complete_ = true;
};

// A person's face, with the deleted mark (a deleted account shows the neutral figure, never a
// picture).
class UserFaceModel : public ravok::design::FacePictureModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)
  Q_PROPERTY(bool deleted READ deleted NOTIFY deletedChanged)

 public:
  explicit UserFaceModel(QObject* parent = nullptr);

  const QString& userId() const { return userId_; }
  void setUserId(const QString& userId);
  bool deleted() const { return deletedWatch_.deleted(); }

 signals:
  void userIdChanged();
  void deletedChanged();

 protected:
  FaceKind faceKind() const override { return FaceKind::user; }
  QString faceId() const override { return userId_; }
  void followExtra(FaceDirectory* directory) override;

 private:
  QString userId_;
  DeletedUserWatch deletedWatch_;
};

// The face of a group, a server or a bot.
class IconFaceModel : public ravok::design::FacePictureModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
  Q_PROPERTY(QString faceId READ faceIdText WRITE setFaceId NOTIFY faceIdChanged)

 public:
  enum Kind { User, Group, Server };
  Q_ENUM(Kind)

  explicit IconFaceModel(QObject* parent = nullptr) : FacePictureModel(parent) {}

  Kind kind() const { return kind_; }
  void setKind(Kind kind);
  const QString& faceIdText() const { return id_; }
  void setFaceId(const QString& id);

 signals:
  void kindChanged();
  void faceIdChanged();

 protected:
  FaceKind faceKind() const override { return static_cast<FaceKind>(kind_); }
  QString faceId() const override { return id_; }

 private:
  Kind kind_ = Group;
  QString id_;
};

}  // namespace ravok::design
