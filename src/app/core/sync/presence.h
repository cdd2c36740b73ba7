#pragma once
// Presence both ways. `PresenceReporter` tells the service whether this device is in use:
// "active" while the window shows, "idle" once it is hidden again, only while the socket is
// connected and only on a change (a new connection starts afresh, so a device that connects while
// hidden says nothing until it has once been active there). `FriendPresenceStore` keeps each
// friend's state from the "friend_presence" events the router hands it; `FriendPresenceSync`
// empties it on every change of the connection, since the states last one connection.
//
// Main thread. Malformed payloads are ignored; nothing here fails or retries.

#include <QHash>
#include <QJsonObject>
#include <QMetaObject>
#include <QString>

#include "core/base/broadcast.h"
#include "core/network/ws_manager.h"
#include "core/sync/window_state_source.h"
#include "core/values/friend_presence_state.h"

namespace ravok::sync {

using ravok::FriendPresenceState;

class FriendPresenceStore {
 public:
  void apply(const QJsonObject& payload);
  FriendPresenceState stateOf(const QString& userId) const;
  // Whether the store holds a state of the user (online or away).
  bool knows(const QString& userId) const { return states_.contains(userId); }
  // Forgets the user's state, publishing the id when there was one.
  void drop(const QString& userId);
  // Forgets every state, one published id per removed state.
  void clear();
  [[nodiscard]] Subscription changes(std::function<void(const QString&)> listener) {
    return changes_.listen(std::move(listener));
  }

 private:
  QHash<QString, FriendPresenceState> states_;
  Broadcast<QString> changes_;
};

class FriendPresenceSync {
 public:
  FriendPresenceSync(network::WsManager& socket, FriendPresenceStore& store) : socket_(socket), store_(store) {}
  ~FriendPresenceSync();
  void start();
  void dispose();

 private:
  network::WsManager& socket_;
  FriendPresenceStore& store_;
  QMetaObject::Connection subscription_;
};

class PresenceReporter {
 public:
  PresenceReporter(network::WsManager& socket, WindowStateSource& window) : socket_(socket), window_(window) {}
  ~PresenceReporter();
  void start();
  void dispose();

 private:
  void report();

  network::WsManager& socket_;
  WindowStateSource& window_;
  QMetaObject::Connection socketSubscription_;
  Subscription windowSubscription_;
  bool sentActive_ = false;
};

}  // namespace ravok::sync
