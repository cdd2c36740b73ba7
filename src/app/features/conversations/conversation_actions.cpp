/*
 * Builds the entries of the conversation menus as plain lists of label, icon, key and callback,
 * which the list and the header then show. A group gets a single entry that opens its info, while
 * a direct conversation gets its profile first and then whatever the peer's deleted and blocked
 * marks allow. The lists are snapshots of those marks, so callers build a new one for each menu.
 */
#include <QPointer>

#include "core/identity/user_label.h"
#include "features/conversations/conversations_env.h"

namespace ravok::conversations {

// Trimming comes before the empty checks so that a name made only of spaces falls through: name "
// " with username "ana" gives "@ana".
QString nameForPeer(const PeerFacts& peers, const QString& userId) {
  const QString name = peers.knownName(userId).trimmed();
  if (!name.isEmpty()) return name;
  const QString username = peers.knownUsername(userId).trimmed();
  if (!username.isEmpty()) return QLatin1Char('@') + username;
  return identity::shortUserLabel(userId);
}

QList<design::RowAction> conversationActions(const ConversationsEnv& env, QObject* context,
                                             const QString& conversationId, bool isGroup, const QString& peerUserId,
                                             bool fromConversation, std::function<void()> onGroupInfo,
                                             std::function<void()> placeCall) {
  const l10n::AppLocalizations texts = env.texts();
  QList<design::RowAction> actions;
  if (isGroup) {
    design::RowAction info;
    info.label = texts.text("conversationsGroupInfo");
    info.icon = QStringLiteral("info_outlined");
    info.key = QStringLiteral("row-group-info");
    const QString location = QStringLiteral("/group/%1/info").arg(conversationId);
    // An empty `onGroupInfo` is the caller's way of asking for the info page instead of a handler
    // of its own.
    if (onGroupInfo) {
      info.onSelected = std::move(onGroupInfo);
    } else {
      // `env` is only borrowed for this call, so the callback copies `push`. The context is
      // checked when the entry is chosen, and it is also the receiver of the queued call, so Qt
      // drops the push if it dies before the next turn.
      info.onSelected = [push = env.navigation.push, context = QPointer<QObject>(context), location] {
        if (context)
          QMetaObject::invokeMethod(
              context, [push, location] { push(location); }, Qt::QueuedConnection);
      };
    }
    actions.append(info);
    return actions;
  }
  design::RowAction profile;
  profile.label = texts.text("conversationsViewProfile");
  profile.icon = QStringLiteral("account_circle_outlined");
  profile.key = QStringLiteral("row-view-profile");
  PeopleDoors* people = &env.people;
  profile.onSelected = [people, opener = QPointer<QObject>(context), peerUserId, fromConversation] {
    people->showUserProfile(opener.data(), peerUserId, fromConversation);
  };
  actions.append(profile);
  const bool deleted = env.peers.isDeleted(peerUserId);
  // A blocked peer loses the call entry but still reaches the block action below, which may offer
  // to unblock; a deleted peer gets neither.
  if (!deleted && !env.peers.isBlocked(peerUserId)) {
    design::RowAction call;
    call.label = texts.text("conversationsCall");
    call.icon = QStringLiteral("call_outlined");
    call.key = QStringLiteral("row-call");
    call.onSelected = std::move(placeCall);
    actions.append(call);
  }
  if (!peerUserId.isEmpty() && !deleted) {
    if (std::optional<design::RowAction> block = env.people.blockAction(peerUserId, nameForPeer(env.peers, peerUserId)))
      actions.append(*block);
  }
  return actions;
}

QList<design::RowAction> newConversationActions(const ConversationsEnv& env, std::function<void()> startChat,
                                                std::function<void()> newGroup) {
  const l10n::AppLocalizations texts = env.texts();
  design::RowAction chat;
  chat.label = texts.text("conversationsNewChat");
  chat.icon = QStringLiteral("chat_bubble_outline");
  chat.key = QStringLiteral("new-chat");
  chat.onSelected = std::move(startChat);
  design::RowAction group;
  group.label = texts.text("conversationsNewGroup");
  group.icon = QStringLiteral("group_add_outlined");
  group.key = QStringLiteral("new-group");
  group.onSelected = std::move(newGroup);
  return {chat, group};
}

}  // namespace ravok::conversations
