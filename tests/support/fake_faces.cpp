/*
 * Serves names, picture stamps and deleted marks from maps, and picture bytes from a separate
 * class that waits on a clock. setName(), setStamp() and setDeleted() change their map first and
 * then call tell(), which runs the report of each watcher of that face. A report reads the maps
 * when it runs, so it carries the value current at that moment.
 */
#include "support/fake_faces.h"

#include <QBuffer>
#include <QImage>
#include <QTimer>

namespace ravok::test {

using design::FaceKind;
using design::FaceWatch;

namespace {
// Kind 1 with the id " ann " gives "1:ann": padding makes no difference, and equal ids of
// different kinds stay apart.
QString faceKey(FaceKind kind, const QString& id) {
  return QString::number(static_cast<int>(kind)) + QLatin1Char(':') + id.trimmed();
}
// Watchers of a user's name, deleted mark and stamp share this key, so a change to one reports to
// all three, perhaps with an unchanged value.
QString userKey(const QString& id) { return faceKey(FaceKind::user, id); }
}  // namespace

struct FakeFaceDirectory::Watcher {
  QString key;
  std::function<void()> report;
};

FakeFaceDirectory::FakeFaceDirectory() = default;
FakeFaceDirectory::~FakeFaceDirectory() = default;

void FakeFaceDirectory::setName(const QString& userId, const QString& name) {
  names_[userId] = name;
  tell(userKey(userId));
}

void FakeFaceDirectory::setStamp(FaceKind kind, const QString& id, const std::optional<QString>& stamp) {
  if (stamp) {
    stamps_[faceKey(kind, id)] = *stamp;
  } else {
    stamps_.remove(faceKey(kind, id));
  }
  tell(faceKey(kind, id));
}

void FakeFaceDirectory::setDeleted(const QString& userId, bool deleted) {
  deleted_[userId] = deleted;
  tell(userKey(userId));
}

void FakeFaceDirectory::setDeletedOnDisk(const QString& userId) { deletedOnDisk_.insert(userId); }

int FakeFaceDirectory::watcherCount() const { return static_cast<int>(watchers_.size()); }

// A mark found on disk goes through setDeleted(), so watchers hear of it before the caller has the
// answer, and the next call is answered from memory without raising rowReads_.
QCoro::Task<bool> FakeFaceDirectory::isDeleted(QString userId) {
  if (userId.isEmpty()) co_return false;
  if (deleted_.value(userId)) co_return true;
  ++rowReads_;
  const bool onDisk = deletedOnDisk_.contains(userId);
  if (onDisk) setDeleted(userId, true);
  co_return onDisk;
}

std::optional<QString> FakeFaceDirectory::knownName(const QString& userId) const {
  if (auto it = names_.constFind(userId); it != names_.constEnd()) return *it;
  return std::nullopt;
}

std::optional<QString> FakeFaceDirectory::knownStamp(FaceKind kind, const QString& id) const {
  if (auto it = stamps_.constFind(faceKey(kind, id)); it != stamps_.constEnd()) return *it;
  return std::nullopt;
}

FaceWatch FakeFaceDirectory::add(std::shared_ptr<Watcher> watcher) {
  const quint64 id = nextWatcher_++;
  watchers_[id] = watcher;
  // The current value arrives on the next turn of the event loop, as a database watch's would.
  std::weak_ptr<Watcher> weak = watcher;
  // context_ drops the call if the directory is destroyed first, and the weak pointer skips a
  // watch cancelled before its turn.
  QTimer::singleShot(0, &context_, [weak] {
    if (auto w = weak.lock()) w->report();
  });
  return FaceWatch([this, id, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) watchers_.erase(id);
  });
}

FaceWatch FakeFaceDirectory::watchDeleted(const QString& userId, std::function<void(bool)> onValue) {
  const QString id = userId.trimmed();
  return add(std::make_shared<Watcher>(
      Watcher{userKey(id), [this, id, onValue] { onValue(!id.isEmpty() && deleted_.value(id)); }}));
}

FaceWatch FakeFaceDirectory::watchName(const QString& userId, std::function<void(const QString&)> onValue) {
  const QString id = userId.trimmed();
  return add(std::make_shared<Watcher>(Watcher{userKey(id), [this, id, onValue] { onValue(names_.value(id)); }}));
}

FaceWatch FakeFaceDirectory::watchStamp(FaceKind kind, const QString& id,
                                        std::function<void(const std::optional<QString>&)> onValue) {
  const QString key = faceKey(kind, id);
  return add(std::make_shared<Watcher>(Watcher{key, [this, kind, id, onValue] { onValue(knownStamp(kind, id)); }}));
}

void FakeFaceDirectory::tell(const QString& key) {
  // Collected first because a report may add or cancel watches, which changes the map; a watcher
  // cancelled midway is kept alive here and still reports.
  std::vector<std::shared_ptr<Watcher>> due;
  for (const auto& [id, watcher] : watchers_) {
    if (watcher->key == key) due.push_back(watcher);
  }
  for (const auto& watcher : due) watcher->report();
}

void FakeAvatarCache::put(FaceKind kind, const QString& id, const QString& stamp, const QByteArray& bytes,
                          bool inMemory) {
  const QString key = faceKey(kind, id) + QLatin1Char('@') + stamp;
  disk_[key] = bytes;
  if (inMemory) memory_[key] = bytes;
}

QCoro::Task<std::optional<QByteArray>> FakeAvatarCache::bytesFor(FaceKind kind, QString id,
                                                                 std::optional<QString> stamp) {
  ++loads_;
  // Waiting before the lookup means bytes put meanwhile are found. The latency is read at the
  // call: with 100 ms set for a first call and 0 for a second, the second answers first.
  co_await clock_.delay(latencies_.value(id, Millis(0)));
  if (!stamp) co_return std::nullopt;
  const QString key = faceKey(kind, id) + QLatin1Char('@') + *stamp;
  if (!disk_.contains(key)) co_return std::nullopt;
  memory_[key] = disk_[key];
  co_return std::optional<QByteArray>(disk_[key]);
}

std::optional<QByteArray> FakeAvatarCache::peekBytes(FaceKind kind, const QString& id, const QString& stamp) const {
  if (auto it = memory_.constFind(faceKey(kind, id) + QLatin1Char('@') + stamp); it != memory_.constEnd()) return *it;
  return std::nullopt;
}

QByteArray solidPng(QRgb color, int side) {
  // A pixel of this format is laid out like a QRgb, so the colour fills in unchanged, alpha
  // included.
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace ravok::test
