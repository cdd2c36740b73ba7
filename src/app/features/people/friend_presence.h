#pragma once
// The one presence rule of person views: a friend has a presence (online, away, or offline when
// the store holds nothing of them), anybody else none: no dot and no word. Friendship is read from
// a `FriendsCubit`'s friends (the window's own); without one nobody is a friend, and before it has
// delivered the friends table nobody shows a dot. Views follow `changes`: a user's state changing
// in the store, or the user becoming or ceasing to be a friend, names that user once.
//
// Main thread. Either source may be absent; nothing here fails.

#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "core/base/broadcast.h"
#include "core/values/friend_presence_state.h"

namespace ravok::sync {
class FriendPresenceStore;
}

namespace ravok::people {

class FriendsCubit;

class FriendPresence {
 public:
  FriendPresence(FriendsCubit* friends, sync::FriendPresenceStore* store);
  ~FriendPresence();
  FriendPresence(const FriendPresence&) = delete;
  FriendPresence& operator=(const FriendPresence&) = delete;

  std::optional<FriendPresenceState> presenceOf(const QString& userId) const;
  [[nodiscard]] Subscription changes(std::function<void(const QString& userId)> listener) {
    return changes_.listen(std::move(listener));
  }

 private:
  void friendsChanged();

  QPointer<FriendsCubit> friends_;
  sync::FriendPresenceStore* store_;
  QSet<QString> friendIds_;
  QMetaObject::Connection cubitWatch_;
  Subscription storeWatch_;
  Broadcast<QString> changes_;
};

}  // namespace ravok::people
