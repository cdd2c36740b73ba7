#pragma once
// The one list of the servers the signed-in user belongs to. A load shows the cached servers at
// once and then the service's; every synchronisation keeps the device's copy in step: the secret
// channels, cached servers, channels and roles, unread marks and stored media of servers the user
// no longer has go, every listed server's picture stamp is recorded and the pictures of unlisted
// ones pruned. A permission change of any server, and every reconnection of the socket, read the
// list again: nudges that come while a nudged read runs cause exactly one more. Leaving and
// deleting a server go to the service and are followed by a full read; nothing changes before the
// service confirmed.
//
// Events run concurrently. States compare by identity: every state is published, an equal one
// too. A failure never empties the list: it ends as ready with the previous rows and the failure's
// line. `clear` (another session) raises a generation: work begun before it writes and publishes
// nothing afterwards.
//
// Main thread.

#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/state_holder.h"
#include "core/network/server_api.h"
#include "core/network/server_records.h"
#include "core/storage/app_database.h"
#include "core/sync/attachment_ports.h"
#include "core/sync/community_unread_store.h"
#include "core/sync/secret_notices.h"
#include "core/sync/sync_ports.h"
#include "core/sync/voice_presence.h"
#include "features/servers/server_rows.h"
#include "features/servers/text_line.h"

namespace ravok::servers {

// What the list asks of the service.
class ServerDirectory {
 public:
  virtual ~ServerDirectory() = default;
  virtual QCoro::Task<QList<network::ServerSummary>> listServers() = 0;
  virtual QCoro::Task<network::ServerSummary> createServer(QString name) = 0;
  virtual QCoro::Task<void> leaveServer(QString serverId) = 0;
  virtual QCoro::Task<void> deleteServer(QString serverId) = 0;
};

class ServiceServerDirectory final : public ServerDirectory {
 public:
  explicit ServiceServerDirectory(network::ServerApi& api) : api_(api) {}
  QCoro::Task<QList<network::ServerSummary>> listServers() override { return api_.listServers(); }
  QCoro::Task<network::ServerSummary> createServer(QString name) override { return api_.createServer(std::move(name)); }
  QCoro::Task<void> leaveServer(QString serverId) override { return api_.leaveServer(std::move(serverId)); }
  QCoro::Task<void> deleteServer(QString serverId) override { return api_.deleteServer(std::move(serverId)); }

 private:
  network::ServerApi& api_;
};

// Erases what the device holds of the secret channels of servers outside a set.
class SecretChannelSweep {
 public:
  virtual ~SecretChannelSweep() = default;
  virtual QCoro::Task<void> clearServersOutside(QSet<QString> keptServerIds) = 0;
};

class NoticesSweep final : public SecretChannelSweep {
 public:
  explicit NoticesSweep(sync::SecretNotices& notices) : notices_(notices) {}
  QCoro::Task<void> clearServersOutside(QSet<QString> keptServerIds) override {
    return notices_.clearServersOutside(std::move(keptServerIds));
  }

 private:
  sync::SecretNotices& notices_;
};

struct ServerListServices {
  ServerDirectory& api;
  storage::AppDatabase& database;
  sync::FaceDirectory& faces;
  sync::AvatarPictures& pictures;
  sync::MediaStore& media;
  sync::ServerPermissionsNudge& nudge;
  SecretChannelSweep& secrets;
  sync::CommunityUnreadStore& unread;
};

struct ServerListInitial {};
// A load runs and has shown no cached rows yet.
struct ServerListLoading {};
struct ServerListReady {
  QList<ServerRow> servers;             // the service's order, or the cache's (oldest first)
  QList<TakenDownServerRow> takenDown;  // the service's order; none from the cache
  TextLine error;                       // the last action's failure; empty when it succeeded
};
using ServerListState = std::variant<ServerListInitial, ServerListLoading, ServerListReady>;

struct ServerListLoadRequested {};
struct ServerListRefreshRequested {};
struct ServerListLeaveRequested {
  QString serverId;
};
struct ServerListDeleteRequested {
  QString serverId;
};
// Sent by the holder itself when a nudge starts a read.
struct ServerListNudged {};
using ServerListEvent = std::variant<ServerListLoadRequested, ServerListRefreshRequested, ServerListLeaveRequested,
                                     ServerListDeleteRequested, ServerListNudged>;

class ServerListBloc final : public Bloc<ServerListState, ServerListEvent> {
 public:
  explicit ServerListBloc(ServerListServices services, QObject* parent = nullptr);

  // The ready state, or none.
  const ServerListReady* ready() const { return std::get_if<ServerListReady>(&state()); }
  bool isInitial() const { return std::holds_alternative<ServerListInitial>(state()); }

  // Asks for a refresh and ends with the next ready state.
  QCoro::Task<ServerListState> refresh();
  // Creates the server at the service, then asks for a refresh; a refusal reaches the caller and
  // asks for nothing.
  QCoro::Task<network::ServerSummary> createServer(QString name);
  // The service's list read afresh: the openable server of that id, or none. Errors reach the caller.
  QCoro::Task<std::optional<network::ServerSummary>> memberOf(QString serverId);

  // Another session starts: back to initial, and nothing begun before writes or publishes.
  void clear();
  void close() override;

  // Whether a nudged read runs (its loop's flag).
  bool nudgedReadRuns() const { return refetchRunning_; }

 protected:
  EventMode modeOf(const ServerListEvent&) const override { return EventMode::Concurrent; }
  QCoro::Task<void> handle(ServerListEvent event) override;

 private:
  void nudged();
  QCoro::Task<void> onLoad();
  QCoro::Task<void> refetch();
  QCoro::Task<void> onNudged();
  QCoro::Task<void> onLeaveOrDelete(QString serverId, bool deleting);
  // One full synchronisation; `previous` are the rows a failure keeps.
  QCoro::Task<void> synchronise(QList<ServerRow> previous, quint64 generation);
  // The rows of the ready state, else the cache's.
  QCoro::Task<QList<ServerRow>> previousRows();
  QCoro::Task<QList<ServerRow>> cachedRows();
  QList<TakenDownServerRow> currentTakenDown() const;

  ServerListServices services_;
  quint64 generation_ = 0;
  bool refetchRunning_ = false;
  bool nudgedAgain_ = false;
  Subscription changes_;
  Subscription reconnects_;
};

}  // namespace ravok::servers
