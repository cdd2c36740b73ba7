/*
 * Each public call asks the service first and writes the local conversations row afterwards, in a
 * transaction. The creating calls try an insert and, when a row is already there, fall back to an
 * update of selected fields. The member calls end in a shared step that reads the whole roster
 * back and stores it over the old list and count.
 */
#include "core/sync/conversation_creation.h"

#include <QJsonArray>
#include <algorithm>

#include "core/base/json_write.h"
#include "core/crypto/crypto_errors.h"
#include "core/storage/conversation_queries.h"

namespace ravok::sync {
namespace {

// Gives compact array text such as ["u1","u2"]; an empty list gives [].
QString membersJson(const QStringList& ids) { return json::compactText(QJsonArray::fromStringList(ids)); }

}  // namespace

QCoro::Task<QString> ConversationCreation::ensureDirectConversation(QString participantId) {
  std::optional<QString> name;
  try {
    const network::UserProfile profile = co_await users_.getUserById(participantId);
    if (profile.isDeletedUser()) {
      // A deleted account leaves `name` unset, so its conversation is stored without one, as after
      // a failed look-up.
      co_await faces_.markDeleted(participantId);
    } else {
      co_await faces_.upsertStamped(network::FaceKind::user, participantId, profile.avatar, profile.username,
                                    profile.displayName);
      name = profile.listTitle();
    }
  } catch (...) {
    // Only the name is lost: the conversation is made without it.
    name.reset();
  }
  const network::Conversation conversation = co_await conversations_.createConversation(participantId);
  auto store = [id = conversation.id, participantId, name,
                createdAt = conversation.createdAt](storage::Connection& db) {
    storage::ConversationsCompanion row = storage::ConversationsCompanion::insert(
        id, participantId,
        name ? storage::Value<std::optional<QString>>(name) : storage::Value<std::optional<QString>>(),
        std::optional<QDateTime>(createdAt));
    // False means a row with this id exists. The update then leaves the creation time alone, and
    // leaves the name alone too unless the profile gave one.
    if (storage::insertConversationIfAbsent(db, row)) return;
    storage::ConversationsCompanion change;
    change.participantId = participantId;
    if (name) change.participantName = name;
    db.update(change, "id = ?", id);
  };
  co_await database_.transaction(std::move(store));
  co_return conversation.id;
}

QCoro::Task<QString> ConversationCreation::createGroupConversation(QStringList memberIds, QString name) {
  const std::optional<QString> own = co_await session_.getUserId();
  if (!own || own->isEmpty()) throw crypto::StateError("Not signed in");
  QStringList others = memberIds;
  others.removeDuplicates();
  // With own id u1, the input u3, u1, u2, u3 becomes u3, u2 here and u2, u3 after sorting, which
  // is enough for a group. The input u1, u2, u2 leaves one id and is refused.
  others.removeAll(*own);
  std::sort(others.begin(), others.end());
  if (others.size() < 2) throw GroupFormException(GroupFormRefusal::tooFewMembers);
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) throw GroupFormException(GroupFormRefusal::noName);

  const network::Conversation conversation = co_await conversations_.createGroup(trimmed.toUtf8(), others);
  // The own id leads and is counted: two others give a member count of 3.
  const QStringList members = QStringList{*own} + others;
  // When the service names no admin, the creating user is stored as admin.
  const QString admin = conversation.groupAdminId.value_or(*own);
  auto store = [id = conversation.id, members, others, trimmed, admin,
                createdAt = conversation.createdAt](storage::Connection& db) {
    // The participant field takes the first of the sorted others, so it does not depend on the
    // order of picking. The size check above guarantees that `first()` has an element.
    const storage::ConversationsCompanion row = storage::ConversationsCompanion::insert(
        id, others.first(), {}, std::optional<QDateTime>(createdAt), QStringLiteral("group"),
        std::optional<QString>(membersJson(members)), std::optional<QString>(trimmed), qint64(members.size()),
        std::optional<QString>(admin));
    if (storage::insertConversationIfAbsent(db, row)) return;
    storage::ConversationsCompanion change;
    change.convType = QStringLiteral("group");
    change.memberIdsJson = row.memberIdsJson;
    change.groupName = row.groupName;
    change.memberCount = row.memberCount;
    change.groupAdminId = row.groupAdminId;
    db.update(change, "id = ?", id);
  };
  co_await database_.transaction(std::move(store));
  co_return conversation.id;
}

// An empty `userIds` adds nobody but still reads and stores the roster.
QCoro::Task<QStringList> ConversationCreation::addGroupMembers(QString conversationId, QStringList userIds) {
  for (const QString& userId : userIds) co_await conversations_.addMember(conversationId, userId);
  for (const QString& userId : userIds) senderKeys_.invalidateDeviceCacheForUser(userId);
  co_return co_await storeServerRoster(conversationId);
}

QCoro::Task<QStringList> ConversationCreation::removeGroupMember(QString conversationId, QString userId) {
  co_await conversations_.removeMember(conversationId, userId);
  QStringList members = co_await storeServerRoster(conversationId);
  co_await senderKeys_.mustRenew(conversationId);
  co_return members;
}

// The list is replaced, not patched, so changes other members made meanwhile are picked up too.
// Without a local row of this id the update matches nothing, and the faces are still noted and the
// ids returned.
QCoro::Task<QStringList> ConversationCreation::storeServerRoster(QString conversationId) {
  const QList<network::ConversationMember> roster = co_await conversations_.getMembers(conversationId);
  QStringList ids;
  for (const network::ConversationMember& member : roster) ids.append(member.userId);
  auto store = [conversationId, ids](storage::Connection& db) {
    storage::ConversationsCompanion change;
    change.memberIdsJson = std::optional<QString>(membersJson(ids));
    change.memberCount = qint64(ids.size());
    db.update(change, "id = ?", conversationId);
  };
  co_await database_.transaction(std::move(store));
  co_await faces_.upsertMembers(roster);
  co_return ids;
}

}  // namespace ravok::sync
