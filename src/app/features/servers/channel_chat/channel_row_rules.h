#pragma once
// How a channel's messages become rows and how rows are merged, as the channel's state holder
// applies them: the ledgers of edits and deletions learnt during the holder's life (applied to
// every row built later, so an edit or deletion that came while its message was not held shows
// once the message is loaded), a row refreshed from a copy read again, one row put in its place
// by id, rebuilt slices with the own rows that have no id yet, and the reaction tallies.
//
// Every function that may leave a row as it was gives back the same row object, so that a list
// model sees exactly the rows that changed. Main thread.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "core/network/channel_message_records.h"
#include "core/storage/tables.h"
#include "features/servers/channel_chat/channel_chat_row.h"
#include "features/servers/channel_chat/channel_rows.h"

namespace ravok::servers {

// Whether a is newer than b: never when a is absent; always when only b is.
bool isNewer(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b);

class ChannelLedgers {
 public:
  struct Edit {
    QDateTime at;
    QString text;
  };

  // Records the edit when it is newer than the one known; whether it was.
  bool learnEdit(qint64 id, const QString& text, const QDateTime& at);
  // Records the deletion unless one is known.
  void learnDeletion(qint64 id, storage::MessageDeletedBy by);
  bool isDeleted(qint64 id) const { return deletions_.contains(id); }

  // The row of a message, the ledgers taught first by its own edit and deletion marks.
  RowRef rowOf(const network::ChannelMessage& message);
  // A newer known edit of the row and of the message it quotes (a deleted row stays as it is).
  RowRef withEdits(const RowRef& row) const;
  // The row deleted when its deletion is known; else its quote, when the quoted one is.
  RowRef withDeletes(const RowRef& row) const;

 private:
  QHash<qint64, storage::MessageDeletedBy> deletions_;
  QHash<qint64, Edit> edits_;
};

// A held row after its message was read again: deleted when the copy is; else the copy's text
// and edit time when newer, its quote (or none) and its reactions. Every other field stays.
RowRef refreshed(const RowRef& held, const RowRef& fresh);

// One row in its place: with an id before the first row of a greater id (rows without id are
// passed over), else at the end.
ChannelRows inserted(const ChannelRows& rows, RowRef row);

// Where rows without id go when the rows with an id are rebuilt.
enum class LocalRows {
  anchored,  // after the row with an id that came before them, as before
  appended,  // after everything, in their order
};

// The rows rebuilt: every held row with an id, each refreshed from the page's row of its id when
// the page has one, and the page's other rows, in ascending order of id; then the held rows
// without id placed as `locals` says. The held rows that became deleted here are added, as they
// were, to `becameDeleted`. Only the rows from the first row that the page can touch are rebuilt; the
// rows before it are shared.
ChannelRows rebuilt(const ChannelRows& held, const QHash<qint64, RowRef>& page, LocalRows locals,
                    std::vector<RowRef>* becameDeleted = nullptr);

// The server rows, in order, with each row without id put before the first server row whose id
// is greater than its anchor (keeping their order), the rest at the end.
std::vector<RowRef> withLocalRows(const std::vector<RowRef>& serverRows,
                                  const std::vector<std::pair<qint64, RowRef>>& anchoredLocals);

// The tallies after one reaction, or none when nothing changes: the user's own echo of what is
// known, or taking back an emoji nobody used.
std::optional<QList<network::ChannelReaction>> reacted(const QList<network::ChannelReaction>& reactions,
                                                       const QString& emoji, bool mine, bool on);

}  // namespace ravok::servers
