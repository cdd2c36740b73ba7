// The user's own messages, edits, deletions and reactions as socket frames; the service's
// acknowledgements (in either order with the echo), refusals and reaction echoes.

#include "core/network/api_exception.h"
#include "features/servers/bloc/channel_chat_bloc.h"
#include "features/servers/text_line.h"

namespace ravok::servers {

// The qualified name reaches the free function of the namespace. Unqualified, the call would find
// this member again and recurse without end.
TextLine ChannelChatBloc::failureLine(std::exception_ptr error) { return servers::failureLine(std::move(error)); }

// Works on a copy of the ready state and emits it whole. Without a ready state there is nowhere to
// hold the line, so the error is dropped.
void ChannelChatBloc::showFailure(std::exception_ptr error) {
  if (!ready()) return;
  ChannelChatReady next = *ready();
  next.complain(failureLine(std::move(error)));
  emitReady(std::move(next));
}

// Shared ending of remove() and react(): a null pointer means the socket call did not throw, so an
// earlier error line or upload failure is cleared. It says nothing about the service's verdict.
void ChannelChatBloc::settleAction(std::exception_ptr failure) {
  if (failure) return showFailure(std::move(failure));
  if (!ready()) return;
  ChannelChatReady next = *ready();
  next.clearError();
  emitReady(std::move(next));
}

// An empty result turns a reply into a plain message instead of stopping the send. The ledgers are
// asked besides the row itself, because the row comes with the event and its own flag may not show
// a deletion the ledgers already hold.
std::optional<network::ChannelQuote> ChannelChatBloc::quoteFor(const RowRef& row) const {
  if (!row || !row->id || row->isDeleted() || ledgers_.isDeleted(*row->id)) return std::nullopt;
  return channelQuoteOf(*row);
}

// Resolves to true once the frame was handed to the socket and the pending row emitted. Delivery
// is settled later, by acknowledged() or refused(), which find the row through the client id made
// here.
QCoro::Task<bool> ChannelChatBloc::send(ChannelChatSendRequested event) {
  Self self(this);
  const QString text = event.text.trimmed();
  if (text.isEmpty() || !ready()) co_return false;
  // With newer messages not held, a row appended now would stand right after a gap. The wait can
  // outlast the holder or its ready state, so both are checked again before anything is used.
  if (ready()->hasNewer) {
    co_await backToNewest();
    if (gone(self) || !ready()) co_return false;
  }
  const QString clientMsgId = makeId();
  const std::optional<network::ChannelQuote> quote = quoteFor(event.replyTo);
  // The row gets neither id nor time: the missing id is what acknowledged() looks for when it
  // picks the row to complete.
  ChannelChatRow row;
  row.senderId = myUserId_;
  row.text = text;
  row.clientMsgId = clientMsgId;
  row.replyTo = quote;
  // The frame goes out before the row is added, so a throw leaves only an error line and no row
  // that would wait for an answer.
  try {
    ports_.socket.sendChannelMessage(channelId_, clientMsgId, text, std::nullopt,
                                     quote ? std::optional<qint64>(quote->id) : std::nullopt);
  } catch (...) {
    showFailure(std::current_exception());
    co_return false;
  }
  if (!ready()) co_return false;
  ChannelChatReady next = *ready();
  next.rows = next.rows.appended(shareRow(std::move(row)));
  next.clearError();
  emitReady(std::move(next));
  co_return true;
}

// The row keeps its old words here, and success only clears the error. The result is true as soon
// as the socket took the frame, even if the ready state is gone by then.
QCoro::Task<bool> ChannelChatBloc::edit(ChannelChatEditRequested event) {
  const QString text = event.text.trimmed();
  const ChannelChatReady* current = ready();
  if (!current || !event.row || !event.row->id || !current->canEdit(*event.row) || !event.row->takesWords(text)) {
    co_return false;
  }
  try {
    ports_.socket.sendChannelEdit(channelId_, *event.row->id, text);
  } catch (...) {
    showFailure(std::current_exception());
    co_return false;
  }
  if (!ready()) co_return true;
  ChannelChatReady next = *ready();
  next.clearError();
  emitReady(std::move(next));
  co_return true;
}

// No row is touched here: the message stays in the list after the frame is sent, and only the
// error line changes.
void ChannelChatBloc::remove(qint64 messageId) {
  if (!ready()) return;
  std::exception_ptr failure;
  try {
    ports_.socket.sendChannelDelete(channelId_, messageId);
  } catch (...) {
    failure = std::current_exception();
  }
  settleAction(failure);
}

void ChannelChatBloc::react(const ChannelChatReactRequested& event) {
  const ChannelChatReady* current = ready();
  const RowRef& row = event.row;
  if (!current || !row || !row->id || row->isDeleted() || ledgers_.isDeleted(*row->id) ||
      row->kind != network::ChannelMessageKind::message || row->isPrivate) {
    return;
  }
  // Room is asked for only when adding; taking a reaction back passes even on a full row.
  if (event.on && !row->hasRoomFor(event.emoji)) return;
  std::exception_ptr failure;
  try {
    ports_.socket.sendChannelReact(channelId_, event.emoji, *row->id, event.on);
  } catch (...) {
    failure = std::current_exception();
  }
  settleAction(failure);
}

QCoro::Task<void> ChannelChatBloc::acknowledged(ChannelChatAckReceived event) {
  Self self(this);
  // A file's record moves to the message id before its row takes the id, so the row finds it
  // there. A text row has nothing stored: it takes the id at once, or the echo that comes right
  // after the acknowledgement would show the message twice while the store writes.
  const bool carriesFile = [&] {
    const ChannelChatReady* current = ready();
    // With no ready state, or no row still lacking an id, the store is told first, as for a file.
    if (!current) return true;
    for (const qsizetype i : current->rows.indexesOfClientId(event.clientMsgId)) {
      if (!current->rows.at(i)->id) return current->rows.at(i)->attachment.has_value();
    }
    return true;
  }();
  if (carriesFile) {
    co_await tellStored(event);
    if (gone(self)) co_return;
  }
  // Read afresh, since the wait above may have replaced the state and moved the rows.
  const ChannelChatReady* current = ready();
  if (current) {
    // True when the echo came first. Say the own row has no id and the acknowledgement names 42:
    // if a row 42 is already held, the own row is removed and 42 stays; otherwise the own row
    // becomes 42 in its place.
    const bool echoed = current->rows.holds(event.messageId);
    std::optional<qsizetype> own;
    for (const qsizetype i : current->rows.indexesOfClientId(event.clientMsgId)) {
      if (!current->rows.at(i)->id) {
        own = i;
        break;
      }
    }
    if (own) {
      ChannelChatReady next = *current;
      if (echoed) {
        next.rows = next.rows.without(*own);
      } else {
        // The flags are cleared too, because a row that refused() marked as failed has no id
        // either and can still be completed by a late acknowledgement.
        ChannelChatRow row = next.rows.at(*own)->copy();
        row.id = event.messageId;
        row.createdAt = event.serverTime;
        row.failed = false;
        row.unreadable = false;
        row.uploading = false;
        row.uploadId.reset();
        next.rows = next.rows.with(*own, shareRow(std::move(row)));
      }
      emitReady(std::move(next));
    }
  }
  if (!carriesFile) co_await tellStored(event);
}

// Does nothing without a media port, and no failure leaves it, so acknowledged() goes on to
// complete the row either way.
QCoro::Task<void> ChannelChatBloc::tellStored(ChannelChatAckReceived event) {
  if (!ports_.media) co_return;
  try {
    co_await ports_.media->channelMessageStored(channelId_, event.clientMsgId, QString::number(event.messageId));
  } catch (...) {
    // The file's record stays under the client id; the next reconcile settles it.
  }
}

// Marks the first pending row under the client id as failed and keeps it in the list with its
// text; a refusal that matches no pending row changes nothing.
void ChannelChatBloc::refused(const ChannelChatSendRefused& event) {
  const ChannelChatReady* current = ready();
  if (!current) return;
  for (const qsizetype i : current->rows.indexesOfClientId(event.clientMsgId)) {
    const RowRef& held = current->rows.at(i);
    if (!held->isPending()) continue;
    ChannelChatRow row = held->copy();
    row.failed = true;
    row.unreadable = false;
    row.uploading = false;
    row.id.reset();
    row.createdAt.reset();
    row.reactions.clear();
    ChannelChatReady next = *current;
    next.rows = next.rows.with(i, shareRow(std::move(row)));
    if (event.code == QLatin1String("rate_limited")) {
      next.complain([](const l10n::AppLocalizations& texts) { return rateLimitedLine(texts); });
    } else {
      next.complain([](const l10n::AppLocalizations& texts) { return network::somethingWentWrongLine(texts); });
    }
    emitReady(std::move(next));
    // One refusal settles one row. The loop could not go on anyway, as `current` points into the
    // state that was just replaced.
    return;
  }
}

void ChannelChatBloc::reactionReceived(const ChannelChatReactionReceived& event) {
  const ChannelChatReady* current = ready();
  if (!current) return;
  const bool mine = event.userId == current->myUserId;
  ChannelChatReady next = *current;
  // The indexes come from the old rows while the changes gather in `next`; they stay valid because
  // with() swaps a row in place and shifts none.
  for (const qsizetype i : current->rows.indexesOfId(event.messageId)) {
    const RowRef& row = current->rows.at(i);
    if (row->isDeleted()) continue;
    std::optional<QList<network::ChannelReaction>> tallies = reacted(row->reactions, event.emoji, mine, event.on);
    // No tallies means that this echo changes nothing on the row.
    if (!tallies) continue;
    ChannelChatRow changed = row->copy();
    changed.reactions = std::move(*tallies);
    next.rows = next.rows.with(i, shareRow(std::move(changed)));
  }
  // Listeners take every emission as news, so an echo that altered no row emits nothing.
  if (!next.rows.isSameAs(current->rows)) emitReady(std::move(next));
}

}  // namespace ravok::servers
