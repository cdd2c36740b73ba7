/*
 * Serves the group info and new-conversation ports by passing each request to a client or service,
 * then bringing local state in line where needed. A fetched roster feeds the face directory, a
 * rename is written to the database, and a picture change asks the conversation list to refresh.
 * The remote call comes first each time, and nothing is caught here, so a thrown failure skips the
 * local step after it.
 */
#include "features/conversations/service_ports.h"

namespace ravok::conversations {

// A missing row and a NULL name both become the same empty string, which `blankToNull` then
// receives, so the caller cannot tell the two apart.
QCoro::Task<std::optional<QString>> ServiceGroupInfo::storedGroupName(QString conversationId) {
  auto query = [conversationId](storage::Connection& db) {
    return db
        .selectFirst(
            "SELECT group_name FROM conversations WHERE id = ?",
            [](const storage::Row& r) { return r.isNull(0) ? QString() : r.value<QString>(0); }, conversationId)
        .value_or(QString());
  };
  const QString name = co_await p_.database.run(std::move(query));
  co_return storage::AppDatabase::blankToNull(name);
}

QCoro::Task<QList<network::ConversationMember>> ServiceGroupInfo::members(QString conversationId) {
  QList<network::ConversationMember> roster = co_await p_.conversations.getMembers(conversationId);
  // Awaited before the roster is handed back, so a failure to store the faces fails the whole call
  // even though the roster was fetched.
  co_await p_.faces.upsertMembers(roster);
  co_return roster;
}

QCoro::Task<void> ServiceGroupInfo::rename(QString conversationId, QString name) {
  // The service must accept the name before the store takes it: if this throws, the stored name
  // stays the old one.
  co_await p_.conversations.updateGroupName(conversationId, name.toUtf8());
  auto store = [conversationId, name](storage::Connection& db) {
    storage::ConversationsCompanion change;
    change.groupName = std::optional<QString>(name);
    db.update(change, "id = ?", conversationId);
  };
  co_await p_.database.transaction(std::move(store));
}

QCoro::Task<QString> ServiceGroupInfo::createInvite(QString conversationId) {
  const network::InviteCreateData invite = co_await p_.invites.createInvite(conversationId);
  co_return QString(invite.inviteUrl);
}

QCoro::Task<void> ServiceGroupInfo::addMembers(QString conversationId, QStringList userIds) {
  co_await p_.creation.addGroupMembers(conversationId, userIds);
}

QCoro::Task<void> ServiceGroupInfo::removeMember(QString conversationId, QString userId) {
  co_await p_.creation.removeGroupMember(conversationId, userId);
}

QCoro::Task<void> ServiceGroupInfo::leave(QString conversationId, QString ownUserId) {
  // Nothing stored changes: the conversation and its messages stay in the list.
  co_await p_.conversations.removeMember(conversationId, ownUserId);
}

QCoro::Task<void> ServiceGroupInfo::removePicture(QString conversationId) {
  co_await p_.avatars.deleteIcon(network::FaceKind::group, conversationId);
  p_.list.add(ConversationListRefreshRequested{});
}

QCoro::Task<void> uploadGroupPicture(network::AvatarApi& avatars, ConversationListBloc& list, QString conversationId,
                                     QByteArray jpeg) {
  // The coroutine holds both services by reference across this wait, so they must outlive it. The
  // refresh is only asked for once the upload has succeeded.
  co_await avatars.uploadIcon(network::FaceKind::group, conversationId, std::move(jpeg));
  list.add(ConversationListRefreshRequested{});
}

QCoro::Task<void> ServiceConversationMaking::rememberUser(network::UserProfile profile) {
  co_await faces_.upsertStamped(network::FaceKind::user, profile.userId, profile.avatar, profile.username,
                                profile.displayName);
}

}  // namespace ravok::conversations
