// The token routes of calls and voice channels: each issues an SFU token for the calling device
// ("<user id>:<device id>") and the room of the conversation or channel, with the SFU's address. A
// voice channel's token takes the connect permission there.

#include "service_core.h"

namespace ravok::devservice {
namespace {

// Six hours in milliseconds, 21,600,000. The LL suffix makes the whole product 64-bit.
constexpr qint64 kSfuTokenLifetimeMs = 6LL * 60 * 60 * 1000;

}  // namespace

// The prefixes keep the two kinds of room apart: a conversation and a channel that shared the id
// "x" would still get "call:x" and "voice:x".
QString callRoomOf(const QString& conversationId) { return QStringLiteral("call:") + conversationId; }
QString voiceRoomOf(const QString& channelId) { return QStringLiteral("voice:") + channelId; }

// The last step of callToken and voiceToken, which have checked the caller's access by then;
// nothing here checks it again. The expiry is worked out once, so the signed token and
// "expires_at" agree.
ApiReply ServiceCore::sfuTokenReply(const Caller& caller, const QString& room) {
  if (!sfu.sign || !sfu.url) throw ApiError{503, QStringLiteral("SFU_UNAVAILABLE"), QStringLiteral("no SFU runs")};
  const qint64 expires = clock_.nowMs() + kSfuTokenLifetimeMs;
  const QString identity = caller.userId + QLatin1Char(':') + QString::number(caller.deviceId);
  return ApiReply{200, QJsonObject{{"livekit_url", sfu.url()},
                                   {"livekit_token", sfu.sign(identity, room, expires)},
                                   {"ice_servers", QJsonArray{}},
                                   {"expires_at", isoTime(expires)}}};
}

ApiReply ServiceCore::callToken(const Request& r) {
  const QString conversationId = body::requiredString(r.body, QStringLiteral("conversation_id"));
  // An unknown conversation has no roster rows, so it gets the same 403 as one the caller is not
  // in.
  auto member = db_->prepare("SELECT 1 FROM conversation_roster WHERE conversation_id = ? AND user_id = ?");
  member.bind(1, conversationId).bind(2, r.caller->userId);
  if (!member.next()) {
    throw ApiError{403, QStringLiteral("NOT_A_MEMBER"), QStringLiteral("You are not in this conversation.")};
  }
  return sfuTokenReply(*r.caller, callRoomOf(conversationId));
}

ApiReply ServiceCore::voiceToken(const Request& r) {
  const QString channelId = r.params.value(0);
  // The kind is part of the lookup, so the id of a text channel ends in the 404 too.
  auto channel = db_->prepare("SELECT server_id FROM channels WHERE id = ? AND kind = 'voice'");
  if (!channel.bind(1, channelId).next()) {
    throw ApiError{404, QStringLiteral("CHANNEL_NOT_FOUND"), QStringLiteral("This voice channel no longer exists.")};
  }
  auto member = db_->prepare("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?");
  if (!member.bind(1, channel.text(0)).bind(2, r.caller->userId).next()) {
    throw ApiError{403, QStringLiteral("NOT_A_MEMBER"), QStringLiteral("You are not a member of this server.")};
  }
  // Joining takes connect in the channel (and seeing it).
  const ServerModel server = serverModel(channel.text(0));
  const ChannelRow* row = server.channel(channelId);
  // A member who can't see the channel gets the same 404 as for a missing one, so the reply does
  // not reveal that it exists. This has to come before the connect check, whose 403 would.
  if (!row || !server.sees(*row, r.caller->userId)) {
    throw ApiError{404, QStringLiteral("CHANNEL_NOT_FOUND"), QStringLiteral("This voice channel no longer exists.")};
  }
  if (!(server.channelPermissions(*row, r.caller->userId) & perm::connect)) {
    throw ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("You can't join this voice channel.")};
  }
  const QString room = voiceRoomOf(channelId);
  // Without an occupancy hook there is no limit. With a capacity of 10, a caller who finds 9 in
  // the room gets a token and one who finds 10 is refused.
  if (sfu.occupancy && sfu.occupancy(room) >= options_.voiceChannelCapacity) {
    throw ApiError{409, QStringLiteral("VOICE_CHANNEL_FULL"), QStringLiteral("This voice channel is full.")};
  }
  return sfuTokenReply(*r.caller, room);
}

}  // namespace ravok::devservice
