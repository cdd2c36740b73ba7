#pragma once
// The rows of a channel's thread as one immutable list that states share. A channel can hold a
// hundred thousand rows once the user has scrolled far back, and every live message, page or
// acknowledgement makes a new state: so the list is kept in chunks of rows, and a changed list
// makes new chunks only around the change and shares every other chunk with the list it came
// from. Copying a list copies one pointer; changing it costs the chunks it touches plus one
// pointer per chunk.
//
// Each chunk also knows the smallest and greatest id among its rows, how many rows have no id or
// carry a client message id, and which messages its rows quote, so that finding a row by id, the
// place of a new id, the own rows or the quotes of a message skips the chunks that cannot hold
// them. Rows with an id mostly stand in ascending order, but not always (an own row keeps its
// place when its id arrives), so nothing here relies on the order.
//
// `changeBetween` names the window in which two lists differ, for a list model to apply as
// inserts, removals or changes rather than a reset. Main thread (the rows are shared without
// atomic guarantees for their own fields).

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

#include "features/servers/channel_chat/channel_chat_row.h"

namespace ravok::servers {

class ChannelRows {
 public:
  static constexpr qsizetype kChunkRows = 128;

  ChannelRows() = default;
  explicit ChannelRows(const std::vector<RowRef>& rows);

  qsizetype size() const;
  bool isEmpty() const { return size() == 0; }
  const RowRef& at(qsizetype index) const;
  const RowRef& first() const { return at(0); }
  const RowRef& last() const { return at(size() - 1); }
  std::vector<RowRef> toVector() const { return slice(0, size()); }
  // Rows [from, to).
  std::vector<RowRef> slice(qsizetype from, qsizetype to) const;

  // A list in which rows [from, from + count) are replaced by `rows`.
  ChannelRows replaced(qsizetype from, qsizetype count, std::vector<RowRef> rows) const;
  ChannelRows appended(RowRef row) const { return replaced(size(), 0, {std::move(row)}); }
  ChannelRows with(qsizetype index, RowRef row) const { return replaced(index, 1, {std::move(row)}); }
  ChannelRows without(qsizetype index) const { return replaced(index, 1, {}); }

  // The first row with that id.
  std::optional<qsizetype> indexOfId(qint64 id) const;
  bool holds(qint64 id) const { return indexOfId(id).has_value(); }
  // Every row with that id.
  std::vector<qsizetype> indexesOfId(qint64 id) const;
  // Before the first row whose id is greater (rows without id are passed over), else the end.
  qsizetype placeFor(qint64 id) const;
  std::optional<qint64> greatestId() const;
  // The greatest id among rows without a client message id (the service's rows, not own ones).
  std::optional<qint64> greatestServerId() const;
  std::optional<qint64> smallestId() const;
  // The smallest and greatest id among the rows whose id lies below `below` (all rows without it).
  std::optional<std::pair<qint64, qint64>> idRangeBelow(std::optional<qint64> below) const;
  // The first row that has an id.
  std::optional<qsizetype> firstWithId() const;
  // In order.
  std::vector<qsizetype> indexesWithoutId() const;
  // Rows whose client message id is `clientMsgId`, in order.
  std::vector<qsizetype> indexesOfClientId(const QString& clientMsgId) const;
  // Rows whose quote names `id` and is not marked deleted, in order.
  std::vector<qsizetype> indexesQuoting(qint64 id) const;
  // How many rows from the start stay as they are when every row with an id is put in ascending
  // order together with new rows whose ids are `bottom` or more: the rows before the first row
  // with an id of `bottom` or more, when their ids ascend and lie below every later id; else 0.
  qsizetype sortedPrefixBelow(qint64 bottom) const;

  // Calls `visit(index, row)` for every row in order.
  template <typename Visit>
  void forEach(Visit visit) const;
  // Calls `visit(index, row)` for the rows from `from` on, in order, while it returns true.
  template <typename Visit>
  void walkFrom(qsizetype from, Visit visit) const;

  // The same chunks: nothing changed in between.
  bool isSameAs(const ChannelRows& other) const { return body_ == other.body_; }

  struct Chunk;
  struct Body;
  // None for the empty list.
  const Body* body() const { return body_.get(); }

 private:
  explicit ChannelRows(std::shared_ptr<const Body> body) : body_(std::move(body)) {}
  // The chunk that holds `index`; the last chunk for the end.
  qsizetype chunkOf(qsizetype index) const;

  std::shared_ptr<const Body> body_;
};

struct ChannelRows::Chunk {
  std::vector<RowRef> rows;
  qint64 smallestId = 0;
  qint64 greatestId = 0;
  bool anyId = false;
  bool ascending = true;  // the ids of its rows rise
  qsizetype withoutId = 0;
  qsizetype withClientId = 0;
  std::vector<qint64> quoted;  // sorted

  explicit Chunk(std::vector<RowRef> rows);
};

struct ChannelRows::Body {
  std::vector<std::shared_ptr<const Chunk>> chunks;
  std::vector<qsizetype> starts;  // the index of each chunk's first row
  qsizetype size = 0;
  // The chunks that hold ids, in order; while their id ranges do not overlap (server rows in
  // ascending order, as the thread keeps them), an id is looked for in one chunk found by halving.
  std::vector<std::size_t> idChunks;
  bool disjoint = true;
  // Over every chunk, so that the questions a catch-up or a live message asks of a long list
  // need not visit each chunk.
  bool anyId = false;
  qint64 smallestId = 0;
  qint64 greatestId = 0;
  qsizetype withoutId = 0;
  qsizetype withClientId = 0;

  explicit Body(std::vector<std::shared_ptr<const Chunk>> chunks);
  // The chunks that may hold `id`, in order.
  std::vector<std::size_t> chunksFor(qint64 id) const;
};

template <typename Visit>
void ChannelRows::forEach(Visit visit) const {
  if (!body_) return;
  qsizetype index = 0;
  for (const std::shared_ptr<const Chunk>& chunk : body_->chunks) {
    for (const RowRef& row : chunk->rows) visit(index++, row);
  }
}

template <typename Visit>
void ChannelRows::walkFrom(qsizetype from, Visit visit) const {
  if (!body_ || from < 0 || from >= body_->size) return;
  qsizetype index = from;
  for (std::size_t c = std::size_t(chunkOf(from)); c < body_->chunks.size(); ++c) {
    const std::vector<RowRef>& rows = body_->chunks[c]->rows;
    for (std::size_t i = std::size_t(index - body_->starts[c]); i < rows.size(); ++i, ++index) {
      if (!visit(index, rows[i])) return;
    }
  }
}

// Where `after` differs from `before`: `removed` rows at `at` gave way to `inserted` rows. Both
// counts are 0 when the lists hold the same rows.
struct RowsChange {
  qsizetype at = 0;
  qsizetype removed = 0;
  qsizetype inserted = 0;
  bool isEmpty() const { return removed == 0 && inserted == 0; }
  bool operator==(const RowsChange&) const = default;
};
RowsChange changeBetween(const ChannelRows& before, const ChannelRows& after);

}  // namespace ravok::servers
