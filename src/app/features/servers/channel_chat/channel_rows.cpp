/*
 * Keeps a channel's rows as an immutable list cut into shared chunks, so that a change builds new
 * chunks only around the place it touches and reuses the others. Each chunk sums up its rows once,
 * when made (id range, order, counts, quoted ids), and the body adds these up for the whole list.
 * Lookups use the sums to skip chunks and read rows only where a match is possible. The comparison
 * of two lists at the end profits from the same sharing, as equal chunk pointers stand for equal
 * runs of rows. An empty list has no body, which the readers test before using one.
 */
#include "features/servers/channel_chat/channel_rows.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace ravok::servers {

namespace {

using ChunkRef = std::shared_ptr<const ChannelRows::Chunk>;

// Cuts `rows` into chunks of near-equal size, none above the limit.
std::vector<ChunkRef> chunked(std::vector<RowRef> rows) {
  std::vector<ChunkRef> out;
  const qsizetype total = qsizetype(rows.size());
  if (total == 0) return out;
  // Rounds up, so no chunk passes the limit. With a limit of 4, 10 rows give 13 / 4 = 3 pieces
  // ending at 3, 6 and 10, thus sizes 3, 3 and 4. No piece is empty, which keeps the chunk starts
  // strictly rising.
  const qsizetype pieces = (total + ChannelRows::kChunkRows - 1) / ChannelRows::kChunkRows;
  qsizetype taken = 0;
  for (qsizetype piece = 0; piece < pieces; ++piece) {
    const qsizetype end = total * (piece + 1) / pieces;
    out.push_back(std::make_shared<const ChannelRows::Chunk>(std::vector<RowRef>(
        std::make_move_iterator(rows.begin() + taken), std::make_move_iterator(rows.begin() + end))));
    taken = end;
  }
  return out;
}

}  // namespace

ChannelRows::Chunk::Chunk(std::vector<RowRef> taken) : rows(std::move(taken)) {
  qint64 lastId = 0;
  for (const RowRef& row : rows) {
    if (row->id) {
      // Rows without id do not break the order: 5, none, 7 is ascending, while 5, 5 is not. The
      // first id has nothing to be compared with.
      if (anyId && *row->id <= lastId) ascending = false;
      lastId = *row->id;
      smallestId = anyId ? std::min(smallestId, *row->id) : *row->id;
      greatestId = anyId ? std::max(greatestId, *row->id) : *row->id;
      anyId = true;
    } else {
      ++withoutId;
    }
    if (row->clientMsgId) ++withClientId;
    // Quotes already deleted are left out, as in indexesQuoting(), which trusts this list to skip
    // whole chunks; the two conditions must stay alike.
    if (row->replyTo && !row->replyTo->deleted) quoted.push_back(row->replyTo->id);
  }
  // Sorted for the binary search in indexesQuoting().
  std::sort(quoted.begin(), quoted.end());
}

ChannelRows::Body::Body(std::vector<ChunkRef> taken) : chunks(std::move(taken)) {
  starts.reserve(chunks.size());
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    const Chunk& chunk = *chunks[c];
    // The start is the size before this chunk is added: sizes 3, 3, 4 give starts 0, 3, 6 and a
    // size of 10.
    starts.push_back(size);
    size += qsizetype(chunk.rows.size());
    withoutId += chunk.withoutId;
    withClientId += chunk.withClientId;
    if (!chunk.anyId) continue;
    // Ranges that merely touch count as overlapping: 1 to 9 followed by 9 to 12 clears `disjoint`,
    // since the id 9 may then be in both. The flag tells nothing about the order inside a chunk.
    if (!idChunks.empty() && chunks[idChunks.back()]->greatestId >= chunk.smallestId) disjoint = false;
    idChunks.push_back(c);
    smallestId = anyId ? std::min(smallestId, chunk.smallestId) : chunk.smallestId;
    greatestId = anyId ? std::max(greatestId, chunk.greatestId) : chunk.greatestId;
    anyId = true;
  }
}

std::vector<std::size_t> ChannelRows::Body::chunksFor(qint64 id) const {
  std::vector<std::size_t> out;
  if (disjoint) {
    // Rising ranges leave one candidate at most. With ranges 1 to 9 and 20 to 30, the id 15 finds
    // the second chunk, whose smallest id rules it out.
    const auto it = std::lower_bound(idChunks.begin(), idChunks.end(), id,
                                     [this](std::size_t c, qint64 wanted) { return chunks[c]->greatestId < wanted; });
    if (it != idChunks.end() && chunks[*it]->smallestId <= id) out.push_back(*it);
    return out;
  }
  for (const std::size_t c : idChunks) {
    // A range that covers the id does not prove that the chunk holds it, so callers still compare
    // the rows.
    if (id >= chunks[c]->smallestId && id <= chunks[c]->greatestId) out.push_back(c);
  }
  return out;
}

ChannelRows::ChannelRows(const std::vector<RowRef>& rows) {
  if (!rows.empty()) body_ = std::make_shared<const Body>(chunked(rows));
}

qsizetype ChannelRows::size() const { return body_ ? body_->size : 0; }

// Needs a body and an index that is not negative. With starts 0, 3, 6 the index 5 gives chunk 1.
// An index equal to the size gives the last chunk, which replaced() relies on to append.
qsizetype ChannelRows::chunkOf(qsizetype index) const {
  const std::vector<qsizetype>& starts = body_->starts;
  const auto after = std::upper_bound(starts.begin(), starts.end(), index);
  return qsizetype(after - starts.begin()) - 1;
}

const RowRef& ChannelRows::at(qsizetype index) const {
  if (index < 0 || index >= size()) throw std::out_of_range("ChannelRows::at");
  const qsizetype c = chunkOf(index);
  // The reference points into the chunk and is good only while some list still holds that chunk.
  return body_->chunks[c]->rows[index - body_->starts[c]];
}

std::vector<RowRef> ChannelRows::slice(qsizetype from, qsizetype to) const {
  std::vector<RowRef> out;
  // Returning before chunkOf() also covers the empty list, which has no body to search. Beyond
  // that, `to` must not pass the size, as it is not checked here.
  if (from >= to) return out;
  out.reserve(to - from);
  qsizetype c = chunkOf(from);
  qsizetype i = from;
  while (i < to) {
    const Chunk& chunk = *body_->chunks[c];
    const qsizetype start = body_->starts[c];
    const qsizetype end = std::min(to, start + qsizetype(chunk.rows.size()));
    for (; i < end; ++i) out.push_back(chunk.rows[i - start]);
    ++c;
  }
  return out;
}

// The touched chunks are rebuilt from three parts: their rows before the change, the new rows, and
// their rows after it. With chunks starting at 0, 3 and 6, replacing row 4 gathers row 3, the new
// row and row 5, and shares the first and last chunk, provided the result is not small enough to
// take in a neighbour.
ChannelRows ChannelRows::replaced(qsizetype from, qsizetype count, std::vector<RowRef> rows) const {
  const qsizetype total = size();
  if (from < 0 || count < 0 || from + count > total) throw std::out_of_range("ChannelRows::replaced");
  // The same body goes back, so a comparison with the old list ends at once.
  if (count == 0 && rows.empty()) return *this;
  if (total == 0) return ChannelRows(rows);
  const std::vector<ChunkRef>& chunks = body_->chunks;
  // The chunks that the change touches, [first, last], and the rows they keep around it.
  qsizetype first = chunkOf(from);
  // A pure insertion touches only the chunk at its place.
  qsizetype last = count > 0 ? chunkOf(from + count - 1) : first;
  std::vector<RowRef> material = slice(body_->starts[first], from);
  material.insert(material.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  const qsizetype lastEnd = body_->starts[last] + qsizetype(chunks[last]->rows.size());
  const std::vector<RowRef> kept = slice(from + count, lastEnd);
  material.insert(material.end(), kept.begin(), kept.end());
  // A small remainder joins a neighbour, so that single-row changes do not splinter the list.
  if (qsizetype(material.size()) < kChunkRows / 2 && first > 0) {
    --first;
    const std::vector<RowRef>& before = chunks[first]->rows;
    material.insert(material.begin(), before.begin(), before.end());
  }
  if (qsizetype(material.size()) < kChunkRows / 2 && last + 1 < qsizetype(chunks.size())) {
    ++last;
    const std::vector<RowRef>& after = chunks[last]->rows;
    material.insert(material.end(), after.begin(), after.end());
  }
  std::vector<ChunkRef> next;
  next.reserve(chunks.size() + material.size() / kChunkRows + 1);
  next.insert(next.end(), chunks.begin(), chunks.begin() + first);
  for (ChunkRef& made : chunked(std::move(material))) next.push_back(std::move(made));
  next.insert(next.end(), chunks.begin() + last + 1, chunks.end());
  // Removing the last rows must lead back to a list without body, the one form of an empty list.
  if (next.empty()) return ChannelRows();
  return ChannelRows(std::make_shared<const Body>(std::move(next)));
}

std::optional<qsizetype> ChannelRows::indexOfId(qint64 id) const {
  if (!body_) return std::nullopt;
  // Candidate chunks come in list order, so the first hit is the lowest index. A row without id
  // never equals the id.
  for (const std::size_t c : body_->chunksFor(id)) {
    const Chunk& chunk = *body_->chunks[c];
    for (std::size_t i = 0; i < chunk.rows.size(); ++i) {
      if (chunk.rows[i]->id == id) return body_->starts[c] + qsizetype(i);
    }
  }
  return std::nullopt;
}

std::vector<qsizetype> ChannelRows::indexesOfId(qint64 id) const {
  std::vector<qsizetype> out;
  if (!body_) return out;
  for (const std::size_t c : body_->chunksFor(id)) {
    const Chunk& chunk = *body_->chunks[c];
    for (std::size_t i = 0; i < chunk.rows.size(); ++i) {
      if (chunk.rows[i]->id == id) out.push_back(body_->starts[c] + qsizetype(i));
    }
  }
  return out;
}

// Finds the first row whose id is greater, passing over rows without id. For ids 10, none, 20, the
// id 15 gives 2 and the id 20 gives 3, the end. The first test answers for a newest message
// without reading any row.
qsizetype ChannelRows::placeFor(qint64 id) const {
  if (!body_ || !body_->anyId || body_->greatestId <= id) return size();
  std::size_t from = 0;
  if (body_->disjoint) {
    // The id ranges rise chunk after chunk: no chunk before the first whose greatest id is above
    // `id` holds a greater id.
    const auto it =
        std::lower_bound(body_->idChunks.begin(), body_->idChunks.end(), id,
                         [this](std::size_t c, qint64 wanted) { return body_->chunks[c]->greatestId <= wanted; });
    if (it != body_->idChunks.end()) from = *it;
  }
  for (std::size_t c = from; c < body_->chunks.size(); ++c) {
    const Chunk& chunk = *body_->chunks[c];
    // A chunk that passes this test has a greater id in it, so the search below finds its row.
    if (!chunk.anyId || chunk.greatestId <= id) continue;
    for (std::size_t i = 0; i < chunk.rows.size(); ++i) {
      if (chunk.rows[i]->id && *chunk.rows[i]->id > id) return body_->starts[c] + qsizetype(i);
    }
  }
  return size();
}

std::optional<qint64> ChannelRows::greatestId() const {
  if (!body_ || !body_->anyId) return std::nullopt;
  return body_->greatestId;
}

std::optional<qint64> ChannelRows::greatestServerId() const {
  std::optional<qint64> out;
  if (!body_) return out;
  for (const ChunkRef& chunk : body_->chunks) {
    if (!chunk->anyId) continue;
    // Without client ids the chunk's sum is enough; otherwise it could come from a row that has a
    // client id, and the rows are read. For ids 5, 9 with a client id, and 7, the result is 7.
    if (chunk->withClientId == 0) {
      out = std::max(out.value_or(chunk->greatestId), chunk->greatestId);
      continue;
    }
    for (const RowRef& row : chunk->rows) {
      if (row->id && !row->clientMsgId) out = std::max(out.value_or(*row->id), *row->id);
    }
  }
  return out;
}

std::optional<qint64> ChannelRows::smallestId() const {
  if (!body_ || !body_->anyId) return std::nullopt;
  return body_->smallestId;
}

std::optional<std::pair<qint64, qint64>> ChannelRows::idRangeBelow(std::optional<qint64> below) const {
  if (!body_ || !body_->anyId) return std::nullopt;
  // No bound, or one above all ids, is answered from the body's sums.
  if (!below || body_->greatestId < *below) return std::pair(body_->smallestId, body_->greatestId);
  std::optional<qint64> lo;
  std::optional<qint64> hi;
  const auto take = [&](qint64 smallest, qint64 greatest) {
    lo = std::min(lo.value_or(smallest), smallest);
    hi = std::max(hi.value_or(greatest), greatest);
  };
  for (const ChunkRef& chunk : body_->chunks) {
    // A chunk wholly at or above the bound is skipped, one wholly below gives its sums, and only
    // one across it is read row by row. Ids 3, 8, 12 below 10 give 3 and 8.
    if (!chunk->anyId || chunk->smallestId >= *below) continue;
    if (chunk->greatestId < *below) {
      take(chunk->smallestId, chunk->greatestId);
      continue;
    }
    for (const RowRef& row : chunk->rows) {
      if (row->id && *row->id < *below) take(*row->id, *row->id);
    }
  }
  if (!lo) return std::nullopt;
  return std::pair(*lo, *hi);
}

// The first in list order, which need not be the smallest id.
std::optional<qsizetype> ChannelRows::firstWithId() const {
  if (!body_) return std::nullopt;
  for (std::size_t c = 0; c < body_->chunks.size(); ++c) {
    const Chunk& chunk = *body_->chunks[c];
    if (!chunk.anyId) continue;
    for (std::size_t i = 0; i < chunk.rows.size(); ++i) {
      if (chunk.rows[i]->id) return body_->starts[c] + qsizetype(i);
    }
  }
  return std::nullopt;
}

// The indexes rise, and rebuilt() takes the first one as the earliest row without id.
std::vector<qsizetype> ChannelRows::indexesWithoutId() const {
  std::vector<qsizetype> out;
  if (!body_ || body_->withoutId == 0) return out;
  for (std::size_t c = 0; c < body_->chunks.size(); ++c) {
    const Chunk& chunk = *body_->chunks[c];
    if (chunk.withoutId == 0) continue;
    for (std::size_t i = 0; i < chunk.rows.size(); ++i) {
      if (!chunk.rows[i]->id) out.push_back(body_->starts[c] + qsizetype(i));
    }
  }
  return out;
}

std::vector<qsizetype> ChannelRows::indexesOfClientId(const QString& clientMsgId) const {
  std::vector<qsizetype> out;
  // The counts spare lists and chunks without client ids any comparison of strings.
  if (!body_ || body_->withClientId == 0) return out;
  for (std::size_t c = 0; c < body_->chunks.size(); ++c) {
    const Chunk& chunk = *body_->chunks[c];
    if (chunk.withClientId == 0) continue;
    for (std::size_t i = 0; i < chunk.rows.size(); ++i) {
      if (chunk.rows[i]->clientMsgId == clientMsgId) out.push_back(body_->starts[c] + qsizetype(i));
    }
  }
  return out;
}

std::vector<qsizetype> ChannelRows::indexesQuoting(qint64 id) const {
  std::vector<qsizetype> out;
  if (!body_) return out;
  for (std::size_t c = 0; c < body_->chunks.size(); ++c) {
    const Chunk& chunk = *body_->chunks[c];
    if (!std::binary_search(chunk.quoted.begin(), chunk.quoted.end(), id)) continue;
    for (std::size_t i = 0; i < chunk.rows.size(); ++i) {
      const std::optional<network::ChannelQuote>& quote = chunk.rows[i]->replyTo;
      if (quote && !quote->deleted && quote->id == id) out.push_back(body_->starts[c] + qsizetype(i));
    }
  }
  return out;
}

// Tells how many leading rows a rebuild may share: those before the first id at or above `bottom`,
// or none at all if sorting could move one of them. The test for the lowest number keeps `bottom -
// 1` from overflowing.
qsizetype ChannelRows::sortedPrefixBelow(qint64 bottom) const {
  if (!body_ || bottom == std::numeric_limits<qint64>::min()) return 0;
  const qsizetype keep = placeFor(bottom - 1);
  // The prefix's ids must rise, chunk after chunk, and stay below every id after it.
  std::optional<qint64> top;
  const auto rises = [&top](qint64 id) {
    if (top && id <= *top) return false;
    top = id;
    return true;
  };
  std::optional<qint64> after;
  const auto seenAfter = [&after](qint64 id) { after = std::min(after.value_or(id), id); };
  for (std::size_t c = 0; c < body_->chunks.size(); ++c) {
    const Chunk& chunk = *body_->chunks[c];
    const qsizetype start = body_->starts[c];
    const qsizetype end = start + qsizetype(chunk.rows.size());
    if (end <= keep) {
      if (!chunk.anyId) continue;
      // A chunk that rises within itself needs only its smallest id checked against the top so
      // far; its greatest id is the top for the next.
      if (!chunk.ascending || !rises(chunk.smallestId)) return 0;
      top = chunk.greatestId;
    } else if (start >= keep) {
      if (chunk.anyId) seenAfter(chunk.smallestId);
    } else {
      // The chunk across the border is read row by row, as its sums mix ids from both sides.
      for (qsizetype i = start; i < end; ++i) {
        const std::optional<qint64>& id = chunk.rows[i - start]->id;
        if (!id) continue;
        if (i < keep && !rises(*id)) return 0;
        if (i >= keep) seenAfter(*id);
      }
    }
  }
  // With ids 10, 20, 30, 15 and a bottom of 25, two rows come before the border, but the 15 behind
  // it belongs between them, so nothing is kept.
  if (top && after && *after <= *top) return 0;
  return keep;
}

namespace {

// How many rows from one end the two lists share as the same objects, up to `limit`: whole
// chunks at a time while both lists hold the same chunk at the same distance from that end, row
// by row after that.
qsizetype sameRun(const ChannelRows& a, const ChannelRows& b, bool fromEnd, qsizetype limit) {
  qsizetype run = 0;
  if (a.body() && b.body()) {
    const auto& ca = a.body()->chunks;
    const auto& cb = b.body()->chunks;
    for (std::size_t k = 0; k < ca.size() && k < cb.size(); ++k) {
      const auto& x = fromEnd ? ca[ca.size() - 1 - k] : ca[k];
      const auto& y = fromEnd ? cb[cb.size() - 1 - k] : cb[k];
      // A chunk that would pass the limit ends this loop too, so the run never exceeds it; the
      // rows after it are then compared one by one.
      if (x != y || run + qsizetype(x->rows.size()) > limit) break;
      run += qsizetype(x->rows.size());
    }
  }
  const auto rowAt = [fromEnd](const ChannelRows& list, qsizetype step) -> const RowRef& {
    return list.at(fromEnd ? list.size() - 1 - step : step);
  };
  while (run < limit && rowAt(a, run) == rowAt(b, run)) ++run;
  return run;
}

}  // namespace

RowsChange changeBetween(const ChannelRows& before, const ChannelRows& after) {
  if (before.isSameAs(after)) return {};
  const qsizetype shorter = std::min(before.size(), after.size());
  const qsizetype head = sameRun(before, after, false, shorter);
  // The tail may only use rows the head left over. Without that limit, rows counted from both ends
  // would make the counts below negative.
  const qsizetype tail = sameRun(before, after, true, shorter - head);
  // Rows a, b, c, d becoming a, x, c, d share a head of 1 and a tail of 2, which gives 1, 1, 1:
  // from index 1, one row out and one in. A row put before b, c gives 0, 0, 1.
  return RowsChange{head, before.size() - head - tail, after.size() - head - tail};
}

}  // namespace ravok::servers
