#pragma once
// Fills the community unread store. The service keeps a read position per channel and counts
// nothing, so a pull reads each server's read positions and, for every channel with something
// unread, up to 100 messages after the position to find the latest message and the mentions of
// the user (tokens naming the user, everyone or a role the user holds, and answers to the user's
// own messages; before the user joined nothing mentions them). Every connection of the socket
// pulls every server; "channel_message" and "channel_message_deleted" keep the counts live. A
// message of a channel the store has never seen starts one full pull to learn its server.
//
// At most one pull per server and one roster read per server run at a time; callers meanwhile
// share them. Deleted ids seen on the socket are kept, so that a pull or an arrival that raced
// with the deletion does not bring the mention back. `dispose` raises a generation: a pull,
// roster read or arrival that ends after it changes nothing.
//
// Main thread. Failures: a failed server list, read-position list or history read changes
// nothing it could not determine (the channel's earlier mentions stay); a failed roster read
// falls back to the last known own record; bad socket payloads are dropped. Nothing throws to
// the caller.

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/shared_flight.h"
#include "core/network/server_api.h"
#include "core/network/server_invite_api.h"
#include "core/network/ws_manager.h"
#include "core/storage/token_storage.h"
#include "core/sync/community_unread_store.h"
#include "core/sync/viewed_threads.h"
#include "core/sync/window_state_source.h"
#include "shared/mentions/mention_tokens.h"

namespace ravok::sync {

// Messages a pull reads after a read position.
inline constexpr int kUnreadScanLimit = 100;

class CommunityUnreadSync {
 public:
  CommunityUnreadSync(network::WsManager& socket, CommunityUnreadStore& store, network::ReadPositionApi& positions,
                      network::ChannelApi& channels, network::ServerApi& servers, storage::SignedInDevice& device,
                      ViewedThreads& viewed, WindowStateSource& window);
  ~CommunityUnreadSync();

  // Follows the socket (each connection pulls everything) and pulls now when connected.
  void start();
  // Stops following, drops what runs and empties the store.
  QCoro::Task<void> dispose();
  // Brings one server's channels up to date; a call while one runs shares it.
  QCoro::Task<void> pull(QString serverId);
  // Brings every server the user is in up to date and forgets the others.
  QCoro::Task<void> pullAll();

 private:
  // The user as a member of one server.
  struct OwnMember {
    mentions::MentionIdentity identity;
    std::optional<QDateTime> joinedAt;
  };

  QCoro::Task<void> pullServer(QString serverId, quint64 generation);
  QCoro::Task<CommunityChannelPull> counted(network::ChannelReadPosition position, QString ownUserId, OwnMember me);
  QCoro::Task<OwnMember> readMe(QString serverId);
  QCoro::Task<OwnMember> readRoster(QString serverId, quint64 generation);
  QCoro::Task<QString> ownUserId();
  void onEvent(const network::WsEvent& event);
  QCoro::Task<void> onMessage(QJsonObject payload);
  QCoro::Task<void> fullPullForUnknownServer();
  static bool mentionsMe(const network::ChannelMessage& message, const mentions::MentionIdentity& me);

  network::WsManager& socket_;
  CommunityUnreadStore& store_;
  network::ReadPositionApi& positions_;
  network::ChannelApi& channels_;
  network::ServerApi& servers_;
  storage::SignedInDevice& device_;
  ViewedThreads& viewed_;
  WindowStateSource& window_;

  QMetaObject::Connection states_;
  QMetaObject::Connection events_;
  quint64 generation_ = 0;
  QHash<QString, std::shared_ptr<SharedFlight<void>>> pulls_;
  QHash<QString, OwnMember> members_;
  QHash<QString, std::shared_ptr<SharedFlight<OwnMember>>> rosterReads_;
  QSet<qint64> deletedIds_;
  QSet<QString> channelsOfUnknownServers_;
  std::shared_ptr<SharedFlight<void>> unknownServerPull_ = std::make_shared<SharedFlight<void>>();
  std::optional<QString> ownUserId_;
  // Gone with the sync: a read or pull that resumes after it touches nothing of it.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace ravok::sync
