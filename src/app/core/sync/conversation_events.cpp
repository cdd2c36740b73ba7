/*
 * The `read` functions turn a JSON payload into an envelope, and the `handle` functions turn
 * envelope and local state into effects without touching a store or the network. A handler fills
 * its effects step by step and returns early once a condition fails, so what was set before that
 * point still counts. The place where `acknowledge` is set therefore matters: a return before it
 * leaves the event open, to be handed over again. Receipts have no such field.
 */
#include "core/sync/conversation_events.h"

#include <QJsonArray>

#include "core/base/json_read.h"
#include "core/network/conversation_api.h"

namespace ravok::sync {
namespace {

// Makes an absent field an empty text, so the handlers can test required ids with `isEmpty()`
// alone.
QString textOr(const QJsonObject& o, const char* key) {
  return json::optText(o, QLatin1String(key)).value_or(QString());
}

std::optional<QString> nonEmpty(const std::optional<QString>& value) {
  if (!value || value->isEmpty()) return std::nullopt;
  return value;
}

// An empty id counts as none, so `acknowledge` never carries an empty text.
std::optional<QString> nonEmptyText(const QJsonObject& o, const char* key) {
  return nonEmpty(json::optText(o, QLatin1String(key)));
}

// Stricter than `nonEmpty`, which would keep a text of two spaces: here that gives none, and " Ann
// " gives "Ann".
std::optional<QString> blankless(const std::optional<QString>& value) {
  if (!value) return std::nullopt;
  const QString trimmed = value->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

}  // namespace

std::optional<QString> decodeGroupName(const QJsonValue& value) {
  // A value of another type gives none instead of throwing, unlike the fields read through
  // `optText`.
  if (!value.isString()) return std::nullopt;
  // The same rule as a group's name in the service's conversation list.
  network::Conversation listed;
  listed.groupNameEnc = value.toString();
  return listed.groupName();
}

ReceiptEnvelope ReceiptEnvelope::read(const QJsonObject& payload) {
  ReceiptEnvelope e;
  e.status = textOr(payload, "status");
  e.conversationId = json::optText(payload, QStringLiteral("conversation_id"));
  e.messageId = json::optText(payload, QStringLiteral("message_id"));
  e.timestampMs = json::optNumber(payload, QStringLiteral("timestamp"));
  return e;
}

ReceiptEffects handleReceipt(const ReceiptEnvelope& envelope, const ReceiptLocalState& local) {
  const bool delivered = envelope.status == QLatin1String("delivered");
  const bool read = envelope.status == QLatin1String("read");
  if (!delivered && !read) return {};
  // A receipt with a conversation id but no timestamp is not conversation scoped and goes on to
  // the message branch below.
  if (envelope.isConversationScoped()) {
    if (!local.ownUserId || local.ownUserId->isEmpty()) return {};
    // The setting holds back read marks alone; a delivered mark is still applied with receipts
    // off.
    if (read && !local.readReceiptsOn) return {};
    ReceiptEffects out;
    // `isConversationScoped()` has checked the conversation id and the timestamp, and the test
    // above the own id, so the three dereferences hold a value.
    out.watermark = ReceiptWatermarkApply{read ? ReceiptWatermarkKind::read : ReceiptWatermarkKind::delivered,
                                          *envelope.conversationId, *local.ownUserId, *envelope.timestampMs};
    return out;
  }
  // A single message can be marked delivered here but not read: "read" with just a message id has
  // no effect.
  if (!delivered || !envelope.messageId) return {};
  ReceiptEffects out;
  out.messageId = envelope.messageId;
  out.serverTimeMs = envelope.timestampMs;
  return out;
}

DirectCreatedEnvelope DirectCreatedEnvelope::read(const QJsonObject& payload) {
  DirectCreatedEnvelope e;
  e.conversationId = textOr(payload, "conversation_id");
  e.createdBy = textOr(payload, "created_by");
  e.participantId = textOr(payload, "participant_id");
  e.createdByUsername = json::optText(payload, QStringLiteral("created_by_username"));
  e.createdByDisplayName = json::optText(payload, QStringLiteral("created_by_display_name"));
  e.participantUsername = json::optText(payload, QStringLiteral("participant_username"));
  e.participantDisplayName = json::optText(payload, QStringLiteral("participant_display_name"));
  e.createdAt = parseWireTime(payload.value(QLatin1String("created_at")));
  e.messageId = nonEmptyText(payload, "message_id");
  return e;
}

DirectCreatedEffects handleDirectCreated(const DirectCreatedEnvelope& e, const DirectCreatedLocalState& local) {
  DirectCreatedEffects out;
  if (e.conversationId.isEmpty() || e.createdBy.isEmpty() || e.participantId.isEmpty()) return out;
  // Names are taken before the tests for a stored row and the own id, so a repeated event still
  // refreshes both people.
  if (auto u = identityUpsertFrom(e.createdBy, e.createdByUsername, e.createdByDisplayName)) out.upserts << *u;
  if (auto u = identityUpsertFrom(e.participantId, e.participantUsername, e.participantDisplayName)) out.upserts << *u;
  // A conversation stored already has nothing left to take from the event: it is acknowledged, or
  // the service would hand it over again at every connection, for ever.
  if (local.exists) {
    out.acknowledge = e.messageId;
    return out;
  }
  if (!local.ownUserId || local.ownUserId->isEmpty()) return out;
  // The peer is whichever side is not the own user. With own id u1, an event created by u1 for u2
  // gives peer u2 with the participant's username; one created by u2 for u1 gives peer u2 with the
  // creator's username.
  const bool mine = *local.ownUserId == e.createdBy;
  out.insert =
      DirectConversationInsert{e.conversationId, e.createdAt.value_or(local.now), mine ? e.participantId : e.createdBy,
                               blankless(mine ? e.participantUsername : e.createdByUsername)};
  out.acknowledge = e.messageId;
  return out;
}

GroupCreatedEnvelope GroupCreatedEnvelope::read(const QJsonObject& payload) {
  GroupCreatedEnvelope e;
  e.conversationId = textOr(payload, "conversation_id");
  e.createdBy = textOr(payload, "created_by");
  e.createdByUsername = json::optText(payload, QStringLiteral("created_by_username"));
  e.groupName = decodeGroupName(payload.value(QLatin1String("group_name_enc")));
  e.createdAt = parseWireTime(payload.value(QLatin1String("created_at")));
  const QJsonValue members = payload.value(QLatin1String("member_ids"));
  if (members.isArray()) {
    for (const QJsonValue& m : members.toArray()) {
      // Unusable entries are skipped without failing the event: "u1", "", 5, "u2" gives u1 and u2.
      if (m.isString() && !m.toString().isEmpty()) e.memberIds << m.toString();
    }
  }
  e.messageId = nonEmptyText(payload, "message_id");
  return e;
}

GroupCreatedEffects handleGroupCreated(const GroupCreatedEnvelope& e, const GroupCreatedLocalState& local) {
  GroupCreatedEffects out;
  if (e.conversationId.isEmpty() || e.createdBy.isEmpty()) return out;
  out.upsert = identityUpsertFrom(e.createdBy, e.createdByUsername);
  // For a group stored already the event's member list is ignored; a readable name is all that is
  // taken over.
  if (local.exists) {
    if (e.groupName) out.rename = GroupNameUpdate{e.conversationId, *e.groupName};
    out.acknowledge = e.messageId;  // as with a direct conversation stored already
    return out;
  }
  GroupConversationInsert insert{e.conversationId, e.createdBy, {}, true, e.createdAt.value_or(local.now), e.groupName};
  // Members come from the first source that has any: the event, then the list fetched by the
  // caller, then a guess.
  if (!e.memberIds.isEmpty()) {
    insert.memberIds = e.memberIds;
  } else if (local.fetchedMemberIds && !local.fetchedMemberIds->isEmpty()) {
    insert.memberIds = *local.fetchedMemberIds;
  } else {
    // The guess holds the creator and, if different, the own user: creator u2 and own id u1 give
    // u2, u1. The cleared flag tells the receiver that the list may be incomplete.
    insert.authoritative = false;
    insert.memberIds = {e.createdBy};
    if (local.ownUserId && !local.ownUserId->isEmpty() && *local.ownUserId != e.createdBy) {
      insert.memberIds << *local.ownUserId;
    }
  }
  out.insert = insert;
  out.acknowledge = e.messageId;
  return out;
}

GroupUpdatedEnvelope GroupUpdatedEnvelope::read(const QJsonObject& payload) {
  GroupUpdatedEnvelope e;
  e.conversationId = textOr(payload, "conversation_id");
  e.groupName = decodeGroupName(payload.value(QLatin1String("group_name_enc")));
  // The key's presence is kept apart from its value: without the key the picture stays as it is,
  // while a null value produces a stamp without text, which clears it.
  e.hasIcon = payload.contains(QLatin1String("icon"));
  if (e.hasIcon) e.icon = json::optText(payload, QStringLiteral("icon"));
  e.messageId = nonEmptyText(payload, "message_id");
  return e;
}

GroupUpdatedEffects handleGroupUpdated(const GroupUpdatedEnvelope& e, bool exists) {
  GroupUpdatedEffects out;
  // An update for an unknown conversation is left unacknowledged.
  if (!exists) return out;
  if (e.groupName) out.rename = GroupNameUpdate{e.conversationId, *e.groupName};
  if (e.hasIcon) out.icon = GroupIconStamp{e.conversationId, e.icon};
  if (!out.rename && !out.icon) return out;
  out.acknowledge = e.messageId;
  return out;
}

MemberChangedEnvelope MemberChangedEnvelope::read(const QJsonObject& payload) {
  MemberChangedEnvelope e;
  e.conversationId = textOr(payload, "conversation_id");
  e.action = textOr(payload, "action");
  e.userId = textOr(payload, "user_id");
  e.username = json::optText(payload, QStringLiteral("username"));
  json::optText(payload, QStringLiteral("by_user_id"));  // read for its form only
  e.messageId = nonEmptyText(payload, "message_id");
  return e;
}

MemberChangedEffects handleMemberChanged(const MemberChangedEnvelope& e, const MemberChangedLocalState& local) {
  MemberChangedEffects out;
  if (e.conversationId.isEmpty() || e.action.isEmpty() || e.userId.isEmpty()) return out;
  out.upsert = identityUpsertFrom(e.userId, e.username);
  // Without the own id an own change cannot be told from another member's, so nothing but the name
  // is taken and the event stays open.
  if (!local.ownUserId) return out;
  const bool own = e.userId == *local.ownUserId;
  out.dropDeviceCaches = {e.userId};
  out.acknowledge = e.messageId;
  // With no conversation stored, the own arrival asks for a join; a change to someone else is just
  // acknowledged and their device cache dropped.
  if (!local.snapshot) {
    if (e.isArrival() && own) out.join = e.conversationId;
    return out;
  }
  if (!local.snapshot->isGroup()) return out;
  QStringList members = local.snapshot->memberIds;
  // Repeated events do no harm: a second "added" finds the id present, and a second "removed"
  // finds nothing to remove. Another action leaves the list as stored.
  if (e.isArrival() && !members.contains(e.userId)) members << e.userId;
  if (e.isDeparture()) members.removeAll(e.userId);
  out.newMembers = members;
  // A departed member still holds the current sender key, so it must be renewed for those who
  // stay. If the own user departed, the group's stored keys are dropped instead.
  if (e.isDeparture() && !own) out.renewKeyOf = e.conversationId;
  if (e.isDeparture() && own) out.deleteScopeKeysOf = e.conversationId;
  return out;
}

}  // namespace ravok::sync
