/*
 * Mirrors the friends and requests tables into one `FriendsState` and runs the friend verbs. Table
 * deliveries pass through `land`, which starts a wait for sync when both tables turn out empty.
 * Verbs on an existing request or friendship go through `act`, new requests through `send`; both
 * turn exceptions into a `LineChoice` and ask for a pull on success, leaving the lists to the
 * watches. Counters for sync stops and table deliveries let `awaitSync` recognise results that
 * were overtaken while it was suspended.
 */
#include "features/people/friends_cubit.h"

#include <QPointer>
#include <algorithm>

#include "core/base/task.h"
#include "core/network/api_exception.h"
#include "core/network/friend_api.h"
#include "core/storage/people_queries.h"
#include "core/sync/friends_sync.h"

namespace ravok::people {
namespace {

const LineChoice kSomethingWentWrong{QByteArrayLiteral("apiSomethingWentWrong")};
const LineChoice kUnknownName{QByteArrayLiteral("friendsUnknownName")};

// Splits the requests by direction, order kept; other directions land in neither list.
void withRequests(FriendsState& state, const std::vector<storage::FriendRequest>& requests) {
  state.incoming.clear();
  state.outgoing.clear();
  for (const storage::FriendRequest& request : requests) {
    if (request.direction == QLatin1String("in")) state.incoming.push_back(request);
    if (request.direction == QLatin1String("out")) state.outgoing.push_back(request);
  }
}

}  // namespace

bool FriendsState::isFriend(const QString& userId) const {
  return std::any_of(friends.begin(), friends.end(), [&](const storage::Friend& f) { return f.userId == userId; });
}

QCoro::Task<QString> ServiceFriendVerbs::sendRequest(QString username) { return api_.sendRequest(std::move(username)); }
QCoro::Task<QString> ServiceFriendVerbs::sendRequestById(QString userId) {
  return api_.sendRequestById(std::move(userId));
}
QCoro::Task<void> ServiceFriendVerbs::accept(QString userId) { return api_.accept(std::move(userId)); }
QCoro::Task<void> ServiceFriendVerbs::decline(QString userId) { return api_.decline(std::move(userId)); }
QCoro::Task<void> ServiceFriendVerbs::cancel(QString userId) { return api_.cancel(std::move(userId)); }
QCoro::Task<void> ServiceFriendVerbs::unfriend(QString userId) { return api_.unfriend(std::move(userId)); }

bool ManagerFriendsSyncing::hasSettled() const { return manager_.hasSettled(); }
QCoro::Task<void> ManagerFriendsSyncing::settled() { return manager_.settled(); }
QCoro::Task<void> ManagerFriendsSyncing::refresh() { return manager_.refresh(); }
Subscription ManagerFriendsSyncing::stops(std::function<void()> listener) {
  return manager_.unsettled().listen([listener = std::move(listener)](const std::monostate&) { listener(); });
}

FriendsCubit::FriendsCubit(storage::AppDatabase& database, FriendVerbs& verbs, FriendsSyncing& sync, QObject* parent)
    : Cubit(QStringLiteral("FriendsCubit"), FriendsState{}, parent), database_(database), verbs_(verbs), sync_(sync) {
  FriendsState initial;
  // Taken from sync at the start, so a holder made after the first pull ended can show empty lists
  // as loaded without another wait.
  initial.synced = sync_.hasSettled();
  setState(std::move(initial));
  QPointer<FriendsCubit> self(this);
  friendsWatch_ = storage::watchFriends(database_, [self](const std::vector<storage::Friend>& friends) {
    if (!self || self->isClosed()) return;
    // Counted so that `awaitSync` can tell that a delivery came in while it was reading the same
    // table.
    ++self->friendsDeliveries_;
    // Copying the whole state keeps the fields this watch does not own, such as `pending` and
    // `actionError`.
    FriendsState next = self->state();
    next.friends = friends;
    next.friendsLoaded = true;
    self->land(std::move(next));
  });
  requestsWatch_ = storage::watchFriendRequests(database_, [self](const std::vector<storage::FriendRequest>& requests) {
    if (!self || self->isClosed()) return;
    ++self->requestsDeliveries_;
    FriendsState next = self->state();
    withRequests(next, requests);
    next.requestsLoaded = true;
    self->land(std::move(next));
  });
  stops_ = sync_.stops([self] {
    if (!self || self->isClosed()) return;
    // The raised generation makes a suspended `awaitSync` leave without touching the state. Since
    // that wait no longer counts, the flag is cleared too, and the next delivery of empty tables
    // can start a new one.
    ++self->generation_;
    self->waitingForSync_ = false;
    FriendsState next = self->state();
    next.synced = false;
    self->setState(std::move(next));
  });
}

FriendsCubit::~FriendsCubit() = default;

void FriendsCubit::land(FriendsState next) {
  // The test looks at `next`, not at the current state. If friends arrive empty first,
  // `requestsLoaded` is still false and nothing starts; the empty requests delivery then starts
  // the wait. With a single stored row no wait is needed, because `loaded()` is already true.
  if (!next.synced && next.friendsLoaded && next.requestsLoaded && next.isEmpty() && !waitingForSync_) {
    waitingForSync_ = true;
    launch(QStringLiteral("wait for sync"), awaitSync());
  }
  setState(std::move(next));
}

// Ends the "not known yet" phase of an empty state. It reads both tables itself, because the
// watches may not have delivered the pull's rows yet; setting `synced` over lists that are still
// empty would show "no friends" for a moment.
QCoro::Task<void> FriendsCubit::awaitSync() {
  QPointer<FriendsCubit> self(this);
  const quint64 generation = generation_;
  co_await sync_.settled();
  if (!self || isClosed() || generation != generation_) co_return;
  // Noted before the reads. If the friends count goes from 3 to 4 during a read, the watch has
  // already set that list, and the result read here is dropped below instead of overwriting it.
  const quint64 friendsSeen = friendsDeliveries_;
  const quint64 requestsSeen = requestsDeliveries_;
  // An empty optional means the read did not happen, which differs from a table read as empty. If
  // the second read throws, the friends from the first are still used.
  std::optional<std::vector<storage::Friend>> friends;
  std::optional<std::vector<storage::FriendRequest>> requests;
  try {
    auto readFriends = [](storage::Connection& c) { return storage::getFriends(c); };
    friends = co_await database_.run(std::move(readFriends));
    auto readRequests = [](storage::Connection& c) { return storage::getFriendRequests(c); };
    requests = co_await database_.run(std::move(readRequests));
  } catch (...) {
    // Whatever was read still counts; the state is synced all the same.
  }
  // Checked again because each database read is another suspension in which the holder can go,
  // close or see a stop.
  if (!self || isClosed() || generation != generation_) co_return;
  FriendsState next = state();
  next.synced = true;
  if (friends && friendsDeliveries_ == friendsSeen) next.friends = std::move(*friends);
  if (requests && requestsDeliveries_ == requestsSeen) withRequests(next, *requests);
  setState(std::move(next));
}

void FriendsCubit::startPull() { runDetached(QStringLiteral("friends pull"), sync_.refresh()); }

// Runs one verb for one person. `pending` is keyed by user id alone, so a decline during a running
// accept for the same person is dropped as well, and its caller gets no refusal.
QCoro::Task<std::optional<LineChoice>> FriendsCubit::act(QString userId, Call call) {
  if (state().pending.contains(userId)) co_return std::nullopt;
  QPointer<FriendsCubit> self(this);
  FriendsState busy = state();
  busy.pending.insert(userId);
  setState(std::move(busy));
  std::optional<LineChoice> refusal;
  // C++ forbids `co_await` inside a catch handler, so the exception is kept here and handled after
  // it, where the refresh can be awaited.
  std::exception_ptr failure;
  try {
    co_await call(userId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    startPull();
  } else {
    const std::optional<network::ApiException> error = network::apiExceptionOf(failure);
    // A generic not-found counts as done: the lists are out of date, so they are pulled instead of
    // reporting a refusal. This pull is awaited, which keeps the person pending until it ends;
    // after a success the pull is detached and `pending` clears without it.
    if (error && network::isGenericNotFound(*error)) {
      co_await sync_.refresh();
    } else {
      refusal = error ? LineChoice{QByteArray(network::friendRefusalId(*error))} : kSomethingWentWrong;
    }
  }
  if (!self || isClosed()) co_return refusal;
  // Read afresh, since tables may have delivered and other verbs may have started during the wait;
  // reusing `busy` would undo their changes.
  FriendsState done = state();
  done.pending.remove(userId);
  // A success leaves an earlier error in place; `clearActionError` is what removes it.
  if (refusal) done.actionError = refusal;
  setState(std::move(done));
  co_return refusal;
}

// Unlike `act`, this touches neither `pending` nor `actionError`: the caller alone learns of the
// refusal and has to guard against double sends. Here a generic not-found means the person is
// unknown, so it is reported.
QCoro::Task<std::optional<LineChoice>> FriendsCubit::send(std::function<QCoro::Task<QString>()> call) {
  try {
    co_await call();
  } catch (...) {
    const std::optional<network::ApiException> error = network::apiExceptionOf(std::current_exception());
    if (!error) co_return std::optional<LineChoice>(kSomethingWentWrong);
    if (network::isGenericNotFound(*error)) co_return std::optional<LineChoice>(kUnknownName);
    co_return std::optional<LineChoice>(LineChoice{QByteArray(network::friendRefusalId(*error))});
  }
  startPull();
  co_return std::nullopt;
}

QCoro::Task<std::optional<LineChoice>> FriendsCubit::sendRequest(QString username) {
  // The name is captured by value because this function returns while the request may still be
  // running; `send` keeps the closure in its own coroutine frame.
  return send([this, username] { return verbs_.sendRequest(username); });
}

QCoro::Task<std::optional<LineChoice>> FriendsCubit::sendRequestById(QString userId) {
  return send([this, userId] { return verbs_.sendRequestById(userId); });
}

QCoro::Task<std::optional<LineChoice>> FriendsCubit::accept(QString userId) {
  return act(std::move(userId), [this](QString id) { return verbs_.accept(std::move(id)); });
}

QCoro::Task<std::optional<LineChoice>> FriendsCubit::decline(QString userId) {
  return act(std::move(userId), [this](QString id) { return verbs_.decline(std::move(id)); });
}

QCoro::Task<std::optional<LineChoice>> FriendsCubit::cancel(QString userId) {
  return act(std::move(userId), [this](QString id) { return verbs_.cancel(std::move(id)); });
}

QCoro::Task<std::optional<LineChoice>> FriendsCubit::unfriend(QString userId) {
  return act(std::move(userId), [this](QString id) { return verbs_.unfriend(std::move(id)); });
}

QCoro::Task<void> FriendsCubit::refresh() { co_await sync_.refresh(); }

void FriendsCubit::clearActionError() {
  if (!state().actionError) return;
  FriendsState next = state();
  next.actionError.reset();
  setState(std::move(next));
}

void FriendsCubit::close() {
  // The sources are cancelled before the base closes. A verb still running is not cancelled; `act`
  // sees `isClosed` when it ends and leaves the state alone.
  friendsWatch_.cancel();
  requestsWatch_.cancel();
  stops_.cancel();
  Cubit::close();
}

}  // namespace ravok::people
