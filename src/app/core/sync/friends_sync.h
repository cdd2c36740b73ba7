#pragma once
// Keeps the local friends and friend requests in step with the service, together with the names
// and avatar stamps of those people and of the user, and the block list. The tables are replaced
// wholesale each time the socket connects and whenever a screen asks; the friends screens show
// them through watch queries and wait for `settled`, the first refresh of a run.
//
// A refresh and an own-profile read run one at a time: refresh requests during a refresh share
// it, own-profile requests during a read cause exactly one more read. The face directory's write
// mark keeps names that the socket delivered during a refresh. A stop raises a generation: a
// refresh or own-profile read that ends after it writes nothing more (a signed-out user's
// friends must not come back after the local data was erased), and `settled` belongs to one run.
//
// Threads: the main thread. Failures: service and store errors of a refresh or a read are
// swallowed; the screens keep the last good tables. A failed refresh still settles its run.

#include <QMetaObject>
#include <coroutine>
#include <memory>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/shared_flight.h"
#include "core/network/friend_api.h"
#include "core/network/user_api.h"
#include "core/network/ws_manager.h"
#include "core/storage/app_database.h"
#include "core/sync/block_list.h"
#include "core/sync/sync_ports.h"

namespace ravok::sync {

class FriendsSyncManager {
 public:
  FriendsSyncManager(storage::AppDatabase& database, network::FriendApi& friends, network::UserApi& users,
                     network::WsManager& socket, FaceDirectory& faces, AvatarPictures& avatars, BlockList& blocks);
  ~FriendsSyncManager();

  // Loads the block list, follows the socket, and syncs at once when it is connected.
  QCoro::Task<void> start();
  QCoro::Task<void> dispose();
  // One full refresh; callers during one share it.
  QCoro::Task<void> refresh();
  // Completes after the first refresh of this run; asking while started and pending starts one.
  QCoro::Task<void> settled();
  // Whether the first refresh of this run has ended, without waiting or starting one.
  bool hasSettled() const { return settled_->done; }
  // Reads the own profile again; calls during a read fold into at most one more read.
  QCoro::Task<void> rereadOwnProfile();
  // Fires on every stop: screens mark themselves not synced and wait for `settled` again.
  Broadcast<std::monostate>& unsettled() { return unsettled_; }
  bool isStarted() const { return started_; }

 private:
  struct Completion {
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;
    void complete();
  };
  struct CompletionAwaiter {
    std::shared_ptr<Completion> completion;
    bool await_ready() const noexcept { return completion->done; }
    void await_suspend(std::coroutine_handle<> waiter) { completion->waiters.push_back(waiter); }
    void await_resume() const noexcept {}
  };

  void connectedSteps();
  QCoro::Task<void> refreshAndSettle(quint64 generation, std::shared_ptr<Completion> settled);
  QCoro::Task<void> refreshOnce(quint64 generation);
  QCoro::Task<void> readProfiles();
  QCoro::Task<void> readProfileOnce();

  storage::AppDatabase& database_;
  network::FriendApi& friends_;
  network::UserApi& users_;
  network::WsManager& socket_;
  FaceDirectory& faces_;
  AvatarPictures& avatars_;
  BlockList& blocks_;
  QMetaObject::Connection subscription_;
  bool started_ = false;
  quint64 generation_ = 0;
  std::shared_ptr<Completion> settled_ = std::make_shared<Completion>();
  std::unique_ptr<SharedFlight<void>> refreshing_ = std::make_unique<SharedFlight<void>>();
  SharedFlight<void> profileRead_;
  bool profileOwed_ = false;
  Broadcast<std::monostate> unsettled_;
};

}  // namespace ravok::sync
