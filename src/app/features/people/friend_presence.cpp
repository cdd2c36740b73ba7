/*
 * Answers who has a presence from a cached set of friend ids, and merges two sources into one
 * stream of user ids: store changes, let through for friends alone, and differences between the
 * old and new friend set.
 */
#include "features/people/friend_presence.h"

#include "core/sync/presence.h"
#include "features/people/friends_cubit.h"

namespace ravok::people {
namespace {

QSet<QString> friendIdsOf(const FriendsCubit* cubit) {
  QSet<QString> ids;
  if (!cubit) return ids;
  for (const storage::Friend& f : cubit->state().friends) ids.insert(f.userId);
  return ids;
}

}  // namespace

FriendPresence::FriendPresence(FriendsCubit* friends, sync::FriendPresenceStore* store)
    : friends_(friends), store_(store), friendIds_(friendIdsOf(friends)) {
  if (friends) {
    cubitWatch_ = QObject::connect(friends, &StateHolderBase::stateChanged, friends, [this] { friendsChanged(); });
  }
  if (store) {
    storeWatch_ = store->changes([this](const QString& userId) {
      if (friendIds_.contains(userId)) changes_.publish(userId);
    });
  }
}

// The connection's context is the cubit, not this object, so it would outlive this object and call
// through a dangling `this`.
FriendPresence::~FriendPresence() { QObject::disconnect(cubitWatch_); }

std::optional<FriendPresenceState> FriendPresence::presenceOf(const QString& userId) const {
  if (userId.isEmpty() || !friendIds_.contains(userId)) return std::nullopt;
  return store_ ? store_->stateOf(userId) : FriendPresenceState::offline;
}

void FriendPresence::friendsChanged() {
  const QSet<QString> now = friendIdsOf(friends_);
  if (now == friendIds_) return;
  // The new set is in place before publishing, so a listener calling `presenceOf` gets the new
  // answer. From {a, b} to {b, c}, c and then a are named; b is not.
  const QSet<QString> before = std::exchange(friendIds_, now);
  for (const QString& id : now - before) changes_.publish(id);
  for (const QString& id : before - now) changes_.publish(id);
}

}  // namespace ravok::people
