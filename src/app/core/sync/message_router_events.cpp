// The router's receipts, conversation, device and friendship events: each reads its envelope,
// gathers its local state, decides with the pure functions and applies the effects in order,
// acknowledging last.

#include <QJsonArray>
#include <QPointer>

#include "core/base/json_write.h"
#include "core/network/api_exception.h"
#include "core/storage/conversation_queries.h"
#include "core/storage/erasure.h"
#include "core/storage/message_queries.h"
#include "core/storage/people_queries.h"
#include "core/sync/conversation_events.h"
#include "core/sync/message_router.h"
#include "core/sync/people_events.h"

namespace ravok::sync {
namespace {

using storage::Connection;

// Gives the text kept in member_ids_json: a compact array in the list's order, so the ids a and b
// become ["a","b"].
QString idsJson(const QStringList& ids) { return json::compactText(QJsonArray::fromStringList(ids)); }

// Works on whichever connection it is given, so it serves as a read of its own and also inside a
// transaction, as handleMemberChanged needs.
std::optional<storage::Conversation> conversationRow(Connection& db, const QString& id) {
  auto rows = db.selectRows<storage::Conversation>("WHERE id = ?", id);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

}  // namespace

// The answer holds only for the moment of the read. Another handler may store the conversation
// while the caller waits, which is why the writes below insert only if absent and deal with a row
// that is already there.
QCoro::Task<bool> MessageRouter::conversationExists(QString conversationId) {
  auto query = [conversationId](Connection& db) { return conversationRow(db, conversationId).has_value(); };
  co_return co_await deps_.database->run(std::move(query));
}

// A receipt either moves a read or delivered watermark for a whole conversation, or stamps and
// advances one message. The free function decides which, and at most one of the two writes
// follows. No acknowledgement is sent for a receipt.
QCoro::Task<void> MessageRouter::handleReceipt(QJsonObject payload) {
  QPointer<MessageRouter> self(this);
  const ReceiptEnvelope envelope = ReceiptEnvelope::read(payload);
  ReceiptLocalState local;
  local.readReceiptsOn = deps_.readReceiptsOn();
  // Only the conversation form needs the own id, so a receipt for a single message is spared that
  // read.
  if (envelope.isConversationScoped()) {
    local.ownUserId = co_await ownUserId();
    if (!self) co_return;
  }
  // The qualifier is needed: inside the class the bare name finds the member coroutine, which
  // hides the free function. The same goes for the other decision functions called below.
  const ReceiptEffects effects = sync::handleReceipt(envelope, local);
  if (effects.watermark) {
    // Copied out of effects and captured by value, so the closure owns its data whenever the
    // database runs it. The other writes here follow the same pattern.
    const ReceiptWatermarkApply w = *effects.watermark;
    auto apply = [w](Connection& db) {
      const QDateTime at = QDateTime::fromMSecsSinceEpoch(w.atMs);
      if (w.kind == ReceiptWatermarkKind::read) {
        storage::applyReadWatermark(db, w.conversationId, w.ownUserId, at);
      } else {
        storage::applyDeliveredWatermark(db, w.conversationId, w.ownUserId, at);
      }
    };
    co_await deps_.database->run(std::move(apply));
  } else if (effects.messageId) {
    const QString id = *effects.messageId;
    const std::optional<qint64> at = effects.serverTimeMs;
    auto apply = [id, at](Connection& db) {
      // The server time and the status are stored together or not at all. Without a time in the
      // receipt only the status is advanced.
      db.transaction([&](Connection& c) {
        if (at) storage::setMessageServerStamp(c, id, QDateTime::fromMSecsSinceEpoch(*at));
        storage::advanceMessageDeliveryStatus(c, id, storage::kStatusDelivered);
      });
    };
    co_await deps_.database->run(std::move(apply));
  }
}

// Reads the local state, lets the free function decide, then stores the names, the conversation
// and last the acknowledgement. An empty conversation id ends the handling with nothing written
// and nothing acknowledged.
QCoro::Task<void> MessageRouter::handleDirectCreated(QJsonObject payload) {
  QPointer<MessageRouter> self(this);
  const DirectCreatedEnvelope envelope = DirectCreatedEnvelope::read(payload);
  if (envelope.conversationId.isEmpty()) co_return;
  DirectCreatedLocalState local;
  local.ownUserId = co_await ownUserId();
  if (!self) co_return;
  local.exists = co_await conversationExists(envelope.conversationId);
  if (!self) co_return;
  // The time is taken from the injected clock and passed in, so the decision rests on its
  // arguments and a test can fix the hour.
  local.now = QDateTime::fromMSecsSinceEpoch(clock_.nowMs());
  const DirectCreatedEffects effects = sync::handleDirectCreated(envelope, local);
  // The names go in before the conversation, so they are already stored when the new row appears.
  for (const UserIdentityUpsert& upsert : effects.upserts) {
    co_await applyIdentityUpsert(upsert);
    if (!self) co_return;
  }
  if (effects.insert) {
    const DirectConversationInsert insert = *effects.insert;
    auto write = [insert](Connection& db) {
      // The insert and the update that replaces it share a transaction, so no other write can fall
      // between finding the row present and correcting it.
      db.transaction([&](Connection& c) {
        const bool inserted = storage::insertConversationIfAbsent(
            c, storage::ConversationsCompanion::insert(insert.conversationId, insert.peerUserId, insert.peerName,
                                                       std::optional<QDateTime>(insert.lastMessageAt),
                                                       QStringLiteral("direct"), {}, {}, qint64(2)));
        // Past this line the row was already there. Its type and member count are set, while the
        // peer's name only fills a gap: a participant_name already stored is kept, and
        // last_message_at is not touched.
        if (inserted) return;
        c.execute("UPDATE conversations SET conv_type = 'direct', member_count = 2 WHERE id = ?",
                  insert.conversationId);
        if (insert.peerName) {
          c.execute("UPDATE conversations SET participant_name = ? WHERE id = ? AND participant_name IS NULL",
                    *insert.peerName, insert.conversationId);
        }
        // The updates above are raw SQL, so the change to the table is announced by hand. The
        // insert path has returned before this.
        c.notify(QStringLiteral("conversations"), storage::UpdateKind::Update);
      });
    };
    co_await deps_.database->run(std::move(write));
    if (!self) co_return;
  }
  if (effects.acknowledge) safeAck(*effects.acknowledge);
}

// The fetch and the storing of names share one try, so a failed write of the names also costs the
// caller the ids. An empty list is a different answer from none: the service replied, but with no
// members. As errors end here, a failure does not by itself fail the event.
QCoro::Task<std::optional<QStringList>> MessageRouter::fetchAndNameMembers(QString conversationId) {
  QPointer<MessageRouter> self(this);
  try {
    const QList<network::ConversationMember> members = co_await deps_.conversations->getMembers(conversationId);
    if (!self) co_return std::nullopt;
    // No check of self follows this wait because only locals are used afterwards.
    co_await deps_.faces->upsertMembers(members);
    QStringList ids;
    for (const network::ConversationMember& m : members) ids << m.userId;
    co_return ids;
  } catch (...) {
    co_return std::nullopt;
  }
}

// This is an update by id, so for a conversation that is not stored it matches no row.
// handleGroupCreated therefore calls it after its insert.
QCoro::Task<void> MessageRouter::applyGroupRename(std::optional<GroupNameUpdate> rename) {
  if (!rename) co_return;
  const GroupNameUpdate r = *rename;
  auto write = [r](Connection& db) {
    db.execute("UPDATE conversations SET group_name = ? WHERE id = ?", r.name, r.conversationId);
    db.notify(QStringLiteral("conversations"), storage::UpdateKind::Update);
  };
  co_await deps_.database->run(std::move(write));
}

// Builds the group from the event and asks the service for members when the event lists none.
// Names, row, member names and rename are stored in that order, and the acknowledgement comes
// last, so an exception in a write leaves the event unacknowledged.
QCoro::Task<void> MessageRouter::handleGroupCreated(QJsonObject payload) {
  QPointer<MessageRouter> self(this);
  if (!payload.contains(QLatin1String("conversation_id"))) co_return;
  const GroupCreatedEnvelope envelope = GroupCreatedEnvelope::read(payload);
  GroupCreatedLocalState local;
  local.exists = co_await conversationExists(envelope.conversationId);
  if (!self) co_return;
  // The service is asked only when the group is new here and the event brought no members. If that
  // fails, fetchedMemberIds is none and the decision is made without a list.
  if (!local.exists && envelope.memberIds.isEmpty()) {
    local.fetchedMemberIds = co_await fetchAndNameMembers(envelope.conversationId);
    if (!self) co_return;
  }
  local.ownUserId = co_await ownUserId();
  if (!self) co_return;
  local.now = QDateTime::fromMSecsSinceEpoch(clock_.nowMs());
  const GroupCreatedEffects effects = sync::handleGroupCreated(envelope, local);
  co_await applyIdentityUpsert(effects.upsert);
  if (!self) co_return;
  if (effects.insert) {
    const GroupConversationInsert insert = *effects.insert;
    auto write = [insert](Connection& db) {
      db.transaction([&](Connection& c) {
        const QString members = idsJson(insert.memberIds);
        const bool inserted = storage::insertConversationIfAbsent(
            c, storage::ConversationsCompanion::insert(
                   insert.conversationId, insert.creatorId, {}, std::optional<QDateTime>(insert.createdAt),
                   QStringLiteral("group"), std::optional<QString>(members), insert.groupName,
                   qint64(insert.memberIds.size()), std::optional<QString>(insert.creatorId)));
        // Past this line the group was already stored. Type and admin are rewritten, the name only
        // when the event gives one, and the time in the row is left as it is.
        if (inserted) return;
        c.execute("UPDATE conversations SET conv_type = 'group', group_admin_id = ? WHERE id = ?", insert.creatorId,
                  insert.conversationId);
        // A list not marked authoritative must not replace the stored one. When it does, both
        // columns are written from the same list, so three ids go with a count of 3.
        if (insert.authoritative) {
          c.execute("UPDATE conversations SET member_ids_json = ?, member_count = ? WHERE id = ?", members,
                    qint64(insert.memberIds.size()), insert.conversationId);
        }
        if (insert.groupName) {
          c.execute("UPDATE conversations SET group_name = ? WHERE id = ?", *insert.groupName, insert.conversationId);
        }
        c.notify(QStringLiteral("conversations"), storage::UpdateKind::Update);
      });
    };
    co_await deps_.database->run(std::move(write));
    if (!self) co_return;
  }
  // The event listed the members itself, so this fetch is made for their names alone: the returned
  // ids are ignored, and a failed fetch does not stop the acknowledgement. When the event listed
  // none, the earlier fetch has already done this. local.exists is still the answer from before
  // the insert.
  if (!local.exists && !envelope.memberIds.isEmpty()) {
    co_await fetchAndNameMembers(envelope.conversationId);
    if (!self) co_return;
  }
  co_await applyGroupRename(effects.rename);
  if (!self) co_return;
  if (effects.acknowledge) safeAck(*effects.acknowledge);
}

// Whether the group is stored is passed to the decision instead of ending the handling here, so
// that function also settles what happens to an update for an unknown group. Name and icon are
// independent effects; either can come without the other.
QCoro::Task<void> MessageRouter::handleGroupUpdated(QJsonObject payload) {
  QPointer<MessageRouter> self(this);
  const GroupUpdatedEnvelope envelope = GroupUpdatedEnvelope::read(payload);
  if (envelope.conversationId.isEmpty()) co_return;
  const bool exists = co_await conversationExists(envelope.conversationId);
  if (!self) co_return;
  const GroupUpdatedEffects effects = sync::handleGroupUpdated(envelope, exists);
  co_await applyGroupRename(effects.rename);
  if (!self) co_return;
  if (effects.icon) {
    // Only the icon's stamp is given; the two empty values are the username and display name,
    // which a group event does not bring.
    co_await deps_.faces->upsertStamped(network::FaceKind::group, effects.icon->conversationId, effects.icon->stamp,
                                        std::nullopt, std::nullopt);
    if (!self) co_return;
  }
  if (effects.acknowledge) safeAck(*effects.acknowledge);
}

// Applies its effects in a fixed order: names, device caches, member list, key renewal, key
// deletion, joining. The acknowledgement stands at the end, so an exception in one of these steps
// leaves the event unacknowledged.
QCoro::Task<void> MessageRouter::handleMemberChanged(QJsonObject payload) {
  QPointer<MessageRouter> self(this);
  if (!payload.contains(QLatin1String("conversation_id"))) co_return;
  const MemberChangedEnvelope envelope = MemberChangedEnvelope::read(payload);
  MemberChangedLocalState local;
  local.ownUserId = co_await ownUserId();
  if (!self) co_return;
  const QString conversationId = envelope.conversationId;
  // Captures only the id and takes the connection as a parameter, so the same reader serves twice:
  // here as a read of its own, and below on the transaction's connection.
  auto read = [conversationId](Connection& db) -> std::optional<ConversationSnapshot> {
    const auto row = conversationRow(db, conversationId);
    if (!row) return std::nullopt;
    return ConversationSnapshot::of(*row);
  };
  // read is copied here, not moved, because the write further down captures it as well.
  local.snapshot = co_await deps_.database->run(read);
  if (!self) co_return;
  const MemberChangedEffects effects = sync::handleMemberChanged(envelope, local);

  co_await applyIdentityUpsert(effects.upsert);
  if (!self) co_return;
  for (const QString& user : effects.dropDeviceCaches) deps_.senderKeys->invalidateDeviceCacheForUser(user);
  if (effects.newMembers) {
    // The change is made to the list as it stands when written, not as it was read: two changes
    // close together (two people added at once) would otherwise each write over the other's.
    auto write = [envelope, local, read](Connection& db) {
      db.transaction([&](Connection& c) {
        // Say the list holds a and b, one event adds c and another adds d, and both handlers have
        // read a and b. The first writes a, b, c. The second reads again inside its transaction,
        // decides anew and writes a, b, c, d; with its first snapshot it would have written a, b,
        // d and lost c.
        MemberChangedLocalState now = local;
        now.snapshot = read(c);
        const std::optional<QStringList> members = sync::handleMemberChanged(envelope, now).newMembers;
        // None at this point means the list as it now stands needs no change, so there is neither
        // a write nor a notice.
        if (!members) return;
        c.execute("UPDATE conversations SET member_ids_json = ? WHERE id = ?", idsJson(*members),
                  envelope.conversationId);
        c.notify(QStringLiteral("conversations"), storage::UpdateKind::Update);
      });
    };
    co_await deps_.database->run(std::move(write));
    if (!self) co_return;
  }
  // Waited for before the acknowledgement, so if the handling ends early the event is still
  // unacknowledged and the renewal is not lost with it.
  if (effects.renewKeyOf) {
    co_await deps_.senderKeys->mustRenew(*effects.renewKeyOf);
    if (!self) co_return;
  }
  if (effects.deleteScopeKeysOf) {
    const QString scope = *effects.deleteScopeKeysOf;
    auto erase = [scope](Connection& db) { storage::deleteScopeKeys(db, scope); };
    co_await deps_.database->run(std::move(erase));
    if (!self) co_return;
  }
  if (effects.join) {
    const bool acknowledge = co_await joinGroup(*effects.join);
    // false means the join is worth another try. Returning here withholds the acknowledgement, so
    // the event comes again.
    if (!self || !acknowledge) co_return;
  }
  if (effects.acknowledge) safeAck(*effects.acknowledge);
}

// Stores a group in two stages and answers whether the event may be acknowledged. The first
// fetches the members and inserts the row, and its failure decides the answer. The second adds
// time, admin, name and icon from the conversation list, and its failure is ignored.
QCoro::Task<bool> MessageRouter::joinGroup(QString conversationId) {
  QPointer<MessageRouter> self(this);
  std::exception_ptr error;
  try {
    const QList<network::ConversationMember> members = co_await deps_.conversations->getMembers(conversationId);
    if (!self) co_return false;
    const std::optional<QString> own = co_await ownUserId();
    if (!self) co_return false;
    QStringList ids;
    for (const network::ConversationMember& m : members) ids << m.userId;
    QString peer;
    for (const QString& id : ids) {
      // The row needs a peer, and the first member other than the user is taken: with members a,
      // b, c and own id a, that is b. An unknown own id compares as empty text, so then the first
      // member is taken.
      if (id != own.value_or(QString())) {
        peer = id;
        break;
      }
    }
    // With nobody else in the group no row is inserted, but the event counts as dealt with.
    if (peer.isEmpty()) co_return true;
    auto write = [conversationId, peer, ids](Connection& db) {
      storage::insertConversationIfAbsent(
          db, storage::ConversationsCompanion::insert(conversationId, peer, {}, {}, QStringLiteral("group"),
                                                      std::optional<QString>(idsJson(ids)), {}, qint64(ids.size())));
    };
    co_await deps_.database->run(std::move(write));
    if (!self) co_return false;
    co_await deps_.faces->upsertMembers(members);
    if (!self) co_return false;
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const network::ApiException& e) {
      const std::optional<int> status = e.statusCode();
      // true gives up on the event, for a refusal that asking again is not expected to change: 403
      // or 404 with an error code is acknowledged. 429 is a request to slow down and 500 a fault
      // of the service, so these give false, as does an answer without a code or status, and the
      // event is tried again.
      co_return e.code().has_value() && status&&* status >= 400 && *status < 500 && *status != 429;
    } catch (...) {
      co_return false;
    }
  }
  // The row is in the store from here on, so every way out of this stage answers true. If the
  // router is gone, the caller's own check of self still prevents the acknowledgement.
  try {
    const QList<network::Conversation> all = co_await deps_.conversations->listConversations();
    if (!self) co_return true;
    const auto found = std::find_if(all.begin(), all.end(), [&](const network::Conversation& c) {
      return c.id == conversationId && c.convType == QLatin1String("group");
    });
    if (found == all.end()) co_return true;
    const network::Conversation server = *found;
    auto write = [server](Connection& db) {
      db.transaction([&](Connection& c) {
        // The group was inserted without a time. The creation time, in whole seconds, goes in only
        // while the column is still empty, so a later time set in the meantime is not moved back.
        // Admin and name are overwritten when the service gives them and otherwise kept.
        c.execute("UPDATE conversations SET last_message_at = ? WHERE id = ? AND last_message_at IS NULL",
                  server.createdAt.toSecsSinceEpoch(), server.id);
        if (server.groupAdminId) {
          c.execute("UPDATE conversations SET group_admin_id = ? WHERE id = ?", *server.groupAdminId, server.id);
        }
        if (const auto name = server.groupName()) {
          c.execute("UPDATE conversations SET group_name = ? WHERE id = ?", *name, server.id);
        }
        c.notify(QStringLiteral("conversations"), storage::UpdateKind::Update);
      });
    };
    co_await deps_.database->run(std::move(write));
    if (!self) co_return true;
    co_await deps_.faces->upsertStamped(network::FaceKind::group, server.id, server.icon, std::nullopt, std::nullopt);
  } catch (...) {
    // The group is stored; its details come with the next conversation sync.
  }
  co_return true;
}

// Sessions with devices no longer in the active list are retired and the sender keys marked for
// renewal first. Both happen before the shared scopes are looked up, so they do not depend on what
// the decision says later.
QCoro::Task<void> MessageRouter::handleDeviceChanged(QJsonObject payload) {
  QPointer<MessageRouter> self(this);
  const DeviceChangedEnvelope envelope = DeviceChangedEnvelope::read(payload);
  if (envelope.userId.isEmpty()) co_return;
  const std::optional<QString> own = co_await ownUserId();
  // Without the own id no decision can be made, so nothing is changed and the event stays
  // unacknowledged.
  if (!self || !own || own->isEmpty()) co_return;
  co_await deps_.chatCrypto->retireSessionsOutside(envelope.userId, envelope.activeDevices);
  if (!self) co_return;
  co_await deps_.senderKeys->mustRenewForDevicesGone(envelope.userId, envelope.activeDevices);
  if (!self) co_return;
  const QList<MessageScope> shared = co_await deps_.resolver->scopesSharedWith(envelope.userId);
  if (!self) co_return;
  // Only whether at least one scope is shared with that user enters the decision, not which
  // scopes.
  const DeviceChangedLocalState local{*own, !shared.isEmpty()};
  const DeviceChangedEffects effects = sync::handleDeviceChanged(envelope, local);
  // Stands before the test for nothing to do, so the watch sees the device list even when the
  // decision calls for no further step.
  co_await deps_.deviceWatch->sawDeviceList(envelope.userId, envelope.activeDevices, true);
  if (!self) co_return;
  if (effects.isNoop()) co_return;
  for (const QString& user : effects.dropDeviceCaches) deps_.senderKeys->invalidateDeviceCacheForUser(user);
  if (effects.acknowledge) safeAck(*effects.acknowledge);
}

// Stores the person's face, announces an incoming request, then brings the friend and request
// tables into line with the event. An envelope that cannot be read ends the handling before
// anything is written. No acknowledgement is sent from here.
QCoro::Task<void> MessageRouter::handleFriendshipChanged(QJsonObject payload) {
  QPointer<MessageRouter> self(this);
  const std::optional<FriendshipChangedEnvelope> read = FriendshipChangedEnvelope::read(payload);
  if (!read) co_return;
  const FriendshipChangedEnvelope envelope = *read;
  co_await deps_.faces->upsertStamped(network::FaceKind::user, envelope.userId, envelope.avatar, envelope.username,
                                      envelope.displayName);
  if (!self) co_return;
  if (envelope.state == FriendshipState::pendingIncoming) {
    co_await deps_.friendNotifier->showIncomingRequest(envelope.userId, envelope.username);
    if (!self) co_return;
  }
  const QString userId = envelope.userId;
  // Both tables are read in one database call, so the decision compares the event with the two
  // rows taken together. A person may have either row, both or neither; the fields of a missing
  // row are not set.
  auto query = [userId](Connection& db) {
    FriendshipChangedLocalState local;
    if (const auto f = storage::friendById(db, userId)) {
      local.isFriend = true;
      local.friendUsername = f->username;
      local.friendAvatar = f->avatarHash;
    }
    if (const auto r = storage::friendRequestById(db, userId)) {
      local.requestDirection = friendRequestDirectionOf(r->direction);
      local.requestUsername = r->username;
      local.requestAvatar = r->avatarHash;
    }
    return local;
  };
  const FriendshipChangedLocalState local = co_await deps_.database->run(std::move(query));
  if (!self) co_return;
  // Done before the unchanged test, so a friendship that has ended loses its presence entry even
  // when the tables already agree with the event.
  if (envelope.state == FriendshipState::none) deps_.friendPresence->drop(userId);
  const FriendshipChangedEffects effects = sync::handleFriendshipChanged(envelope, local);
  if (effects.unchanged) co_return;
  auto write = [effects](Connection& db) {
    // The upserts and deletions are stored together or not at all. When a request turns into a
    // friendship, the friend row is added and the request removed in one step, so a failure
    // between them cannot leave the person in both tables.
    db.transaction([&](Connection& c) {
      if (effects.friendRow) {
        storage::FriendsCompanion row;
        row.userId = effects.friendRow->userId;
        row.username = effects.friendRow->username;
        row.avatarHash = effects.friendRow->avatar;
        storage::upsertFriend(c, row);
      }
      if (effects.requestRow) {
        storage::FriendRequestsCompanion row;
        row.userId = effects.requestRow->userId;
        row.username = effects.requestRow->username;
        row.avatarHash = effects.requestRow->avatar;
        // The column keeps its own form of the direction; friendRequestDirectionOf turns it back
        // when the row is read above.
        row.direction = storedDirection(effects.requestRow->direction);
        storage::upsertFriendRequest(c, row);
      }
      if (effects.deleteFriend) storage::deleteFriend(c, *effects.deleteFriend);
      if (effects.deleteRequest) storage::deleteFriendRequest(c, *effects.deleteRequest);
    });
  };
  co_await deps_.database->run(std::move(write));
}

}  // namespace ravok::sync
