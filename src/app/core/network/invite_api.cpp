/*
 * Creates an invite link for a conversation and accepts an invite by its token, both through POST
 * calls without a body.
 */
#include "core/network/invite_api.h"

#include "core/network/resource_support.h"

namespace ravok::network {

InviteCreateData InviteCreateData::fromJson(const QJsonObject& o) {
  // The token is read but not kept; callers get only the link.
  json::text(o, QStringLiteral("token"));
  return InviteCreateData{json::text(o, QStringLiteral("invite_url"))};
}

QCoro::Task<InviteCreateData> InviteApi::createInvite(QString conversationId) {
  const ApiReply reply = co_await api_.call(
      "POST", QStringLiteral("/v1/conversations/") + seg(conversationId) + QStringLiteral("/invite"));
  co_return InviteCreateData::fromJson(replyObject(reply));
}

QCoro::Task<void> InviteApi::acceptInvite(QString token) {
  co_await api_.call("POST", QStringLiteral("/v1/invites/") + seg(token) + QStringLiteral("/accept"));
}

}  // namespace ravok::network
