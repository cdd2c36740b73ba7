/*
 * Turns a secret channel's stored messages into the rows, chips, bubbles and action menus that a
 * thread list draws. The state enters through `apply`, which keeps a copy, reports the difference
 * from the previous window as row changes and then refreshes the pieces already made. Messages are
 * held oldest first while list indexes run newest first, so lookups mirror the position, and the
 * index just past the oldest message is the thread's head. Chips and bubbles are made on first
 * request and cached by message id. Menus and reactions come from the hooks, and bubbles need the
 * tile services.
 */
#include "features/servers/secret_channels/secret_message_rows.h"

#include <QQmlEngine>

#include "core/identity/user_label.h"
#include "core/storage/message_queries.h"
#include "core/sync/system_notice.h"
#include "shared/chat/stored_attachment.h"
#include "shared/chat/thread_lines.h"
#include "shared/mentions/mention_tokens.h"

namespace ravok::servers {

namespace {

bool isNotice(const storage::Message& message) { return sync::isNoticeType(message.msgType); }

}  // namespace

// The result carries no quote and no attachment, so callers that depend on either must add it:
// `StartsGroupRole` tests the reply itself and `FailedLineRole` fills in a descriptor. A deleted
// message keeps its status flags here; `messageData` masks them.
ChannelChatRow secretChannelRowOf(const storage::Message& message) {
  ChannelChatRow row;
  row.clientMsgId = message.id;
  row.senderId = message.senderId;
  row.text = message.content;
  row.createdAt = message.createdAt;
  row.failed = message.status == storage::kStatusFailed;
  row.unreadable = message.unreadable;
  row.forwarded = message.forwarded;
  row.pending = message.status == storage::kStatusQueued;
  row.editedAt = message.editedAt;
  row.deletedBy = message.deletedBy;
  return row;
}

bool secretStartsGroup(const storage::Message& message, const storage::Message* older) {
  // The null test must come first, since the notice test reads through the pointer.
  if (!older || isNotice(*older)) return true;
  const ChannelChatRow row = secretChannelRowOf(message);
  const ChannelChatRow previous = secretChannelRowOf(*older);
  return messageStartsGroup(row, &previous);
}

// The token test comes before the sender test, so a user's own message that mentions everyone is
// highlighted too. The own-message exit affects replies alone: answering yourself does not count.
bool secretMentionsMe(const storage::Message& message, const QString& userId) {
  if (mentions::tokensMentionMe(message.content, {userId, {}})) return true;
  if (message.senderId == userId) return false;
  const std::optional<sync::StoredReply> reply = sync::StoredReply::ofRow(message);
  // Without the check for an empty user id, a reply whose quoted author is also empty would match
  // while the user is unknown.
  return reply && !userId.isEmpty() && reply->quote.authorUserId == userId;
}

// Turns false as soon as the row gains a storage key or its status leaves queued. An empty user id
// gives false, so nothing counts as an upload before the user is known.
bool secretUploadRuns(const storage::Message& message, const QString& userId) {
  const std::optional<::chat::v1::Attachment> attachment = chats::storedAttachmentOf(message);
  return attachment && !userId.isEmpty() && message.senderId == userId && message.status == storage::kStatusQueued &&
         attachment->storagekey().empty();
}

SecretThreadModel::SecretThreadModel(const l10n::AppLocalizations& texts, bool enterSends, QObject* parent)
    : ChannelThreadRows(parent), texts_(texts), enterSends_(enterSends) {}

void SecretThreadModel::apply(const SecretChannelState& state) {
  const bool shown = state.ready && state.threadLoaded;
  // Stored before any row signal, because views answer those signals by calling `data`, which
  // reads names, reactions and the user's id from this copy.
  state_ = state;
  if (shown != shown_) {
    // Showing or hiding changes the row count by the head as well as the messages, so it is a full
    // reset. `shown_` has to flip inside the reset because `rowCount` depends on it.
    beginResetModel();
    shown_ = shown;
    messages_ = shown ? state.messages : std::vector<storage::Message>();
    endResetModel();
    followPieces();
    return;
  }
  if (!shown) return;
  const std::vector<storage::Message>& next = state.messages;
  const std::size_t n0 = messages_.size();
  const std::size_t n1 = next.size();
  std::size_t prefix = 0;
  while (prefix < n0 && prefix < n1 && messages_[prefix].id == next[prefix].id) ++prefix;
  // The bound by `prefix` stops a message from being counted at both ends. With [A, B] unchanged,
  // the prefix is 2 and the suffix must stay 0; counting it again would make `removed` -2.
  std::size_t suffix = 0;
  while (suffix < n0 - prefix && suffix < n1 - prefix && messages_[n0 - 1 - suffix].id == next[n1 - 1 - suffix].id)
    ++suffix;
  // Example: from [A, B, C, D] to [A, X, D] the prefix and suffix are 1 each, so 2 are removed and
  // 1 inserted at list index 1. A new message after [A, B] gives suffix 0 and goes in at index 0;
  // two older ones before it give suffix 2 and go in at index 2, just before the head.
  const int removed = int(n0 - prefix - suffix);
  const int inserted = int(n1 - prefix - suffix);
  // The list runs newest first: the kept newest messages are indexes [0, suffix).
  const int at = int(suffix);
  if (removed > 0) {
    beginRemoveRows({}, at, at + removed - 1);
    // The vector is cut at `prefix` while the signal names `at`: both describe the same messages,
    // counted from opposite ends.
    messages_.erase(messages_.begin() + qsizetype(prefix), messages_.begin() + qsizetype(prefix) + removed);
    endRemoveRows();
  }
  // After the removal the list holds exactly the kept prefix and suffix, so inserting at `prefix`
  // lands at list index `at` again.
  if (inserted > 0) {
    beginInsertRows({}, at, at + inserted - 1);
    messages_.insert(messages_.begin() + qsizetype(prefix), next.begin() + qsizetype(prefix),
                     next.begin() + qsizetype(prefix) + inserted);
    endInsertRows();
  }
  // The kept rows may have changed (status, edits, reactions) and read their neighbours and the
  // names; a window holds at most a few hundred rows.
  messages_ = next;
  // The count includes the head, so the signal goes out even for an empty thread. Naming no roles
  // tells views to read them all again.
  const int count = rowCount();
  if (count > 0) emit dataChanged(index(0), index(count - 1));
  followPieces();
}

// Plain texts, quote lines, notices and failure lines are worded when `data` is read, so a signal
// over all rows is enough to change their language. While the thread is hidden there are no rows
// to signal.
void SecretThreadModel::setTexts(const l10n::AppLocalizations& texts) {
  texts_ = texts;
  const int count = rowCount();
  if (count > 0) emit dataChanged(index(0), index(count - 1));
}

void SecretThreadModel::setLitId(const QString& id) {
  if (id == litId_) return;
  const QString old = litId_;
  // Set before the signals so that both rows read the new value: the old one goes dark and the new
  // one lights. An empty id, or one outside the window, has no index and is skipped.
  litId_ = id;
  emit litIdChanged();
  for (const QString& lit : {old, id}) {
    if (const std::optional<int> at = listIndexOf(lit)) emit dataChanged(index(*at), index(*at), {LitRole});
  }
}

std::optional<int> SecretThreadModel::listIndexOf(const QString& messageId) const {
  if (messageId.isEmpty()) return std::nullopt;
  for (std::size_t i = 0; i < messages_.size(); ++i) {
    // Mirrors the position: of three messages the oldest, at 0, has list index 2, and the head
    // follows at 3.
    if (messages_[i].id == messageId) return int(messages_.size() - 1 - i);
  }
  return std::nullopt;
}

// The head's index equals the message count, so it gives null like an index out of range. The
// pointer leads into `messages_` and must not be kept past the next `apply`, which replaces the
// contents.
const storage::Message* SecretThreadModel::messageAt(int listIndex) const {
  if (listIndex < 0 || listIndex >= int(messages_.size())) return nullptr;
  return &messages_[messages_.size() - 1 - std::size_t(listIndex)];
}

std::optional<design::ReactionChoice> SecretThreadModel::reactionsOf(const storage::Message& message) const {
  if (!hooks_.actionsOf) return std::nullopt;
  return hooks_.actionsOf(message).reactions;
}

// Makes a new set on each call, holding the verbs as they are at that moment. The QML engine owns
// it and frees it, so nothing here may keep the pointer. The head, notices and deleted messages
// have no actions.
design::MessageActionSet* SecretThreadModel::actionsFor(int listIndex) {
  const storage::Message* message = messageAt(listIndex);
  if (!message || !hooks_.actionsOf || isNotice(*message) || message->deletedBy) return nullptr;
  auto* set = new design::MessageActionSet(hooks_.actionsOf(*message));
  QQmlEngine::setObjectOwnership(set, QQmlEngine::JavaScriptOwnership);
  return set;
}

// One chips model serves a message for as long as this model lives, so a recycled delegate gets
// the same object back. C++ ownership keeps the QML engine from deleting what `chips_` still
// points to.
design::ReactionChipsModel* SecretThreadModel::chipsFor(int listIndex) {
  const storage::Message* message = messageAt(listIndex);
  if (message) {
    if (design::ReactionChipsModel* made = chips_.value(message->id)) return made;
  }
  std::optional<design::ReactionChoice> choice = message ? reactionsOf(*message) : std::nullopt;
  if (!choice) {
    // A reused delegate asks before its row changes: chips without reactions, never null.
    if (!idleChips_) {
      idleChips_ = new design::ReactionChipsModel([](const QString& id) { return id; }, this);
      QQmlEngine::setObjectOwnership(idleChips_, QQmlEngine::CppOwnership);
    }
    return idleChips_;
  }
  // The name lookup runs later than this call. Reading `state_` through the guarded pointer gives
  // the names current at that time, and the short label stands in once the model has gone.
  QPointer<SecretThreadModel> self(this);
  auto* chips = new design::ReactionChipsModel(
      [self](const QString& userId) { return self ? self->state_.nameOf(userId) : identity::shortUserLabel(userId); },
      this);
  QQmlEngine::setObjectOwnership(chips, QQmlEngine::CppOwnership);
  chips->setChoice(std::move(*choice));
  chips_.insert(message->id, chips);
  return chips;
}

chats::TileInputs SecretThreadModel::tileInputsOf(const storage::Message& message,
                                                  const ::chat::v1::Attachment& attachment) const {
  // With no known user, no message counts as own, so neither retry nor cancel is offered.
  const bool mine = !state_.selfUserId.isEmpty() && message.senderId == state_.selfUserId;
  chats::TileInputs in;
  in.attachment = attachment;
  // Stored and opened the way direct-message files are, under the channel's id.
  in.owner = media::MediaOwner::direct(message.conversationId, message.id);
  in.sentAtMs = message.createdAt.toMSecsSinceEpoch();
  in.edited = message.editedAt.has_value();
  in.isOwn = mine;
  // Uploading needs the queued status and retry the failed one, so a tile does not offer cancel
  // and retry together.
  in.uploading = secretUploadRuns(message, state_.selfUserId);
  in.canRetry = mine && message.status == storage::kStatusFailed;
  in.canCancel = in.uploading;
  in.inChannel = true;
  return in;
}

// Null means that there are no tile services. The head, a deleted message or one without an
// attachment shares one idle tile, which gets no inputs.
chats::AttachmentTileModel* SecretThreadModel::bubbleFor(int listIndex) {
  const storage::Message* message = messageAt(listIndex);
  const std::optional<::chat::v1::Attachment> attachment =
      message && !message->deletedBy ? chats::storedAttachmentOf(*message) : std::nullopt;
  if (!tiles_) return nullptr;
  if (!attachment) {
    if (!idleBubble_) {
      idleBubble_ = new chats::AttachmentTileModel(*tiles_, this);
      QQmlEngine::setObjectOwnership(idleBubble_, QQmlEngine::CppOwnership);
    }
    return idleBubble_;
  }
  if (chats::AttachmentTileModel* made = bubbles_.value(message->id)) return made;
  auto* tile = new chats::AttachmentTileModel(*tiles_, this);
  QQmlEngine::setObjectOwnership(tile, QQmlEngine::CppOwnership);
  // The callbacks keep the id rather than `message`, whose pointer ends with the next `apply`.
  // They also copy the hooks as they are now, so `setHooks` has to run before the first bubble is
  // made.
  const QString id = message->id;
  tile->onRetry = [retry = hooks_.retry, id] {
    if (retry) retry(id);
  };
  tile->onCancel = [cancel = hooks_.cancelUpload, id] {
    if (cancel) cancel(id);
  };
  if (hooks_.actionsOf) tile->messageActions = hooks_.actionsOf(*message).menu;
  connect(tile, &chats::AttachmentTileModel::openPhoto, this,
          [this, tile](const QString&, qreal ratio, const QString& hero) { emit openPhoto(tile, ratio, hero); });
  connect(tile, &chats::AttachmentTileModel::openVideo, this, [this, tile] { emit openVideo(tile); });
  // Comes after the callbacks and connections, so that they are in place when the tile first
  // learns of its attachment.
  tile->setInputs(tileInputsOf(*message, *attachment));
  bubbles_.insert(id, tile);
  return tile;
}

// Runs after `messages_` and `state_` are replaced, since it reads both. A piece whose message has
// left the window keeps its last facts and is brought up to date when the message returns.
void SecretThreadModel::followPieces() {
  if (chips_.isEmpty() && bubbles_.isEmpty()) return;
  for (const storage::Message& message : messages_) {
    if (design::ReactionChipsModel* chips = chips_.value(message.id)) {
      if (std::optional<design::ReactionChoice> choice = reactionsOf(message)) chips->setChoice(std::move(*choice));
    }
    if (chats::AttachmentTileModel* tile = bubbles_.value(message.id)) {
      if (const std::optional<::chat::v1::Attachment> attachment = chats::storedAttachmentOf(message)) {
        if (hooks_.actionsOf) tile->messageActions = hooks_.actionsOf(message).menu;
        tile->setInputs(tileInputsOf(message, *attachment));
      }
    }
  }
}

int SecretThreadModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !shown_) return 0;
  // The extra row is the head: three messages make four rows, and a shown but empty thread has
  // one.
  return int(messages_.size()) + 1;
}

mentions::MentionDirectory SecretThreadModel::directory() const {
  mentions::MentionDirectory directory;
  directory.names = state_.names;
  directory.handles = state_.handles;
  directory.isDeleted = isDeleted_;
  return directory;
}

QVariant SecretThreadModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const storage::Message* message = messageAt(index.row());
  // The index has passed the check above, so null can only mean the head, which answers its kind
  // and nothing else.
  if (!message) return role == KindRole ? QVariant(QStringLiteral("head")) : QVariant();
  // Back to the oldest-first position: with three messages, row 0 is position 2 and its older
  // neighbour is position 1. Row 2 is position 0, which has none and so starts a group.
  const int at = int(messages_.size()) - 1 - index.row();
  const storage::Message* older = at > 0 ? &messages_[std::size_t(at - 1)] : nullptr;
  return messageData(*message, older, role);
}

QVariant SecretThreadModel::messageData(const storage::Message& m, const storage::Message* older, int role) const {
  const bool deleted = m.deletedBy.has_value();
  // Dropping the reply of a deleted message here empties every quote role and also keeps it from
  // starting a group as a reply.
  const std::optional<sync::StoredReply> reply = deleted ? std::nullopt : sync::StoredReply::ofRow(m);
  switch (role) {
    case KindRole:
      // Tested before deletion, so a notice stays a system line whatever its deletion mark.
      if (isNotice(m)) return QStringLiteral("system");
      return deleted ? QStringLiteral("deleted") : QStringLiteral("message");
    case KeyRole:
      return m.id;
    case SenderIdRole:
      return m.senderId;
    case SenderNameRole:
      return state_.nameOf(m.senderId);
    case NameColorRole:
    case UsedLineRole:
    case UsedCommandRole:
      return QString();
    case IsBotRole:
    case IsDeletedBotRole:
      return false;
    case StartsGroupRole:
      // The rows compared for grouping carry no quote, so a reply is added here and starts a group
      // even after a message by the same sender.
      return secretStartsGroup(m, older) || reply.has_value();
    case MentionsMeRole:
      return !deleted && secretMentionsMe(m, state_.selfUserId);
    case LitRole:
      return !litId_.isEmpty() && m.id == litId_;
    case TextRole:
      return deleted ? QString() : m.content;
    case PlainTextRole:
      return deleted ? QString() : mentions::mentionPlainText(texts_, m.content, directory());
    case CreatedAtRole:
      return m.createdAt;
    case EditedRole:
      return m.editedAt.has_value();
    case ForwardedRole:
      return m.forwarded;
    case UnreadableRole:
      return m.unreadable;
    case PendingRole:
      return m.status == storage::kStatusQueued && !deleted;
    case FailedRole:
    case RetryableRole:
      return m.status == storage::kStatusFailed && !deleted;
    case HasQuoteRole:
      return reply.has_value();
    case QuoteIdRole:
      return reply ? reply->replyToRowId : QString();
    case QuoteAuthorIdRole:
      return reply ? reply->quote.authorUserId : QString();
    case QuoteAuthorRole:
      return reply ? state_.nameOf(reply->quote.authorUserId) : QString();
    case QuoteByMeRole:
      return reply && !state_.selfUserId.isEmpty() && reply->quote.authorUserId == state_.selfUserId;
    case QuoteLineRole:
      if (!reply) return QString();
      return chats::quoteLine(texts_, reply->quote, mentions::mentionPlainText(texts_, reply->quote.text, directory()));
    case HasAttachmentRole:
      return !deleted && tiles_ && chats::storedAttachmentOf(m).has_value();
    case BubbleRole:
      return true;
    case UploadingRole:
      return secretUploadRuns(m, state_.selfUserId);
    case DeletedLineRole:
      return m.deletedBy ? chats::deletedLineWords(texts_, *m.deletedBy, false) : QString();
    case SystemLineRole:
      return isNotice(m) ? chats::noticeText(m.content, texts_) : QString();
    case FailedLineRole: {
      ChannelChatRow row = secretChannelRowOf(m);
      // The mapped row has no attachment, so an empty descriptor marks that there is one before
      // the failure line is worded.
      if (chats::storedAttachmentOf(m)) row.attachment = network::ChannelAttachmentDescriptor{};
      return failedLineOf(texts_, row, enterSends_);
    }
    case OpacityRole:
      // The same test as `PendingRole`: a message deleted while still queued is drawn at full
      // strength.
      return m.status == storage::kStatusQueued && !deleted ? 0.62 : 1.0;
    case MentionsRole:
      // A deleted message's mentions are withheld along with its text.
      if (deleted || m.content.isEmpty()) return {};
      return QVariant::fromValue(design::MentionRunList{mentions::mentionRuns(texts_, m.content, directory())});
    case HasReactionsRole:
      return !deleted && !isNotice(m) && !state_.reactions.value(m.id).empty();
    default:
      return {};
  }
}

}  // namespace ravok::servers
