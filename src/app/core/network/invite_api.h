#pragma once
// Invite links of group conversations.

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/network/api_client.h"

namespace ravok::network {

struct InviteCreateData {
  QString inviteUrl;
  static InviteCreateData fromJson(const QJsonObject& o);
};

class InviteApi {
 public:
  explicit InviteApi(ApiClient& api) : api_(api) {}

  QCoro::Task<InviteCreateData> createInvite(QString conversationId);
  // The token travels percent-encoded as one path segment.
  QCoro::Task<void> acceptInvite(QString token);

 private:
  ApiClient& api_;
};

}  // namespace ravok::network
