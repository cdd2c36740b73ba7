/*
 * Requests the tokens that admit a client to a call or a voice channel, and declines calls. Both
 * getToken methods read their reply with CallTokenResponse::fromJson, which in turn reads each ICE
 * server, so a malformed server entry fails the whole token. Only the voice channel variant
 * translates refusals into exceptions of its own; the other calls let the client's errors through.
 */
#include "core/network/calls_api.h"

#include "core/network/resource_support.h"

namespace ravok::network {

using namespace json;

// "urls" has to be a list even for one address; a bare text fails. An empty list passes.
ICEServer ICEServer::fromJson(const QJsonObject& o) {
  const QJsonValue urls = o.value(QStringLiteral("urls"));
  if (!urls.isArray()) throw ReplyFormatError(QStringLiteral("reply member \"urls\" is not a list"));
  ICEServer s;
  for (const QJsonValue& u : urls.toArray()) {
    if (!u.isString()) throw ReplyFormatError(QStringLiteral("an entry of \"urls\" is not a text"));
    s.urls << u.toString();
  }
  s.username = optText(o, QStringLiteral("username"));
  s.credential = optText(o, QStringLiteral("credential"));
  return s;
}

CallTokenResponse CallTokenResponse::fromJson(const QJsonObject& o) {
  CallTokenResponse r;
  r.livekitUrl = text(o, QStringLiteral("livekit_url"));
  r.livekitToken = text(o, QStringLiteral("livekit_token"));
  r.iceServers = listOf<ICEServer>(o, QStringLiteral("ice_servers"), &ICEServer::fromJson, ListRule{.required = true});
  // The expiry is checked and not kept: a reply whose time is missing or does not parse is
  // refused, but callers get no expiry to plan by.
  isoStrict(o, QStringLiteral("expires_at"));
  return r;
}

QCoro::Task<CallTokenResponse> CallsApi::getToken(QString conversationId) {
  const QJsonObject payload{{QStringLiteral("conversation_id"), conversationId}};
  const ApiReply reply = co_await api_.call("POST", QStringLiteral("/v1/calls/token"), payload);
  co_return CallTokenResponse::fromJson(replyObject(reply));
}

QCoro::Task<void> CallsApi::decline(QString callId, QString callerUserId, QString conversationId) {
  const QJsonObject payload{{QStringLiteral("call_id"), callId},
                            {QStringLiteral("conversation_id"), conversationId},
                            {QStringLiteral("to_user"), callerUserId}};
  co_await api_.call("POST", QStringLiteral("/v1/calls/decline"), payload);
}

QCoro::Task<CallTokenResponse> VoiceChannelApi::getToken(QString channelId) {
  // Carries the status out of the handler, so the replacement exception is thrown after the
  // ApiException has been handled.
  std::optional<int> refusal;
  try {
    const ApiReply reply =
        co_await api_.call("POST", QStringLiteral("/v1/channels/") + seg(channelId) + QStringLiteral("/voice-token"));
    co_return CallTokenResponse::fromJson(replyObject(reply));
  } catch (const ApiException& e) {
    // A 404 or 409 without a code is passed on unchanged, as is every other status, so callers of
    // this method still have to expect ApiException.
    if (!e.code() || (e.statusCode() != 409 && e.statusCode() != 404)) throw;
    refusal = e.statusCode();
  }
  // Success has returned and other errors were rethrown, so the status is 409 or 404 here and the
  // last line stands for 404.
  if (refusal == 409) throw VoiceChannelFullException();
  throw VoiceChannelGoneException();
}

}  // namespace ravok::network
