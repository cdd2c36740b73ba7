// Blocks between users and deleted accounts of the loopback service, and what the socket asks of
// them: a direct send to a deleted account, or to someone the sender blocked, is refused; someone
// blocked is not told, and what they send reaches nobody who blocked them. A block ends a
// friendship between the two; a block or unblock tells the user's own devices ("block_changed").

#include "service_core.h"

namespace ravok::devservice {

ApiReply ServiceCore::block(const Request& r) {
  const QString blocked = r.params[0];
  if (blocked == r.caller->userId) {
    throw ApiError{400, QStringLiteral("BLOCK_SELF"), QStringLiteral("you cannot block yourself")};
  }
  profileOf(blocked);  // 404 for an unknown user
  db_->prepare("INSERT OR IGNORE INTO blocks (blocker, blocked, created_at) VALUES (?, ?, ?)")
      .bind(1, r.caller->userId)
      .bind(2, blocked)
      .bind(3, clock_.nowMs())
      .run();
  auto ended =
      db_->prepare("DELETE FROM friendships WHERE (user_id = ? AND friend_id = ?) OR (user_id = ? AND friend_id = ?)");
  ended.bind(1, r.caller->userId).bind(2, blocked).bind(3, blocked).bind(4, r.caller->userId).run();
  if (ended.changes() > 0) tellFriendship(r.caller->userId, blocked, true);
  tellEvent({r.caller->userId}, QStringLiteral("block_changed"),
            QJsonObject{{"user_id", blocked}, {"username", usernameOf(blocked)}, {"blocked", true}}, true);
  return ApiReply{200, QJsonObject{{"user_id", blocked}, {"blocked", true}}};
}

ApiReply ServiceCore::unblock(const Request& r) {
  db_->prepare("DELETE FROM blocks WHERE blocker = ? AND blocked = ?")
      .bind(1, r.caller->userId)
      .bind(2, r.params[0])
      .run();
  tellEvent({r.caller->userId}, QStringLiteral("block_changed"),
            QJsonObject{{"user_id", r.params[0]}, {"blocked", false}}, true);
  return ApiReply{200, QJsonObject{{"user_id", r.params[0]}, {"blocked", false}}};
}

bool ServiceCore::blocks(const QString& blocker, const QString& blocked) {
  auto q = db_->prepare("SELECT 1 FROM blocks WHERE blocker = ? AND blocked = ?");
  return q.bind(1, blocker).bind(2, blocked).next();
}

bool ServiceCore::isDeleted(const QString& userId) {
  auto q = db_->prepare("SELECT deleted_at IS NOT NULL FROM users WHERE id = ?");
  return q.bind(1, userId).next() && q.integer(0) != 0;
}

QString ServiceCore::conversationType(const QString& conversationId) {
  auto q = db_->prepare("SELECT conv_type FROM conversations WHERE id = ?");
  return q.bind(1, conversationId).next() ? q.text(0) : QString();
}

std::optional<ServiceCore::Channel> ServiceCore::channel(const QString& channelId) {
  auto q = db_->prepare("SELECT server_id, kind FROM channels WHERE id = ?");
  if (!q.bind(1, channelId).next()) return std::nullopt;
  return Channel{q.text(0), q.text(1)};
}

bool ServiceCore::isServerMember(const QString& serverId, const QString& userId) {
  auto q = db_->prepare("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?");
  return q.bind(1, serverId).bind(2, userId).next();
}

std::optional<ServiceCore::ScriptedRefusal> ServiceCore::takeScriptedRefusal(qint64 deviceId) {
  const auto found = scriptedRefusals_.find(deviceId);
  if (found == scriptedRefusals_.end()) return std::nullopt;
  const ScriptedRefusal refusal = *found;
  if (--found->count <= 0) scriptedRefusals_.erase(found);
  return refusal;
}

}  // namespace ravok::devservice
