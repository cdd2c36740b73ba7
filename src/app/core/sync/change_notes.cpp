/*
 * Applies edits, deletes and reactions to stored messages. A note whose target row exists goes
 * from take through apply to react, remove or edit, which make their checks and return false
 * before writing anything; a note that comes before its target is kept in held_changes until
 * applyHeld replays it. Quotes copied into replies are changed along with the message they quote.
 * A delete only remembers the message's file keys under a lock; removeFilesOfDeleted takes them
 * out later and removes the files after reading the row again.
 */
#include "core/sync/change_notes.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/storage/community_cache.h"
#include "core/storage/conversation_queries.h"
#include "core/storage/message_queries.h"
#include "core/storage/reaction_queries.h"
#include "core/sync/sync_log.h"
#include "core/sync/system_notice.h"
#include "shared/mentions/mention_tokens.h"

namespace ravok::sync {
namespace {

using storage::Connection;
using storage::Message;
using storage::MessagesCompanion;

bool isNotice(const Message& m) { return isNoticeType(m.msgType); }
bool isDeleted(const Message& m) { return m.deletedBy.has_value(); }
bool queuedOrFailed(const Message& m) {
  return m.status == storage::kStatusQueued || m.status == storage::kStatusFailed;
}
// Not a notice, not deleted, readable, not forwarded.
bool changeable(const Message& m) { return !isNotice(m) && !isDeleted(m) && !m.unreadable && !m.forwarded; }

// The reply columns all set to nothing.
MessagesCompanion noReply() {
  return MessagesCompanion().copyWith(std::optional<QString>(), std::optional<QString>(), std::optional<QString>(),
                                      std::optional<qint64>(), std::optional<QString>(), false);
}

// The replies in the scope that quote the row (and, with an author, that author) show a deleted quote.
void quotesDeleted(Connection& db, const QString& scopeId, const QString& rowId, const std::optional<QString>& author) {
  MessagesCompanion marked;
  marked.quoteText = std::optional<QString>(QString());
  marked.quoteKind = std::optional<qint64>(0);
  marked.quoteFileName = std::optional<QString>(QString());
  marked.quoteDeleted = true;
  if (author) {
    db.update(marked, "conversation_id = ? AND reply_to = ? AND quote_author_id = ?", scopeId, rowId, *author);
  } else {
    db.update(marked, "conversation_id = ? AND reply_to = ?", scopeId, rowId);
  }
}

// The quote a reply in the scope keeps of the message; none for a message elsewhere or a notice.
std::optional<MessageQuote> quoteOf(const Message& message, const QString& scopeId) {
  // Nothing means the reply itself has to go, as both callers treat it. A deleted message still
  // gives a quote, marked deleted and with its author.
  if (message.conversationId != scopeId || isNotice(message)) return std::nullopt;
  if (isDeleted(message)) {
    MessageQuote deleted;
    deleted.deleted = true;
    deleted.authorUserId = message.senderId;
    return deleted;
  }
  return MessageQuote::of(message);
}

// When the quoted message itself arrives, the replies in its scope quote it as it is, and replies
// elsewhere lose a reply that cannot be theirs.
void quotesFollowArrival(Connection& db, const QString& scopeId, const QString& rowId) {
  const std::optional<Message> message = storage::messageById(db, rowId);
  if (!message) return;
  const std::optional<MessageQuote> quote = quoteOf(*message, scopeId);
  if (!quote) {
    db.update(noReply(), "reply_to = ?", rowId);
    return;
  }
  db.update(noReply(), "reply_to = ? AND conversation_id <> ?", rowId, scopeId);
  db.update(StoredReply{rowId, *quote}.into(MessagesCompanion()), "reply_to = ? AND conversation_id = ?", rowId,
            scopeId);
}

// A held delete of the row by the quote's author or by a moderator of the scope.
bool deleteHeldFor(Connection& db, const QString& scopeId, const QString& rowId, const QString& author) {
  // The first match settles it: without the guard in the callback, a later row that does not
  // qualify would set found back to false.
  bool found = false;
  db.forEach(
      "SELECT sender_user_id, note FROM held_changes WHERE scope_id = ? AND target_row_id = ?",
      [&](const storage::Row& r) {
        if (found) return;
        const QByteArray bytes = r.value<QByteArray>(1);
        chat::v1::DecryptedContent content;
        if (!content.ParseFromArray(bytes.constData(), static_cast<int>(bytes.size())) || !content.has_delete_()) {
          return;
        }
        const QString sender = r.value<QString>(0);
        found = sender == author || storage::moderates(db, scopeId, sender);
      },
      scopeId, rowId);
  return found;
}

// A delete of someone else's message that was still unread counts it out.
void uncount(Connection& db, const Message& message, const QString& ownUserId) {
  // Counts the messages of others stored after this one, leaving out deleted ones and the two
  // notice types. The unread ones are taken to be the newest, so with 3 unread and 2 later the
  // message is the third newest and still unread; with 3 later it was read already and the count
  // stays.
  const qint64 later =
      db.selectFirst(
            "SELECT COUNT(*) FROM messages WHERE conversation_id = ? AND sender_id != ? AND deleted_by IS NULL AND "
            "msg_type NOT IN (?, ?) AND rowid > (SELECT rowid FROM messages WHERE id = ?)",
            [](const storage::Row& r) { return r.value<qint64>(0); }, message.conversationId, ownUserId,
            kDeviceNoticeType, kSecretNoticeType, message.id)
          .value_or(0);
  const std::optional<qint64> unread = db.selectFirst(
      "SELECT unread_count FROM conversations WHERE id = ?", [](const storage::Row& r) { return r.value<qint64>(0); },
      message.conversationId);
  if (unread) {
    if (later < *unread) storage::uncountConversationMessage(db, message.conversationId);
    return;
  }
  const storage::SecretChannelCounts counts = storage::secretChannelUnread(db, message.conversationId);
  if (later >= counts.unread) return;
  // Reads the text from the value passed in, which the delete does not change. A message quoting
  // the user counts like one that mentions them.
  const bool mentioned = mentions::tokensMentionMe(message.content, mentions::MentionIdentity{ownUserId, {}}) ||
                         message.quoteAuthorId == ownUserId;
  storage::uncountSecretChannelMessage(db, message.conversationId, mentioned);
}

}  // namespace

bool ChangeNotes::carriesReactions(const Message& message) { return !isNotice(message) && !isDeleted(message); }

// Stricter than carriesReactions, which react uses: a reaction that arrives for an unreadable
// message is still stored.
bool ChangeNotes::reactable(const Message& message) {
  return carriesReactions(message) && !message.unreadable && !queuedOrFailed(message);
}

bool ChangeNotes::editable(const Message& message, const std::optional<QString>& ownUserId) {
  return ownUserId && *ownUserId == message.senderId && changeable(message) && !message.content.isEmpty() &&
         !queuedOrFailed(message);
}

bool ChangeNotes::deletable(const Message& message, bool isModerator, const std::optional<QString>& ownUserId) {
  return ownUserId && (message.senderId == *ownUserId || isModerator) && !isNotice(message) && !isDeleted(message) &&
         !queuedOrFailed(message);
}

// Blank text is accepted only where an attachment remains.
bool ChangeNotes::takesWords(const Message& message, const QString& newText) {
  return !newText.trimmed().isEmpty() || message.attachment.has_value();
}

// Gives nothing both when the note is refused and when it is held for later, so the caller learns
// of applied changes only. The returned target is the message as it was before the change.
std::optional<ChangeNotes::Taken> ChangeNotes::take(Connection& db, const chat::v1::DecryptedContent& content,
                                                    const QString& sender, const QString& noteId,
                                                    const QString& scopeId, bool inSecretChannel,
                                                    const MessageSelf& self, const QDateTime& serverTime) {
  const std::optional<ChangeNote> note = ChangeNote::of(content, inSecretChannel);
  if (!note) return std::nullopt;
  const QString rowId = note->target().rowIdOn(self);
  const std::optional<Message> target = storage::messageById(db, rowId);
  if (!target) {
    // Only the change is stored, serialized again from the parsed note. OR IGNORE lets an insert
    // that conflicts with a row already there pass without an error.
    const std::string bytes = note->content().SerializeAsString();
    db.execute(
        "INSERT OR IGNORE INTO held_changes (note_id, scope_id, target_row_id, sender_user_id, server_ts, note, "
        "held_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
        noteId, scopeId, rowId, sender, serverTime.toMSecsSinceEpoch(),
        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), db.nowMs());
    if (std::holds_alternative<DeleteNote>(note->change)) {
      // Who wrote the absent message is unknown. A moderator's delete holds whoever it was, so
      // every quote of the row in the scope is marked; a delete by user A marks just the quotes
      // that name A as author and leaves a quote naming B alone.
      const std::optional<QString> author =
          storage::moderates(db, scopeId, sender) ? std::nullopt : std::optional<QString>(sender);
      quotesDeleted(db, scopeId, rowId, author);
    }
    return std::nullopt;
  }
  if (!apply(db, *note, *target, serverTime, sender, scopeId, self.userId)) return std::nullopt;
  return Taken{*note, *target};
}

bool ChangeNotes::applyOwn(Connection& db, const ChangeNote& note, const Message& message, const QDateTime& time,
                           const QString& ownUserId) {
  return apply(db, note, message, time, ownUserId, message.conversationId, ownUserId);
}

bool ChangeNotes::apply(Connection& db, const ChangeNote& note, const Message& message, const QDateTime& time,
                        const QString& sender, const QString& scopeId, const std::optional<QString>& ownUserId) {
  if (const auto* r = std::get_if<ReactNote>(&note.change)) return react(db, message, *r, time, sender, scopeId);
  if (std::holds_alternative<DeleteNote>(note.change)) return remove(db, message, sender, scopeId, ownUserId);
  return edit(db, message, std::get<EditNote>(note.change), time, sender, scopeId);
}

bool ChangeNotes::react(Connection& db, const Message& message, const ReactNote& note, const QDateTime& time,
                        const QString& reactor, const QString& scopeId) {
  // The target row is looked up by id alone, so its conversation must be compared with the one the
  // note came through; otherwise a note in one chat could change a message in another.
  if (message.conversationId != scopeId || !carriesReactions(message) || reactor.isEmpty() ||
      !ReactNote::takes(note.emoji)) {
    return false;
  }
  // The later note by server time wins; an equal time loses.
  const std::optional<QDateTime> stamp = reactionStamp(db, message.id, reactor, note.emoji);
  if (stamp && time <= *stamp) return false;
  if (note.on && !hasRoomFor(db, message.id, note.emoji)) return false;
  // A reaction switched off stays as a row, so that an older "on" arriving later loses to it.
  storage::MessageReactionsCompanion row =
      storage::MessageReactionsCompanion::insert(message.id, reactor, note.emoji, time, note.on);
  row.waitingSince = std::optional<QDateTime>();
  db.insert(row, storage::InsertMode::InsertOrReplace);
  return true;
}

bool ChangeNotes::remove(Connection& db, const Message& message, const QString& deleter, const QString& scopeId,
                         const std::optional<QString>& ownUserId) {
  // A message already deleted is refused, so a second delete neither uncounts it again nor turns
  // author into moderator.
  if (message.conversationId != scopeId || isNotice(message) || isDeleted(message)) return false;
  storage::MessageDeletedBy by = storage::MessageDeletedBy::author;
  if (message.senderId != deleter) {
    if (!storage::moderates(db, scopeId, deleter)) return false;
    by = storage::MessageDeletedBy::moderator;
  }
  if (ownUserId && message.senderId != *ownUserId) uncount(db, message, *ownUserId);
  // The row stays as an empty shell with deletedBy set, which makes later edits, reactions and
  // deletes of it fail their checks. Its own reply is cleared as well.
  MessagesCompanion cleared = noReply();
  cleared.content = QString();
  cleared.unreadable = false;
  cleared.attachment = std::optional<QByteArray>();
  cleared.forwarded = false;
  cleared.editedAt = std::optional<QDateTime>();
  cleared.deletedBy = std::optional<storage::MessageDeletedBy>(by);
  db.update(cleared, "id = ?", message.id);
  db.deleteWhere<storage::MessageReaction>("message_id = ?", message.id);
  quotesDeleted(db, scopeId, message.id, std::nullopt);
  // Works from the message passed in, as the row's attachment has just been emptied.
  keepFilesOf(message);
  return true;
}

bool ChangeNotes::edit(Connection& db, const Message& message, const EditNote& note, const QDateTime& time,
                       const QString& editor, const QString& scopeId) {
  if (message.conversationId != scopeId || message.senderId != editor || !changeable(message)) return false;
  // A message sent without text never gains one by an edit.
  if (message.content.isEmpty() && !message.editedAt) return false;
  // An edit may empty the text of a message with an attachment. editedAt is then set, so the test
  // above still lets a later edit give it words again.
  if (!takesWords(message, note.newText)) return false;
  // Notes may arrive out of order: with an edit of time 500 stored, one of 300 or another of 500
  // is refused and one of 700 is taken.
  if (message.editedAt && time <= *message.editedAt) return false;
  MessagesCompanion edited;
  edited.content = note.newText;
  edited.editedAt = std::optional<QDateTime>(time);
  db.update(edited, "id = ?", message.id);
  MessagesCompanion quoted;
  quoted.quoteText = std::optional<QString>(MessageQuote::cut(note.newText));
  db.update(quoted, "conversation_id = ? AND reply_to = ?", message.conversationId, message.id);
  return true;
}

// Expects the message's row to be stored already: the held notes are deleted below even if it is
// not there. Returns whether the message ended up deleted.
bool ChangeNotes::applyHeld(Connection& db, const QString& scopeId, const QString& rowId) {
  struct Held {
    QString noteId;
    QString sender;
    qint64 serverMs;
    QByteArray note;
  };
  // Oldest first by server time, with rowid settling ties, so an edit from 100 is applied before
  // one from 200. Collected before the loop, which deletes from the same table.
  const std::vector<Held> held = db.select(
      "SELECT note_id, sender_user_id, server_ts, note FROM held_changes WHERE scope_id = ? AND target_row_id = ? "
      "ORDER BY server_ts, rowid",
      [](const storage::Row& r) {
        return Held{r.value<QString>(0), r.value<QString>(1), r.value<qint64>(2), r.value<QByteArray>(3)};
      },
      scopeId, rowId);
  for (const Held& h : held) {
    // An earlier note may have changed the message.
    const std::optional<Message> message = storage::messageById(db, rowId);
    chat::v1::DecryptedContent content;
    std::optional<ChangeNote> note;
    if (content.ParseFromArray(h.note.constData(), static_cast<int>(h.note.size()))) {
      note = ChangeNote::of(content, false);
    }
    // The message was never counted, so a held delete uncounts nothing.
    if (message && note) {
      apply(db, *note, *message, QDateTime::fromMSecsSinceEpoch(h.serverMs), h.sender, scopeId, std::nullopt);
    }
    // Done also for a note that was refused or does not parse, so it is not tried again.
    db.execute("DELETE FROM held_changes WHERE note_id = ?", h.noteId);
  }
  // Comes after the replay, so that replies quote the message as edited or deleted. It also
  // restores quotes that take marked deleted for a delete that was refused here, as when the
  // sender turns out not to be the author.
  quotesFollowArrival(db, scopeId, rowId);
  const std::optional<Message> message = storage::messageById(db, rowId);
  return message && isDeleted(*message);
}

std::optional<StoredReply> ChangeNotes::withCurrentQuote(Connection& db, const std::optional<StoredReply>& reply,
                                                         const QString& scopeId) {
  if (!reply) return std::nullopt;
  // A stored message decides over the quote the reply brought along: its present text is used, and
  // a notice or a message of another conversation removes the reply altogether.
  if (const std::optional<Message> quoted = storage::messageById(db, reply->replyToRowId)) {
    const std::optional<MessageQuote> quote = quoteOf(*quoted, scopeId);
    if (!quote) return std::nullopt;
    return StoredReply{reply->replyToRowId, *quote};
  }
  // The message is not here, but its delete may be waiting. The author named by the quote is
  // compared with the deleter, and quotesFollowArrival corrects the result if that name proves
  // wrong.
  if (deleteHeldFor(db, scopeId, reply->replyToRowId, reply->quote.authorUserId)) {
    MessageQuote deleted;
    deleted.deleted = true;
    deleted.authorUserId = reply->quote.authorUserId;
    return StoredReply{reply->replyToRowId, deleted};
  }
  return reply;
}

std::optional<QDateTime> ChangeNotes::reactionStamp(Connection& db, const QString& messageId, const QString& reactorId,
                                                    const QString& emoji) {
  // Reactions switched off are found too, as the query sets no condition on the switch; react
  // relies on that to refuse an older note.
  return db.selectFirst(
      "SELECT server_ts FROM message_reactions WHERE message_id = ? AND reactor_id = ? AND emoji = ?",
      [](const storage::Row& r) { return QDateTime::fromMSecsSinceEpoch(r.value<qint64>(0)); }, messageId, reactorId,
      emoji);
}

bool ChangeNotes::hasRoomFor(Connection& db, const QString& messageId, const QString& emoji) {
  const storage::ReactionTallies standing = storage::reactionsOf(db, messageId);
  // The limit is on different emojis, not on people: at the limit another person can still join an
  // emoji already there, but a new one is refused.
  if (standing.size() < kMaxReactionEmojis) return true;
  return std::any_of(standing.begin(), standing.end(),
                     [&](const storage::ReactionTally& tally) { return tally.emoji == emoji; });
}

void ChangeNotes::keepFilesOf(const Message& message) {
  if (!message.attachment) return;
  chat::v1::Attachment attachment;
  // An attachment that does not parse keeps its files.
  if (!attachment.ParseFromArray(message.attachment->constData(), static_cast<int>(message.attachment->size()))) {
    return;
  }
  Files files{{}, MediaOwner{message.conversationId, message.id}};
  for (const std::string& key : {attachment.storagekey(), attachment.thumbstoragekey()}) {
    if (!key.empty()) files.keys.append(QString::fromStdString(key));
  }
  if (files.keys.isEmpty()) return;
  const std::lock_guard lock(filesLock_);
  filesToRemove_.insert(message.id, files);
}

QCoro::Task<void> ChangeNotes::removeFilesOfDeleted() {
  QHash<QString, Files> taken;
  {
    const std::lock_guard lock(filesLock_);
    // Swapping empties the shared map in one step and frees the lock before the first co_await, so
    // keepFilesOf is not blocked while files are removed.
    taken.swap(filesToRemove_);
  }
  for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
    const QString id = it.key();
    // A try for each message lets one failure pass without stopping the others. What was taken out
    // of the map is not put back.
    try {
      auto query = [id](Connection& db) { return storage::messageById(db, id); };
      const std::optional<Message> message = co_await database_.run(std::move(query));
      // Its delete was rolled back.
      if (!message || !isDeleted(*message)) continue;
      for (const QString& key : it.value().keys) co_await media_.remove(key, it.value().owner);
    } catch (...) {
      log::debug(
          logCategory(),
          QStringLiteral("the files of deleted %1 stay: %2").arg(id, describeException(std::current_exception())));
    }
  }
}

}  // namespace ravok::sync
