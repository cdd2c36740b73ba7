/*
 * Keeps the friends' presence for the length of one connection and reports this device's own.
 * Events enter through FriendPresenceStore::apply, which publishes an id when that user's state
 * changes, and FriendPresenceSync clears the store whenever the socket changes state.
 * PresenceReporter funnels socket and window changes into report(), which compares with the last
 * value sent. Both start() methods may be called again without subscribing twice, and dispose()
 * makes a new start possible.
 */
#include "core/sync/presence.h"

namespace ravok::sync {

using network::WsConnectionState;

void FriendPresenceStore::apply(const QJsonObject& payload) {
  const QJsonValue user = payload.value(QLatin1String("user_id"));
  const QJsonValue state = payload.value(QLatin1String("state"));
  if (!user.isString() || user.toString().isEmpty() || !state.isString()) return;
  const QString id = user.toString();
  const QString word = state.toString();
  // Offline is held as the absence of an entry, which is what stateOf falls back to. Storing it
  // would make knows() answer true for a friend who is offline.
  if (word == QLatin1String("offline")) {
    drop(id);
    return;
  }
  FriendPresenceState next;
  if (word == QLatin1String("online")) {
    next = FriendPresenceState::online;
  } else if (word == QLatin1String("away")) {
    next = FriendPresenceState::away;
  } else {
    return;
  }
  const auto found = states_.constFind(id);
  // Repeats are silent: online, online, away publishes twice, not three times.
  if (found != states_.constEnd() && *found == next) return;
  states_.insert(id, next);
  changes_.publish(id);
}

FriendPresenceState FriendPresenceStore::stateOf(const QString& userId) const {
  return states_.value(userId, FriendPresenceState::offline);
}

void FriendPresenceStore::drop(const QString& userId) {
  if (states_.remove(userId) > 0) changes_.publish(userId);
}

void FriendPresenceStore::clear() {
  // The ids are copied and the map emptied before the first publish, so a listener sees all users
  // offline already and may change the store without disturbing the loop.
  const QList<QString> removed = states_.keys();
  states_.clear();
  for (const QString& id : removed) changes_.publish(id);
}

// The connection's context object is the socket, not this object, so Qt would keep calling the
// lambda with a dangling `this` if it weren't cut here.
FriendPresenceSync::~FriendPresenceSync() { QObject::disconnect(subscription_); }

void FriendPresenceSync::start() {
  if (!subscription_) {
    subscription_ = QObject::connect(&socket_, &network::WsManager::stateChanged, &socket_,
                                     [this](WsConnectionState) { store_.clear(); });
  }
  // A store filled before the start may hold states of a connection that has ended, and no
  // stateChanged signal would come to clear them.
  if (socket_.state() != WsConnectionState::Connected) store_.clear();
}

void FriendPresenceSync::dispose() {
  QObject::disconnect(subscription_);
  subscription_ = {};
  store_.clear();
}

PresenceReporter::~PresenceReporter() { QObject::disconnect(socketSubscription_); }

void PresenceReporter::start() {
  if (!socketSubscription_) {
    socketSubscription_ =
        QObject::connect(&socket_, &network::WsManager::stateChanged, &socket_, [this](WsConnectionState state) {
          // Reset before report(): with the old connection's true still held, a visible window
          // would compare as unchanged and the new connection would hear nothing.
          sentActive_ = false;
          if (state == WsConnectionState::Connected) report();
        });
  }
  if (!windowSubscription_.isActive()) {
    windowSubscription_ = window_.observeWindowState([this](AppWindowState) { report(); });
  }
  if (socket_.state() == WsConnectionState::Connected) report();
}

void PresenceReporter::dispose() {
  QObject::disconnect(socketSubscription_);
  socketSubscription_ = {};
  windowSubscription_.cancel();
  sentActive_ = false;
}

void PresenceReporter::report() {
  if (socket_.state() != WsConnectionState::Connected) return;
  const bool active = window_.windowState() != AppWindowState::hidden;
  // With a fresh false, a hidden window sends nothing; showing it sends true, and hiding it again
  // sends false.
  if (active == sentActive_) return;
  socket_.sendPresence(active);
  sentActive_ = active;
}

}  // namespace ravok::sync
