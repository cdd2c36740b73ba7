#pragma once
// The loopback service's REST side without its transport: every request passes the same pipeline
// (app version, throttles, route, bearer token, suspension, body) before its handler runs, and
// every refusal leaves as the service's error body {"message", "code", "details"}.

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/base/clock.h"
#include "dev_service.h"
#include "permission_model.h"
#include "sqlite_db.h"

namespace ravok::devservice {

// A refusal; thrown by handlers and turned into the error body.
struct ApiError {
  int status;
  QString code;
  QString message;
  QJsonObject details = {};

  QJsonObject body() const;
};

// The signed-in device behind an access token.
struct Caller {
  QString userId;
  qint64 deviceId = 0;
};

struct HttpCall {
  QByteArray method;                      // upper case
  QString path;                           // still percent-encoded
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
  QUrlQuery query;
};

struct ApiReply {
  int status = 200;
  QJsonObject body;
  // A body that is not JSON (a picture), with its type; 304 has neither.
  std::optional<QByteArray> raw = std::nullopt;
  QByteArray contentType = {};
  QList<std::pair<QByteArray, QByteArray>> headers = {};
};

// A published prekey as it arrives: id, encoded public key, signature (may be empty).
struct PrekeyIn {
  qint64 id = 0;
  QByteArray publicKey;
  QByteArray signature;
};

// The keys a device presents when it signs in or verifies its account.
struct DeviceKeys {
  QByteArray signingKey;
  QByteArray agreementKey;
  QByteArray signature;
  PrekeyIn weekly;
  PrekeyIn pqWeekly;
};

class BlobStore;

class ServiceCore {
 public:
  ServiceCore(const DevServiceOptions& options, Clock& clock, std::unique_ptr<SqliteDb> db);

  // The whole REST pipeline; never throws.
  ApiReply handle(const HttpCall& call);

  // Checks a socket upgrade on "/v1/ws" with its token; the refusal to answer with, or the device.
  // A suspended account is admitted (its socket is then closed with the reason "suspended").
  // An account whose sockets are cut is refused with 503 "SOCKET_CUT" until the cut ends.
  std::variant<ApiError, Caller> admitSocket(const HttpCall& call, const QString& token);
  // Refuses the account's socket upgrades until `untilMs` (an outage of that user alone).
  void cutSockets(const QString& userId, qint64 untilMs) { cutUntil_.insert(userId, untilMs); }
  // The device of a valid access token, or the refusal.
  std::variant<ApiError, Caller> authenticate(const QString& token);
  bool isSuspended(const QString& userId);

  SqliteDb& db() { return *db_; }
  Clock& clock() { return clock_; }
  QString usernameOf(const QString& userId);
  // Active devices of a user, oldest first.
  QList<qint64> activeDevices(const QString& userId);
  // Members of a conversation in the order they joined; empty when it does not exist.
  QStringList conversationMembers(const QString& conversationId);
  struct SecretChannel {
    QString serverId;
    QStringList readers;
  };
  // None when the id names no secret channel.
  std::optional<SecretChannel> secretChannel(const QString& channelId);
  // The user and everyone who shares a conversation or a secret channel with them.
  QStringList audienceOf(const QString& userId);
  // "direct" or "group"; empty when the conversation does not exist.
  QString conversationType(const QString& conversationId);
  bool isDeleted(const QString& userId);
  // Whether `blocker` blocked `blocked`.
  bool blocks(const QString& blocker, const QString& blocked);
  struct Channel {
    QString serverId;
    QString kind;
  };
  std::optional<Channel> channel(const QString& channelId);
  bool isServerMember(const QString& serverId, const QString& userId);
  // People (user_routes.cpp): whether the user chose to appear offline to friends, and whether
  // two users are friends.
  bool appearsOffline(const QString& userId);
  bool areFriends(const QString& a, const QString& b);
  // Community (community_routes.cpp): the members of a server, a plain channel message as the
  // socket and history hand it out, and a server's take-down by the operators.
  QStringList serverMemberIds(const QString& serverId);
  // A channel message as `viewer` reads it (their own reactions marked "me").
  QJsonObject channelMessageOf(qint64 messageId, const QString& viewer = {});
  void takeDownServer(const QString& serverId, const QString& reason);
  // The server of a channel, read whole; none when there is no such channel.
  std::optional<ServerModel> serverOfChannel(const QString& channelId);
  // A test bot seated somewhere: whether it answers, and which of its commands answer privately.
  struct TestBot {
    bool online = true;
    QSet<QString> privateCommands;
    QSet<QString> commands;
  };
  std::optional<TestBot> testBot(const QString& userId);

  // Bot makers and their bots (bot_routes.cpp). A bot's program proves its key against `verifier`.
  // A bot found by its username or its id (bot_server_routes.cpp), with its maker's choices.
  struct BotFacts {
    QString id;
    QString username;
    std::optional<QString> displayName;
    std::optional<QString> about;
    QJsonObject ask;
    QString whoCanAdd = QStringLiteral("anyone");
    QString makerId;  // empty for a seated test bot
  };
  std::optional<BotFacts> botByName(const QString& name);
  struct BotKey {
    QByteArray verifier;
    qint64 generation = 0;
    qint64 commandLimit = 50;
  };
  void grantMaker(const QString& userId, qint64 limit);
  void revokeMaker(const QString& userId);
  // The "maker" object of GET /v1/users/me; none for an account that is not a maker.
  std::optional<QJsonObject> makerGrantOf(const QString& userId);
  // None for a bot no maker made here (a seated test bot).
  std::optional<BotKey> botKey(const QString& botId);
  bool botSwitchedOff(const QString& botId);
  // The commands a bot offers, as the menu and the profile show them.
  QJsonArray botCommandsOf(const QString& botId);
  // A new command list; the bot's servers hear "bot_commands_changed".
  void setBotCommands(const QString& botId, const QJsonArray& commands);
  // The program of a bot must go: its key changed, the bot was deleted or switched off.
  std::function<void(const QString& botId)> letBotGo;

  // A refusal a device's next sends get instead of being relayed.
  struct ScriptedRefusal {
    QString code;
    std::optional<int> retryAfterSeconds;
    int count = 1;
  };
  // The refusal for the device's next send, used up by this call; none when none is set.
  std::optional<ScriptedRefusal> takeScriptedRefusal(qint64 deviceId);

  // Hooks to the socket side.
  std::function<void(qint64 deviceId)> onDeviceRevoked;
  // A device of the user was added or signed out.
  std::function<void(const QString& userId)> onDevicesChanged;
  std::function<void(const QString& userId)> onSuspended;
  // What the user's friends see of their presence may have changed (appear offline).
  std::function<void(const QString& userId)> onPresenceShown;
  // The friendship or request between two users changed; `ended` when a friendship ended.
  std::function<void(const QString& a, const QString& b, bool ended)> onFriendshipChanged;
  std::function<void(qint64 deviceId)> onPrekeysLow;
  // An event for every device of the users; `kept` ones carry a "message_id" and stay until each
  // device acknowledges them.
  std::function<void(const QStringList& userIds, const QString& type, const QJsonObject& payload, bool kept)> onEvent;
  // The SFU behind the token routes: its address, a token for an identity and room, the number
  // of participants in a room.
  struct SfuPort {
    std::function<QString()> url;
    std::function<QString(const QString& identity, const QString& room, qint64 expiresAtMs)> sign;
    std::function<int(const QString& room)> occupancy;
  } sfu;
  // The voice rooms of the socket side: the voice channel of a server a user is in now, moving
  // and disconnecting them by a moderator, and telling a channel's roster again (a server mute).
  struct VoicePort {
    std::function<std::optional<QString>(const QString& serverId, const QString& userId)> channelOf;
    std::function<void(const QString& userId, const QString& toChannelId, const QString& byUserId)> move;
    std::function<void(const QString& userId, const QString& byUserId)> disconnect;
    std::function<void(const QString& channelId)> retell;
    // A voice channel was deleted; `viewers` saw it before.
    std::function<void(const QString& channelId, const QString& serverId, const QStringList& viewers)> closed;
  } voice;

  // The blob store the attachment routes hand out URLs of; set before the first request.
  void setBlobStore(BlobStore* store);
  // A picture of a face ("user", "group" or "server"); empty bytes remove it. The new stamp.
  QString setPicture(const QString& kind, const QString& id, const QByteArray& bytes);
  void expireBlob(const QString& storageKey);
  // What happened to uploads, one line each: "mint <id>", "part <id> <n>", "whole <id>",
  // "thumb <id>", "commit <id> <n,n,...>" (or "commit <id> whole"), "abandon <id>".
  const QStringList& attachmentLog() const { return attachmentLog_; }

  // Test controls (see DevService).
  QString mailedCode(const QString& email) const { return mailbox_.value(email.trimmed().toLower()); }
  QString userIdOf(const QString& email);
  void suspend(const QString& userId, const QString& reason);
  void liftSuspension(const QString& userId);
  std::optional<QString> voipPushTokenOf(qint64 deviceId);
  void requireAppVersion(const QString& minimum, const QString& updateUrl);
  void throttle(const QString& method, const QString& route, int retryAfterSeconds, const QString& code);
  void clearThrottles() { throttles_.clear(); }
  // How many requests reached the route "<METHOD> <pattern>" so far (the table's pattern, such as
  // "GET /v1/channels/{id}/commands").
  int requestsTo(const QString& route) const { return requestCounts_.value(route); }
  void setDeviceLimit(int limit) { options_.deviceLimit = limit; }
  void setMailFails(bool fails) { mailFails_ = fails; }
  void refuseSends(qint64 deviceId, const ScriptedRefusal& refusal) { scriptedRefusals_[deviceId] = refusal; }
  // The account goes (see deletion_routes.cpp): its devices are signed out, what it holds is
  // removed but its channel messages, and its profile says "deleted".
  void deleteAccount(const QString& userId);
  // `botId` (a test bot) was made by `makerId`: it goes with the maker's account.
  void setBotMaker(const QString& botId, const QString& makerId);
  // Every "table.column=rows" whose value is the id.
  QStringList holdingsOf(const QString& userId);
  // Feedback is refused with 429 "FEEDBACK_LIMITED" while set.
  void setFeedbackLimited(bool limited) { feedbackLimited_ = limited; }
  // Reports are refused with 429 "REPORTS_LIMITED" while set.
  void setReportsLimited(bool limited) { reportsLimited_ = limited; }
  // The request bodies of the user's reports as they came, oldest first.
  QList<QJsonObject> reportsOf(const QString& userId);
  // Two accounts become friends at once (both are told); an account joins a server as a member.
  void befriend(const QString& a, const QString& b);
  void seatUser(const QString& serverId, const QString& userId);
  // "TYPE VERSION PLATFORM WORDS" of each feedback the user sent, oldest first.
  QStringList feedbackOf(const QString& userId);
  void setPeopleLimits(const PeopleLimits& limits) {
    options_.peopleLimits = limits;
    avatarChanges_.clear();
  }
  void markAsBot(const QString& userId);
  void setGroupLimits(const GroupLimits& limits) {
    options_.groupLimits = limits;
    groupCounts_.clear();
  }
  // Servers (server_controls.cpp; see DevService).
  QString inviteCodeOf(const QString& serverId) { return inviteCode(serverId, false); }
  QString makeChannel(const QString& serverId, const QString& kind, const QString& name);
  QStringList seatMembers(const QString& serverId, int count, const QString& prefix);
  QString seatTestBot(const QString& serverId, const QString& username, const QJsonArray& commands, bool online);
  void setBotOnline(const QString& botUserId, bool online);
  void seedMessages(const QString& channelId, int count);
  void setServerLimits(const ServerLimits& limits) {
    options_.serverLimits = limits;
    groupCounts_.clear();
  }
  void throttleInvites(int retryAfterSeconds);

 private:
  QHash<QString, qint64> cutUntil_;
  struct Request {
    QByteArray method;   // upper case
    QStringList params;  // path parameters, decoded, in order
    QJsonObject body;
    QByteArray raw;  // the body as it came (a picture)
    std::optional<Caller> caller;
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QUrlQuery query;
  };
  using Handler = ApiReply (ServiceCore::*)(const Request&);
  struct Route {
    QByteArray method;
    QString pattern;
    QStringList segments;
    bool authenticated;
    bool hasBody;
    Handler handler;
  };
  struct Throttle {
    QByteArray method;
    QString route;
    int retryAfterSeconds;
    QString code;
  };

  void addRoute(const char* method, const char* pattern, bool authenticated, bool hasBody, Handler handler);
  std::optional<ApiError> gate(const HttpCall& call, const QString& route) const;
  ApiReply dispatch(const HttpCall& call);

  // Accounts (account_routes.cpp)
  ApiReply registerAccount(const Request& r);
  ApiReply verify(const Request& r);
  ApiReply login(const Request& r);
  ApiReply refresh(const Request& r);
  ApiReply forgotPassword(const Request& r);
  ApiReply resetPassword(const Request& r);
  ApiReply changePassword(const Request& r);
  ApiReply getMe(const Request& r);
  // Deletion and feedback (deletion_routes.cpp)
  ApiReply deletionFacts(const Request& r);
  ApiReply deleteOwnAccount(const Request& r);
  ApiReply sendFeedback(const Request& r);
  void createDeletionTables();
  void purgeAccount(const QString& userId, bool keepTombstone);
  ApiReply getUser(const Request& r);
  ApiReply getUserByUsername(const Request& r);
  // Profiles with what the viewer shares, and reports (profile_routes.cpp).
  void createReportTables();
  ApiReply getProfile(const Request& r);
  ApiReply sendReport(const Request& r);
  ApiReply block(const Request& r);
  ApiReply unblock(const Request& r);
  ApiReply listBlocks(const Request& r);
  ApiReply updateMe(const Request& r);
  // The own settings and photo (user_routes.cpp).
  void createUserTables();
  ApiReply updateSettings(const Request& r);
  ApiReply putAvatar(const Request& r);
  ApiReply deleteAvatar(const Request& r);
  // Counts one more photo change this hour; the refusal once the hour's limit is passed.
  void countAvatarChange(const QString& userId);
  bool isBotAccount(const QString& userId);
  // Whether `viewer` may see the user's photo, display name, bio and join date: the user
  // themselves, a friend, or anyone when the profile is public.
  bool seesProfileOf(const QString& viewer, const QString& userId);
  // profileOf as `viewer` may see it.
  QJsonObject profileFor(const QString& userId, const QString& viewer);
  // Friends and requests (friend_routes.cpp)
  ApiReply listFriends(const Request& r);
  ApiReply listFriendRequests(const Request& r);
  ApiReply requestFriendByName(const Request& r);
  ApiReply requestFriendById(const Request& r);
  ApiReply acceptFriend(const Request& r);
  ApiReply declineFriend(const Request& r);
  ApiReply cancelFriendRequest(const Request& r);
  ApiReply unfriend(const Request& r);
  ApiReply requestFriend(const QString& from, const QString& to);
  // The person as a friend list shows them to `viewer`: id, names and picture stamp.
  QJsonObject personOf(const QString& userId, const QString& viewer);
  // "friendship_changed" to both sides, each with the other's state and names.
  void tellFriendship(const QString& a, const QString& b, bool ended = false);
  // "friendship_changed" ("accepted", with the user's names and picture as now) to each of the
  // user's friends: their lists and faces follow a new name or photo without a pull of their own.
  void tellFriendsOfFace(const QString& userId);
  QString friendshipState(const QString& viewer, const QString& other);
  int friendCountOf(const QString& userId);
  ApiReply listMyDevices(const Request& r);
  ApiReply listDevices(const Request& r);
  ApiReply deleteDevice(const Request& r);
  ApiReply putVoipPushToken(const Request& r);
  ApiReply deleteVoipPushToken(const Request& r);
  ApiReply appUpdate(const Request& r);
  // Attachments and pictures (attachment_routes.cpp)
  ApiReply mintAttachment(const Request& r);
  ApiReply remintParts(const Request& r);
  ApiReply commitAttachment(const Request& r);
  ApiReply abandonAttachment(const Request& r);
  ApiReply copyAttachment(const Request& r);
  ApiReply grantAttachments(const Request& r);
  // A granted blob: its key, its download address and when that expires.
  QJsonObject grantedBlob(const QString& storageKey, const QString& object);
  // A channel's files to a member who sees the channel: download addresses of the keys its
  // messages carry.
  ApiReply grantChannelAttachments(const Request& r);
  // The blob object of a channel file's key, taking an uploaded "com" blob in on first use.
  std::optional<QString> channelObject(const QString& storageKey);
  ApiReply userAvatar(const Request& r);
  ApiReply conversationIcon(const Request& r);
  ApiReply serverIcon(const Request& r);
  ApiReply picture(const QString& kind, const QString& id, const QByteArray& ifNoneMatch);
  // Keys (key_routes.cpp)
  ApiReply uploadBundle(const Request& r);
  ApiReply fetchBundle(const Request& r);
  ApiReply prekeyCounts(const Request& r);
  // Conversations (conversation_routes.cpp)
  ApiReply createConversation(const Request& r);
  ApiReply listConversations(const Request& r);
  ApiReply listMembers(const Request& r);
  ApiReply addMember(const Request& r);
  ApiReply removeMember(const Request& r);
  // A group's new name, told as "group_updated" to its members.
  ApiReply renameGroup(const Request& r);
  ApiReply createGroupInvite(const Request& r);
  ApiReply putGroupIcon(const Request& r);
  ApiReply deleteGroupIcon(const Request& r);
  // Counts one more of `what` for the user today; the refusal once the day's limit is passed.
  void countDaily(const QString& what, const QString& userId, int limit, const QString& code);
  void requireGroupAccess(const QString& conversationId, const QString& caller, bool adminOnly);
  QJsonObject conversationOf(const QString& conversationId, const QString& viewer);
  // Servers, invites, channels and readers (server_routes.cpp)
  ApiReply createServer(const Request& r);
  ApiReply listServers(const Request& r);
  ApiReply deleteServer(const Request& r);
  ApiReply sharedInvite(const Request& r);
  ApiReply newInvite(const Request& r);
  ApiReply previewInvite(const Request& r);
  ApiReply redeemInvite(const Request& r);
  ApiReply listChannels(const Request& r);
  ApiReply createChannel(const Request& r);
  ApiReply renameChannel(const Request& r);
  ApiReply reorderChannels(const Request& r);
  ApiReply addReaders(const Request& r);
  ApiReply removeReader(const Request& r);
  ApiReply deleteChannel(const Request& r);
  ApiReply putServerIcon(const Request& r);
  ApiReply deleteServerIcon(const Request& r);
  // Adds and removes readers of a secret channel and counts a new revision; inside a transaction.
  void changeReaders(const QString& channelId, const QStringList& added, const QStringList& removed);
  // "secret_readers" to the old and new readers, "gone" to those removed.
  void tellReaders(const QString& channelId, const QString& serverId, const QStringList& before,
                   const QString& byUserId);
  void tellEvent(const QStringList& userIds, const QString& type, const QJsonObject& payload, bool kept) {
    if (onEvent) onEvent(userIds, type, payload, kept);
  }
  QJsonObject serverOf(const ServerModel& server, const QString& viewer);
  QJsonObject channelOf(const ServerModel& server, const ChannelRow& channel, const QString& viewer);
  // The server, or 404 "SERVER_NOT_FOUND".
  ServerModel serverModel(const QString& serverId);
  // The server as one of its members reads it; 403 for anyone else.
  ServerModel memberView(const QString& serverId, const QString& userId);
  // The channel's server as a member who sees the channel reads it; 404 "CHANNEL_NOT_FOUND" when
  // there is no such channel or the caller does not see it, 403 for someone outside the server.
  std::pair<ServerModel, ChannelRow> channelView(const QString& channelId, const QString& userId);
  QString inviteCode(const QString& serverId, bool renew);
  // "server_permissions_changed" to every member (or former member) whose standing differs from
  // `before`; "server_members_changed" to the members as well when `membersChanged`.
  void ringDoorbells(const ServerModel& before, bool membersChanged = false);
  // Roles, their holders and the channels' exceptions (role_routes.cpp)
  ApiReply listRoles(const Request& r);
  ApiReply createRole(const Request& r);
  ApiReply editRole(const Request& r);
  ApiReply deleteRole(const Request& r);
  ApiReply reorderRoles(const Request& r);
  ApiReply assignRole(const Request& r);
  ApiReply removeRole(const Request& r);
  ApiReply listOverrides(const Request& r);
  ApiReply setOverride(const Request& r);
  ApiReply deleteOverride(const Request& r);
  // Members: kicks, bans, ownership, voice moderation and bots (member_routes.cpp)
  ApiReply kickMember(const Request& r);
  ApiReply banMember(const Request& r);
  ApiReply unbanMember(const Request& r);
  ApiReply listBans(const Request& r);
  ApiReply transferOwnership(const Request& r);
  ApiReply voiceMute(const Request& r);
  ApiReply voiceUnmute(const Request& r);
  ApiReply voiceMove(const Request& r);
  ApiReply voiceDisconnect(const Request& r);
  ApiReply readAllBots(const Request& r);
  ApiReply setBotReadAll(const Request& r);
  ApiReply channelCommands(const Request& r);
  // The maker's own bots (bot_routes.cpp)
  void createBotTables();
  qint64 makerLimit(const QString& userId, bool evenRevoked);
  void ownBot(const QString& makerId, const QString& botId);
  QJsonObject makerBotJson(const QString& botId);
  ApiReply listOwnBots(const Request& r);
  ApiReply createOwnBot(const Request& r);
  ApiReply updateOwnBot(const Request& r);
  ApiReply newOwnBotKey(const Request& r);
  ApiReply deleteOwnBot(const Request& r);
  // Bots in servers (bot_server_routes.cpp).
  ApiReply botAddScreen(const Request& r);
  ApiReply addBotToServer(const Request& r);
  ApiReply putOwnBotAvatar(const Request& r);
  // "ok", "already_added", "banned", "bots_full" or "roles_full".
  QString botStateIn(const ServerModel& server, const QString& botId);
  // Seats a bot with a role of its own at the bottom of the ladder holding `permissions`.
  void placeBot(const ServerModel& server, const QString& botId, const QString& roleName, const QString& addedBy,
                PermissionMask permissions, bool readAll);
  // A bot taken out of a server: its place and its own role go.
  void botLeft(const QString& serverId, const QString& botId);
  // The names of who added a member bot and who turned its read-all on, its maker's ask and whether
  // it is switched off.
  void nameBotPeople(QJsonObject& member, const QString& botId);
  // Takes a member out of a server (kick, ban, leave): roles, exceptions, readerships, mutes.
  void removeFromServer(const QString& serverId, const QString& userId);
  // Rosters, read positions, history and leaving (community_routes.cpp)
  void createCommunityTables();
  ApiReply listServerMembers(const Request& r);
  ApiReply leaveServer(const Request& r);
  ApiReply listReadPositions(const Request& r);
  ApiReply setReadPosition(const Request& r);
  ApiReply channelHistory(const Request& r);
  ApiReply messageReactors(const Request& r);
  ApiReply getServerLevel(const Request& r);
  ApiReply setServerLevel(const Request& r);
  ApiReply getChannelLevel(const Request& r);
  ApiReply setChannelLevel(const Request& r);
  // The "taken_down" record of a server, or none.
  std::optional<QJsonObject> takenDownOf(const QString& serverId);
  // Calls (call_routes.cpp)
  ApiReply callToken(const Request& r);
  ApiReply voiceToken(const Request& r);
  ApiReply sfuTokenReply(const Caller& caller, const QString& room);

  // Shared by the account routes.
  QString hashPassword(const QString& password) const;
  static bool passwordMatches(const QString& hash, const QString& password);
  QString mailCode(const QString& email);
  QJsonObject admit(const QString& userId, const QString& platform, const DeviceKeys& keys);
  QJsonObject issueTokens(qint64 deviceId);
  QJsonObject profileOf(const QString& userId);
  QJsonArray deviceRows(const QString& userId, qint64 currentDevice);
  void revokeDevice(qint64 deviceId);
  // Reads (and checks the form of) the keys of sign-in and verification; stores them for a device.
  static DeviceKeys deviceKeysOf(const QJsonObject& body);
  void storeDeviceKeys(qint64 deviceId, const DeviceKeys& keys);
  void insertWeekly(qint64 deviceId, const PrekeyIn& classic, const PrekeyIn& postQuantum);
  // Unused one-time prekeys of a device: (classic, post-quantum).
  std::pair<qint64, qint64> stockOf(qint64 deviceId);
  QJsonObject suspensionDetails(const QString& userId);

  DevServiceOptions options_;
  QHash<QString, int> groupCounts_;    // "<what>|<user>|<day>" -> count
  QHash<QString, int> avatarChanges_;  // "<user>|<hour>" -> count
  Clock& clock_;
  std::unique_ptr<SqliteDb> db_;
  std::vector<Route> routes_;
  QHash<QString, int> requestCounts_;
  std::vector<Throttle> throttles_;
  QString minimumAppVersion_;
  QString updateUrl_;
  QHash<QString, QString> mailbox_;  // e-mail -> last code sent
  bool mailFails_ = false;
  // Blocks after five wrong codes, for a day: e-mail -> until (sign-ups), user id -> until (resets).
  QHash<QString, qint64> signupBlockedUntil_;
  QHash<QString, qint64> resetBlockedUntil_;
  BlobStore* blobs_ = nullptr;
  QStringList attachmentLog_;
  void storedObject(const QString& object, const QString& etag, qint64 size);
  QHash<qint64, ScriptedRefusal> scriptedRefusals_;
  bool feedbackLimited_ = false;
  bool reportsLimited_ = false;
};

// Reading request bodies; each failure is a 400 "VALIDATION_FAILED" naming the field.
namespace body {
QString requiredString(const QJsonObject& o, const QString& key);
std::optional<QString> optionalString(const QJsonObject& o, const QString& key);
qint64 requiredInteger(const QJsonObject& o, const QString& key, qint64 min, qint64 max);
std::optional<qint64> optionalInteger(const QJsonObject& o, const QString& key, qint64 min, qint64 max);
ApiError invalid(const QString& field, const QString& message);
}  // namespace body

// A JPEG, PNG or still WebP, judged by its bytes.
bool isStillPicture(const QByteArray& bytes);

// Random opaque text (tokens, ids) and its digest for storage.
QString randomToken(int bytes = 32);
QString digest(const QString& secret);
QString isoTime(qint64 ms);
// The SFU room of a conversation's call and of a voice channel.
QString callRoomOf(const QString& conversationId);
QString voiceRoomOf(const QString& channelId);

}  // namespace ravok::devservice
