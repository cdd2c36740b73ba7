/*
 * A socket connection starts three independent jobs: the refresh of friends and requests, the read
 * of the own profile, and the block list refresh. The state of a run is its generation number, its
 * completion and its shared refresh; `dispose` replaces all three, so late work of an old run is
 * recognised by its number. Code that waits on the service compares the number again before it
 * writes.
 */
#include "core/sync/friends_sync.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include "core/base/task.h"
#include "core/storage/conversation_queries.h"
#include "core/storage/face_directory_store.h"
#include "core/storage/people_queries.h"

namespace ravok::sync {

using storage::Connection;

void FriendsSyncManager::Completion::complete() {
  if (done) return;
  done = true;
  // `done` is set and the list moved out before anyone is resumed, so a waiter that calls back
  // into this class sees a finished completion and cannot change the list being walked.
  for (const std::coroutine_handle<> waiter : std::exchange(waiters, {})) waiter.resume();
}

FriendsSyncManager::FriendsSyncManager(storage::AppDatabase& database, network::FriendApi& friends,
                                       network::UserApi& users, network::WsManager& socket, FaceDirectory& faces,
                                       AvatarPictures& avatars, BlockList& blocks)
    : database_(database),
      friends_(friends),
      users_(users),
      socket_(socket),
      faces_(faces),
      avatars_(avatars),
      blocks_(blocks) {}

// The socket's handler holds a bare `this`, so the connection has to end with the object.
FriendsSyncManager::~FriendsSyncManager() { QObject::disconnect(subscription_); }

QCoro::Task<void> FriendsSyncManager::start() {
  co_await blocks_.load();
  if (!started_) {
    started_ = true;
    subscription_ = QObject::connect(&socket_, &network::WsManager::stateChanged, [this](network::WsConnectionState s) {
      if (s == network::WsConnectionState::Connected) connectedSteps();
    });
  }
  // A socket that is connected already sends no state change, so the first sync has to be started
  // here. A repeated `start` comes here too, but does not subscribe twice.
  if (socket_.state() == network::WsConnectionState::Connected) connectedSteps();
}

void FriendsSyncManager::connectedSteps() {
  runDetached(QStringLiteral("friends refresh"), refresh());
  runDetached(QStringLiteral("own profile read"), rereadOwnProfile());
  runDetached(QStringLiteral("block list refresh"), blocks_.refresh());
}

QCoro::Task<void> FriendsSyncManager::dispose() {
  QObject::disconnect(subscription_);
  started_ = false;
  blocks_.clear();
  ++generation_;
  settled_ = std::make_shared<Completion>();
  // A fresh flight keeps the next run from joining a refresh of the old one that is still under
  // way.
  refreshing_ = std::make_unique<SharedFlight<void>>();
  // Published last, so a listener that asks at once finds the new, unfinished completion.
  unsettled_.publish({});
  co_return;
}

QCoro::Task<void> FriendsSyncManager::refresh() {
  // Not a coroutine itself: the generation and completion are fixed at the moment of the call, not
  // when the refresh gets to run.
  const quint64 generation = generation_;
  std::shared_ptr<Completion> settled = settled_;
  auto start = [this, generation, settled] { return refreshAndSettle(generation, settled); };
  return refreshing_->run(std::move(start));
}

QCoro::Task<void> FriendsSyncManager::refreshAndSettle(quint64 generation, std::shared_ptr<Completion> settled) {
  // `refreshOnce` swallows its errors, so a failed refresh gets past this line and settles the run
  // as well.
  co_await refreshOnce(generation);
  // A refresh of an earlier run never settles the new one.
  if (generation == generation_) settled->complete();
}

QCoro::Task<void> FriendsSyncManager::settled() {
  std::shared_ptr<Completion> settled = settled_;
  // Before `start` this begins no refresh and just waits. Once the run is settled, the awaiter
  // below does not suspend at all.
  if (!settled->done && started_) runDetached(QStringLiteral("friends refresh"), refresh());
  CompletionAwaiter wait{settled};
  co_await std::move(wait);
}

QCoro::Task<void> FriendsSyncManager::refreshOnce(quint64 generation) {
  try {
    // Taken before the first request: a name the socket delivers while the replies travel then
    // counts as newer than the mark.
    const qint64 writeMark = faces_.writeGeneration();
    const QList<network::FriendDto> friends = co_await friends_.listFriends();
    if (generation != generation_) co_return;
    std::vector<storage::FriendsCompanion> friendRows;
    for (const network::FriendDto& f : friends) {
      storage::FriendsCompanion row;
      row.userId = f.userId;
      row.username = f.username;
      row.avatarHash = f.avatar;
      friendRows.push_back(row);
    }
    auto writeFriends = [friendRows](Connection& db) { storage::replaceFriends(db, friendRows); };
    // Friends are stored before the requests are asked for, so a failure there does not lose them.
    co_await database_.run(std::move(writeFriends));

    const network::FriendRequestsDto requests = co_await friends_.listRequests();
    if (generation != generation_) co_return;
    std::vector<storage::FriendRequestsCompanion> requestRows;
    const auto addRequests = [&](const QList<network::FriendRequestDto>& list, const QString& direction) {
      for (const network::FriendRequestDto& r : list) {
        storage::FriendRequestsCompanion row = storage::FriendRequestsCompanion::insert(
            r.userId, direction, storage::Value<std::optional<QString>>(r.username),
            storage::Value<std::optional<QString>>(r.avatar));
        if (r.createdAt) row.createdAt = *r.createdAt;
        requestRows.push_back(row);
      }
    };
    addRequests(requests.incoming, QStringLiteral("in"));
    addRequests(requests.outgoing, QStringLiteral("out"));
    auto writeRequests = [requestRows](Connection& db) { storage::replaceFriendRequests(db, requestRows); };
    co_await database_.run(std::move(writeRequests));

    // By user id, friends first, then incoming and outgoing requests: a later entry wins.
    QStringList order;
    QHash<QString, StampedFace> faces;
    const auto note = [&](const QString& id, const std::optional<QString>& avatar,
                          const std::optional<QString>& displayName, const std::optional<QString>& username) {
      // The hash has no stable order, so `order` keeps the ids by first appearance. A user who is
      // a friend and also in the outgoing list has one place, with the face from the outgoing
      // entry.
      if (!faces.contains(id)) order << id;
      faces.insert(id, StampedFace{id, avatar, displayName, username});
    };
    for (const network::FriendDto& f : friends) note(f.userId, f.avatar, f.displayName, f.username);
    for (const network::FriendRequestDto& r : requests.incoming) note(r.userId, r.avatar, r.displayName, r.username);
    for (const network::FriendRequestDto& r : requests.outgoing) note(r.userId, r.avatar, r.displayName, r.username);
    std::vector<StampedFace> stamped;
    for (const QString& id : order) stamped.push_back(faces.value(id));
    if (generation != generation_) co_return;
    co_await faces_.upsertManyStamped(network::FaceKind::user, std::move(stamped), writeMark);
    co_await faces_.expireStaleLookups();

    if (generation != generation_) co_return;
    // Read after the faces are written. Pictures are kept for people in conversations, in the face
    // directory or in the replies just received.
    auto readIds = [](Connection& db) {
      QSet<QString> ids = storage::conversationUserIds(db);
      ids.unite(storage::faceDirectoryIds(db, QStringLiteral("user")));
      return ids;
    };
    QSet<QString> keep = co_await database_.run(std::move(readIds));
    for (const QString& id : order) keep.insert(id);
    co_await avatars_.prune(network::FaceKind::user, std::move(keep));
  } catch (...) {
    // What was written before stays; the next connection refreshes again.
  }
}

QCoro::Task<void> FriendsSyncManager::rereadOwnProfile() {
  // Set before the test for a running read, so that its loop sees the request. If two calls arrive
  // during a read, both join it, the loop finds the flag once and reads once more: two reads for
  // three calls.
  profileOwed_ = true;
  if (profileRead_.inFlight()) return profileRead_.join();
  auto start = [this] { return readProfiles(); };
  return profileRead_.run(std::move(start));
}

QCoro::Task<void> FriendsSyncManager::readProfiles() {
  while (profileOwed_) {
    // Cleared before the read, not after, or a request made during the read would be lost.
    profileOwed_ = false;
    co_await readProfileOnce();
  }
}

QCoro::Task<void> FriendsSyncManager::readProfileOnce() {
  try {
    const quint64 generation = generation_;
    const network::UserProfile me = co_await users_.getMe();
    // A reply that arrives after a stop belongs to the earlier run and is dropped.
    if (generation != generation_) co_return;
    co_await faces_.upsertStamped(network::FaceKind::user, me.userId, me.avatar, me.username, me.displayName);
    co_await faces_.setOwnNames(me.userId, me.displayName, me.username);
  } catch (...) {
    // The next change or connection reads it again.
  }
}

}  // namespace ravok::sync
