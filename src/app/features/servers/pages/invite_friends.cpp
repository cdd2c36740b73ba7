/*
 * Offers the friends who are not yet in a server and sends the text to each one picked, as a
 * direct message. load fills offered_ once, and reorder derives shown_ from it by presence and
 * search. send marks a friend and starts sendTo, which settles the mark when the result arrives.
 * Loading, searching, presence and sending all end in reorder, which resets the whole list.
 */
#include "features/servers/pages/invite_friends.h"

#include "core/base/task.h"
#include "features/servers/text_line.h"
#include "shared/design/widgets/friend_state_words.h"

namespace ravok::servers {

using sync::MessageSendFailure;
using sync::MessageSendFailureReason;
using sync::MessageSendResult;

QCoro::Task<std::vector<storage::Friend>> InviteFriends::all() const { co_return co_await ports_.friends(); }

QCoro::Task<QSet<QString>> InviteFriends::memberIds(QString serverId) const {
  co_return co_await ports_.memberIds(std::move(serverId));
}

QCoro::Task<MessageSendResult> InviteFriends::send(QString userId, QString text) const {
  QString conversationId;
  try {
    conversationId = co_await ports_.ensureDirectConversation(userId);
  } catch (...) {
    // A failure here skips the sending, as there is no conversation to send to. Both steps return
    // their failures as results, so sendTo needs no catch of its own.
    co_return MessageSendFailure::from(MessageSendFailureReason::unknown, std::current_exception());
  }
  try {
    co_return co_await ports_.sendText(conversationId, text);
  } catch (...) {
    // The pipeline reports its refusals as results, but reading the session or resolving the
    // conversation can still throw; the row must not keep spinning.
    co_return MessageSendFailure::from(MessageSendFailureReason::unknown, std::current_exception());
  }
}

SendToFriendsModel::SendToFriendsModel(ServersEnv env, std::shared_ptr<const InviteFriends> friends, QString serverId,
                                       QString text, bool inDialog, QObject* parent)
    : QAbstractListModel(parent),
      env_(env),
      friends_(std::move(friends)),
      serverId_(std::move(serverId)),
      text_(std::move(text)),
      inDialog_(inDialog) {
  connect(&env_.translations, &l10n::Translations::changed, this, &SendToFriendsModel::reorder);
  // There may be no presence store; the list then changes only through loading, searching, sending
  // and language.
  if (sync::FriendPresenceStore* presence = friends_->presence()) {
    presenceChanges_ = presence->changes([this](const QString&) { reorder(); });
  }
}

void SendToFriendsModel::start() {
  // The flag is never cleared, so the lists are read once per model, even after a failure.
  if (started_) return;
  started_ = true;
  runDetached(QStringLiteral("invite friends"), load());
}

QCoro::Task<void> SendToFriendsModel::load() {
  QPointer<SendToFriendsModel> self(this);
  std::shared_ptr<const InviteFriends> friends = friends_;
  std::vector<storage::Friend> all;
  QSet<QString> members;
  std::exception_ptr failure;
  try {
    all = co_await friends->all();
    // Nobody to offer needs no roster.
    if (!all.empty()) members = co_await friends->memberIds(serverId_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  loading_ = false;
  // The failure decides what is offered, not the friends read: memberIds can throw after they have
  // arrived, and offering them unfiltered would include members.
  failure_ = failure;
  // A failed read shows its line in place of the list.
  for (storage::Friend& f : failure ? std::vector<storage::Friend>() : std::move(all)) {
    // With friends a, b and c and members b and x, a and c are offered; x is no friend and plays
    // no part.
    if (!members.contains(f.userId)) offered_.push_back(std::move(f));
  }
  reorder();
}

void SendToFriendsModel::reorder() {
  sync::FriendPresenceStore* presence = friends_->presence();
  const auto stateOf = [presence](const QString& id) {
    // Without a store everyone counts as offline.
    return presence ? presence->stateOf(id) : FriendPresenceState::offline;
  };
  beginResetModel();
  // Starts from offered_ each time and not from the last shown_, so shortening or clearing the
  // search brings friends back.
  shown_ = people::filterPickerFriends(people::orderFriendsForPicker(offered_, stateOf), search_);
  endResetModel();
  emit changed();
}

void SendToFriendsModel::setSearch(const QString& search) {
  if (search == search_) return;
  search_ = search;
  reorder();
}

QString SendToFriendsModel::failureLine() const {
  if (!failure_) return {};
  // Built on each read, so the line follows the current language.
  return servers::failureLine(failure_)(env_.texts());
}

int SendToFriendsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(shown_.size()); }

QVariant SendToFriendsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(shown_.size())) return {};
  const people::PickerFriend& f = shown_[size_t(index.row())];
  switch (role) {
    case UserIdRole:
      return f.userId;
    case LabelRole:
      return f.label();
    case PresenceWordRole:
      return design::friendStateWord(env_.texts(), f.presence);
    case PresenceDotRole:
      return design::presenceDotOf(f.presence);
    case MarkRole:
      return int(markOf(f.userId));
    case KeyRole:
      return QStringLiteral("invite-send-") + f.userId;
    default:
      return {};
  }
}

QHash<int, QByteArray> SendToFriendsModel::roleNames() const {
  return {{UserIdRole, "userId"},           {LabelRole, "label"}, {PresenceWordRole, "presenceWord"},
          {PresenceDotRole, "presenceDot"}, {MarkRole, "mark"},   {KeyRole, "key"}};
}

void SendToFriendsModel::send(const QString& userId) {
  // Any mark blocks another send, whether it is still running or done; only a failure removes the
  // mark and lets the user try again.
  if (marks_.contains(userId)) return;
  // Looked up now because a search may hide the friend before a failure toast needs the name. A
  // friend not in the shown list goes by id.
  QString label = userId;
  for (const people::PickerFriend& f : shown_) {
    if (f.userId == userId) label = f.label();
  }
  // Marked before sendTo is called, since that starts running at once; marking afterwards could
  // overwrite a result already set.
  marks_.insert(userId, Mark::sending);
  reorder();
  runDetached(QStringLiteral("invite send"), sendTo(userId, label));
}

QCoro::Task<void> SendToFriendsModel::sendTo(QString userId, QString label) {
  QPointer<SendToFriendsModel> self(this);
  // Keeps the sender alive through the wait even if the model goes; the message may then still be
  // sent, but no mark or toast follows.
  std::shared_ptr<const InviteFriends> friends = friends_;
  const MessageSendResult result = co_await friends->send(userId, text_);
  if (!self) co_return;
  if (sync::succeeded(result)) {
    marks_.insert(userId, Mark::sent);
  } else {
    marks_.remove(userId);
    env_.toast(std::get<MessageSendFailure>(result).messageIn(env_.texts(), label), true);
  }
  reorder();
}

}  // namespace ravok::servers
