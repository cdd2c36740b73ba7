#pragma once
// An in-memory face directory and avatar cache for tests and the gallery. The directory answers
// from maps that the test edits (each edit reaches the watchers, as the real stream does); a watch
// reports the value known then on the next turn of the event loop. The cache can be slowed per
// face on the given clock, to show a late answer arriving after a newer one.

#include <QColor>
#include <QHash>
#include <QObject>
#include <map>
#include <memory>

#include "core/base/clock.h"
#include "shared/design/faces/face_services.h"

namespace ravok::test {

class FakeFaceDirectory final : public design::FaceDirectory {
 public:
  FakeFaceDirectory();
  ~FakeFaceDirectory() override;

  // Edits; each tells the watchers of that face.
  void setName(const QString& userId, const QString& name);
  void setStamp(design::FaceKind kind, const QString& id, const std::optional<QString>& stamp);
  void setDeleted(const QString& userId, bool deleted);
  // A deleted mark only on disk: isDeleted() finds it and notes it in memory.
  void setDeletedOnDisk(const QString& userId);

  int watcherCount() const;
  int rowReads() const { return rowReads_; }

  QCoro::Task<bool> isDeleted(QString userId) override;
  bool knownDeleted(const QString& userId) const override { return deleted_.value(userId); }
  std::optional<QString> knownName(const QString& userId) const override;
  std::optional<QString> knownStamp(design::FaceKind kind, const QString& id) const override;
  design::FaceWatch watchDeleted(const QString& userId, std::function<void(bool)> onValue) override;
  design::FaceWatch watchName(const QString& userId, std::function<void(const QString&)> onValue) override;
  design::FaceWatch watchStamp(design::FaceKind kind, const QString& id,
                               std::function<void(const std::optional<QString>&)> onValue) override;

 private:
  struct Watcher;
  design::FaceWatch add(std::shared_ptr<Watcher> watcher);
  void tell(const QString& key);

  QHash<QString, QString> names_;
  QHash<QString, QString> stamps_;  // "kind:id" -> stamp
  QHash<QString, bool> deleted_;
  QSet<QString> deletedOnDisk_;
  std::map<quint64, std::shared_ptr<Watcher>> watchers_;
  quint64 nextWatcher_ = 0;
  int rowReads_ = 0;
  // Lets a watch outlive the directory: cancelling it then does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QObject context_;
};

class FakeAvatarCache final : public design::AvatarCache {
 public:
  explicit FakeAvatarCache(Clock& clock) : clock_(clock) {}

  // The picture of a face for a stamp, on "disk" (bytesFor) and, when `inMemory`, for peekBytes.
  void put(design::FaceKind kind, const QString& id, const QString& stamp, const QByteArray& bytes,
           bool inMemory = true);
  // How long bytesFor takes for one face.
  void setLatency(const QString& id, Millis latency) { latencies_[id] = latency; }
  int loads() const { return loads_; }

  QCoro::Task<std::optional<QByteArray>> bytesFor(design::FaceKind kind, QString id,
                                                  std::optional<QString> stamp) override;
  std::optional<QByteArray> peekBytes(design::FaceKind kind, const QString& id, const QString& stamp) const override;

 private:
  Clock& clock_;
  QHash<QString, QByteArray> disk_;
  QHash<QString, QByteArray> memory_;
  QHash<QString, Millis> latencies_;
  int loads_ = 0;
};

// A small PNG of one colour, for pictures in tests and the gallery.
QByteArray solidPng(QRgb color, int side = 64);

}  // namespace ravok::test
