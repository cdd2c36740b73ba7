/*
 * Holds the requests and reply readers for invite codes, notification levels and channel read
 * positions. The API classes share one pattern: build a path, await the client, and pass the reply
 * object to the matching fromJson. Invite codes typed by a user are normalised before a path is
 * made from them. Setting a notification level also emits changed(), which needs care because the
 * object may be destroyed while the request runs.
 */
#include "core/network/server_invite_api.h"

#include <QPointer>

#include "core/deeplink/app_links.h"
#include "core/network/resource_support.h"

namespace ravok::network {

using namespace json;

// The name and the member count have fallbacks, an empty string and 0, so a preview can still be
// built when the service leaves them out.
ServerInvitePreview ServerInvitePreview::fromJson(const QJsonObject& o) {
  return ServerInvitePreview{text(o, QStringLiteral("server_id")), optText(o, QStringLiteral("name"), QString()),
                             optNumber(o, QStringLiteral("member_count"), 0)};
}

QString ServerInvitePreview::subtitleIn(const l10n::AppLocalizations& texts) const {
  return texts.count("inviteMemberCount", memberCount);
}

// The server's own fields and the "joined" flag lie side by side in one object, so the same o is
// read twice.
ServerJoinResult ServerJoinResult::fromJson(const QJsonObject& o) {
  return ServerJoinResult{ServerSummary::fromJson(o), optBool(o, QStringLiteral("joined"))};
}

ServerInviteCode ServerInviteCode::fromJson(const QJsonObject& o) {
  return ServerInviteCode{text(o, QStringLiteral("code")), text(o, QStringLiteral("invite_url"))};
}

namespace {
// Runs before the request is made, so a code that does not normalise costs no round trip. Both
// callers are coroutines, so the exception is stored in their task and surfaces when that task is
// awaited, not at the call itself.
QString canonical(const QString& code) {
  const auto normalised = deeplink::normalizeServerInviteCode(code);
  if (!normalised) throw InvalidInviteCode();
  return *normalised;
}
}  // namespace

QCoro::Task<ServerInvitePreview> ServerInviteApi::preview(QString code) {
  const QString path = QStringLiteral("/v1/invites/") + seg(canonical(code));
  const ApiReply reply = co_await api_.call("GET", path);
  co_return ServerInvitePreview::fromJson(replyObject(reply));
}

QCoro::Task<ServerJoinResult> ServerInviteApi::redeem(QString code) {
  const QString path = QStringLiteral("/v1/invites/") + seg(canonical(code)) + QStringLiteral("/redeem");
  const ApiReply reply = co_await api_.call("POST", path);
  co_return ServerJoinResult::fromJson(replyObject(reply));
}

QCoro::Task<ServerInviteCode> ServerInviteApi::sharedCode(QString serverId) {
  const ApiReply reply =
      co_await api_.call("GET", QStringLiteral("/v1/servers/") + seg(serverId) + QStringLiteral("/invites"));
  co_return ServerInviteCode::fromJson(replyObject(reply));
}

// Same path as sharedCode with only the verb changed, so a change of route has to be made in both.
QCoro::Task<ServerInviteCode> ServerInviteApi::regenerate(QString serverId) {
  const ApiReply reply =
      co_await api_.call("POST", QStringLiteral("/v1/servers/") + seg(serverId) + QStringLiteral("/invites"));
  co_return ServerInviteCode::fromJson(replyObject(reply));
}

// These words are what the set calls send. "inherit" can be sent but is not read back as a level:
// NotificationLevelState::fromJson reports inheritance through its own flag.
QString wireName(NotificationLevel level) {
  switch (level) {
    case NotificationLevel::everyMessage:
      return QStringLiteral("every_message");
    case NotificationLevel::mentionsOnly:
      return QStringLiteral("mentions_only");
    case NotificationLevel::never:
      return QStringLiteral("never");
    case NotificationLevel::inherit:
      return QStringLiteral("inherit");
  }
  return {};
}

NotificationLevelState NotificationLevelState::fromJson(const QJsonObject& o) {
  const QString level = text(o, QStringLiteral("level"));
  NotificationLevelState s;
  if (level == QLatin1String("every_message")) {
    s.level = NotificationLevel::everyMessage;
  } else if (level == QLatin1String("never")) {
    s.level = NotificationLevel::never;
  } else {
    // Takes "mentions_only" and also every word not matched above, "inherit" included. This keeps
    // the rule that a state's level is never inherit.
    s.level = NotificationLevel::mentionsOnly;
  }
  s.inherited = optBool(o, QStringLiteral("inherited"));
  return s;
}

namespace {
// The scope is filled in before the id is appended, so a percent sign in the id cannot be taken
// for a placeholder. The scope "servers" gives /v1/servers/, then the id, then
// /notification-level.
QString levelPath(const char* scope, const QString& id) {
  return QStringLiteral("/v1/%1/").arg(QLatin1String(scope)) + seg(id) + QStringLiteral("/notification-level");
}
}  // namespace

QCoro::Task<NotificationLevelState> NotificationLevelApi::getServerLevel(QString serverId) {
  const ApiReply reply = co_await api_.call("GET", levelPath("servers", serverId));
  co_return NotificationLevelState::fromJson(replyObject(reply));
}

QCoro::Task<NotificationLevelState> NotificationLevelApi::getChannelLevel(QString channelId) {
  const ApiReply reply = co_await api_.call("GET", levelPath("channels", channelId));
  co_return NotificationLevelState::fromJson(replyObject(reply));
}

QCoro::Task<void> NotificationLevelApi::setServerLevel(QString serverId, NotificationLevel level) {
  // Guards the time after the wait: if this object is destroyed meanwhile, the pointer becomes
  // null and no signal is emitted. The member api_ is touched only before the suspension. A
  // refused request throws out of the co_await, so changed() is not emitted for it.
  QPointer<NotificationLevelApi> self(this);
  const QJsonObject payload{{QStringLiteral("level"), wireName(level)}};
  co_await api_.call("PUT", levelPath("servers", serverId), payload);
  if (self) emit self->changed();
}

QCoro::Task<void> NotificationLevelApi::setChannelLevel(QString channelId, NotificationLevel level) {
  // Same guard as in setServerLevel; after the wait only self may be used, not this.
  QPointer<NotificationLevelApi> self(this);
  const QJsonObject payload{{QStringLiteral("level"), wireName(level)}};
  co_await api_.call("PUT", levelPath("channels", channelId), payload);
  if (self) emit self->changed();
}

// Both message ids are read without a fallback and stay optional, so a missing id remains distinct
// from the number 0.
ChannelReadPosition ChannelReadPosition::fromJson(const QJsonObject& o) {
  return ChannelReadPosition{text(o, QStringLiteral("channel_id")),
                             optNumber(o, QStringLiteral("last_read_message_id")),
                             optNumber(o, QStringLiteral("latest_message_id"))};
}

QCoro::Task<QList<ChannelReadPosition>> ReadPositionApi::listReadPositions(QString serverId) {
  const ApiReply reply =
      co_await api_.call("GET", QStringLiteral("/v1/servers/") + seg(serverId) + QStringLiteral("/read-positions"));
  co_return listOf<ChannelReadPosition>(replyObject(reply), QStringLiteral("positions"),
                                        &ChannelReadPosition::fromJson);
}

// The id is sent as given, without comparing it with an earlier position, so keeping the position
// from moving backwards is not done here.
QCoro::Task<void> ReadPositionApi::setReadPosition(QString channelId, qint64 lastReadMessageId) {
  const QJsonObject payload{{QStringLiteral("last_read_message_id"), lastReadMessageId}};
  co_await api_.call("PUT", QStringLiteral("/v1/channels/") + seg(channelId) + QStringLiteral("/read-position"),
                     payload);
}

}  // namespace ravok::network
