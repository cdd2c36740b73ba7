/*
 * Turns channel messages into rows and merges fresh copies into the rows already held. Edits and
 * deletions are learnt into two ledgers keyed by message id, and each row built from a message
 * passes through both before it is handed out. A page read again goes through rebuilt(), which
 * keeps the untouched front of the list, refreshes the held rows after it and puts the rows
 * without id back among them. Rows are never altered in place: a change makes a copy, and no
 * change returns the same object, which later comparison by identity relies on.
 */
#include "features/servers/channel_chat/channel_row_rules.h"

#include <algorithm>
#include <limits>

#include "core/sync/message_targets.h"

namespace ravok::servers {

using storage::MessageDeletedBy;

bool isNewer(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
  if (!a) return false;
  if (!b) return true;
  // Equal times are not newer, so the same edit arriving twice changes nothing the second time.
  return *a > *b;
}

bool ChannelLedgers::learnEdit(qint64 id, const QString& text, const QDateTime& at) {
  const auto known = edits_.constFind(id);
  // With an edit of 12:05 known, another of 12:05 or earlier is refused and the stored text stays;
  // one of 12:06 replaces it.
  if (known != edits_.constEnd() && !isNewer(at, known->at)) return false;
  edits_.insert(id, Edit{at, text});
  return true;
}

void ChannelLedgers::learnDeletion(qint64 id, MessageDeletedBy by) {
  // The first deletion learnt wins: once the author is recorded, a later report naming a moderator
  // does not change it.
  if (!deletions_.contains(id)) deletions_.insert(id, by);
}

RowRef ChannelLedgers::rowOf(const network::ChannelMessage& message) {
  // Teaching the ledger first is harmless to the row itself: its own edit has an equal time and is
  // not applied again, while a later edit already known replaces the text below.
  if (message.editedAt) learnEdit(message.id, message.text, *message.editedAt);
  if (message.deleted) {
    learnDeletion(message.id, message.deleted->byModerator ? MessageDeletedBy::moderator : MessageDeletedBy::author);
  }
  ChannelChatRow row;
  row.id = message.id;
  row.senderId = message.fromUser;
  row.text = message.text;
  // A message without a valid server time gets the epoch, so that createdAt is a valid time in
  // each row built here.
  row.createdAt = message.serverTs.isValid() ? message.serverTs : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  row.unreadable = message.unreadable;
  row.forwarded = message.forwarded;
  row.attachment = message.attachment;
  row.kind = message.kind;
  row.botId = message.botId;
  row.readAll = message.readAll;
  row.usedBy = message.usedBy;
  row.usedCommand = message.usedCommand;
  row.replyTo = message.replyTo;
  row.editedAt = message.editedAt;
  row.reactions = message.reactions;
  return withDeletes(withEdits(shareRow(std::move(row))));
}

RowRef ChannelLedgers::withEdits(const RowRef& row) const {
  if (row->isDeleted()) return row;
  // The copy is made on the first real difference, and both the text and the quote may write to
  // it; left empty, it means that the row goes back as the same object.
  std::optional<ChannelChatRow> changed;
  if (row->id) {
    const auto edit = edits_.constFind(*row->id);
    if (edit != edits_.constEnd() && isNewer(edit->at, row->editedAt)) {
      changed = row->copy();
      changed->text = edit->text;
      changed->editedAt = edit->at;
    }
  }
  if (row->replyTo && !row->replyTo->deleted) {
    const auto edit = edits_.constFind(row->replyTo->id);
    if (edit != edits_.constEnd()) {
      // The quote's edit time is not compared; the cut texts are. An edit that only alters words
      // beyond the cut gives an equal excerpt and no new row.
      const QString excerpt = sync::MessageQuote::cut(edit->text);
      if (excerpt != row->replyTo->text) {
        if (!changed) changed = row->copy();
        changed->replyTo = row->replyTo->withText(excerpt);
      }
    }
  }
  return changed ? shareRow(std::move(*changed)) : row;
}

RowRef ChannelLedgers::withDeletes(const RowRef& row) const {
  if (row->id && !row->isDeleted()) {
    const auto deletion = deletions_.constFind(*row->id);
    // A row that becomes deleted returns at once, so its quote is not looked at.
    if (deletion != deletions_.constEnd()) return shareRow(row->asDeleted(*deletion));
  }
  if (row->replyTo && !row->replyTo->deleted && deletions_.contains(row->replyTo->id)) {
    ChannelChatRow changed = row->copy();
    changed.replyTo = row->replyTo->asDeleted();
    return shareRow(std::move(changed));
  }
  return row;
}

RowRef refreshed(const RowRef& held, const RowRef& fresh) {
  // A row already deleted stays the same object, so reading its deletion again reports no change.
  if (fresh->isDeleted()) return held->isDeleted() ? held : shareRow(held->asDeleted(*fresh->deletedBy));
  const bool takesText = isNewer(fresh->editedAt, held->editedAt);
  // Quote and reactions are compared by value and taken from the copy whenever they differ, even
  // if its text is not newer, since they have no time to judge by.
  if (!takesText && held->replyTo == fresh->replyTo && held->reactions == fresh->reactions) return held;
  ChannelChatRow changed = held->copy();
  if (takesText) {
    changed.text = fresh->text;
    changed.editedAt = fresh->editedAt;
  }
  changed.replyTo = fresh->replyTo;
  changed.reactions = fresh->reactions;
  return shareRow(std::move(changed));
}

ChannelRows inserted(const ChannelRows& rows, RowRef row) {
  if (!row->id) return rows.appended(std::move(row));
  // With ids 10, none, 20, the id 15 gets place 2, after the row without id. An equal id goes
  // after the rows that already have it.
  const qsizetype place = rows.placeFor(*row->id);
  return rows.replaced(place, 0, {std::move(row)});
}

std::vector<RowRef> withLocalRows(const std::vector<RowRef>& serverRows,
                                  const std::vector<std::pair<qint64, RowRef>>& anchoredLocals) {
  std::vector<RowRef> out;
  out.reserve(serverRows.size() + anchoredLocals.size());
  std::vector<bool> placed(anchoredLocals.size(), false);
  // Rising anchors allow one pass over both lists. Otherwise each server row looks through all
  // rows still unplaced, so that one with a high anchor does not hold back a lower one behind it.
  const bool rising = std::is_sorted(anchoredLocals.begin(), anchoredLocals.end(),
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t next = 0;
  for (const RowRef& server : serverRows) {
    const qint64 id = server->id.value_or(0);
    if (rising) {
      // The comparison is strict, so a row stays behind its anchor: with anchors 10 and 20 and
      // server ids 10, 15, 30, the order becomes 10, first local, 15, second local, 30.
      for (; next < anchoredLocals.size() && anchoredLocals[next].first < id; ++next) {
        out.push_back(anchoredLocals[next].second);
        placed[next] = true;
      }
    } else {
      for (std::size_t i = 0; i < anchoredLocals.size(); ++i) {
        if (placed[i] || anchoredLocals[i].first >= id) continue;
        out.push_back(anchoredLocals[i].second);
        placed[i] = true;
      }
    }
    out.push_back(server);
  }
  for (std::size_t i = 0; i < anchoredLocals.size(); ++i) {
    if (!placed[i]) out.push_back(anchoredLocals[i].second);
  }
  return out;
}

ChannelRows rebuilt(const ChannelRows& held, const QHash<qint64, RowRef>& page, LocalRows locals,
                    std::vector<RowRef>* becameDeleted) {
  // An empty page leaves the bottom at the maximum, so a list in order is kept whole, while one
  // out of order is still sorted again.
  qint64 bottom = std::numeric_limits<qint64>::max();
  for (auto it = page.constBegin(); it != page.constEnd(); ++it) bottom = std::min(bottom, it.key());
  qsizetype keep = held.sortedPrefixBelow(bottom);
  if (locals == LocalRows::appended) {
    const std::vector<qsizetype> withoutId = held.indexesWithoutId();
    // Rows without id must move to the end in this mode, so the kept front stops before the first
    // of them.
    if (!withoutId.empty()) keep = std::min(keep, withoutId.front());
  }
  // The anchor of the first rows without id after the kept rows: the last id before them.
  qint64 anchor = 0;
  // Stays 0 when no kept row has an id, which puts such rows before the first server row with a
  // positive id.
  for (qsizetype i = keep - 1; i >= 0; --i) {
    if (const std::optional<qint64>& id = held.at(i)->id) {
      anchor = *id;
      break;
    }
  }
  QHash<qint64, RowRef> left = page;
  std::vector<RowRef> serverRows;
  std::vector<std::pair<qint64, RowRef>> localRows;
  // Held 10, local, 20, 30 with a page of 20 and 25 keeps two rows and rebuilds 20, 25, 30 behind
  // them. With `appended` only the 10 is kept, and the local row ends up last.
  for (const RowRef& row : held.slice(keep, held.size())) {
    if (!row->id) {
      localRows.emplace_back(anchor, row);
      continue;
    }
    anchor = *row->id;
    const auto copy = left.constFind(*row->id);
    if (copy == left.constEnd()) {
      serverRows.push_back(row);
      continue;
    }
    RowRef next = refreshed(row, *copy);
    if (becameDeleted && next->isDeleted() && !row->isDeleted()) becameDeleted->push_back(row);
    serverRows.push_back(std::move(next));
    left.remove(*row->id);
  }
  // What is left are the page's rows not held yet. The hash yields them in no order, hence the
  // sort, which also needs an id on each page row.
  for (auto it = left.constBegin(); it != left.constEnd(); ++it) serverRows.push_back(it.value());
  std::stable_sort(serverRows.begin(), serverRows.end(),
                   [](const RowRef& a, const RowRef& b) { return *a->id < *b->id; });
  std::vector<RowRef> rebuiltRows;
  if (locals == LocalRows::anchored) {
    rebuiltRows = withLocalRows(serverRows, localRows);
  } else {
    rebuiltRows = std::move(serverRows);
    for (auto& [unused, row] : localRows) rebuiltRows.push_back(row);
  }
  return held.replaced(keep, held.size() - keep, std::move(rebuiltRows));
}

std::optional<QList<network::ChannelReaction>> reacted(const QList<network::ChannelReaction>& reactions,
                                                       const QString& emoji, bool mine, bool on) {
  const auto existing = std::find_if(reactions.begin(), reactions.end(),
                                     [&](const network::ChannelReaction& r) { return r.emoji == emoji; });
  const bool found = existing != reactions.end();
  const bool wasMine = found && existing->me;
  // Only the user's own repeats can be recognised, through `me`; a repeat from somebody else is
  // counted again.
  if (mine && wasMine == on) return std::nullopt;
  if (!found && !on) return std::nullopt;
  // Taking back from a tally of 2 leaves 1; from a tally of 1 it gives 0 and the entry is removed.
  // An emoji not found can only be added here, so it starts at 1.
  const qint64 count = (found ? existing->count : 0) + (on ? 1 : -1);
  // Another user's reaction moves the count but leaves the viewer's own mark as it was.
  const network::ChannelReaction next{emoji, count, mine ? on : wasMine};
  QList<network::ChannelReaction> out = reactions;
  if (!found) {
    out.append(next);
  } else if (count < 1) {
    out.removeAt(existing - reactions.begin());
  } else {
    out[existing - reactions.begin()] = next;
  }
  return out;
}

}  // namespace ravok::servers
