/*
 * Wraps the REST calls for conversations and their members. Each call builds its payload, waits
 * for the shared client's reply and turns the JSON into plain structs through the fromJson
 * functions. A group name crosses the wire as Base64 in both directions: creating and renaming
 * encode the caller's bytes, and reading decodes them only when the name is asked for. Nothing is
 * cached here, so a struct fetched earlier does not follow a later rename or membership change.
 */
#include "core/network/conversation_api.h"

#include "core/network/resource_support.h"

namespace ravok::network {

using namespace json;

Conversation Conversation::fromJson(const QJsonObject& o) {
  Conversation c;
  c.id = text(o, QStringLiteral("id"));
  c.convType = text(o, QStringLiteral("conv_type"));
  c.createdAt = isoStrict(o, QStringLiteral("created_at"));
  c.groupAdminId = optText(o, QStringLiteral("group_admin_id"));
  c.groupNameEnc = optText(o, QStringLiteral("group_name_enc"));
  c.icon = optText(o, QStringLiteral("icon"));
  // The only timestamp here that arrives as a number; lastActivity stays unset when there is none.
  if (auto ts = optNumber(o, QStringLiteral("last_activity_ts"))) c.lastActivity = utcFromMs(*ts);
  c.peerUserId = optText(o, QStringLiteral("peer_user_id"));
  c.peerDeleted = flag(o, QStringLiteral("peer_deleted"));
  return c;
}

// Turns the stored Base64 into a readable name on every call. "IFRlYW0g" decodes to " Team " and
// yields "Team", while "ICAg" decodes to three spaces and yields none, so a caller needs a
// fallback title.
std::optional<QString> Conversation::groupName() const {
  if (!groupNameEnc || groupNameEnc->isEmpty()) return std::nullopt;
  // Without the abort flag Qt skips illegal characters and decodes the rest, which would show a
  // garbled name instead of none.
  const auto decoded =
      QByteArray::fromBase64Encoding(groupNameEnc->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  // Malformed UTF-8 becomes replacement characters rather than a failure.
  const QString name = QString::fromUtf8(*decoded).trimmed();
  if (name.isEmpty()) return std::nullopt;
  return name;
}

ConversationMember ConversationMember::fromJson(const QJsonObject& o) {
  ConversationMember m;
  m.userId = text(o, QStringLiteral("user_id"));
  m.role = text(o, QStringLiteral("role"));
  // The struct has no field for the join time, so the value is dropped; the call matters only for
  // how isoStrict treats a bad one.
  isoStrict(o, QStringLiteral("joined_at"));
  m.username = optText(o, QStringLiteral("username"));
  m.displayName = optText(o, QStringLiteral("display_name"));
  m.avatar = optText(o, QStringLiteral("avatar"));
  m.isBot = flag(o, QStringLiteral("is_bot"));
  m.deleted = flag(o, QStringLiteral("deleted"));
  return m;
}

namespace {
// The id is escaped, so a slash inside it cannot add a path segment. Suffixes such as "/members"
// must be appended after this call, or they would be escaped too.
QString conversationPath(const QString& id) { return QStringLiteral("/v1/conversations/") + seg(id); }
}  // namespace

QCoro::Task<QList<Conversation>> ConversationApi::listConversations() {
  const ApiReply reply = co_await api_.call("GET", QStringLiteral("/v1/conversations"));
  co_return listOf<Conversation>(replyObject(reply), QStringLiteral("conversations"), &Conversation::fromJson,
                                 ListRule{.required = true});
}

QCoro::Task<Conversation> ConversationApi::createConversation(QString participantId) {
  const QJsonObject payload{{QStringLiteral("participant_id"), participantId}};
  const ApiReply reply = co_await api_.call("POST", QStringLiteral("/v1/conversations"), payload);
  co_return Conversation::fromJson(replyObject(reply));
}

// Posts to the same path as createConversation; the "type" entry marks the group. The bytes for
// "Team" go out as "VGVhbQ==".
QCoro::Task<Conversation> ConversationApi::createGroup(QByteArray nameBytes, QStringList memberIds) {
  const QJsonObject payload{{QStringLiteral("type"), QStringLiteral("group")},
                            {QStringLiteral("group_name_enc"), QString::fromLatin1(nameBytes.toBase64())},
                            {QStringLiteral("member_ids"), jsonArray(memberIds)}};
  const ApiReply reply = co_await api_.call("POST", QStringLiteral("/v1/conversations"), payload);
  co_return Conversation::fromJson(replyObject(reply));
}

QCoro::Task<QList<ConversationMember>> ConversationApi::getMembers(QString conversationId) {
  const ApiReply reply = co_await api_.call("GET", conversationPath(conversationId) + QStringLiteral("/members"));
  co_return listOf<ConversationMember>(replyObject(reply), QStringLiteral("members"), &ConversationMember::fromJson,
                                       ListRule{.required = true});
}

QCoro::Task<void> ConversationApi::addMember(QString conversationId, QString userId) {
  const QJsonObject payload{{QStringLiteral("user_id"), userId}};
  co_await api_.call("POST", conversationPath(conversationId) + QStringLiteral("/members"), payload);
}

QCoro::Task<void> ConversationApi::removeMember(QString conversationId, QString userId) {
  co_await api_.call("DELETE", conversationPath(conversationId) + QStringLiteral("/members/") + seg(userId));
}

// The reply is ignored, so a Conversation already held keeps its old groupNameEnc until it is
// fetched again.
QCoro::Task<void> ConversationApi::updateGroupName(QString conversationId, QByteArray nameBytes) {
  const QJsonObject payload{{QStringLiteral("group_name_enc"), QString::fromLatin1(nameBytes.toBase64())}};
  co_await api_.call("PUT", conversationPath(conversationId), payload);
}

}  // namespace ravok::network
