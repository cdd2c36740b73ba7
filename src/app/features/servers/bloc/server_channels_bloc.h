#pragma once
// One server's channel list. A load shows the cached channels at once and then the service's;
// every read keeps the device's copy in step (secret channels the service no longer lists are
// wiped, gone channels lose their stored media, a server's first read here marks the secret
// channels the user reads as older than this device), marks each row with its unread and mention
// counts, and reports the channels that disappeared without the user deleting them. A permission
// change of this server, and every reconnection of the socket, read the list again with its roles.
// Creating, renaming, deleting and reordering go to the service and are followed by a full read;
// nothing changes before the service confirmed.
//
// Events run concurrently. Three guards keep overlapping handlers honest: the set of channels the
// user asked to delete keeps a racing read from reporting them as dropped; a counter of unread
// changes makes a read that raced with one redraw its marks once more; the redraw loop runs once
// at a time and again when the state changed while it computed. States compare by identity.
//
// Main thread.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/state_holder.h"
#include "core/network/server_api.h"
#include "core/network/server_records.h"
#include "core/storage/app_database.h"
#include "core/storage/draft_store.h"
#include "core/storage/secure_store.h"
#include "core/sync/attachment_ports.h"
#include "core/sync/community_unread_store.h"
#include "core/sync/secret_notices.h"
#include "core/sync/voice_presence.h"
#include "core/values/channel_badge.h"
#include "features/servers/bloc/server_badges_cubit.h"
#include "features/servers/text_line.h"

namespace ravok::servers {

// What the channel list asks of the service. The answers of the writes are not used: the list
// always comes from a fresh read.
class ChannelDirectory {
 public:
  virtual ~ChannelDirectory() = default;
  virtual QCoro::Task<QList<network::ChannelSummary>> listChannels(QString serverId) = 0;
  virtual QCoro::Task<void> createChannel(QString serverId, ChannelKind kind, QString name, QStringList readerIds) = 0;
  virtual QCoro::Task<void> renameChannel(QString channelId, QString name) = 0;
  virtual QCoro::Task<void> deleteChannel(QString channelId) = 0;
  virtual QCoro::Task<void> reorderChannels(QString serverId, QStringList channelIds) = 0;
  virtual QCoro::Task<QList<network::Role>> listRoles(QString serverId) = 0;
};

class ServiceChannelDirectory final : public ChannelDirectory {
 public:
  explicit ServiceChannelDirectory(network::ServerApi& api) : api_(api) {}
  QCoro::Task<QList<network::ChannelSummary>> listChannels(QString serverId) override;
  QCoro::Task<void> createChannel(QString serverId, ChannelKind kind, QString name, QStringList readerIds) override;
  QCoro::Task<void> renameChannel(QString channelId, QString name) override;
  QCoro::Task<void> deleteChannel(QString channelId) override;
  QCoro::Task<void> reorderChannels(QString serverId, QStringList channelIds) override;
  QCoro::Task<QList<network::Role>> listRoles(QString serverId) override;

 private:
  network::ServerApi& api_;
};

// Wipes what the device holds of a server's secret channels outside a set.
class ChannelSweep {
 public:
  virtual ~ChannelSweep() = default;
  virtual QCoro::Task<void> clearChannelsOutside(QString serverId, QSet<QString> keptChannelIds) = 0;
};

class NoticesChannelSweep final : public ChannelSweep {
 public:
  explicit NoticesChannelSweep(sync::SecretNotices& notices) : notices_(notices) {}
  QCoro::Task<void> clearChannelsOutside(QString serverId, QSet<QString> kept) override {
    return notices_.clearChannelsOutside(std::move(serverId), std::move(kept));
  }

 private:
  sync::SecretNotices& notices_;
};

// Whether a server's channels were read on this device before. An empty cache alone cannot tell:
// a server that had no channels at its last read has one too, and a secret channel made there
// later (here even) must not claim that its earlier messages predate the device.
class FirstSyncMarks {
 public:
  virtual ~FirstSyncMarks() = default;
  virtual QCoro::Task<bool> isDone(QString serverId) = 0;
  virtual QCoro::Task<void> markDone(QString serverId) = 0;
};

// The marks in the settings store, one entry per server.
class StoredFirstSyncMarks final : public FirstSyncMarks {
 public:
  explicit StoredFirstSyncMarks(storage::SecureStore& store) : store_(store) {}
  static QString keyOf(const QString& serverId) { return QStringLiteral("server_channels_synced_") + serverId; }
  QCoro::Task<bool> isDone(QString serverId) override;
  QCoro::Task<void> markDone(QString serverId) override;

 private:
  storage::SecureStore& store_;
};

struct ServerChannelsServices {
  ChannelDirectory& api;
  storage::AppDatabase& database;
  storage::DraftStore& drafts;
  ChannelLevels& levels;
  sync::MediaStore& media;
  sync::ServerPermissionsNudge& nudge;
  ChannelSweep& secrets;
  sync::CommunityUnreadStore& unread;
  FirstSyncMarks& marks;
  // Brings the server's unread marks up to date; not awaited. None: nothing is pulled.
  std::function<void(QString serverId)> pullUnread;
};

struct ServerChannelRow {
  QString id;
  ChannelKind kind = ChannelKind::text;
  QString name;
  std::optional<network::ReaderList> readers;  // secret channels
  std::optional<network::Permissions> permissions;
  int unread = 0;
  int mentions = 0;
  bool silenced = false;  // the channel's effective level is "never"

  ChannelBadge badge() const;
  // A secret channel whose reader list says the user does not read it.
  bool locked() const { return readers && !readers->isReader; }
  bool operator==(const ServerChannelRow&) const = default;
};

struct ServerChannelsInitial {};
struct ServerChannelsLoading {};
struct ServerChannelsReady {
  QList<ServerChannelRow> rows;  // the service's order, or the cache's (by position)
  // Channels this read lost without the user deleting them (empty in every other ready state).
  QStringList dropped;
  TextLine failureLine;  // empty: the last read or action went through
};
using ServerChannelsState = std::variant<ServerChannelsInitial, ServerChannelsLoading, ServerChannelsReady>;

struct ServerChannelsLoadRequested {};
struct ServerChannelsRefreshRequested {};
struct ServerChannelsPermissionsNudged {};
struct ServerChannelCreateRequested {
  ChannelKind kind = ChannelKind::text;
  QString name;
  QStringList readerIds;
};
struct ServerChannelRenameRequested {
  QString channelId;
  QString name;
};
struct ServerChannelDeleteRequested {
  QString channelId;
};
struct ServerChannelsReorderRequested {
  QStringList channelIds;
};
// Added by the holder itself when unread marks may have changed.
struct ServerChannelsUnreadChanged {};
using ServerChannelsEvent =
    std::variant<ServerChannelsLoadRequested, ServerChannelsRefreshRequested, ServerChannelsPermissionsNudged,
                 ServerChannelCreateRequested, ServerChannelRenameRequested, ServerChannelDeleteRequested,
                 ServerChannelsReorderRequested, ServerChannelsUnreadChanged>;

class ServerChannelsBloc final : public Bloc<ServerChannelsState, ServerChannelsEvent> {
 public:
  ServerChannelsBloc(ServerChannelsServices services, QString serverId, QObject* parent = nullptr);
  ~ServerChannelsBloc() override;

  const QString& serverId() const { return serverId_; }
  const ServerChannelsReady* ready() const { return std::get_if<ServerChannelsReady>(&state()); }
  // The listed channel's name, or none.
  std::optional<QString> channelName(const QString& channelId) const;

  // Asks for a refresh and ends with the next ready state (a failed read emits one too).
  QCoro::Task<ServerChannelsState> refresh();
  void close() override;

  // How many unread changes were heard; how many redraws ran.
  int unreadChanges() const { return unreadChanges_; }
  int redraws() const { return redraws_; }

 protected:
  EventMode modeOf(const ServerChannelsEvent&) const override { return EventMode::Concurrent; }
  QCoro::Task<void> handle(ServerChannelsEvent event) override;

 private:
  using Request = std::function<QCoro::Task<void>()>;

  void publish(ServerChannelsState next);
  QCoro::Task<void> onLoad();
  QCoro::Task<void> synchronise(QList<ServerChannelRow> previous, bool diff, bool roles);
  QCoro::Task<void> act(Request request, std::function<void()> refused);
  QCoro::Task<void> onUnreadChanged();
  QCoro::Task<void> redrawOnce();
  QCoro::Task<QList<ServerChannelRow>> readCache();
  QCoro::Task<QList<ServerChannelRow>> currentRows();
  QCoro::Task<QList<ServerChannelRow>> withUnread(QList<ServerChannelRow> rows);
  QCoro::Task<bool> isSilenced(QString channelId);
  void unreadChanged(const QSet<QString>& channelIds);

  ServerChannelsServices services_;
  QString serverId_;
  QHash<QString, bool> silencedCache_;
  QSet<QString> ownDeletions_;
  int unreadChanges_ = 0;
  int redraws_ = 0;
  quint64 stateSerial_ = 0;
  bool redrawing_ = false;
  bool redrawAgain_ = false;
  Subscription nudges_;
  Subscription unreadSub_;
  Subscription levelsSub_;
  QMetaObject::Connection secretUnread_;
};

// The cache's row of a channel summary, and back (a row of an unknown kind reads as none).
storage::CachedChannel cachedChannelOf(const network::ChannelSummary& channel);
std::optional<ServerChannelRow> channelRowOfCached(const storage::CachedChannel& cached);
ServerChannelRow channelRowOf(const network::ChannelSummary& channel);

}  // namespace ravok::servers
