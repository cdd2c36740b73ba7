/*
 * Presents a channel's thread as a list that starts at its newest end: asker lines, then message
 * rows from newest to oldest, an optional loading entry and a closing head entry. apply() takes
 * each new state and turns its difference from the last one into insert, remove and change
 * signals. Views count and locate entries through shape_, which apply() moves along with each
 * signal, while the content comes from ready_. Chip and tile models are cached under a key that
 * outlasts the acknowledgement, and followPieces() points them at the new row objects.
 */
#include "features/servers/channel_chat/channel_message_list.h"

#include <QQmlEngine>

#include "core/identity/user_label.h"
#include "features/servers/role_ladder.h"
#include "shared/chat/thread_lines.h"

namespace ravok::servers {

namespace {

// Five minutes. The test is strictly greater, so a gap of exactly 300,000 ms stays in the group.
constexpr qint64 kGroupGapMs = 300'000;

// What keeps a row the same row across states: its message id, or its client id (an own row keeps
// its client id when the acknowledgement gives it a message id).
bool sameIdentity(const RowRef& a, const RowRef& b) {
  if (a == b) return true;
  // Two message ids settle it alone; the client ids count only while at least one side has no
  // message id yet.
  if (a->id && b->id) return *a->id == *b->id;
  return a->clientMsgId && b->clientMsgId && *a->clientMsgId == *b->clientMsgId;
}

// The inputs every row reads beside its own fields.
bool sameSurroundings(const ChannelChatReady& a, const ChannelChatReady& b) {
  return a.names == b.names && a.handles == b.handles && a.nameColors == b.nameColors && a.myRoleIds == b.myRoleIds &&
         a.bots == b.bots && a.deletedBots == b.deletedBots && a.senderNames == b.senderNames &&
         a.myUserId == b.myUserId && a.seatedBots == b.seatedBots && a.readAllHere == b.readAllHere &&
         a.roles.size() == b.roles.size() &&
         std::equal(a.roles.begin(), a.roles.end(), b.roles.begin(),
                    [](const network::Role& x, const network::Role& y) {
                      return x.id == y.id && x.name == y.name && x.color == y.color;
                    });
}

// The key that stays a row's from its send to its acknowledgement and after.
QString lastingKeyOf(const ChannelChatRow& row) {
  // The client id comes first: a row sent as "c1" and acknowledged as 42 is still found under
  // "c1". With the order turned round, its cached chips and tile would be lost at the
  // acknowledgement.
  if (row.clientMsgId) return *row.clientMsgId;
  return row.id ? QString::number(*row.id) : QString();
}

// The message id a row's stored files go under: the server's id, else the client id.
QString mediaMessageIdOf(const ChannelChatRow& row) {
  // The opposite order to lastingKeyOf(): this id changes at the acknowledgement, so updateTile()
  // hands it to the tile again.
  if (row.id) return QString::number(*row.id);
  return row.clientMsgId.value_or(QString());
}

}  // namespace

bool messageStartsGroup(const ChannelChatRow& row, const ChannelChatRow* previous) {
  if (!previous) return true;
  if (previous->senderId != row.senderId) return true;
  if (row.usedCommand) return true;
  if (row.isPrivate || previous->isPrivate) return true;
  // A missing time on either side, or a row dated before its predecessor, does not break the
  // group.
  if (row.createdAt && previous->createdAt && previous->createdAt->msecsTo(*row.createdAt) > kGroupGapMs) return true;
  return false;
}

// Adds two reasons to messageStartsGroup(): a reply, and a predecessor that is a system line. A
// null predecessor falls through and starts a group there.
bool startsGroupInList(const ChannelChatRow& row, const ChannelChatRow* previous) {
  if (row.replyTo) return true;
  if (previous && previous->kind != network::ChannelMessageKind::message) return true;
  return messageStartsGroup(row, previous);
}

bool rowAnswers(const ChannelChatRow& row, const QString& userId) {
  // Answering one's own message does not count as being answered.
  if (row.senderId == userId) return false;
  return row.replyTo && row.replyTo->fromUser == userId;
}

QString failedLineOf(const l10n::AppLocalizations& texts, const ChannelChatRow& row, bool enterSends) {
  if (!row.failed || row.isDeleted()) return {};
  const bool retryable = row.pending.has_value() || row.uploadId.has_value();
  // A retryable attachment gets no line here, since updateTile() gives the retry to its tile. A
  // failed text row with its pending data reads as the prefix plus the click or tap words, and a
  // row with nothing to resend gets the plain "not sent" words.
  if (row.attachment && retryable) return {};
  if (!retryable) return texts.text("chatDeliveryNotSent");
  return texts.text("chatNotSentPrefix") + texts.text(enterSends ? "chatClickToRetry" : "chatTapToRetry");
}

QString channelSystemLine(const l10n::AppLocalizations& texts, const ChannelChatRow& row, const QString& actorName,
                          const QString& botName) {
  if (!row.botId) return {};
  switch (row.kind) {
    case network::ChannelMessageKind::botAdded:
      // Both names go into one arg() call, which fills the places in a single pass, so a "%2"
      // inside the actor's name is not replaced by the bot's name.
      return texts.text(row.readAll ? "channelSystemBotAddedReadAll" : "channelSystemBotAdded").arg(actorName, botName);
    case network::ChannelMessageKind::readAllOn:
      return texts.text("channelSystemReadAllOn").arg(actorName, botName);
    default:
      return {};
  }
}

ChannelAttachmentTileModel* ChannelThreadRows::tileFor(int) {
  // One tile without an attachment serves every index that has none of its own. It is made on
  // first use and belongs to this model, and the explicit ownership keeps the QML engine from
  // deleting it.
  if (!idleTile_) {
    idleTile_ = new ChannelAttachmentTileModel(ChannelTilePorts{}, {}, {}, {}, this);
    QQmlEngine::setObjectOwnership(idleTile_, QQmlEngine::CppOwnership);
  }
  return idleTile_;
}

chats::AttachmentTileModel* ChannelThreadRows::bubbleFor(int) { return nullptr; }

// Goes through data(), so each subclass answers for its own rows; an index out of range gives an
// empty value and so false.
bool ChannelThreadRows::deletedBotAt(int listIndex) const { return data(index(listIndex), IsDeletedBotRole).toBool(); }

ChannelMessageListModel::ChannelMessageListModel(const l10n::AppLocalizations& texts, bool enterSends, QObject* parent)
    : ChannelThreadRows(parent), texts_(texts), enterSends_(enterSends) {}

void ChannelMessageListModel::apply(const ChannelChatReady& next) {
  const bool wasEmpty = emptyChannel();
  // The first state, or one marked as fresh, has no useful predecessor to compare with, so the
  // whole model is reset. The shape must be set before endResetModel(), when views read the count
  // again.
  if (!ready_ || next.rowsFresh) {
    beginResetModel();
    ready_ = next;
    shape_ = {int(next.askerLines.size()), int(next.rows.size()), next.loadingOlder};
    endResetModel();
    if (emptyChannel() != wasEmpty) emit shapeChanged();
    return;
  }
  const ChannelChatReady before = std::move(*ready_);
  // From here ready_ is already the new state while shape_ still describes the old one. Each step
  // below brings one part of the shape up to date between its begin and end calls, so that
  // rowCount() agrees with what the views were told.
  ready_ = next;

  // The asker lines at the bottom: few, so a changed list is replaced.
  const int a0 = int(before.askerLines.size());
  const int a1 = int(next.askerLines.size());
  if (before.askerLines != next.askerLines) {
    bool sameKeys = a0 == a1;
    for (int i = 0; sameKeys && i < a0; ++i)
      sameKeys = before.askerLines[i].clientCmdId == next.askerLines[i].clientCmdId;
    if (sameKeys) {
      // Same commands in the same order, with only their contents changed. Two differing lists of
      // equal length cannot be empty, so a1 - 1 is a valid index.
      emit dataChanged(index(0), index(a1 - 1));
    } else {
      if (a0 > 0) {
        beginRemoveRows({}, 0, a0 - 1);
        shape_.askers = 0;
        endRemoveRows();
      }
      if (a1 > 0) {
        beginInsertRows({}, 0, a1 - 1);
        shape_.askers = a1;
        endInsertRows();
      }
    }
  }
  shape_.askers = a1;

  // The rows: the window where they differ.
  const RowsChange change = changeBetween(before.rows, next.rows);
  const int a = a1;
  const int r0 = int(before.rows.size());
  const int r1 = int(next.rows.size());
  if (!change.isEmpty()) {
    const int at = int(change.at);
    const int removed = int(change.removed);
    const int inserted = int(change.inserted);
    // Leading rows of the window that are the same message in a new object are announced as
    // changed, not removed and inserted, so their delegates survive. An own message being
    // acknowledged is such a case: one row removed, one inserted, one kept, and only dataChanged
    // goes out.
    int kept = 0;
    while (kept < std::min(removed, inserted) && sameIdentity(before.rows.at(at + kept), next.rows.at(at + kept)))
      ++kept;
    const int tail = r0 - at - removed;  // the newer rows below the window
    if (removed > kept) {
      // List indexes run against row indexes. With 10 rows, a window at 6, 3 removed, 2 inserted
      // and 1 kept, the tail is 1: old rows 7 and 8 leave from a + 1 to a + 2, which makes 8 rows.
      // The new row 7 then enters at a + 1, which makes 9, and the kept row 6 is announced at a +
      // 2.
      beginRemoveRows({}, a + tail, a + tail + removed - kept - 1);
      shape_.rows = r0 - (removed - kept);
      endRemoveRows();
    }
    if (inserted > kept) {
      beginInsertRows({}, a + tail, a + tail + inserted - kept - 1);
      shape_.rows = r1;
      endInsertRows();
    }
    // Sent after the insert and remove steps because these indexes count in the new shape.
    if (kept > 0) emit dataChanged(index(a + tail + inserted - kept), index(a + tail + inserted - 1));
    // The row just below the window reads the window's newest row as its previous one.
    if (tail > 0) emit dataChanged(index(a + tail - 1), index(a + tail - 1));
  }
  shape_.rows = r1;

  // The loading ring above the rows.
  if (before.loadingOlder != next.loadingOlder) {
    if (next.loadingOlder) {
      // The ring goes just before the head entry: with 1 asker line and 9 rows it takes index 10
      // and the head moves to 11.
      beginInsertRows({}, a + r1, a + r1);
      shape_.loading = true;
      endInsertRows();
    } else {
      beginRemoveRows({}, a + r1, a + r1);
      shape_.loading = false;
      endRemoveRows();
    }
  }
  // Names, colours and roles are looked up while a row is read, so a change there can alter rows
  // that are themselves untouched.
  if (!sameSurroundings(before, next)) changeAll();
  if (emptyChannel() != wasEmpty) emit shapeChanged();
  if (!change.isEmpty()) followPieces(change.at, change.inserted);
}

std::optional<design::ReactionChoice> ChannelMessageListModel::reactionsOf(const RowRef& row) const {
  if (!row || !hooks_.actionsOf) return std::nullopt;
  return hooks_.actionsOf(row).reactions;
}

void ChannelMessageListModel::updateTile(ChannelAttachmentTileModel& tile, const ChannelChatRow& row) const {
  if (!row.attachment) return;
  tile.setAttachment(hooks_.channelId, mediaMessageIdOf(row), *row.attachment);
  const QString clientId = row.clientMsgId.value_or(QString());
  // Both callbacks stay empty unless the row's state, its client id and the matching hook allow
  // them.
  std::function<void()> retry;
  std::function<void()> cancel;
  const bool retryable = row.failed && (row.pending.has_value() || row.uploadId.has_value());
  if (retryable && !clientId.isEmpty() && hooks_.retryUpload) {
    // Captures copies of the hook and the client id, not the row, because the row object is
    // replaced with later states.
    retry = [go = hooks_.retryUpload, clientId] { go(clientId); };
  }
  if (row.uploading && !clientId.isEmpty() && hooks_.cancelUpload) {
    cancel = [go = hooks_.cancelUpload, clientId] { go(clientId); };
  }
  tile.setUpload(row.uploading, std::move(retry), std::move(cancel));
}

void ChannelMessageListModel::followPieces(qsizetype from, qsizetype count) {
  if (!ready_ || (chips_.isEmpty() && tiles_.isEmpty())) return;
  // Outside the changed window every row is the object it was, so only the window's rows can have
  // moved a piece onto a new row. The pieces pile up as the thread is scrolled, so each of the
  // window's rows is looked up among them, not each piece among the rows.
  ready_->rows.walkFrom(from, [&](qsizetype at, const RowRef& now) {
    if (at >= from + count) return false;
    // The same key the piece was cached under, so an own row is still found after it gets its
    // message id.
    const QString key = lastingKeyOf(*now);
    if (key.isEmpty()) return true;
    if (auto it = chips_.find(key); it != chips_.end() && it->first != now) {
      it->first = now;
      // When no choice is available, the chips keep the one they have.
      if (std::optional<design::ReactionChoice> choice = reactionsOf(now)) it->second->setChoice(std::move(*choice));
    }
    if (auto it = tiles_.find(key); it != tiles_.end() && it->first != now) {
      it->first = now;
      updateTile(*it->second, *now);
    }
    return true;
  });
}

design::MessageActionSet* ChannelMessageListModel::actionsFor(int listIndex) {
  const RowRef row = rowAt(listIndex);
  // Asker lines, the loading and head entries, system lines and deleted messages have no actions
  // and give null.
  if (!row || !hooks_.actionsOf || row->kind != network::ChannelMessageKind::message || row->isDeleted()) {
    return nullptr;
  }
  auto* set = new design::MessageActionSet(hooks_.actionsOf(row));
  // A new set is made on each call and left to the JavaScript garbage collector, so the model
  // keeps no reference to it.
  QQmlEngine::setObjectOwnership(set, QQmlEngine::JavaScriptOwnership);
  return set;
}

design::ReactionChipsModel* ChannelMessageListModel::chipsFor(int listIndex) {
  const RowRef row = rowAt(listIndex);
  std::optional<design::ReactionChoice> choice;
  const QString key = row ? lastingKeyOf(*row) : QString();
  if (row && !key.isEmpty()) {
    // Repeated calls for one message return the same object, which followPieces() keeps current,
    // so the choice is not worked out again here.
    if (auto it = chips_.find(key); it != chips_.end()) return it->second;
    choice = reactionsOf(row);
  }
  if (!choice) {
    // A reused delegate asks before its row changes: chips without reactions, never null.
    if (!idleChips_) {
      idleChips_ = new design::ReactionChipsModel([](const QString& id) { return id; }, this);
      QQmlEngine::setObjectOwnership(idleChips_, QQmlEngine::CppOwnership);
    }
    return idleChips_;
  }
  QPointer<ChannelMessageListModel> self(this);
  auto* chips = new design::ReactionChipsModel(
      [self](const QString& userId) {
        // Names are looked up when asked for, so a later directory applies to chips already made.
        // If the model is gone or has no state, a short label made from the id stands in.
        return self && self->ready_ ? self->ready_->displayNameFor(userId) : identity::shortUserLabel(userId);
      },
      this);
  QQmlEngine::setObjectOwnership(chips, QQmlEngine::CppOwnership);
  chips->setChoice(std::move(*choice));
  chips_.insert(key, {row, chips});
  return chips;
}

ChannelAttachmentTileModel* ChannelMessageListModel::tileFor(int listIndex) {
  const RowRef row = rowAt(listIndex);
  const QString key = row ? lastingKeyOf(*row) : QString();
  // Whatever cannot have a tile of its own gets the shared idle one, so a delegate never receives
  // null.
  if (!row || !row->attachment || row->isDeleted() || !hooks_.tiles || key.isEmpty())
    return ChannelThreadRows::tileFor(listIndex);
  if (auto it = tiles_.find(key); it != tiles_.end()) return it->second;
  auto* tile =
      new ChannelAttachmentTileModel(*hooks_.tiles, hooks_.channelId, mediaMessageIdOf(*row), *row->attachment, this);
  QQmlEngine::setObjectOwnership(tile, QQmlEngine::CppOwnership);
  updateTile(*tile, *row);
  // Kept by value for the signal below, which adds the file name to what the tile reports; the row
  // may be replaced before the photo is opened.
  const QString fileName = row->attachment->filename;
  connect(tile, &ChannelAttachmentTileModel::openPhoto, this,
          [this, fileName](const QString& path, qreal ratio, const QString& hero) {
            emit openPhoto(path, ratio, hero, fileName);
          });
  tiles_.insert(key, {row, tile});
  return tile;
}

design::MessageActionSet* ChannelMessageListModel::tileActionsFor(int listIndex) {
  const RowRef row = rowAt(listIndex);
  // Only looks for a tile that tileFor() has already made and creates none. Without one, the row's
  // ordinary actions are returned.
  const auto tile = row ? tiles_.constFind(lastingKeyOf(*row)) : tiles_.constEnd();
  if (tile == tiles_.constEnd() || !hooks_.actionsOf) return actionsFor(listIndex);
  design::MessageActions actions;
  actions.menu = tile->second->menuWith(hooks_.actionsOf(row).menu, texts_);
  // An empty combined menu falls back to the row's ordinary actions.
  if (actions.menu.isEmpty()) return actionsFor(listIndex);
  auto* set = new design::MessageActionSet(std::move(actions));
  QQmlEngine::setObjectOwnership(set, QQmlEngine::JavaScriptOwnership);
  return set;
}

void ChannelMessageListModel::setTexts(const l10n::AppLocalizations& texts) {
  texts_ = texts;
  // The worded roles are put together on each read, so telling the views to read again is enough
  // to switch the language.
  changeAll();
}

void ChannelMessageListModel::changeAll() {
  const int n = rowCount();
  if (n > 0) emit dataChanged(index(0), index(n - 1));
}

void ChannelMessageListModel::setLitId(const QString& id) {
  if (id == litId_) return;
  const QString old = litId_;
  litId_ = id;
  emit litIdChanged();
  if (!ready_) return;
  // Both the row losing the light and the one gaining it are refreshed, for this role alone. An
  // empty or non-numeric id fails the conversion, and an id not among the rows is passed over.
  for (const QString& lit : {old, id}) {
    bool ok = false;
    const qint64 messageId = lit.toLongLong(&ok);
    if (!ok) continue;
    if (const std::optional<qsizetype> at = ready_->rows.indexOfId(messageId)) {
      const int i = listIndexOfRow(*at);
      emit dataChanged(index(i), index(i), {LitRole});
    }
  }
}

ChannelMessageListModel::Item ChannelMessageListModel::itemAt(int listIndex) const {
  if (listIndex < 0) return {ItemKind::head, -1};
  if (listIndex < shape_.askers) return {ItemKind::askerLine, shape_.askers - 1 - listIndex};
  const int i = listIndex - shape_.askers;
  if (i < shape_.rows) return {ItemKind::row, shape_.rows - 1 - i};
  if (i == shape_.rows && shape_.loading) return {ItemKind::loading, -1};
  return {ItemKind::head, -1};
}

int ChannelMessageListModel::listIndexOfRow(qsizetype rowIndex) const {
  // The inverse of itemAt() for rows: row 2 of 3 with 2 asker lines gives 2 + 3 - 1 - 2 = 2.
  return shape_.askers + shape_.rows - 1 - int(rowIndex);
}

RowRef ChannelMessageListModel::rowAt(int listIndex) const {
  const Item item = itemAt(listIndex);
  // The size is checked against ready_ as well, because a view may ask in the middle of apply(),
  // when shape_ still counts rows the new state no longer has.
  if (item.kind != ItemKind::row || !ready_ || item.index >= ready_->rows.size()) return {};
  return ready_->rows.at(item.index);
}

int ChannelMessageListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !ready_) return 0;
  // The last 1 is the head entry, so a channel without messages still has one entry; before the
  // first state the count is 0.
  return shape_.askers + shape_.rows + (shape_.loading ? 1 : 0) + 1;
}

mentions::MentionDirectory ChannelMessageListModel::directory() const {
  // Needs ready_ to be set; data() returns early without it, before rowData() can get here.
  mentions::MentionDirectory directory;
  directory.names = ready_->names;
  directory.handles = ready_->handles;
  directory.roles = ready_->roles;
  directory.isDeleted = isDeleted_;
  return directory;
}

QVariant ChannelMessageListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !ready_) return {};
  const Item item = itemAt(index.row());
  switch (item.kind) {
    case ItemKind::askerLine: {
      if (item.index >= ready_->askerLines.size()) return {};
      const AskerLine& line = ready_->askerLines[item.index];
      switch (role) {
        case KindRole:
          return QStringLiteral("asker");
        case KeyRole:
          return line.clientCmdId;
        case AskerBotRole:
          return line.botName;
        case AskerCommandRole:
          return line.command;
        case AskerStateRole:
          return int(line.state);
        default:
          return {};
      }
    }
    case ItemKind::loading:
      return role == KindRole ? QVariant(QStringLiteral("loading")) : QVariant();
    case ItemKind::head:
      return role == KindRole ? QVariant(QStringLiteral("head")) : QVariant();
    case ItemKind::row:
      break;
  }
  if (item.index >= ready_->rows.size()) return {};
  const ChannelChatRow& row = *ready_->rows.at(item.index);
  // The next older row, shown just above this one. The oldest loaded row has none and therefore
  // starts a group.
  const ChannelChatRow* previous = item.index > 0 ? ready_->rows.at(item.index - 1).get() : nullptr;
  return rowData(row, previous, role);
}

QVariant ChannelMessageListModel::rowData(const ChannelChatRow& row, const ChannelChatRow* previous, int role) const {
  const ChannelChatReady& ready = *ready_;
  const bool message = row.kind == network::ChannelMessageKind::message;
  switch (role) {
    case KindRole:
      // The order decides: a system line comes before everything else, and a private row that was
      // deleted reads as "deleted".
      if (!message) return QStringLiteral("system");
      if (row.isPrivate && !row.isDeleted()) return QStringLiteral("private");
      if (row.isDeleted()) return QStringLiteral("deleted");
      return QStringLiteral("message");
    case KeyRole:
      // Here the message id wins, so an own row's key changes from its client id to its message id
      // when acknowledged. The caches use lastingKeyOf() instead.
      return row.id ? QString::number(*row.id) : row.clientMsgId.value_or(QString());
    case SenderIdRole:
      return row.senderId;
    case SenderNameRole:
      return ready.displayNameFor(row.senderId);
    case NameColorRole: {
      const auto color = ready.nameColors.constFind(row.senderId);
      if (color == ready.nameColors.constEnd()) return QString();
      const std::optional<QColor> shown = roleColorOf(*color);
      // Handed out as "#rrggbb" text; an empty string means the name has no colour of its own.
      return shown ? shown->name() : QString();
    }
    case IsBotRole:
      return ready.isBot(row.senderId);
    case IsDeletedBotRole:
      return ready.deletedBots.contains(row.senderId);
    case StartsGroupRole:
      // A deleted row groups without the reply condition.
      return row.isDeleted() ? (previous && previous->kind != network::ChannelMessageKind::message) ||
                                   messageStartsGroup(row, previous)
                             : startsGroupInList(row, previous);
    case MentionsMeRole:
      // Either a mention of the user or one of their roles in the text, or a reply to one of their
      // messages, marks the row.
      return !row.isDeleted() && (mentions::tokensMentionMe(row.text, {ready.myUserId, ready.myRoleIds}) ||
                                  rowAnswers(row, ready.myUserId));
    case LitRole:
      return row.id && !litId_.isEmpty() && QString::number(*row.id) == litId_;
    case TextRole:
      return row.isDeleted() ? QString() : row.text;
    case PlainTextRole:
      return row.isDeleted() ? QString() : mentions::mentionPlainText(texts_, row.text, directory());
    case CreatedAtRole:
      return row.createdAt.value_or(QDateTime());
    case EditedRole:
      return row.editedAt.has_value();
    case ForwardedRole:
      return row.forwarded;
    case UnreadableRole:
      return row.unreadable;
    case PendingRole:
      return row.isPending();
    case FailedRole:
      return row.failed && !row.isDeleted();
    case RetryableRole:
      return row.failed && (row.pending.has_value() || row.uploadId.has_value());
    case UsedLineRole:
      if (!row.usedBy || !row.usedCommand) return QString();
      return texts_.text("botUsedCommand").arg(ready.displayNameFor(*row.usedBy), *row.usedCommand);
    case HasQuoteRole:
      return row.replyTo.has_value() && !row.isDeleted();
    case QuoteIdRole:
      return row.replyTo ? QString::number(row.replyTo->id) : QString();
    case QuoteAuthorIdRole:
      return row.replyTo ? row.replyTo->fromUser : QString();
    case QuoteAuthorRole:
      return row.replyTo ? ready.displayNameFor(row.replyTo->fromUser) : QString();
    case QuoteByMeRole:
      return row.replyTo && row.replyTo->fromUser == ready.myUserId;
    case QuoteLineRole: {
      if (!row.replyTo) return QString();
      const sync::MessageQuote quote = messageQuoteOf(*row.replyTo);
      // Mentions in the quoted text are turned into readable names first, as a quote is a plain
      // line without mention runs.
      return chats::quoteLine(texts_, quote, mentions::mentionPlainText(texts_, quote.text, directory()));
    }
    case HasAttachmentRole:
      return row.attachment.has_value() && !row.isDeleted();
    case UploadingRole:
      return row.uploading;
    case FailedLineRole:
      return failedLineOf(texts_, row, enterSends_);
    case OpacityRole:
      return row.isPending() ? 0.62 : 1.0;
    case MentionsRole:
      if (row.isDeleted() || row.text.isEmpty()) return {};
      return QVariant::fromValue(design::MentionRunList{mentions::mentionRuns(texts_, row.text, directory())});
    case UsedCommandRole:
      return row.usedCommand.value_or(QString());
    case AskerNameRole:
      // A row that does not say who used the command is taken to be the current user's.
      return ready.displayNameFor(row.usedBy.value_or(ready.myUserId));
    case HasReactionsRole:
      // A row without a message id, a private one or a deleted one shows no reactions, whatever
      // its list holds.
      return !row.isDeleted() && row.id && !row.isPrivate && !row.reactions.isEmpty();
    case BubbleRole:
      return false;
    case DeletedLineRole:
      return row.deletedBy ? chats::deletedLineWords(texts_, *row.deletedBy, false) : QString();
    case SystemLineRole:
      if (message) return QString();
      // The sender is the one who acted. Without a bot id the name is empty, and
      // channelSystemLine() then returns an empty line.
      return channelSystemLine(texts_, row, ready.displayNameFor(row.senderId),
                               row.botId ? ready.displayNameFor(*row.botId) : QString());
    default:
      return {};
  }
}

QHash<int, QByteArray> ChannelThreadRows::roleNames() const {
  // These names are what delegates bind to, so renaming one breaks the QML that reads it. The
  // opacity is called "rowOpacity" because every QML Item already has an opacity property.
  return {{KindRole, "kind"},
          {KeyRole, "key"},
          {SenderIdRole, "senderId"},
          {SenderNameRole, "senderName"},
          {NameColorRole, "nameColor"},
          {IsBotRole, "isBot"},
          {IsDeletedBotRole, "isDeletedBot"},
          {StartsGroupRole, "startsGroup"},
          {MentionsMeRole, "mentionsMe"},
          {LitRole, "lit"},
          {TextRole, "text"},
          {PlainTextRole, "plainText"},
          {CreatedAtRole, "createdAt"},
          {EditedRole, "edited"},
          {ForwardedRole, "forwarded"},
          {UnreadableRole, "unreadable"},
          {PendingRole, "pending"},
          {FailedRole, "failed"},
          {RetryableRole, "retryable"},
          {UsedLineRole, "usedLine"},
          {HasQuoteRole, "hasQuote"},
          {QuoteIdRole, "quoteId"},
          {QuoteAuthorIdRole, "quoteAuthorId"},
          {QuoteAuthorRole, "quoteAuthor"},
          {QuoteByMeRole, "quoteByMe"},
          {QuoteLineRole, "quoteLine"},
          {HasAttachmentRole, "hasAttachment"},
          {UploadingRole, "uploading"},
          {DeletedLineRole, "deletedLine"},
          {SystemLineRole, "systemLine"},
          {FailedLineRole, "failedLine"},
          {OpacityRole, "rowOpacity"},
          {AskerBotRole, "askerBot"},
          {AskerCommandRole, "askerCommand"},
          {AskerStateRole, "askerState"},
          {MentionsRole, "mentions"},
          {UsedCommandRole, "usedCommand"},
          {AskerNameRole, "askerName"},
          {HasReactionsRole, "hasReactions"},
          {BubbleRole, "bubble"}};
}

}  // namespace ravok::servers
