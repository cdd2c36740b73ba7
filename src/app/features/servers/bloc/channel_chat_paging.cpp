// The channel's history in the holder: opening on the newest page, older and newer pages, jumps to
// a message, the return to the newest page before a send, live messages, edits and deletions, the
// catch-up after the socket came back, and the stored media that follow the rows.

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "features/servers/bloc/channel_chat_bloc.h"

namespace ravok::servers {

namespace {

constexpr int kHalfPage = ChannelChatBloc::kPageSize / 2;

// The rows of a page, oldest first.
std::vector<RowRef> ascendingRows(const QList<network::ChannelMessage>& page, ChannelLedgers& ledgers) {
  std::vector<RowRef> rows;
  rows.reserve(page.size());
  for (auto m = page.crbegin(); m != page.crend(); ++m) rows.push_back(ledgers.rowOf(*m));
  return rows;
}

// Media housekeeping never disturbs the thread: its failures are dropped.
QCoro::Task<void> reconcileQuietly(ChannelMedia& media, QSet<QString> inUse, QString channelId) {
  try {
    co_await media.reconcileChannel(std::move(inUse), std::move(channelId), true);
  } catch (...) {
  }
}

// Rows that a new slice let go of. A hundred thousand of them cost far more to free than the new
// slice costs to make, so a long list is let go a few chunks at a time on later turns of the event
// loop, once the new state is out. (Freed on a worker, they fought the main thread for the
// allocator and slowed the very catch-up that dropped them, the more the busier the machine.)
void releaseSome(std::shared_ptr<std::vector<std::shared_ptr<const ChannelRows::Chunk>>> chunks) {
  constexpr int kChunksPerTurn = 8;
  for (int i = 0; i < kChunksPerTurn && !chunks->empty(); ++i) chunks->pop_back();
  if (chunks->empty()) return;
  QTimer::singleShot(0, QCoreApplication::instance(),
                     [chunks = std::move(chunks)]() mutable { releaseSome(std::move(chunks)); });
}

void freeApart(ChannelRows dropped) {
  if (dropped.size() < 4 * ChannelRows::kChunkRows || !QCoreApplication::instance()) return;
  auto chunks = std::make_shared<std::vector<std::shared_ptr<const ChannelRows::Chunk>>>(dropped.body()->chunks);
  dropped = ChannelRows();
  QTimer::singleShot(0, QCoreApplication::instance(),
                     [chunks = std::move(chunks)]() mutable { releaseSome(std::move(chunks)); });
}

// The held rows without id, in order.
std::vector<RowRef> localRowsOf(const ChannelRows& rows) {
  std::vector<RowRef> out;
  for (const qsizetype i : rows.indexesWithoutId()) out.push_back(rows.at(i));
  return out;
}

// The rows of the page's messages that the rows do not hold, by id.
QHash<qint64, RowRef> unheldRows(const ChannelRows& rows, const QList<network::ChannelMessage>& page,
                                 ChannelLedgers& ledgers) {
  QHash<qint64, RowRef> out;
  for (const network::ChannelMessage& m : page) {
    if (!rows.holds(m.id)) out.insert(m.id, ledgers.rowOf(m));
  }
  return out;
}

}  // namespace

QCoro::Task<void> ChannelChatBloc::open() {
  Self self(this);
  ChannelRows dropped = ready() ? ready()->rows : ChannelRows();
  emitState(ChannelChatLoading{});
  freeApart(std::move(dropped));
  parked_.clear();
  const std::optional<QString> user = co_await ports_.tokens.getUserId();
  if (gone(self)) co_return;
  myUserId_ = user.value_or(QString());
  QCoro::Task<Roster> rosterRead = roster();
  std::exception_ptr failure;
  try {
    const QList<network::ChannelMessage> newest = co_await page(std::nullopt, std::nullopt, std::nullopt);
    if (gone(self)) co_return;
    ChannelChatReady next;
    next.rows = ChannelRows(ascendingRows(newest, ledgers_));
    next.hasMore = newest.size() == kPageSize;
    const Senders learnt = co_await senders(newest);
    if (gone(self)) co_return;
    const Roster known = co_await std::move(rosterRead);
    if (gone(self)) co_return;
    const QStringList readAll = co_await readAllHere(known);
    if (gone(self)) co_return;
    takeRoster(next, known, readAll);
    next.bots.unite(learnt.bots);
    next.deletedBots = learnt.deletedBots;
    next.senderNames = learnt.names;
    next.commandBots = menuCache_;
    next.myUserId = myUserId_;
    next.canManage = ports_.canManage;
    const ChannelRows rows = next.rows;
    const bool complete = !next.hasMore;
    emitReady(std::move(next));
    // Read only once it is seen: a channel that opens behind another branch or in an unfocused
    // window keeps its unread and mentions until the user comes to it.
    runDetached(QStringLiteral("ChannelChatBloc.reconcileRead"), reconcileRead());
    if (!gone(self)) add(ChannelChatCommandsRefreshed{});
    if (!gone(self)) reconcileMedia(rows, complete);
  } catch (...) {
    failure = std::current_exception();
  }
  if (gone(self)) co_return;
  if (failure) emitState(ChannelChatFailure{failureLine(failure)});
  if (reconnectPending_) {
    reconnectPending_ = false;
    add(ChannelChatReconnected{});
  }
}

QCoro::Task<void> ChannelChatBloc::older() {
  Self self(this);
  const ChannelChatReady* current = ready();
  if (!current || current->loadingOlder || !current->hasMore) co_return;
  const std::optional<qsizetype> oldest = current->rows.firstWithId();
  if (!oldest) {
    ChannelChatReady next = *current;
    next.hasMore = false;
    emitReady(std::move(next));
    co_return;
  }
  const qint64 cursor = *current->rows.at(*oldest)->id;
  {
    ChannelChatReady next = *current;
    next.loadingOlder = true;
    next.clearError();
    emitReady(std::move(next));
  }
  const quint64 epoch = epoch_;
  std::exception_ptr failure;
  QList<network::ChannelMessage> messages;
  Senders learnt;
  try {
    messages = co_await page(cursor, std::nullopt, std::nullopt);
    if (gone(self)) co_return;
    learnt = co_await senders(messages);
  } catch (...) {
    failure = std::current_exception();
  }
  if (gone(self) || !ready()) co_return;
  ChannelChatReady next = *ready();
  next.loadingOlder = false;
  if (failure) {
    next.complain(failureLine(failure));
    emitReady(std::move(next));
    co_return;
  }
  if (epoch != epoch_) {
    emitReady(std::move(next));
    co_return;
  }
  // The page lies below the oldest row with an id; only rows out of order can hold its ids.
  const std::optional<qint64> lowest = next.rows.smallestId();
  std::vector<RowRef> fresh;
  fresh.reserve(messages.size());
  for (auto m = messages.crbegin(); m != messages.crend(); ++m) {
    if (lowest && m->id >= *lowest && next.rows.holds(m->id)) continue;
    fresh.push_back(ledgers_.rowOf(*m));
  }
  next.rows = next.rows.replaced(0, 0, std::move(fresh));
  next.hasMore = messages.size() == kPageSize;
  teach(next, learnt);
  const ChannelRows rows = next.rows;
  const bool complete = !next.hasMore && !next.hasNewer;
  emitReady(std::move(next));
  reconcileMedia(rows, complete);
}

QCoro::Task<void> ChannelChatBloc::newer() {
  Self self(this);
  const ChannelChatReady* current = ready();
  if (!current || !current->hasNewer || loadingNewer_) co_return;
  const std::optional<qint64> cursor = current->rows.greatestServerId();
  if (!cursor) co_return;
  loadingNewer_ = true;
  const quint64 epoch = epoch_;
  std::exception_ptr failure;
  QList<network::ChannelMessage> messages;
  Senders learnt;
  try {
    messages = co_await page(std::nullopt, cursor, std::nullopt);
    if (gone(self)) co_return;
    learnt = co_await senders(messages);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  loadingNewer_ = false;
  if (gone(self) || !ready()) co_return;
  if (failure) {
    showFailure(failure);
    co_return;
  }
  if (epoch != epoch_) co_return;
  ChannelChatReady next = *ready();
  next.rows = rebuilt(next.rows, unheldRows(next.rows, messages, ledgers_), LocalRows::appended);
  const bool reachedNewest = messages.size() < kPageSize;
  teach(next, learnt);
  if (reachedNewest) next.rows = withWaiting(next.rows);
  next.hasNewer = !reachedNewest;
  emitReady(std::move(next));
  if (reachedNewest && !isClosed()) add(ChannelChatReadReconciled{});
}

QCoro::Task<void> ChannelChatBloc::reveal(qint64 messageId) {
  Self self(this);
  const ChannelChatReady* current = ready();
  if (!current) co_return;
  const QString shown = QString::number(messageId);
  if (current->rows.holds(messageId)) {
    ChannelChatReady next = *current;
    next.reveal = MessageReveal{shown, true};
    ++next.reveals;
    emitReady(std::move(next));
    co_return;
  }
  const std::optional<QList<network::ChannelMessage>> read = co_await pageOrLine(std::nullopt, std::nullopt, messageId);
  if (gone(self) || !ready() || !read) co_return;
  const QList<network::ChannelMessage>& around = *read;
  const Senders learnt = co_await senders(around);
  if (gone(self) || !ready()) co_return;
  ChannelChatReady next = *ready();
  const bool found = std::any_of(around.begin(), around.end(), [&](const auto& m) { return m.id == messageId; });
  if (!found) {
    next.reveal = MessageReveal{shown, false};
    ++next.reveals;
    emitReady(std::move(next));
    co_return;
  }
  qint64 b = around.first().id;
  qint64 c = b;
  qsizetype newerCount = 0;
  for (const network::ChannelMessage& m : around) {
    b = std::min(b, m.id);
    c = std::max(c, m.id);
    if (m.id > messageId) ++newerCount;
  }
  const bool reachesNewest = newerCount < kHalfPage;
  const bool reachesOldest = around.size() - newerCount < kHalfPage;
  const std::optional<qint64> lo = next.rows.smallestId();
  const std::optional<qint64> hi = next.rows.greatestId();
  ChannelRows dropped;
  if (!lo || c < *lo || *hi < b) {
    dropped = next.rows;
    ++epoch_;
    std::vector<RowRef> rows = ascendingRows(around, ledgers_);
    for (RowRef& local : localRowsOf(next.rows)) rows.push_back(std::move(local));
    next.rows = ChannelRows(rows);
    next.hasMore = !reachesOldest;
    next.hasNewer = !reachesNewest;
  } else {
    next.rows = rebuilt(next.rows, unheldRows(next.rows, around, ledgers_), LocalRows::anchored);
    if (b < *lo) next.hasMore = !reachesOldest;
    if (*hi < c) next.hasNewer = !reachesNewest;
  }
  teach(next, learnt);
  if (!next.hasNewer) next.rows = withWaiting(next.rows);
  next.reveal = MessageReveal{shown, true};
  ++next.reveals;
  emitReady(std::move(next));
  freeApart(std::move(dropped));
}

QCoro::Task<void> ChannelChatBloc::backToNewest() {
  Self self(this);
  if (!ready() || !ready()->hasNewer) co_return;
  QList<network::ChannelMessage> newest;
  try {
    newest = co_await page(std::nullopt, std::nullopt, std::nullopt);
  } catch (...) {
    co_return;  // the send goes on over the older slice
  }
  if (gone(self)) co_return;
  const Senders learnt = co_await senders(newest);
  if (gone(self) || !ready()) co_return;
  ChannelChatReady next = *ready();
  ++epoch_;
  ChannelRows dropped = next.rows;
  std::vector<RowRef> rows = ascendingRows(newest, ledgers_);
  for (RowRef& local : localRowsOf(next.rows)) rows.push_back(std::move(local));
  next.rows = withWaiting(ChannelRows(rows));
  next.hasMore = newest.size() == kPageSize;
  next.hasNewer = false;
  teach(next, learnt);
  emitReady(std::move(next));
  freeApart(std::move(dropped));
}

QCoro::Task<std::optional<QList<network::ChannelMessage>>> ChannelChatBloc::pageOrLine(std::optional<qint64> before,
                                                                                       std::optional<qint64> after,
                                                                                       std::optional<qint64> around) {
  Self self(this);
  std::exception_ptr failure;
  try {
    co_return co_await page(before, after, around);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) showFailure(failure);
  co_return std::nullopt;
}

ChannelRows ChannelChatBloc::withWaiting(ChannelRows rows) {
  for (const network::ChannelMessage& m : parked_) {
    if (!rows.holds(m.id)) rows = inserted(rows, ledgers_.rowOf(m));
  }
  parked_.clear();
  return rows;
}

void ChannelChatBloc::received(network::ChannelMessage message) {
  const ChannelChatReady* current = ready();
  if (!current || current->rows.holds(message.id)) return;
  ChannelChatReady next = *current;
  next.askerLines = answered(current->askerLines, message.commandId);
  if (current->hasNewer) {
    parked_.push_back(std::move(message));
    emitReady(std::move(next));
    return;
  }
  const bool plain = message.kind == network::ChannelMessageKind::message;
  const bool unknownSender = plain && needsNamesOf(message.fromUser, *current);
  next.rows = inserted(next.rows, ledgers_.rowOf(message));
  emitReady(std::move(next));
  if ((!plain || unknownSender) && !isClosed()) add(ChannelChatNamesRefreshed{});
  if (plain && message.fromUser != myUserId_) scheduleRead();
}

void ChannelChatBloc::edited(const ChannelChatMessageEdited& event) {
  if (!ledgers_.learnEdit(event.messageId, event.text, event.editedAt)) return;
  const ChannelChatReady* current = ready();
  if (!current) return;
  std::vector<qsizetype> touched = current->rows.indexesOfId(event.messageId);
  const std::vector<qsizetype> quoting = current->rows.indexesQuoting(event.messageId);
  touched.insert(touched.end(), quoting.begin(), quoting.end());
  if (touched.empty()) return;
  ChannelChatReady next = *current;
  for (const qsizetype i : touched) {
    const RowRef row = next.rows.at(i);
    const RowRef changed = ledgers_.withEdits(row);
    if (changed != row) next.rows = next.rows.with(i, changed);
  }
  emitReady(std::move(next));
}

QCoro::Task<void> ChannelChatBloc::deleted(ChannelChatMessageDeleted event) {
  ledgers_.learnDeletion(event.messageId,
                         event.byModerator ? storage::MessageDeletedBy::moderator : storage::MessageDeletedBy::author);
  const ChannelChatReady* current = ready();
  if (!current) co_return;
  std::vector<qsizetype> touched = current->rows.indexesOfId(event.messageId);
  const std::vector<qsizetype> quoting = current->rows.indexesQuoting(event.messageId);
  touched.insert(touched.end(), quoting.begin(), quoting.end());
  ChannelChatReady next = *current;
  std::vector<RowRef> removed;
  for (const qsizetype i : touched) {
    const RowRef row = next.rows.at(i);
    const RowRef changed = ledgers_.withDeletes(row);
    if (changed == row) continue;
    next.rows = next.rows.with(i, changed);
    if (changed->isDeleted() && !row->isDeleted()) removed.push_back(row);
  }
  if (next.rows.isSameAs(current->rows)) co_return;
  emitReady(std::move(next));
  co_await pruneMediaOf(std::move(removed));
}

QCoro::Task<void> ChannelChatBloc::reconnected() {
  Self self(this);
  if (state().failure()) {
    add(ChannelChatOpened{});
    co_return;
  }
  if (state().isLoading()) {
    reconnectPending_ = true;
    co_return;
  }
  if (catchingUp_) {
    catchUpAgain_ = true;
    co_return;
  }
  catchingUp_ = true;
  try {
    do {
      catchUpAgain_ = false;
      co_await catchUp();
      if (!self) co_return;
    } while (catchUpAgain_ && !isClosed());
  } catch (...) {
    if (self) catchingUp_ = false;
    throw;
  }
  catchingUp_ = false;
}

QCoro::Task<void> ChannelChatBloc::catchUp() {
  Self self(this);
  if (!ready()) co_return;
  add(ChannelChatNamesRefreshed{});
  if (gone(self) || !ready()) co_return;
  if (ready()->hasNewer) {
    co_await rereadHeld(std::nullopt);
    co_return;
  }
  const std::optional<QList<network::ChannelMessage>> read =
      co_await pageOrLine(std::nullopt, std::nullopt, std::nullopt);
  if (gone(self) || !ready() || !read) co_return;
  const QList<network::ChannelMessage>& newest = *read;
  const Senders learnt = co_await senders(newest);
  if (gone(self) || !ready()) co_return;
  ChannelChatReady next = *ready();
  const bool shortPage = newest.size() < kPageSize;
  const std::optional<qint64> top = next.rows.greatestId();
  const std::optional<qint64> bottom = newest.isEmpty() ? std::nullopt : std::optional<qint64>(newest.last().id);
  const bool gap = !shortPage && (!top || *top < *bottom);
  std::vector<RowRef> becameDeleted;
  ChannelRows dropped;
  if (gap) {
    // Every held row lies below the page: only the rows without id stay, after it.
    dropped = next.rows;
    std::vector<RowRef> rows = ascendingRows(newest, ledgers_);
    for (RowRef& local : localRowsOf(next.rows)) rows.push_back(std::move(local));
    next.rows = ChannelRows(rows);
    ++epoch_;
  } else {
    QHash<qint64, RowRef> copies;
    for (const network::ChannelMessage& m : newest) copies.insert(m.id, ledgers_.rowOf(m));
    next.rows = rebuilt(next.rows, copies, LocalRows::anchored, &becameDeleted);
  }
  if (shortPage) next.hasMore = false;
  if (gap) next.hasMore = true;
  teach(next, learnt);
  next.rows = withWaiting(next.rows);
  next.hasNewer = false;
  const ChannelRows rows = next.rows;
  const bool complete = !next.hasMore;
  emitReady(std::move(next));
  freeApart(std::move(dropped));
  co_await pruneMediaOf(std::move(becameDeleted));
  if (gone(self)) co_return;
  reconcileMedia(rows, complete);
  if (newest.size() == kPageSize && !gap) {
    co_await rereadHeld(bottom);
    if (gone(self)) co_return;
  }
  add(ChannelChatReadReconciled{});
}

QCoro::Task<void> ChannelChatBloc::rereadHeld(std::optional<qint64> below) {
  Self self(this);
  const ChannelChatReady* current = ready();
  if (!current) co_return;
  // The range of the held ids below `below`, from the chunks' own bounds where they suffice.
  const std::optional<std::pair<qint64, qint64>> range = current->rows.idRangeBelow(below);
  if (!range) co_return;
  const auto [lo, hi] = *range;
  const quint64 epoch = epoch_;
  qint64 cursor = hi + 1;
  // Each page is set beside the held rows as it comes and then let go: only the copies that
  // change a row are kept. Held whole, a re-read of 100,000 rows kept as many messages alive at
  // once, and every page cost more the more was held.
  std::vector<std::pair<qint64, RowRef>> changed;
  std::exception_ptr failure;
  try {
    for (;;) {
      const QList<network::ChannelMessage> before = co_await page(cursor, std::nullopt, std::nullopt);
      if (gone(self) || !ready() || epoch != epoch_) break;
      compareWithHeld(before, lo, hi, changed);
      const bool last = before.size() < kPageSize;
      const qint64 oldest = before.isEmpty() ? cursor : before.last().id;
      if (last || oldest <= lo || oldest >= cursor) break;
      cursor = oldest;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (gone(self) || !ready()) co_return;
  if (failure) {
    showFailure(failure);
    co_return;
  }
  if (epoch != epoch_) co_return;
  // The copies go onto the rows as they are now: a live change that came meanwhile is newer.
  ChannelChatReady next = *ready();
  std::vector<std::pair<qsizetype, RowRef>> changes;
  std::vector<RowRef> becameDeleted;
  for (const auto& [id, copy] : changed) {
    // What the ledgers learnt since the page was read goes onto its copy too: a deletion that came
    // meanwhile must not hand the deleted row the copy's quote and reactions back.
    const RowRef now = ledgers_.withDeletes(ledgers_.withEdits(copy));
    for (const qsizetype i : next.rows.indexesOfId(id)) {
      const RowRef& row = next.rows.at(i);
      RowRef fresh = refreshed(row, now);
      if (fresh == row) continue;
      if (fresh->isDeleted() && !row->isDeleted()) becameDeleted.push_back(row);
      changes.emplace_back(i, std::move(fresh));
    }
  }
  // A few changes are put in place; many rebuild the list once.
  if (changes.size() <= 16) {
    for (auto& [i, row] : changes) next.rows = next.rows.with(i, std::move(row));
  } else {
    std::vector<RowRef> rows = next.rows.toVector();
    for (auto& [i, row] : changes) rows[i] = std::move(row);
    next.rows = ChannelRows(rows);
  }
  emitReady(std::move(next));
  co_await pruneMediaOf(std::move(becameDeleted));
}

void ChannelChatBloc::compareWithHeld(const QList<network::ChannelMessage>& page, qint64 lo, qint64 hi,
                                      std::vector<std::pair<qint64, RowRef>>& changed) {
  const ChannelRows rows = ready()->rows;
  // The page comes newest first and the rows mostly ascend: walk both from the page's oldest
  // message up, looking an id up by halving only where the walk misses it.
  qsizetype at = -1;
  for (auto m = page.crbegin(); m != page.crend(); ++m) {
    if (m->id < lo || m->id > hi) continue;
    if (at < 0) at = rows.placeFor(m->id - 1);
    std::optional<qsizetype> found;
    int steps = 0;
    rows.walkFrom(at, [&](qsizetype i, const RowRef& row) {
      if (++steps > 64) return false;  // rows out of order: halving finds it
      if (!row->id || *row->id < m->id) return true;
      if (*row->id == m->id) found = i;
      at = i;
      return false;
    });
    if (!found) found = rows.indexOfId(m->id);
    if (!found) continue;
    const RowRef& held = rows.at(*found);
    RowRef copy = ledgers_.rowOf(*m);
    if (refreshed(held, copy) != held) changed.emplace_back(m->id, std::move(copy));
  }
}

void ChannelChatBloc::reconcileMedia(const ChannelRows& rows, bool complete) {
  // The store acts only on a complete history; nothing to hand it otherwise.
  if (!ports_.media || !complete) return;
  QSet<QString> keys;
  rows.forEach([&keys](qsizetype, const RowRef& row) {
    if (!row->attachment) return;
    keys.insert(row->attachment->storageKey);
    if (!row->attachment->thumbStorageKey.isEmpty()) keys.insert(row->attachment->thumbStorageKey);
  });
  runDetached(QStringLiteral("ChannelChatBloc.reconcileMedia"), reconcileQuietly(*ports_.media, keys, channelId_));
}

QCoro::Task<void> ChannelChatBloc::pruneMediaOf(std::vector<RowRef> rows) {
  Self self(this);
  if (!ports_.media) co_return;
  ChannelMedia* media = ports_.media;
  const QString channelId = channelId_;
  for (const RowRef& row : rows) {
    if (!row->attachment) continue;
    QStringList owners;
    if (row->id) owners << QString::number(*row->id);
    if (row->clientMsgId) owners << *row->clientMsgId;
    try {
      for (const QString& messageId : owners) {
        const sync::MediaOwner owner{channelId, messageId, QStringLiteral("com")};
        co_await media->remove(row->attachment->storageKey, owner);
        if (!self) co_return;
        if (!row->attachment->thumbStorageKey.isEmpty()) {
          co_await media->remove(row->attachment->thumbStorageKey, owner);
          if (!self) co_return;
        }
      }
    } catch (...) {
      // The rest of this row's files stay; the next reconcile takes them.
    }
    if (!self) co_return;
  }
}

}  // namespace ravok::servers
