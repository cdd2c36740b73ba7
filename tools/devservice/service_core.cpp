/*
 * Answers the service's HTTP calls from one SQLite database. The constructor creates the tables
 * and fills the route table; handle() then passes each call to dispatch(), which finds the route,
 * applies the version and throttle gate, checks the token and suspension, parses the JSON body and
 * calls the route's handler. Code on that path refuses by throwing ApiError, which handle() turns
 * into the reply's status and body. Sockets enter through admitSocket(), which shares the gate and
 * the token check but returns its refusal. The test controls at the end change state that later
 * calls read.
 */
#include "service_core.h"

#include <sodium.h>
#include <QDateTime>
#include <QJsonDocument>
#include <QUrl>
#include <QVersionNumber>
#include <cmath>

namespace ravok::devservice {
namespace {

// Each statement uses IF NOT EXISTS, so running the schema on an existing database keeps its rows,
// but an edited column list does not reach a table that is already there. Tables with an
// AUTOINCREMENT seq use it to keep insertion order, which the readers below sort by. UNIQUE
// (client_msg_id, sender_user, sender_device) stops one device's message from being stored twice
// in the same table when it is sent again.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  username TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  suspended_at INTEGER,
  suspend_reason TEXT,
  failed_logins INTEGER NOT NULL DEFAULT 0,
  login_blocked_until INTEGER NOT NULL DEFAULT 0,
  failed_changes INTEGER NOT NULL DEFAULT 0,
  change_blocked_until INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER,
  display_name TEXT,
  bio TEXT);
CREATE TABLE IF NOT EXISTS signups (
  email TEXT PRIMARY KEY,
  username TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  resend_at INTEGER NOT NULL,
  attempts_left INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS resets (
  user_id TEXT PRIMARY KEY REFERENCES users(id),
  code_hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  resend_at INTEGER NOT NULL,
  attempts_left INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS devices (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL REFERENCES users(id),
  platform TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  revoked_at INTEGER,
  identity_signing_key BLOB,
  identity_agreement_key BLOB,
  identity_signature BLOB);
CREATE TABLE IF NOT EXISTS tokens (
  hash TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  device_id INTEGER NOT NULL REFERENCES devices(id),
  expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS weekly_prekeys (
  device_id INTEGER NOT NULL REFERENCES devices(id),
  kind TEXT NOT NULL,
  id INTEGER NOT NULL,
  public_key BLOB NOT NULL,
  signature BLOB NOT NULL,
  PRIMARY KEY (device_id, kind, id));
CREATE TABLE IF NOT EXISTS one_time_prekeys (
  device_id INTEGER NOT NULL REFERENCES devices(id),
  kind TEXT NOT NULL,
  id INTEGER NOT NULL,
  public_key BLOB NOT NULL,
  signature BLOB,
  PRIMARY KEY (device_id, kind, id));
CREATE TABLE IF NOT EXISTS conversations (
  id TEXT PRIMARY KEY,
  conv_type TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  group_admin_id TEXT,
  group_name_enc TEXT,
  direct_pair TEXT UNIQUE);
CREATE TABLE IF NOT EXISTS conversation_roster (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  conversation_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  role TEXT NOT NULL,
  joined_at INTEGER NOT NULL,
  UNIQUE (conversation_id, user_id));
CREATE TABLE IF NOT EXISTS servers (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  owner_id TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS server_members (
  server_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  role TEXT NOT NULL,
  joined_at INTEGER NOT NULL,
  PRIMARY KEY (server_id, user_id));
CREATE TABLE IF NOT EXISTS server_invites (
  code TEXT PRIMARY KEY,
  server_id TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS channels (
  id TEXT PRIMARY KEY,
  server_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  name TEXT NOT NULL,
  position INTEGER NOT NULL,
  reader_revision INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS channel_readers (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  channel_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  UNIQUE (channel_id, user_id));
CREATE TABLE IF NOT EXISTS secret_messages (
  message_id TEXT PRIMARY KEY,
  channel_id TEXT NOT NULL,
  client_msg_id TEXT NOT NULL,
  sender_user TEXT NOT NULL,
  sender_device INTEGER NOT NULL,
  server_ts INTEGER NOT NULL,
  UNIQUE (client_msg_id, sender_user, sender_device));
CREATE TABLE IF NOT EXISTS messages (
  id TEXT PRIMARY KEY,
  conversation_id TEXT NOT NULL,
  sender_user TEXT NOT NULL,
  sender_device INTEGER NOT NULL,
  server_ts INTEGER NOT NULL,
  delivered INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS attachments (
  id TEXT PRIMARY KEY,
  owner_user TEXT NOT NULL,
  surface TEXT NOT NULL,
  server_id TEXT,
  kind TEXT NOT NULL,
  size INTEGER NOT NULL,
  storage_key TEXT NOT NULL UNIQUE,
  object TEXT NOT NULL,
  upload_id TEXT,
  part_size INTEGER NOT NULL DEFAULT 0,
  thumb_storage_key TEXT,
  thumb_object TEXT,
  state TEXT NOT NULL,
  committed_parts TEXT,
  committed_expires_at INTEGER);
CREATE TABLE IF NOT EXISTS blobs (
  storage_key TEXT PRIMARY KEY,
  object TEXT NOT NULL,
  expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS blob_objects (
  object TEXT PRIMARY KEY,
  etag TEXT NOT NULL,
  size INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS pictures (
  kind TEXT NOT NULL,
  id TEXT NOT NULL,
  bytes BLOB NOT NULL,
  stamp TEXT NOT NULL,
  PRIMARY KEY (kind, id));
CREATE TABLE IF NOT EXISTS blocks (
  blocker TEXT NOT NULL,
  blocked TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (blocker, blocked));
CREATE TABLE IF NOT EXISTS friendships (
  user_id TEXT NOT NULL,
  friend_id TEXT NOT NULL,
  PRIMARY KEY (user_id, friend_id));
CREATE TABLE IF NOT EXISTS friend_requests (
  from_user TEXT NOT NULL,
  to_user TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (from_user, to_user));
CREATE TABLE IF NOT EXISTS channel_messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  channel_id TEXT NOT NULL,
  client_msg_id TEXT NOT NULL,
  sender_user TEXT NOT NULL,
  sender_device INTEGER NOT NULL,
  text TEXT NOT NULL,
  attachment TEXT,
  forwarded INTEGER NOT NULL DEFAULT 0,
  server_ts INTEGER NOT NULL,
  UNIQUE (client_msg_id, sender_user, sender_device));
CREATE TABLE IF NOT EXISTS deliveries (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  message_id TEXT NOT NULL,
  device_id INTEGER NOT NULL,
  frame TEXT,
  acked INTEGER NOT NULL DEFAULT 0,
  UNIQUE (message_id, device_id));
-- Receipts for a device that was away: each message's "delivered", and the latest "read" of a
-- conversation (key "delivered:<message>" or "read:<conversation>"), handed over when it connects.
CREATE TABLE IF NOT EXISTS held_receipts (
  device_id INTEGER NOT NULL,
  key TEXT NOT NULL,
  frame TEXT NOT NULL,
  at_ms INTEGER NOT NULL,
  PRIMARY KEY (device_id, key));
-- The call-push token a device registered (one per device).
CREATE TABLE IF NOT EXISTS voip_push_tokens (
  device_id INTEGER PRIMARY KEY REFERENCES devices(id),
  token TEXT NOT NULL);
)sql";

// Splits a percent-encoded path into decoded segments; a trailing slash is ignored.
QStringList segmentsOf(const QString& path) {
  QStringList out;
  const QStringList raw = path.split(QLatin1Char('/'));
  // The path starts with "/", so raw[0] is the empty text before it and is skipped: "/v1/users/"
  // gives "v1" and "users".
  for (qsizetype i = 1; i < raw.size(); ++i) {
    // Only an empty last part is dropped. An empty part in the middle, as in "/v1//x", stays in
    // the list, and dispatch() does not let it fill a placeholder.
    if (i == raw.size() - 1 && raw[i].isEmpty()) break;
    // Decoding comes after the split, so an encoded slash stays inside its segment: "a%2Fb" is the
    // one segment "a/b". Decoding first would shift the segments that follow.
    out.append(QUrl::fromPercentEncoding(raw[i].toUtf8()));
  }
  return out;
}

}  // namespace

// Each error reply has this shape, so a client can read code and details in the same place
// whatever the status is.
QJsonObject ApiError::body() const { return QJsonObject{{"message", message}, {"code", code}, {"details", details}}; }

// The argument counts random bytes, not characters: 32 bytes give 43 characters. The URL-safe
// alphabet without "=" lets the token stand in a path or a header unescaped.
QString randomToken(int bytes) {
  // The buffer can start uninitialized because randombytes_buf() fills its whole length.
  QByteArray raw(bytes, Qt::Uninitialized);
  randombytes_buf(raw.data(), static_cast<size_t>(raw.size()));
  return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Gives the SHA-256 of the UTF-8 text as 64 lower-case hex digits. It has no salt, so equal input
// gives equal output, and authenticate() depends on that to find a token's row by its hash.
QString digest(const QString& secret) {
  const QByteArray in = secret.toUtf8();
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(in.constData()),
                     static_cast<unsigned long long>(in.size()));
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

// Written in UTC with milliseconds, so 0 becomes "1970-01-01T00:00:00.000Z".
QString isoTime(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }

namespace body {

// Builds the error and leaves the throw to the caller. The field appears twice: in the message as
// "name: required text", and under details.fields as a key that a form can look up.
ApiError invalid(const QString& field, const QString& message) {
  return ApiError{400, QStringLiteral("VALIDATION_FAILED"), QStringLiteral("%1: %2").arg(field, message),
                  QJsonObject{{"fields", QJsonObject{{field, message}}}}};
}

// A missing key, null and a value of another type get the same refusal. An empty string passes, so
// a handler that needs content has to check for it.
QString requiredString(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isString()) throw invalid(key, QStringLiteral("required text"));
  return v.toString();
}

// A missing key and null both give nullopt, so the caller cannot tell them apart. An empty string
// counts as a given value.
std::optional<QString> optionalString(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) throw invalid(key, QStringLiteral("must be text"));
  return v.toString();
}

// Missing and null give nullopt; a value that is present must be a whole number within min and
// max, both included. With 1 to 100, 5.0 gives 5, while 5.5, 101 and the text "5" are refused.
std::optional<qint64> optionalInteger(const QJsonObject& o, const QString& key, qint64 min, qint64 max) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  const double d = v.toDouble();
  // The range is checked before the conversion: converting a double outside qint64 is undefined
  // (and 2^63, which equals double(INT64_MAX), would come out as whatever the CPU saturates to).
  if (!v.isDouble() || !(d >= static_cast<double>(min) && d <= static_cast<double>(max) && d < 0x1p63) ||
      d != std::trunc(d) || static_cast<qint64>(d) < min || static_cast<qint64>(d) > max) {
    throw invalid(key, QStringLiteral("must be a whole number from %1 to %2").arg(min).arg(max));
  }
  return static_cast<qint64>(d);
}

// Adds one case to optionalInteger(): nothing given is refused as "required number", while a wrong
// value has already been refused with the allowed range.
qint64 requiredInteger(const QJsonObject& o, const QString& key, qint64 min, qint64 max) {
  const auto value = optionalInteger(o, key, min, max);
  if (!value) throw invalid(key, QStringLiteral("required number"));
  return *value;
}

}  // namespace body

// Takes over the database, then creates the tables and fills the route table. dispatch() uses the
// first route that fits, so the order of the addRoute() calls matters: a fixed segment must be
// added before a placeholder in the same position when the method and the number of segments are
// equal.
ServiceCore::ServiceCore(const DevServiceOptions& options, Clock& clock, std::unique_ptr<SqliteDb> db)
    : options_(options), clock_(clock), db_(std::move(db)) {
  db_->exec(kSchema);
  createCommunityTables();
  createUserTables();
  createDeletionTables();
  createServerTables(*db_);
  createBotTables();
  createReportTables();
  // Method, route, needs a bearer token, reads a JSON body.
  addRoute("POST", "/v1/auth/register", false, true, &ServiceCore::registerAccount);
  // For routes that need no token, dispatch() neither sets request.caller nor checks for
  // suspension, so both are left to the handler.
  addRoute("POST", "/v1/auth/verify", false, true, &ServiceCore::verify);
  addRoute("POST", "/v1/auth/login", false, true, &ServiceCore::login);
  addRoute("POST", "/v1/auth/refresh", false, true, &ServiceCore::refresh);
  addRoute("POST", "/v1/auth/password/forgot", false, true, &ServiceCore::forgotPassword);
  addRoute("POST", "/v1/auth/password/reset", false, true, &ServiceCore::resetPassword);
  addRoute("POST", "/v1/auth/password/change", true, true, &ServiceCore::changePassword);
  // Must stay ahead of "/v1/users/{user_id}" further down, which would otherwise take "me" as a
  // user id.
  addRoute("GET", "/v1/users/me", true, false, &ServiceCore::getMe);
  addRoute("GET", "/v1/users/me/deletion", true, false, &ServiceCore::deletionFacts);
  addRoute("GET", "/v1/users/me/bots", true, false, &ServiceCore::listOwnBots);
  addRoute("POST", "/v1/users/me/bots", true, true, &ServiceCore::createOwnBot);
  addRoute("PATCH", "/v1/users/me/bots/{bot_id}", true, true, &ServiceCore::updateOwnBot);
  addRoute("DELETE", "/v1/users/me/bots/{bot_id}", true, false, &ServiceCore::deleteOwnBot);
  addRoute("POST", "/v1/users/me/bots/{bot_id}/secret-key", true, true, &ServiceCore::newOwnBotKey);
  // The body flag asks for JSON parsing and nothing else. With false, the handler still finds the
  // bytes that were sent in request.raw.
  addRoute("PUT", "/v1/users/me/bots/{bot_id}/avatar", true, false, &ServiceCore::putOwnBotAvatar);
  addRoute("GET", "/v1/bots/{name}/add-screen", true, false, &ServiceCore::botAddScreen);
  // A DELETE that does take a JSON body: without a JSON object it is answered 400 before the
  // handler runs.
  addRoute("DELETE", "/v1/users/me", true, true, &ServiceCore::deleteOwnAccount);
  addRoute("POST", "/v1/feedback", true, true, &ServiceCore::sendFeedback);
  addRoute("PUT", "/v1/users/me/blocks/{user_id}", true, false, &ServiceCore::block);
  addRoute("DELETE", "/v1/users/me/blocks/{user_id}", true, false, &ServiceCore::unblock);
  addRoute("GET", "/v1/users/me/blocks", true, false, &ServiceCore::listBlocks);
  addRoute("PATCH", "/v1/users/me", true, true, &ServiceCore::updateMe);
  addRoute("PATCH", "/v1/users/me/settings", true, true, &ServiceCore::updateSettings);
  addRoute("PUT", "/v1/users/me/avatar", true, false, &ServiceCore::putAvatar);
  addRoute("DELETE", "/v1/users/me/avatar", true, false, &ServiceCore::deleteAvatar);
  addRoute("GET", "/v1/friends", true, false, &ServiceCore::listFriends);
  addRoute("DELETE", "/v1/friends/{user_id}", true, false, &ServiceCore::unfriend);
  addRoute("GET", "/v1/friends/requests", true, false, &ServiceCore::listFriendRequests);
  addRoute("POST", "/v1/friends/requests", true, true, &ServiceCore::requestFriendByName);
  addRoute("POST", "/v1/friends/requests/by-id", true, true, &ServiceCore::requestFriendById);
  addRoute("POST", "/v1/friends/requests/{user_id}/accept", true, false, &ServiceCore::acceptFriend);
  addRoute("POST", "/v1/friends/requests/{user_id}/decline", true, false, &ServiceCore::declineFriend);
  addRoute("DELETE", "/v1/friends/requests/{user_id}", true, false, &ServiceCore::cancelFriendRequest);
  // "/v1/users/by-username/profile" fits this pattern and the profile pattern below. Being first,
  // this one wins, so a user named "profile" can be looked up.
  addRoute("GET", "/v1/users/by-username/{username}", true, false, &ServiceCore::getUserByUsername);
  addRoute("GET", "/v1/users/{user_id}/profile", true, false, &ServiceCore::getProfile);
  addRoute("GET", "/v1/users/{user_id}", true, false, &ServiceCore::getUser);
  addRoute("POST", "/v1/reports", true, true, &ServiceCore::sendReport);
  // Ahead of "/v1/devices/{user_id}" for the same reason: "me" would fit the placeholder.
  addRoute("GET", "/v1/devices/me", true, false, &ServiceCore::listMyDevices);
  addRoute("GET", "/v1/devices/{user_id}", true, false, &ServiceCore::listDevices);
  // Before "/v1/devices/{device_id}": the fixed segment wins.
  addRoute("PUT", "/v1/devices/voip-push-token", true, true, &ServiceCore::putVoipPushToken);
  addRoute("DELETE", "/v1/devices/voip-push-token", true, false, &ServiceCore::deleteVoipPushToken);
  addRoute("DELETE", "/v1/devices/{device_id}", true, false, &ServiceCore::deleteDevice);
  addRoute("POST", "/v1/keys/bundle", true, true, &ServiceCore::uploadBundle);
  addRoute("GET", "/v1/keys/bundle/{user_id}/{device_id}", true, false, &ServiceCore::fetchBundle);
  addRoute("GET", "/v1/keys/count", true, false, &ServiceCore::prekeyCounts);
  // Open without a token, but gate() still runs first, so an app below the minimum version gets
  // 426 here too.
  addRoute("GET", "/v1/app/update", false, false, &ServiceCore::appUpdate);
  addRoute("POST", "/v1/conversations", true, true, &ServiceCore::createConversation);
  addRoute("GET", "/v1/conversations", true, false, &ServiceCore::listConversations);
  addRoute("GET", "/v1/conversations/{id}/members", true, false, &ServiceCore::listMembers);
  addRoute("POST", "/v1/conversations/{id}/members", true, true, &ServiceCore::addMember);
  addRoute("DELETE", "/v1/conversations/{id}/members/{user_id}", true, false, &ServiceCore::removeMember);
  addRoute("PUT", "/v1/conversations/{id}", true, true, &ServiceCore::renameGroup);
  addRoute("POST", "/v1/conversations/{id}/invite", true, false, &ServiceCore::createGroupInvite);
  addRoute("PUT", "/v1/conversations/{id}/icon", true, false, &ServiceCore::putGroupIcon);
  addRoute("DELETE", "/v1/conversations/{id}/icon", true, false, &ServiceCore::deleteGroupIcon);
  addRoute("POST", "/v1/servers", true, true, &ServiceCore::createServer);
  addRoute("GET", "/v1/servers", true, false, &ServiceCore::listServers);
  addRoute("DELETE", "/v1/servers/{id}", true, false, &ServiceCore::deleteServer);
  addRoute("GET", "/v1/servers/{id}/invites", true, false, &ServiceCore::sharedInvite);
  addRoute("POST", "/v1/servers/{id}/invites", true, false, &ServiceCore::newInvite);
  addRoute("GET", "/v1/invites/{code}", true, false, &ServiceCore::previewInvite);
  addRoute("POST", "/v1/invites/{code}/redeem", true, false, &ServiceCore::redeemInvite);
  addRoute("GET", "/v1/servers/{id}/channels", true, false, &ServiceCore::listChannels);
  addRoute("POST", "/v1/servers/{id}/channels", true, true, &ServiceCore::createChannel);
  addRoute("PATCH", "/v1/servers/{id}/channels/order", true, true, &ServiceCore::reorderChannels);
  addRoute("PUT", "/v1/servers/{id}/icon", true, false, &ServiceCore::putServerIcon);
  addRoute("DELETE", "/v1/servers/{id}/icon", true, false, &ServiceCore::deleteServerIcon);
  addRoute("GET", "/v1/servers/{id}/notification-level", true, false, &ServiceCore::getServerLevel);
  addRoute("PUT", "/v1/servers/{id}/notification-level", true, true, &ServiceCore::setServerLevel);
  // Roles: the fixed "order" before "{role_id}".
  addRoute("GET", "/v1/servers/{id}/roles", true, false, &ServiceCore::listRoles);
  addRoute("POST", "/v1/servers/{id}/roles", true, true, &ServiceCore::createRole);
  addRoute("PATCH", "/v1/servers/{id}/roles/order", true, true, &ServiceCore::reorderRoles);
  addRoute("PATCH", "/v1/servers/{id}/roles/{role_id}", true, true, &ServiceCore::editRole);
  addRoute("DELETE", "/v1/servers/{id}/roles/{role_id}", true, false, &ServiceCore::deleteRole);
  // Members: the fixed "me" before "{user_id}".
  addRoute("GET", "/v1/servers/{id}/members", true, false, &ServiceCore::listServerMembers);
  addRoute("DELETE", "/v1/servers/{id}/members/me", true, false, &ServiceCore::leaveServer);
  addRoute("DELETE", "/v1/servers/{id}/members/{user_id}", true, false, &ServiceCore::kickMember);
  addRoute("POST", "/v1/servers/{id}/members/{user_id}/ban", true, false, &ServiceCore::banMember);
  addRoute("PUT", "/v1/servers/{id}/members/{user_id}/roles/{role_id}", true, false, &ServiceCore::assignRole);
  addRoute("DELETE", "/v1/servers/{id}/members/{user_id}/roles/{role_id}", true, false, &ServiceCore::removeRole);
  addRoute("PUT", "/v1/servers/{id}/members/{user_id}/voice-mute", true, false, &ServiceCore::voiceMute);
  addRoute("DELETE", "/v1/servers/{id}/members/{user_id}/voice-mute", true, false, &ServiceCore::voiceUnmute);
  addRoute("POST", "/v1/servers/{id}/members/{user_id}/voice-move", true, true, &ServiceCore::voiceMove);
  addRoute("POST", "/v1/servers/{id}/members/{user_id}/voice-disconnect", true, false, &ServiceCore::voiceDisconnect);
  addRoute("GET", "/v1/servers/{id}/bans", true, false, &ServiceCore::listBans);
  addRoute("DELETE", "/v1/servers/{id}/bans/{user_id}", true, false, &ServiceCore::unbanMember);
  addRoute("POST", "/v1/servers/{id}/transfer", true, true, &ServiceCore::transferOwnership);
  addRoute("POST", "/v1/servers/{id}/bots", true, true, &ServiceCore::addBotToServer);
  addRoute("PUT", "/v1/servers/{id}/bots/{bot_id}/read-all", true, true, &ServiceCore::setBotReadAll);
  addRoute("GET", "/v1/servers/{id}/read-positions", true, false, &ServiceCore::listReadPositions);
  addRoute("PUT", "/v1/channels/{id}/read-position", true, true, &ServiceCore::setReadPosition);
  addRoute("GET", "/v1/channels/{id}/messages", true, false, &ServiceCore::channelHistory);
  addRoute("GET", "/v1/channels/{id}/messages/{message_id}/reactions", true, false, &ServiceCore::messageReactors);
  addRoute("GET", "/v1/channels/{id}/notification-level", true, false, &ServiceCore::getChannelLevel);
  addRoute("PUT", "/v1/channels/{id}/notification-level", true, true, &ServiceCore::setChannelLevel);
  addRoute("GET", "/v1/channels/{id}/read-all-bots", true, false, &ServiceCore::readAllBots);
  addRoute("GET", "/v1/channels/{id}/commands", true, false, &ServiceCore::channelCommands);
  addRoute("GET", "/v1/channels/{id}/overrides", true, false, &ServiceCore::listOverrides);
  // Placeholder values reach the handler as a list in pattern order, here the channel id, the kind
  // and the target id. Moving a placeholder in a pattern changes what the handler reads at each
  // index.
  addRoute("PUT", "/v1/channels/{id}/overrides/{kind}/{target_id}", true, true, &ServiceCore::setOverride);
  addRoute("DELETE", "/v1/channels/{id}/overrides/{kind}/{target_id}", true, false, &ServiceCore::deleteOverride);
  addRoute("POST", "/v1/channels/{id}/readers", true, true, &ServiceCore::addReaders);
  addRoute("DELETE", "/v1/channels/{id}/readers/{user_id}", true, false, &ServiceCore::removeReader);
  addRoute("PATCH", "/v1/channels/{id}", true, true, &ServiceCore::renameChannel);
  addRoute("DELETE", "/v1/channels/{id}", true, false, &ServiceCore::deleteChannel);
  addRoute("POST", "/v1/attachments/mint", true, true, &ServiceCore::mintAttachment);
  addRoute("POST", "/v1/attachments/copy", true, true, &ServiceCore::copyAttachment);
  addRoute("POST", "/v1/attachments/grant", true, true, &ServiceCore::grantAttachments);
  addRoute("POST", "/v1/channels/{id}/attachments/grant", true, true, &ServiceCore::grantChannelAttachments);
  addRoute("POST", "/v1/attachments/{id}/parts", true, true, &ServiceCore::remintParts);
  addRoute("POST", "/v1/attachments/{id}/commit", true, true, &ServiceCore::commitAttachment);
  addRoute("POST", "/v1/attachments/{id}/abandon", true, false, &ServiceCore::abandonAttachment);
  addRoute("GET", "/v1/users/{user_id}/avatar", true, false, &ServiceCore::userAvatar);
  addRoute("GET", "/v1/conversations/{id}/icon", true, false, &ServiceCore::conversationIcon);
  addRoute("GET", "/v1/servers/{id}/icon", true, false, &ServiceCore::serverIcon);
  addRoute("POST", "/v1/calls/token", true, true, &ServiceCore::callToken);
  addRoute("POST", "/v1/channels/{channel_id}/voice-token", true, false, &ServiceCore::voiceToken);
}

// The leading "/" is cut before the split so that the segments line up with those of segmentsOf().
// Patterns carry no trailing slash: segmentsOf() drops it from a request, so the segment counts
// would differ.
void ServiceCore::addRoute(const char* method, const char* pattern, bool authenticated, bool hasBody, Handler handler) {
  const QString p = QString::fromLatin1(pattern);
  routes_.push_back(Route{method, p, p.mid(1).split(QLatin1Char('/')), authenticated, hasBody, handler});
}

// Returns the refusal instead of throwing it, because dispatch() throws it while admitSocket()
// hands it back. The version check comes before the throttles, so an outdated app hears 426 even
// on a throttled route.
std::optional<ApiError> ServiceCore::gate(const HttpCall& call, const QString& route) const {
  if (!minimumAppVersion_.isEmpty()) {
    // A missing or unreadable header gives a null version and is refused like an old one. Versions
    // compare number by number, so 1.10.0 is newer than 1.9.0, which a text comparison would get
    // wrong.
    const auto sent = QVersionNumber::fromString(QString::fromUtf8(call.headers.value("x-ravok-app-version")));
    if (sent.isNull() || sent < QVersionNumber::fromString(minimumAppVersion_)) {
      QJsonObject details{{"minimum_app_version", minimumAppVersion_}};
      if (!updateUrl_.isEmpty()) details.insert("update_url", updateUrl_);
      return ApiError{426, QStringLiteral("APP_TOO_OLD"), QStringLiteral("this app is too old"), details};
    }
  }
  // The comparison is with the route pattern, not the path, so a throttle on "/v1/users/{user_id}"
  // holds for whichever user is asked for. When two entries name the same route, the earlier one
  // answers.
  for (const auto& t : throttles_) {
    if (t.method == call.method && t.route == route) {
      return ApiError{429, t.code, QStringLiteral("slow down"),
                      QJsonObject{{"retry_after_seconds", t.retryAfterSeconds}}};
    }
  }
  return std::nullopt;
}

// The one place where exceptions become replies. An ApiError keeps its own status and body, and
// another standard exception becomes a 500.
ApiReply ServiceCore::handle(const HttpCall& call) {
  try {
    return dispatch(call);
  } catch (const ApiError& e) {
    return ApiReply{e.status, e.body()};
  } catch (const std::exception& e) {
    // The cause goes to the log; the client gets a fixed text without it.
    qWarning("devservice: %s %s failed: %s", call.method.constData(), qPrintable(call.path), e.what());
    return ApiReply{500, ApiError{500, QStringLiteral("INTERNAL"), QStringLiteral("internal error")}.body()};
  }
}

// The order of the checks decides which error a bad call gets: 426 or 429 from the gate, then 404,
// 401 for the token, 403 for a suspended account, and 400 for the body. A handler therefore starts
// with a signed-in caller and a parsed object wherever its route asks for them.
ApiReply ServiceCore::dispatch(const HttpCall& call) {
  const QStringList segments = segmentsOf(call.path);
  const Route* match = nullptr;
  Request request;
  request.method = call.method;
  request.headers = call.headers;
  request.raw = call.body;
  request.query = call.query;
  for (const auto& route : routes_) {
    // Routes of another method or length are passed over, so a known path called with the wrong
    // method ends as 404.
    if (route.method != call.method || route.segments.size() != segments.size()) continue;
    // Declared inside the loop, so values collected for a route that fails on a later segment are
    // not carried into the next one.
    QStringList params;
    bool ok = true;
    for (qsizetype i = 0; i < segments.size() && ok; ++i) {
      if (route.segments[i].startsWith(QLatin1Char('{'))) {
        // A placeholder takes any text but an empty one, so "/v1/users//profile" does not reach
        // the profile handler.
        ok = !segments[i].isEmpty();
        params.append(segments[i]);
      } else {
        ok = route.segments[i] == segments[i];
      }
    }
    if (ok) {
      match = &route;
      request.params = params;
      // Counted as soon as the route is found, before the gate, token and body checks, so refused
      // calls count too. The key holds the pattern: requests for two different users both add to
      // "GET /v1/users/{user_id}".
      ++requestCounts_[QString::fromLatin1(route.method) + QLatin1Char(' ') + route.pattern];
      break;
    }
  }
  // The gate comes before the 404, so an outdated app asking for an unknown route is told to
  // update. Without a match the gate gets an empty route.
  if (auto refusal = gate(call, match ? match->pattern : QString())) throw *refusal;
  if (!match) throw ApiError{404, QStringLiteral("NOT_FOUND"), QStringLiteral("no such route")};

  if (match->authenticated) {
    const QByteArray header = call.headers.value("authorization");
    // The scheme is matched with its exact case and one space; those are the 7 characters that
    // mid(7) removes below.
    if (!header.startsWith("Bearer "))
      throw ApiError{401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("sign in first")};
    auto who = authenticate(QString::fromUtf8(header.mid(7).trimmed()));
    if (auto* refusal = std::get_if<ApiError>(&who)) throw *refusal;
    request.caller = std::get<Caller>(who);
    // Checked after the token, so the reason for a suspension is shown only to a caller holding a
    // valid token of that account. The row is read again on each call, so a suspension takes
    // effect on the next request.
    if (isSuspended(request.caller->userId)) {
      throw ApiError{403, QStringLiteral("ACCOUNT_SUSPENDED"), QStringLiteral("account suspended"),
                     suspensionDetails(request.caller->userId)};
    }
  }
  if (match->hasBody) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(call.body, &error);
    // An empty body is not valid JSON and an array is not an object; both are refused. A caller
    // with nothing to say on such a route still sends "{}".
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
      throw ApiError{400, QStringLiteral("BAD_REQUEST"), QStringLiteral("the body must be a JSON object")};
    }
    request.body = doc.object();
  }
  return (this->*(match->handler))(request);
}

// Turns an access token into its user and device, or into a 401 whose code says why. The refusal
// is returned, not thrown, so that admitSocket() can pass it on.
std::variant<ApiError, Caller> ServiceCore::authenticate(const QString& token) {
  const ApiError unauthorized{401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("unknown token")};
  if (token.isEmpty()) return unauthorized;
  // The join reads the device along with the token, so revoking a device stops its tokens without
  // touching their rows. The kind filter keeps a token of another kind, such as a refresh token,
  // from being used here.
  auto q = db_->prepare(
      "SELECT t.expires_at, d.id, d.user_id, d.revoked_at FROM tokens t JOIN devices d ON d.id = t.device_id "
      "WHERE t.hash = ? AND t.kind = 'access'");
  // The table holds hashes, so the token is hashed the same way before the lookup.
  q.bind(1, digest(token));
  if (!q.next()) return unauthorized;
  // Tested before the expiry, so a signed-out device hears DEVICE_REVOKED even when its token has
  // also run out.
  if (!q.isNull(3))
    return ApiError{401, QStringLiteral("DEVICE_REVOKED"), QStringLiteral("this device was signed out")};
  // The token ends at the stored instant itself: with expires_at 1000 it works at 999 and has
  // expired at 1000.
  if (q.integer(0) <= clock_.nowMs())
    return ApiError{401, QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("token expired")};
  return Caller{q.text(2), q.integer(1)};
}

std::variant<ApiError, Caller> ServiceCore::admitSocket(const HttpCall& call, const QString& token) {
  // The socket has no entry in the route table, so its pattern is given here by hand. A throttle
  // meant for sockets must name exactly "/v1/ws".
  if (auto refusal = gate(call, QStringLiteral("/v1/ws"))) return *refusal;
  std::variant<ApiError, Caller> who = authenticate(token);
  // A bad token is reported as such even during a cut, since the cut is looked up by the token's
  // user. The cut ends at the stored time: with 5000, a socket is refused at 4999 and admitted at
  // 5000.
  if (const auto* caller = std::get_if<Caller>(&who); caller && cutUntil_.value(caller->userId) > clock_.nowMs()) {
    return ApiError{503, QStringLiteral("SOCKET_CUT"), QStringLiteral("the socket is cut for a while")};
  }
  return who;
}

// An unknown user has no row and counts as not suspended.
bool ServiceCore::isSuspended(const QString& userId) {
  auto q = db_->prepare("SELECT suspended_at IS NOT NULL FROM users WHERE id = ?");
  q.bind(1, userId);
  return q.next() && q.integer(0) != 0;
}

// Gives an empty object for an unknown user and for one who is not suspended, so the details do
// not show an empty reason or time.
QJsonObject ServiceCore::suspensionDetails(const QString& userId) {
  auto q = db_->prepare("SELECT suspend_reason, suspended_at FROM users WHERE id = ?");
  q.bind(1, userId);
  if (!q.next() || q.isNull(1)) return {};
  return QJsonObject{{"reason", q.text(0)}, {"suspended_at", isoTime(q.integer(1))}};
}

QString ServiceCore::usernameOf(const QString& userId) {
  auto q = db_->prepare("SELECT username FROM users WHERE id = ?");
  q.bind(1, userId);
  return q.next() ? q.text(0) : QString();
}

// Signed-out devices are left out. Ids grow with each new device, so the list runs from the oldest
// to the newest.
QList<qint64> ServiceCore::activeDevices(const QString& userId) {
  auto q = db_->prepare("SELECT id FROM devices WHERE user_id = ? AND revoked_at IS NULL ORDER BY id");
  q.bind(1, userId);
  QList<qint64> out;
  while (q.next()) out.append(q.integer(0));
  return out;
}

// Members come in the order their roster rows were added. An unknown conversation gives an empty
// list.
QStringList ServiceCore::conversationMembers(const QString& conversationId) {
  auto q = db_->prepare("SELECT user_id FROM conversation_roster WHERE conversation_id = ? ORDER BY seq");
  q.bind(1, conversationId);
  QStringList out;
  while (q.next()) out.append(q.text(0));
  return out;
}

// nullopt means there is no such channel or it is of another kind. A secret channel without
// readers still gives a value, with an empty list, so callers can tell the two cases apart.
std::optional<ServiceCore::SecretChannel> ServiceCore::secretChannel(const QString& channelId) {
  auto channel = db_->prepare("SELECT server_id FROM channels WHERE id = ? AND kind = 'secret'");
  if (!channel.bind(1, channelId).next()) return std::nullopt;
  SecretChannel out{channel.text(0), {}};
  auto readers = db_->prepare("SELECT user_id FROM channel_readers WHERE channel_id = ? ORDER BY seq");
  readers.bind(1, channelId);
  while (readers.next()) out.readers.append(readers.text(0));
  return out;
}

// Finds who shares a conversation or a channel's reader list with the user. If A is in a
// conversation with B and reads a channel with B and C, the result holds A, B and C once each,
// since UNION drops the repeated B.
QStringList ServiceCore::audienceOf(const QString& userId) {
  auto q = db_->prepare(
      "SELECT b.user_id FROM conversation_roster a JOIN conversation_roster b ON a.conversation_id = b.conversation_id "
      "WHERE a.user_id = ? UNION SELECT b.user_id FROM channel_readers a JOIN channel_readers b "
      "ON a.channel_id = b.channel_id WHERE a.user_id = ?");
  q.bind(1, userId).bind(2, userId);
  // The user is put first, so the result holds them even when they share nothing. The self-join
  // also returns the user's own row, and the contains() test keeps it from being added a second
  // time.
  QStringList out{userId};
  while (q.next()) {
    if (!out.contains(q.text(0))) out.append(q.text(0));
  }
  return out;
}

QString ServiceCore::userIdOf(const QString& email) {
  auto q = db_->prepare("SELECT id FROM users WHERE email = ?");
  // The input is trimmed and lower-cased, and SQLite compares text with "=" by exact case, so this
  // finds an account only if its email is stored in lower case.
  q.bind(1, email.trimmed().toLower());
  return q.next() ? q.text(0) : QString();
}

void ServiceCore::suspend(const QString& userId, const QString& reason) {
  auto q = db_->prepare("UPDATE users SET suspended_at = ?, suspend_reason = ? WHERE id = ?");
  // Suspending again replaces the earlier time and reason.
  q.bind(1, clock_.nowMs()).bind(2, reason).bind(3, userId).run();
  // Called after the update, so a listener that asks isSuspended() already gets the new state. It
  // is optional, and it is called even when the id matched no row.
  if (onSuspended) onSuspended(userId);
}

// Both columns are cleared together. Tokens are left alone, so one that has not expired and whose
// device is not signed out works again on the next request.
void ServiceCore::liftSuspension(const QString& userId) {
  auto q = db_->prepare("UPDATE users SET suspended_at = NULL, suspend_reason = NULL WHERE id = ?");
  q.bind(1, userId).run();
}

// Takes effect with the next call through gate(). An empty minimum turns the version check off,
// and an empty URL leaves update_url out of the refusal.
void ServiceCore::requireAppVersion(const QString& minimum, const QString& updateUrl) {
  minimumAppVersion_ = minimum;
  updateUrl_ = updateUrl;
}

// The method is upper-cased because gate() compares it exactly, so "post" also works. The route
// must be written as the pattern given to addRoute(), placeholders included.
void ServiceCore::throttle(const QString& method, const QString& route, int retryAfterSeconds, const QString& code) {
  throttles_.push_back(Throttle{method.toUpper().toLatin1(), route, retryAfterSeconds, code});
}

}  // namespace ravok::devservice
