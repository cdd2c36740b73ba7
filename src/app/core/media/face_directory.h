#pragma once
// Who people are: for every user, group and server the device has heard of, the avatar stamp (the
// text naming the current picture, none for no picture), and for users the display name, the
// username and whether the account was deleted. Questions are answered from memory, watches follow
// every change, everything is written through to face_directory, and a user known too little
// about is looked up at the service.
//
// Rules of precedence:
// 1. A deleted account wins: its stamp is none, its names are neither kept nor published, its
//    label is the short id label; only a wipe of local data lifts the mark.
// 2. A stamped fact (from a service list or event) is authoritative and never looked up.
// 3. A looked-up fact is trusted only in the run that looked it up; until a lookup answers, the
//    avatar cache's stored stamp stands in.
// 4. Newer writes win: each write of a face raises `writeGeneration`; a caller that lists faces
//    passes the generation read before its request, and faces written since are left alone; a
//    resolution that saw a write meanwhile does not publish.
// 5. Names merge and never blank out (except the own display name).
// 6. A user is looked up at most once per run, at most 4 at a time, and an answer is written only
//    while the row still needs it.
//
// Watches: the first listener of a face creates its entry, gets the last value at once when there
// is one, and sets off a resolution; equal values are never reported twice in a row; the entry
// goes with its last listener. An empty or blank id is reported once as none, "" or false.
//
// Threads: the main thread. Failures: lookups swallow theirs (a 404 with a service code is an
// empty answer); askDeleted answers false on any failure; database failures of writes reach their
// callers; the picture eviction of markDeleted never fails it.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/media/avatar_cache.h"
#include "core/media/face_kind.h"
#include "core/network/conversation_api.h"
#include "core/network/user_api.h"
#include "core/storage/app_database.h"
#include "core/storage/face_directory_store.h"

namespace ravok::media {

inline constexpr int kMostLookupsAtOnce = 4;
inline constexpr qint64 kLookupLifetimeMs = 2'592'000'000;  // 30 days

enum class FaceSource { stamped, lookup };
QString faceSourceWire(FaceSource source);
std::optional<FaceSource> faceSourceFromWire(const QString& wire);

struct FaceResolution {
  std::optional<QString> stamp;
  bool needsLookup = false;
  bool operator==(const FaceResolution&) const = default;
};

// Stamped rows and rows looked up in this run (not before `startedAtMs`) answer their stamp; any
// other row, and no row, answer `fallback` and call for a lookup. A source other than "stamped"
// counts as a lookup.
FaceResolution resolveStamp(const std::optional<storage::FaceRow>& row, const std::optional<QString>& fallback,
                            qint64 startedAtMs);

// A person's names as a caller gives them; none or blank means unknown.
struct PersonNames {
  std::optional<QString> displayName;
  std::optional<QString> username;
};

// Ends its watch when destroyed or cancelled. Move-only.
class FaceSubscription {
 public:
  FaceSubscription() = default;
  explicit FaceSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  FaceSubscription(FaceSubscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  FaceSubscription& operator=(FaceSubscription&& other) noexcept;
  ~FaceSubscription() { cancel(); }
  void cancel();
  bool isActive() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

class FaceDirectory {
 public:
  FaceDirectory(storage::AppDatabase& database, network::UserApi& users, AvatarCache& avatars,
                Clock& clock = Clock::system());
  ~FaceDirectory();

  // --- stamped facts ---
  // Writes the stamps (in the given order) and names of many faces in one transaction, then
  // publishes them. With `unlessWrittenSince`, faces written after that generation are skipped.
  QCoro::Task<void> upsertManyStamped(FaceKind kind, std::vector<std::pair<QString, std::optional<QString>>> stamps,
                                      QHash<QString, PersonNames> names = {},
                                      std::optional<qint64> unlessWrittenSince = std::nullopt);
  QCoro::Task<void> upsertStamped(FaceKind kind, QString id, std::optional<QString> stamp,
                                  std::optional<QString> displayName = std::nullopt,
                                  std::optional<QString> username = std::nullopt);
  // Members' stamps and names; members whose account was deleted (bots aside) are marked deleted.
  QCoro::Task<void> upsertMembers(QList<network::ConversationMember> members);
  // Looked-up names of one user; the stamp stays.
  QCoro::Task<void> upsertNames(QString id, std::optional<QString> displayName, std::optional<QString> username);
  // The signed-in user's names: a blank display name clears the known one.
  QCoro::Task<void> setOwnNames(QString id, std::optional<QString> displayName, std::optional<QString> username);
  QCoro::Task<void> markDeleted(QString id);

  // --- questions ---
  std::optional<QString> knownStamp(FaceKind kind, const QString& id);
  // The label from the names in memory, or none when none are held.
  std::optional<QString> knownName(const QString& userId);
  std::optional<QString> knownHandle(const QString& userId);
  bool knownDeleted(const QString& userId);
  // Memory, then the stored row (which notes a deleted mark).
  QCoro::Task<bool> isDeleted(QString userId);
  // Asks the service; a deleted account is marked deleted. False on any failure.
  QCoro::Task<bool> askDeleted(QString userId);
  // Looks up now every user that has no names (and is not deleted).
  QCoro::Task<void> lookUpNow(QStringList userIds);
  // Deletes looked-up rows older than 30 days.
  QCoro::Task<void> expireStaleLookups();
  // Raised by one for every write of a face.
  qint64 writeGeneration() const { return writeGeneration_; }

  // --- watches ---
  FaceSubscription watchStamp(FaceKind kind, const QString& id,
                              std::function<void(const std::optional<QString>&)> onValue);
  FaceSubscription watchName(const QString& userId, std::function<void(const QString&)> onValue);
  FaceSubscription watchDeleted(const QString& userId, std::function<void(bool)> onValue);

 private:
  template <typename T>
  struct Entry {
    std::map<quint64, std::function<void(const T&)>> listeners;
    bool hasValue = false;
    T value{};
    void publish(const T& next);
  };
  template <typename T>
  FaceSubscription listen(std::map<QString, Entry<T>>& entries, const QString& key,
                          std::function<void(const T&)> onValue);

  void forgetIfErased();
  void bump(FaceKind kind, const QString& id);
  QCoro::Task<std::optional<storage::FaceRow>> rowFor(FaceKind kind, QString id);
  void noteDeleted(const QString& id);
  void publish(FaceKind kind, const QString& id, const std::optional<QString>& stamp);
  void publishName(const QString& id, const std::optional<QString>& username,
                   const std::optional<QString>& displayName);
  void publishLabel(const QString& id, const QString& label);
  QCoro::Task<void> resolveAndPublish(FaceKind kind, QString id);
  QCoro::Task<void> resolveAndPublishName(QString id);
  void scheduleLookup(const QString& id);
  void drainLookups();
  QCoro::Task<void> lookupInTurn(QString id);
  QCoro::Task<bool> alreadyAnswered(QString id);
  QCoro::Task<void> lookup(QString id);
  QCoro::Task<void> writeLookup(QString id, std::optional<QString> stamp, std::optional<QString> displayName,
                                std::optional<QString> username);

  storage::AppDatabase& database_;
  network::UserApi& users_;
  AvatarCache& avatars_;
  Clock& clock_;
  const qint64 startedAtMs_;

  std::map<QString, Entry<std::optional<QString>>> stampEntries_;  // by face key
  std::map<QString, Entry<QString>> nameEntries_;                  // by user id
  std::map<QString, Entry<bool>> deletedEntries_;                  // by user id
  QHash<QString, std::optional<QString>> stamps_;                  // by face key
  QHash<QString, PersonNames> names_;                              // by user id
  QSet<QString> deleted_;
  int wipesSeen_ = 0;
  QSet<QString> scheduled_;
  std::deque<QString> lookupQueue_;
  int lookupsInFlight_ = 0;
  qint64 writeGeneration_ = 0;
  QHash<QString, qint64> writtenAt_;  // by face key
  quint64 nextListener_ = 0;
  // Lets subscriptions and running work outlive the directory.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ravok::media
