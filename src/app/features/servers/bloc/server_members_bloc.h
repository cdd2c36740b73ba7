#pragma once
// One server's people as its members page, member list, user cards and member verbs show them:
// the members (bots included), the bans, the roles and the caller's own place among them; and
// every moderation action one member can take on another (kick, ban, unban, roles, ownership, a
// bot's read-all switch, server mute, voice move and disconnect) plus leaving the server. Every
// action goes to the service first and is followed by a full re-read: nothing changes on screen
// before the service confirms. A "server_members_changed" or "bot_commands_changed" for this
// server re-reads a ready roster; a permission change of this server (or every server after the
// socket came back) re-reads the roles and the roster in any status.
//
// Events run concurrently: a handler that waits does not hold back the next, and each emit copies
// the state current at that moment. Of overlapping re-reads, a result is dropped once a re-read
// that started later has been shown, so a bulk kick's last re-read is never undone by an earlier
// one that answered late. A failed first load (or a failed re-read after a doorbell, a nudge or a
// successful action) is `error`; a failed action, leave or refresh is `actionError`, a new line on
// every failure, kept as a function of the text table so that it follows the language. States
// compare by identity: every state is published.
//
// Main thread. Writing the roster's faces into the face directory is side work: its failure is
// logged and the re-read still ends in `ready`.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/state_holder.h"
#include "core/network/bot_api.h"
#include "core/network/server_api.h"
#include "core/network/server_permissions.h"
#include "core/network/server_records.h"
#include "core/storage/token_storage.h"
#include "core/sync/sync_ports.h"
#include "core/sync/voice_presence.h"
#include "features/servers/channel_chat/channel_chat_ports.h"
#include "features/servers/member_voice_moves.h"
#include "features/servers/role_ladder.h"
#include "features/servers/text_line.h"

namespace ravok::servers {

enum class ServerMembersStatus { loading, ready, error };

struct ServerMembersState {
  ServerMembersStatus status = ServerMembersStatus::loading;
  QList<network::ServerMember> members;  // bots included, in the service's order
  QList<network::ServerBan> bans;        // empty when the caller may not ban
  QList<network::Role> roles;
  QString selfUserId;  // empty when no user id is stored
  TextLine error;      // why the last full load failed; never cleared, `status` decides
  TextLine actionError;
  // Raised with every new `actionError`, so that each failure is told once.
  quint64 actionErrorSerial = 0;
  bool left = false;  // the caller has left the server; never turns false again

  // The caller's own member, or none.
  std::optional<network::ServerMember> self() const;
  // Member until the roster holds the caller.
  network::ServerRole callerRole() const;
  Rank callerRank() const;
  // The roles the caller may hand out, in the state's order.
  QList<network::Role> assignable() const;
  // The roles the member holds, in ladder order.
  QList<network::Role> rolesOf(const network::ServerMember& member) const;
  // The last member with that id, or none.
  std::optional<network::ServerMember> memberById(const QString& userId) const;
};

// What the holder needs of the service.
class ServerMembersService {
 public:
  virtual ~ServerMembersService() = default;
  virtual QCoro::Task<QList<network::ServerMember>> listMembers(QString serverId) = 0;
  virtual QCoro::Task<QList<network::ServerBan>> listBans(QString serverId) = 0;
  virtual QCoro::Task<QList<network::Role>> listRoles(QString serverId) = 0;
  virtual QCoro::Task<void> kickMember(QString serverId, QString userId) = 0;
  virtual QCoro::Task<void> banMember(QString serverId, QString userId) = 0;
  virtual QCoro::Task<void> unbanMember(QString serverId, QString userId) = 0;
  virtual QCoro::Task<void> voiceMuteMember(QString serverId, QString userId) = 0;
  virtual QCoro::Task<void> voiceUnmuteMember(QString serverId, QString userId) = 0;
  virtual QCoro::Task<void> voiceDisconnectMember(QString serverId, QString userId) = 0;
  virtual QCoro::Task<void> voiceMoveMember(QString serverId, QString userId, QString channelId) = 0;
  virtual QCoro::Task<void> assignRole(QString serverId, QString userId, QString roleId) = 0;
  virtual QCoro::Task<void> removeRole(QString serverId, QString userId, QString roleId) = 0;
  virtual QCoro::Task<void> setBotReadAll(QString serverId, QString botUserId, bool on) = 0;
  virtual QCoro::Task<void> transferOwnership(QString serverId, QString newOwnerId) = 0;
  virtual QCoro::Task<void> leaveServer(QString serverId) = 0;
  // The bot's add screen as the service answers it.
  virtual QCoro::Task<QJsonObject> botAddScreen(QString botHandle) = 0;
};

// The service's server client.
class ServiceServerMembers final : public ServerMembersService {
 public:
  explicit ServiceServerMembers(network::ServerApi& api) : api_(api) {}
  QCoro::Task<QList<network::ServerMember>> listMembers(QString s) override { return api_.listMembers(std::move(s)); }
  QCoro::Task<QList<network::ServerBan>> listBans(QString s) override { return api_.listBans(std::move(s)); }
  QCoro::Task<QList<network::Role>> listRoles(QString s) override { return api_.listRoles(std::move(s)); }
  QCoro::Task<void> kickMember(QString s, QString u) override { return api_.kickMember(std::move(s), std::move(u)); }
  QCoro::Task<void> banMember(QString s, QString u) override { return api_.banMember(std::move(s), std::move(u)); }
  QCoro::Task<void> unbanMember(QString s, QString u) override { return api_.unbanMember(std::move(s), std::move(u)); }
  QCoro::Task<void> voiceMuteMember(QString s, QString u) override {
    return api_.voiceMuteMember(std::move(s), std::move(u));
  }
  QCoro::Task<void> voiceUnmuteMember(QString s, QString u) override {
    return api_.voiceUnmuteMember(std::move(s), std::move(u));
  }
  QCoro::Task<void> voiceDisconnectMember(QString s, QString u) override {
    return api_.voiceDisconnectMember(std::move(s), std::move(u));
  }
  QCoro::Task<void> voiceMoveMember(QString s, QString u, QString c) override {
    return api_.voiceMoveMember(std::move(s), std::move(u), std::move(c));
  }
  QCoro::Task<void> assignRole(QString s, QString u, QString r) override {
    return api_.assignRole(std::move(s), std::move(u), std::move(r));
  }
  QCoro::Task<void> removeRole(QString s, QString u, QString r) override {
    return api_.removeRole(std::move(s), std::move(u), std::move(r));
  }
  QCoro::Task<void> setBotReadAll(QString s, QString b, bool on) override {
    return api_.setBotReadAll(std::move(s), std::move(b), on);
  }
  QCoro::Task<void> transferOwnership(QString s, QString u) override {
    return api_.transferOwnership(std::move(s), std::move(u));
  }
  QCoro::Task<void> leaveServer(QString s) override { return api_.leaveServer(std::move(s)); }
  QCoro::Task<QJsonObject> botAddScreen(QString h) override { return api_.botAddScreen(std::move(h)); }

 private:
  network::ServerApi& api_;
};

// The server ids of the socket's "server_members_changed" and "bot_commands_changed" events; the
// maker reads them from the socket.
class ServerDoorbells {
 public:
  virtual ~ServerDoorbells() = default;
  [[nodiscard]] virtual Subscription onMembersChanged(std::function<void(const QString& serverId)> listener) = 0;
  [[nodiscard]] virtual Subscription onBotCommandsChanged(std::function<void(const QString& serverId)> listener) = 0;
};

struct ServerMembersServices {
  ServerMembersService& api;
  storage::SignedInDevice& tokens;
  sync::FaceDirectory* faces = nullptr;  // none: names are not written anywhere
  RoleCache& roleCache;
  ServerDoorbells& doorbells;
  sync::ServerPermissionsNudge& nudge;
};

struct ServerMembersLoadRequested {};
struct ServerMembersRefreshRequested {};
struct ServerMembersPermissionsNudged {};
// Added by the holder itself when the socket rings for this server.
struct ServerMembersDoorbellRang {};
struct ServerMemberKickRequested {
  QString userId;
};
struct ServerMemberBanRequested {
  QString userId;
};
struct ServerMemberUnbanRequested {
  QString userId;
};
struct ServerMemberVoiceMuteRequested {
  QString userId;
  bool muted = true;  // false lifts the mute
};
struct ServerMemberVoiceDisconnectRequested {
  QString userId;
};
struct ServerMemberVoiceMoveRequested {
  QString userId;
  QString channelId;
};
struct ServerMemberRoleAssigned {
  QString userId;
  QString roleId;
};
struct ServerMemberRoleRemoved {
  QString userId;
  QString roleId;
};
struct ServerBotReadAllRequested {
  QString botUserId;
  bool on = false;
};
struct ServerOwnershipTransferRequested {
  QString userId;
};
struct ServerLeaveRequested {};
using ServerMembersEvent =
    std::variant<ServerMembersLoadRequested, ServerMembersRefreshRequested, ServerMembersPermissionsNudged,
                 ServerMembersDoorbellRang, ServerMemberKickRequested, ServerMemberBanRequested,
                 ServerMemberUnbanRequested, ServerMemberVoiceMuteRequested, ServerMemberVoiceDisconnectRequested,
                 ServerMemberVoiceMoveRequested, ServerMemberRoleAssigned, ServerMemberRoleRemoved,
                 ServerBotReadAllRequested, ServerOwnershipTransferRequested, ServerLeaveRequested>;

class ServerMembersBloc final : public Bloc<ServerMembersState, ServerMembersEvent>, public MemberVoiceMoves {
 public:
  // Subscribes at once; nothing is read until an event arrives. `permissions` none holds none.
  ServerMembersBloc(ServerMembersServices services, std::optional<network::Permissions> permissions, QString serverId,
                    QObject* parent = nullptr);

  const QString& serverId() const { return serverId_; }
  const std::optional<network::Permissions>& permissions() const { return permissions_; }

  // Pull-to-refresh: re-reads keeping the lists on failure; the first later state that is not
  // loading (the current one when the holder closes first).
  QCoro::Task<ServerMembersState> refresh();
  // What the bot asks for when added; failures reach the caller.
  QCoro::Task<network::BotAsk> readBotAsk(QString botHandle);

  void close() override;
  // The move-to-channel sheet's request.
  void requestVoiceMove(const QString& userId, const QString& channelId) override {
    add(ServerMemberVoiceMoveRequested{userId, channelId});
  }

 protected:
  EventMode modeOf(const ServerMembersEvent&) const override { return EventMode::Concurrent; }
  QCoro::Task<void> handle(ServerMembersEvent event) override;

 private:
  QCoro::Task<void> load();
  // The service's roles (written to the cache), else the cached ones, else those held.
  QCoro::Task<void> readRoles();
  QCoro::Task<void> reload(bool keepOnFailure);
  QCoro::Task<void> writeFaces(QList<network::ServerMember> members);
  QCoro::Task<QList<network::ServerBan>> readBans();
  // Sends the request; a refusal becomes `actionError`, a success is followed by a re-read.
  QCoro::Task<void> act(std::function<QCoro::Task<void>()> request);
  QCoro::Task<void> leave();
  bool mayBan() const;

  ServerMembersServices services_;
  const std::optional<network::Permissions> permissions_;
  const QString serverId_;
  // Re-reads are numbered as they start; the newest whose outcome was shown.
  quint64 reloadsStarted_ = 0;
  quint64 newestShown_ = 0;
  // While loading, the number of re-reads started when the members doorbell last rang.
  std::optional<quint64> rangWhileLoading_;
  Subscription nudges_;
  Subscription membersChanged_;
  Subscription botCommandsChanged_;
};

}  // namespace ravok::servers
