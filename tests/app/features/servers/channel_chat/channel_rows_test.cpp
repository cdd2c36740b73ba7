// The thread's rows in shared chunks, against a plain list: thousands of seeded changes, each
// answered the same by both, with the change between two lists naming exactly where they differ
// and untouched chunks shared; and the merge rules with own rows that have no id yet.

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <algorithm>

#include "features/servers/channel_chat/channel_row_rules.h"
#include "features/servers/channel_chat/channel_rows.h"

namespace ravok::servers {
namespace {

RowRef serverRow(qint64 id, std::optional<qint64> quotes = std::nullopt) {
  ChannelChatRow row;
  row.id = id;
  row.senderId = QStringLiteral("u1");
  if (quotes) {
    network::ChannelQuote quote;
    quote.id = *quotes;
    quote.fromUser = QStringLiteral("u1");
    row.replyTo = quote;
  }
  return shareRow(std::move(row));
}

RowRef ownRow(const QString& clientMsgId, std::optional<qint64> id = std::nullopt) {
  ChannelChatRow row;
  row.id = id;
  row.clientMsgId = clientMsgId;
  row.senderId = QStringLiteral("me");
  return shareRow(std::move(row));
}

QString written(const std::vector<RowRef>& rows) {
  QStringList out;
  for (const RowRef& row : rows) out << (row->id ? QString::number(*row->id) : *row->clientMsgId);
  return out.join(u' ');
}

// What the chunked list must answer, from a plain vector.
struct Plain {
  std::vector<RowRef> rows;

  std::optional<qsizetype> indexOfId(qint64 id) const {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i]->id == id) return qsizetype(i);
    }
    return std::nullopt;
  }
  qsizetype placeFor(qint64 id) const {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i]->id && *rows[i]->id > id) return qsizetype(i);
    }
    return qsizetype(rows.size());
  }
  std::vector<qsizetype> where(const std::function<bool(const ChannelChatRow&)>& test) const {
    std::vector<qsizetype> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (test(*rows[i])) out.push_back(qsizetype(i));
    }
    return out;
  }
  // The brute force of sortedPrefixBelow: the longest prefix that a full sort leaves alone.
  qsizetype sortedPrefixBelow(qint64 bottom) const {
    qsizetype keep = placeFor(bottom - 1);
    std::optional<qint64> top;
    for (qsizetype i = 0; i < keep; ++i) {
      if (!rows[i]->id) continue;
      if (top && *rows[i]->id <= *top) return 0;
      top = rows[i]->id;
    }
    for (std::size_t i = keep; i < rows.size(); ++i) {
      if (top && rows[i]->id && *rows[i]->id <= *top) return 0;
    }
    return keep;
  }
};

TEST(ChannelRows, AnswersAsAPlainListThroughThousandsOfChanges) {
  QRandomGenerator random(53);
  ChannelRows chunked;
  Plain plain;
  qint64 nextId = 1000;
  int nextOwn = 0;
  for (int step = 0; step < 4000; ++step) {
    const qsizetype size = qsizetype(plain.rows.size());
    const ChannelRows before = chunked;
    // Mostly pages put in front or behind, single rows anywhere, sometimes rows taken out.
    const int kind = random.bounded(10);
    qsizetype from = 0;
    qsizetype count = 0;
    std::vector<RowRef> with;
    if (kind < 2) {
      for (int i = random.bounded(1, 60); i > 0; --i) with.push_back(serverRow(--nextId - 5000));
      std::reverse(with.begin(), with.end());
    } else if (kind < 4) {
      from = size;
      for (int i = random.bounded(1, 60); i > 0; --i) with.push_back(serverRow(nextId++ + 5000));
    } else if (kind < 7) {
      from = size == 0 ? 0 : random.bounded(size + 1);
      const qint64 id = random.bounded(20000);
      with.push_back(random.bounded(3) == 0
                         ? ownRow(QStringLiteral("own-%1").arg(++nextOwn))
                         : serverRow(id, random.bounded(4) == 0 ? std::optional<qint64>(id - 1) : std::nullopt));
    } else if (size > 0) {
      from = random.bounded(size);
      count = std::min<qsizetype>(size - from, random.bounded(1, 80));
      if (kind == 9) with.push_back(ownRow(QStringLiteral("own-%1").arg(++nextOwn), 77));
    }
    chunked = chunked.replaced(from, count, with);
    plain.rows.erase(plain.rows.begin() + from, plain.rows.begin() + from + count);
    plain.rows.insert(plain.rows.begin() + from, with.begin(), with.end());

    ASSERT_EQ(chunked.toVector(), plain.rows) << "step " << step;
    const RowsChange change = changeBetween(before, chunked);
    // Outside the window the rows are the same objects; its ends differ (or it is empty).
    for (qsizetype i = 0; i < change.at; ++i) ASSERT_EQ(before.at(i), chunked.at(i)) << step;
    for (qsizetype i = 1; i <= before.size() - change.at - change.removed; ++i) {
      ASSERT_EQ(before.at(before.size() - i), chunked.at(chunked.size() - i)) << step;
    }
    ASSERT_EQ(change, (RowsChange{count == 0 && with.empty() ? 0 : from, count, qsizetype(with.size())})) << step;
    if (step % 40 != 0) continue;
    // The queries, now and then, for ids held and not held.
    for (const qint64 id : {qint64(77), qint64(random.bounded(20000)), nextId - 1, qint64(-1)}) {
      ASSERT_EQ(chunked.indexOfId(id), plain.indexOfId(id)) << step;
      ASSERT_EQ(chunked.placeFor(id), plain.placeFor(id)) << step;
      ASSERT_EQ(chunked.indexesOfId(id), plain.where([id](const ChannelChatRow& r) { return r.id == id; }));
      ASSERT_EQ(chunked.indexesQuoting(id),
                plain.where([id](const ChannelChatRow& r) { return r.replyTo && r.replyTo->id == id; }));
      ASSERT_EQ(chunked.sortedPrefixBelow(id), plain.sortedPrefixBelow(id)) << step << " " << id;
    }
    ASSERT_EQ(chunked.indexesWithoutId(), plain.where([](const ChannelChatRow& r) { return !r.id; }));
    ASSERT_EQ(chunked.indexesOfClientId(QStringLiteral("own-3")),
              plain.where([](const ChannelChatRow& r) { return r.clientMsgId == QStringLiteral("own-3"); }));
    std::optional<qint64> greatest;
    std::optional<qint64> greatestServer;
    for (const RowRef& r : plain.rows) {
      if (!r->id) continue;
      greatest = std::max(greatest.value_or(*r->id), *r->id);
      if (!r->clientMsgId) greatestServer = std::max(greatestServer.value_or(*r->id), *r->id);
    }
    ASSERT_EQ(chunked.greatestId(), greatest);
    ASSERT_EQ(chunked.greatestServerId(), greatestServer);
  }
}

TEST(ChannelRows, FindsIdsInOrderedAndInDisorderedLists) {
  // Server rows in ascending order, every other id, with own rows among them: each id is found
  // where a plain search finds it, at chunk ends too; then one row out of order.
  std::vector<RowRef> rows;
  for (qint64 id = 2; id <= 2000; id += 2) {
    rows.push_back(serverRow(id));
    if (id % 300 == 0) rows.push_back(ownRow(QStringLiteral("own-%1").arg(id)));
  }
  for (const bool disordered : {false, true}) {
    if (disordered) rows.insert(rows.begin() + 10, serverRow(1500));
    const ChannelRows chunked(rows);
    for (qint64 id = 0; id <= 2002; ++id) {
      std::vector<qsizetype> plain;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]->id == id) plain.push_back(qsizetype(i));
      }
      ASSERT_EQ(chunked.indexesOfId(id), plain) << id << (disordered ? " disordered" : "");
      ASSERT_EQ(chunked.indexOfId(id), plain.empty() ? std::nullopt : std::optional<qsizetype>(plain.front())) << id;
    }
  }
}

TEST(ChannelRows, AChangeTouchesOnlyTheChunksAroundIt) {
  std::vector<RowRef> rows;
  for (qint64 id = 1; id <= 100'000; ++id) rows.push_back(serverRow(id));
  const ChannelRows big(rows);
  const ChannelRows one = big.with(50'000, serverRow(-1));
  std::size_t shared = 0;
  for (const auto& chunk : one.body()->chunks) {
    shared += std::count(big.body()->chunks.begin(), big.body()->chunks.end(), chunk);
  }
  EXPECT_GE(shared, big.body()->chunks.size() - 2);
  EXPECT_EQ(changeBetween(big, one), (RowsChange{50'000, 1, 1}));
  EXPECT_EQ(changeBetween(big, big.replaced(0, 0, {serverRow(0)})), (RowsChange{0, 0, 1}));
  EXPECT_TRUE(changeBetween(big, big).isEmpty());
}

TEST(ChannelRowRules, OwnRowsKeepTheirPlaceThroughARebuild) {
  // An own row that followed row 40 stands after row 40 and before row 41.
  const ChannelRows held(std::vector<RowRef>{serverRow(39), serverRow(40), ownRow("a"), serverRow(42)});
  QHash<qint64, RowRef> page{{41, serverRow(41)}, {43, serverRow(43)}};
  EXPECT_EQ(written(rebuilt(held, page, LocalRows::anchored).toVector()), "39 40 a 41 42 43");
  EXPECT_EQ(written(rebuilt(held, page, LocalRows::appended).toVector()), "39 40 41 42 43 a");
  // Out of order ids are put in order; rows before the change are shared.
  const ChannelRows unordered(std::vector<RowRef>{serverRow(1), serverRow(2), ownRow("b", 9), serverRow(5)});
  const ChannelRows sorted = rebuilt(unordered, {{6, serverRow(6)}}, LocalRows::anchored);
  EXPECT_EQ(written(sorted.toVector()), "1 2 5 6 9");
  EXPECT_EQ(written(withLocalRows({serverRow(3), serverRow(7)}, {{5, ownRow("x")}, {0, ownRow("y")}})), "y 3 x 7");
  // A deleted copy replaces the held row, and is reported with the row as it was.
  ChannelChatRow gone;
  gone.id = 42;
  gone.deletedBy = storage::MessageDeletedBy::author;
  std::vector<RowRef> deleted;
  const ChannelRows after = rebuilt(held, {{42, shareRow(gone)}}, LocalRows::anchored, &deleted);
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted.front(), held.at(3));
  EXPECT_TRUE(after.at(3)->isDeleted());
  EXPECT_EQ(after.at(0), held.at(0));
}

}  // namespace
}  // namespace ravok::servers
