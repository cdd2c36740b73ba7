#pragma once
// What the router makes of the service's receipts and conversation events ("receipt",
// "direct_created", "group_created", "group_updated", "member_changed"): each payload is read into
// an envelope, the router gathers a small local state, and a pure decision turns both into an
// effects record that the router applies in a fixed order, acknowledging the event's message id
// only when the effects name one.
//
// Pure functions; any thread. Envelope readers throw ReplyFormatError for a field of the wrong
// JSON type (the router then ends that event unacknowledged); an absent field is an absent value.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/sync/message_scope.h"

namespace ravok::sync {

// The group name a "group_name_enc" value holds (standard Base64 of UTF-8, trimmed); none for a
// value that is not a non-empty text, that does not decode, or that is blank.
std::optional<QString> decodeGroupName(const QJsonValue& value);

// --- receipts ---
struct ReceiptEnvelope {
  QString status;
  std::optional<QString> conversationId;
  std::optional<QString> messageId;
  std::optional<qint64> timestampMs;
  static ReceiptEnvelope read(const QJsonObject& payload);
  bool isConversationScoped() const { return conversationId && !conversationId->isEmpty() && timestampMs; }
};
struct ReceiptLocalState {
  std::optional<QString> ownUserId;
  bool readReceiptsOn = true;
};
enum class ReceiptWatermarkKind { delivered, read };
struct ReceiptWatermarkApply {
  ReceiptWatermarkKind kind = ReceiptWatermarkKind::delivered;
  QString conversationId;
  QString ownUserId;
  qint64 atMs = 0;
  bool operator==(const ReceiptWatermarkApply&) const = default;
};
struct ReceiptEffects {
  std::optional<ReceiptWatermarkApply> watermark;
  std::optional<QString> messageId;
  std::optional<qint64> serverTimeMs;
  bool operator==(const ReceiptEffects&) const = default;
};
ReceiptEffects handleReceipt(const ReceiptEnvelope& envelope, const ReceiptLocalState& local);

// --- direct conversation created ---
struct DirectCreatedEnvelope {
  QString conversationId, createdBy, participantId;
  std::optional<QString> createdByUsername, createdByDisplayName, participantUsername, participantDisplayName;
  std::optional<QDateTime> createdAt;
  std::optional<QString> messageId;
  static DirectCreatedEnvelope read(const QJsonObject& payload);
};
struct DirectCreatedLocalState {
  std::optional<QString> ownUserId;
  bool exists = false;
  QDateTime now;
};
struct DirectConversationInsert {
  QString conversationId;
  QDateTime lastMessageAt;
  QString peerUserId;
  std::optional<QString> peerName;
  bool operator==(const DirectConversationInsert&) const = default;
};
struct DirectCreatedEffects {
  QList<UserIdentityUpsert> upserts;
  std::optional<DirectConversationInsert> insert;
  std::optional<QString> acknowledge;
  bool operator==(const DirectCreatedEffects&) const = default;
};
DirectCreatedEffects handleDirectCreated(const DirectCreatedEnvelope& envelope, const DirectCreatedLocalState& local);

// --- group created ---
struct GroupCreatedEnvelope {
  QString conversationId, createdBy;
  std::optional<QString> createdByUsername;
  std::optional<QString> groupName;
  std::optional<QDateTime> createdAt;
  QStringList memberIds;  // the non-empty texts of "member_ids"
  std::optional<QString> messageId;
  static GroupCreatedEnvelope read(const QJsonObject& payload);
};
struct GroupCreatedLocalState {
  std::optional<QString> ownUserId;
  bool exists = false;
  QDateTime now;
  std::optional<QStringList> fetchedMemberIds;
};
struct GroupConversationInsert {
  QString conversationId, creatorId;
  QStringList memberIds;
  bool authoritative = false;
  QDateTime createdAt;
  std::optional<QString> groupName;
  bool operator==(const GroupConversationInsert&) const = default;
};
struct GroupNameUpdate {
  QString conversationId, name;
  bool operator==(const GroupNameUpdate&) const = default;
};
struct GroupCreatedEffects {
  std::optional<UserIdentityUpsert> upsert;
  std::optional<GroupConversationInsert> insert;
  std::optional<GroupNameUpdate> rename;
  std::optional<QString> acknowledge;
  bool operator==(const GroupCreatedEffects&) const = default;
};
GroupCreatedEffects handleGroupCreated(const GroupCreatedEnvelope& envelope, const GroupCreatedLocalState& local);

// --- group updated ---
struct GroupUpdatedEnvelope {
  QString conversationId;
  std::optional<QString> groupName;
  bool hasIcon = false;
  std::optional<QString> icon;  // null: the picture was removed
  std::optional<QString> messageId;
  static GroupUpdatedEnvelope read(const QJsonObject& payload);
};
struct GroupIconStamp {
  QString conversationId;
  std::optional<QString> stamp;
  bool operator==(const GroupIconStamp&) const = default;
};
struct GroupUpdatedEffects {
  std::optional<GroupNameUpdate> rename;
  std::optional<GroupIconStamp> icon;
  std::optional<QString> acknowledge;
  bool operator==(const GroupUpdatedEffects&) const = default;
};
GroupUpdatedEffects handleGroupUpdated(const GroupUpdatedEnvelope& envelope, bool exists);

// --- membership changed ---
struct MemberChangedEnvelope {
  QString conversationId, action, userId;
  std::optional<QString> username;
  std::optional<QString> messageId;
  static MemberChangedEnvelope read(const QJsonObject& payload);
  bool isArrival() const { return action == QLatin1String("added"); }
  bool isDeparture() const { return action == QLatin1String("removed") || action == QLatin1String("left"); }
};
struct MemberChangedLocalState {
  std::optional<QString> ownUserId;
  std::optional<ConversationSnapshot> snapshot;
};
struct MemberChangedEffects {
  std::optional<UserIdentityUpsert> upsert;
  QStringList dropDeviceCaches;
  std::optional<QStringList> newMembers;
  std::optional<QString> renewKeyOf;
  std::optional<QString> deleteScopeKeysOf;
  std::optional<QString> join;
  std::optional<QString> acknowledge;
  bool operator==(const MemberChangedEffects&) const = default;
};
MemberChangedEffects handleMemberChanged(const MemberChangedEnvelope& envelope, const MemberChangedLocalState& local);

}  // namespace ravok::sync
