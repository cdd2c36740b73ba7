#pragma once
// The loopback Ravok service: the service's side of the REST interface and the real-time socket,
// on 127.0.0.1 only, for integration tests (started and stopped in-process) and for running the
// app on a machine without a service. Data lives in SQLite (a file or ":memory:").
//
// Test controls stand in for what a real deployment does out of band: the e-mails it would send,
// suspending an account, requiring a newer app and throttling a route; others let a test see what
// the service holds.
//
// The SFU of calls and voice channels listens on the same port ("/rtc"); the token routes issue
// its tokens.

#include <sodium.h>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/clock.h"

namespace ravok::devservice {

// The service's limits on groups: members per group, and per user and day the groups made, the
// people added and the invite links made (refused with "GROUP_FULL", "GROUP_CREATES_LIMITED",
// "GROUP_ADDS_LIMITED" and "GROUP_INVITES_LIMITED").
struct GroupLimits {
  int maxMembers = 256;
  int createsPerDay = 50;
  int addsPerDay = 500;
  int invitesPerDay = 100;
};

// The service's limits on people: friends per account and pending requests sent (refused with
// "FRIENDS_LIMIT_REACHED", whose list in details "whose", and "FRIEND_OUTBOUND_FULL"), photo changes
// per account and hour ("AVATAR_RATE_LIMITED") and the largest photo ("AVATAR_TOO_LARGE").
struct PeopleLimits {
  int maxFriends = 1000;
  int maxOutgoingRequests = 50;
  int avatarChangesPerHour = 20;
  qint64 avatarMaxBytes = 1 << 20;
};

// The service's limits on servers: channels per server, channels a user makes per day, readers
// of a secret channel besides the server's owner and roles per server (refused with
// "CHANNEL_CAP_REACHED", "CHANNEL_CREATES_LIMITED", "SECRET_CHANNEL_FULL" and "ROLE_CAP_REACHED").
struct ServerLimits {
  int channelsPerServer = 200;
  int channelCreatesPerDay = 100;
  int readersPerSecretChannel = 50;
  int rolesPerServer = 50;
};

struct DevServiceOptions {
  quint16 port = 0;  // 0 picks a free port
  QString dataFile = QStringLiteral(":memory:");
  // Password hashing cost (libsodium crypto_pwhash). Tests lower it; the executable keeps these.
  unsigned long long pwhashOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
  size_t pwhashMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
  qint64 accessTokenTtlMs = 15 * 60 * 1000;
  qint64 refreshTokenTtlMs = 30LL * 24 * 60 * 60 * 1000;
  int deviceLimit = 5;
  // Participants a voice channel's room admits; the token route answers 409 beyond.
  int voiceChannelCapacity = 50;
  // Writes each e-mailed code to the debug output (the executable has no other way to show it).
  bool printMail = false;
  // PEM files of the server's certificate (its chain may follow it) and private key: with both,
  // the service speaks only HTTPS and wss.
  QString tlsCertificateFile;
  QString tlsKeyFile;
  // Attachments: blobs live in this folder (empty: a temporary one of the service); uploads above
  // `multipartAbove` bytes go in parts of `partSize`; signed URLs live for `blobUrlTtlMs`, minted
  // uploads for a day, committed blobs for `blobLifetimeMs`.
  QString blobFolder;
  qint64 multipartAbove = 8LL << 20;
  qint64 partSize = 8LL << 20;
  qint64 blobUrlTtlMs = 15 * 60 * 1000;
  qint64 blobLifetimeMs = 30LL * 24 * 60 * 60 * 1000;
  GroupLimits groupLimits;
  PeopleLimits peopleLimits;
  ServerLimits serverLimits;
};

class ServiceCore;
class HttpFront;
class Relay;
class BlobStore;
class Sfu;

class DevService : public QObject {
  Q_OBJECT
 public:
  explicit DevService(DevServiceOptions options, Clock& clock = Clock::system(), QObject* parent = nullptr);
  ~DevService() override;

  // Opens the data file (and the TLS files) and listens on 127.0.0.1. False (with `error()`) when
  // any of it fails.
  bool start();
  void stop();
  bool isRunning() const;
  QString error() const { return error_; }
  quint16 port() const;
  QUrl baseUrl() const;  // http://127.0.0.1:<port>, or https:// over TLS

  // --- test controls ---
  // The last code e-mailed to `email` (sign-up or password reset), or empty.
  QString mailedCode(const QString& email) const;
  // The user id of an account, or empty.
  QString userIdOf(const QString& email) const;
  // The most devices an account may have signed in at once, from now on.
  void setDeviceLimit(int limit);
  // While set, every request that mails a code fails with 503 "MAIL_SEND_FAILED" and mails nothing.
  void setMailFails(bool fails);
  // Every request of the account fails with 403 "ACCOUNT_SUSPENDED"; its open sockets are closed
  // with the reason "suspended".
  void suspendAccount(const QString& userId, const QString& reason);
  void liftSuspension(const QString& userId);
  // The account's sockets are closed and their upgrades refused for `seconds` (an outage of that
  // user alone; "cut EMAIL SECONDS").
  void cutSockets(const QString& userId, int seconds);
  // Every access token of the account's devices has expired as of now (its refresh tokens still
  // hold; "expire EMAIL"): requests and socket upgrades with them get 401 "TOKEN_EXPIRED".
  void expireAccessTokens(const QString& userId);
  // The call-push token a device registered, or none.
  std::optional<QString> voipPushTokenOf(qint64 deviceId) const;
  // Requests and socket upgrades from an app older than `minimum` get 426 "APP_TOO_OLD".
  void requireAppVersion(const QString& minimum, const QString& updateUrl = {});
  // Requests to `method` + route (as registered, e.g. "/v1/keys/bundle/{user_id}/{device_id}", or
  // "/v1/ws" for the socket upgrade) get 429 with `code` and "retry_after_seconds" until cleared.
  void throttle(const QString& method, const QString& route, int retryAfterSeconds,
                const QString& code = QStringLiteral("RATE_LIMITED"));
  void clearThrottles();
  // Direct messages kept for a device until it acknowledges them.
  int pendingMessagesFor(qint64 deviceId) const;
  // The ids of the messages (direct, group and secret-channel) kept for a device until it
  // acknowledges them, in the order they were queued; a secret-channel message by its service id.
  QStringList keptMessageIdsFor(qint64 deviceId) const;
  // The ids of the direct and group messages the service holds from a user, in the order stored.
  QStringList messageIdsFrom(const QString& userId) const;
  // The blob store, for its faults (refuse, omit the ETag, drop, hold).
  BlobStore& blobStore();
  // Sets the picture of a face ("user", "group" or "server"); empty bytes remove it. The stamp.
  QString setPicture(const QString& kind, const QString& id, const QByteArray& bytes);
  // The committed blob of `storageKey` is past its window: grants and copies refuse it.
  void expireBlob(const QString& storageKey);
  // See ServiceCore::attachmentLog.
  QStringList attachmentLog() const;
  // The device's next `count` sends ("send_message", "secret_send", "channel_send",
  // "channel_forward") are answered with "error" of `code` (and "retry_after_seconds" when given)
  // naming the send, and are not relayed.
  void refuseNextSends(qint64 deviceId, const QString& code, int count = 1,
                       std::optional<int> retryAfterSeconds = std::nullopt);
  // The account is deleted as its own deletion does: its devices are signed out, everything it
  // holds goes but its channel messages, and its profile says "deleted".
  void deleteAccount(const QString& userId);
  // `botId` (a test bot) was made by `makerId` and goes with the maker's account.
  void setBotMaker(const QString& botId, const QString& makerId);
  // Every "table.column=rows" of the service whose value is the id.
  QStringList holdingsOf(const QString& userId) const;
  // Feedback is refused with "FEEDBACK_LIMITED" while set.
  void setFeedbackLimited(bool limited);
  // "TYPE VERSION PLATFORM WORDS" of each feedback the user sent.
  QStringList feedbackOf(const QString& userId) const;
  // Reports are refused with "REPORTS_LIMITED" while set.
  void setReportsLimited(bool limited);
  // The request bodies of the user's reports as the service took them, oldest first.
  QList<QJsonObject> reportsOf(const QString& userId) const;
  // Two accounts become friends at once, each told as an accepted request tells them.
  void befriend(const QString& a, const QString& b);
  // An existing account joins the server as a member, as a redeemed invite seats it.
  void seatUser(const QString& serverId, const QString& userId);
  // The group limits from now on; the day's counts start again.
  void setGroupLimits(const GroupLimits& limits);
  // The people limits from now on; the hour's photo changes start again.
  void setPeopleLimits(const PeopleLimits& limits);
  // The account is a bot's from now on (a test bot without commands): it cannot be befriended
  // ("PERSON_ONLY") and its profile says "is_bot".
  void markAsBot(const QString& userId);
  // The operators take the server down: it is listed with a "taken_down" record from now on.
  void takeDownServer(const QString& serverId, const QString& reason);
  // The texts stored in a plain channel, oldest first, each with "[fwd] " in front when forwarded.
  QStringList channelTexts(const QString& channelId) const;
  // Deletes a channel as its server's owner would (the service has no route for it yet): its voice
  // token route then answers 404.
  void deleteChannel(const QString& channelId);
  // "server_permissions_changed" to the members of a server whose sockets are open (the service
  // has no role routes yet).
  void tellPermissionsChanged(const QString& serverId);
  // The deliveries waiting for a device when it next connects come in an order shuffled with
  // `seed` (none: queue order).
  void shuffleDeliveries(qint64 deviceId, std::optional<quint32> seed);
  // The SFU's own test controls (removals, room deletion, cut connections, hostile forwarding).
  Sfu* sfu() const;

  // --- servers ---
  // A server's invite code (made when it has none).
  QString inviteCode(const QString& serverId);
  // A channel made as the server's owner would make it ("text", "voice" or "secret"); its id.
  QString makeChannel(const QString& serverId, const QString& kind, const QString& name);
  // A text posted into a plain channel by a member, told to whoever sees the channel; its id.
  qint64 postAs(const QString& userId, const QString& channelId, const QString& text);
  // Seats `count` new members (accounts nobody signs in to) in one go: usernames `prefix` with a
  // running number of four digits ("guest0001"), display names "Guest 1". Their user ids.
  QStringList seatMembers(const QString& serverId, int count, const QString& prefix = QStringLiteral("guest"));
  // Puts members into a voice channel's presence as though they had joined, each written
  // "USER_ID" (or "@USERNAME") or with its occupant flags "USER_ID+sharing+camera+muted+bot"; false for a channel
  // that is not a voice channel, a user outside its server or an unknown flag.
  bool seatInVoice(const QString& channelId, const QStringList& seats);
  // Seats a test bot that offers `commands` (the command menu's records; one with "answer":
  // "private" answers the asker alone, any other answers in the channel). Its user id.
  QString seatTestBot(const QString& serverId, const QString& username, const QJsonArray& commands, bool online = true);
  // The commands every test bot of `--control` offers: "roll" answers in public, "whisper" privately.
  static QJsonArray testBotCommands();
  void setBotOnline(const QString& botUserId, bool online);
  // `count` plain messages from the server's owner, told to nobody.
  void seedMessages(const QString& channelId, int count);
  // Invite lookups and redemptions get 429 "INVITE_BLOCKED" with "retry_after_seconds"; 0 lifts it.
  void throttleInvites(int retryAfterSeconds);
  void setServerLimits(const ServerLimits& limits);
  // The device's channel messages reach their viewers before it gets "channel_ack".
  void setEchoBeforeAck(qint64 deviceId, bool echoFirst);
  // One line of `--control`; the answer it prints: "control: done LINE" (with " = VALUE" for a
  // control that makes something) or "control: refused LINE".
  QString control(const QString& line);
  // People (people_test_controls.cpp): the answer to a line of theirs, or none.
  std::optional<QString> peopleControl(const QString& line);
  // Calls and voice channels (call_test_controls.cpp): the answer to a line of theirs, or none.
  std::optional<QString> callControl(const QString& line);
  // Bot makers' controls (bot_routes.cpp).
  std::optional<QString> botControl(const QString& line);
  void refuseNextInvite(qint64 deviceId);
  // Deletes a voice channel: its viewers and occupants hear "voice_channel_closed", its SFU room goes.
  void closeVoiceChannel(const QString& channelId);

 private:
  // Moderation holds in the SFU as well: a server-muted member's microphones are not forwarded,
  // and a member disconnected from a channel is removed from its room 2 s later unless back.
  void enforceVoiceMutes(const QString& channelId);
  void evictLater(const QString& userId, const QStringList& channels);

  DevServiceOptions options_;
  Clock& clock_;
  QSet<QString> silencedMicrophones_;
  std::vector<TimerHandle> evictions_;
  QString error_;
  std::unique_ptr<ServiceCore> core_;
  bool mailFails_ = false;
  std::unique_ptr<Relay> relay_;
  std::unique_ptr<Sfu> sfu_;
  std::unique_ptr<HttpFront> front_;
  std::unique_ptr<QTemporaryDir> blobTemporary_;
  std::unique_ptr<BlobStore> blobs_;
};

}  // namespace ravok::devservice
