#pragma once
// What faces and names need of the media layer: the face directory (names, avatar stamps and
// deleted marks it knows, and streams of their changes) and the avatar cache (picture bytes for a
// stamp). The media layer provides them once signed in; until then none is registered, and faces
// show initials and names their callers' fallbacks without failing.
//
// Main thread. A watch calls back soon after it starts with the value known then, and again on
// every change, until its FaceWatch is destroyed; FaceServices must outlive the watches made
// through it.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "shared/mentions/mention_tokens.h"

class QQmlEngine;
class QJSEngine;

namespace ravok::design {

enum class FaceKind { user, group, server };

// Cancels its watch when destroyed or reset. Move-only.
class FaceWatch {
 public:
  FaceWatch() = default;
  explicit FaceWatch(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  FaceWatch(FaceWatch&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  FaceWatch& operator=(FaceWatch&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  ~FaceWatch() { reset(); }
  void reset() {
    if (auto cancel = std::exchange(cancel_, {})) cancel();
  }
  bool isActive() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

class FaceDirectory {
 public:
  virtual ~FaceDirectory() = default;

  // True at once for a mark known in memory; otherwise reads the user's row, noting a deleted mark
  // (which the deleted stream then reports). False for an empty id.
  virtual QCoro::Task<bool> isDeleted(QString userId) = 0;
  virtual bool knownDeleted(const QString& userId) const = 0;
  // The display label held in memory (display name, else username, else the short id label).
  virtual std::optional<QString> knownName(const QString& userId) const = 0;
  virtual std::optional<QString> knownStamp(FaceKind kind, const QString& id) const = 0;

  // An empty id reports one false, one empty name, one absent stamp.
  virtual FaceWatch watchDeleted(const QString& userId, std::function<void(bool)> onValue) = 0;
  virtual FaceWatch watchName(const QString& userId, std::function<void(const QString&)> onValue) = 0;
  virtual FaceWatch watchStamp(FaceKind kind, const QString& id,
                               std::function<void(const std::optional<QString>&)> onValue) = 0;
};

class AvatarCache {
 public:
  virtual ~AvatarCache() = default;
  // The picture for `stamp` from disk or the service; none without a stamp or a picture.
  virtual QCoro::Task<std::optional<QByteArray>> bytesFor(FaceKind kind, QString id, std::optional<QString> stamp) = 0;
  // The picture held in memory for the same stamp, without reading anything.
  virtual std::optional<QByteArray> peekBytes(FaceKind kind, const QString& id, const QString& stamp) const = 0;
};

// The registered directory and cache, either absent. QML's FaceServices hands out the instance
// installed by the app (or an empty one), and faces read it through their `services` property.
class FaceServices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // No default constructor: QML must take the instance from create(), not make one of its own.
  FaceServices(FaceDirectory* directory, AvatarCache* cache, QObject* parent = nullptr)
      : QObject(parent), directory_(directory), cache_(cache) {}

  static void install(FaceServices* services);
  static FaceServices* create(QQmlEngine* qml, QJSEngine* js);

  FaceDirectory* directory() const { return directory_; }
  AvatarCache* cache() const { return cache_; }
  // Registration (sign-in) and removal (sign-out); faces subscribe again.
  void registerServices(FaceDirectory* directory, AvatarCache* cache);

 signals:
  void changed();

 private:
  FaceDirectory* directory_ = nullptr;
  AvatarCache* cache_ = nullptr;
};

// Whether the directory holds the user in memory as deleted; false without a directory. The
// deleted test that screens put into a mention directory.
bool isKnownDeletedUser(const FaceServices* services, const QString& userId);

// The directory screens use before a channel's members are loaded: no names, handles or roles, and
// isKnownDeletedUser as the deleted test.
mentions::MentionDirectory emptyMentionDirectory(const FaceServices* services);

}  // namespace ravok::design
