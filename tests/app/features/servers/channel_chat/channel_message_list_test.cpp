// The channel's message list: its item arithmetic from the bottom, the changes it reports as the
// holder's states arrive, the grouping rule with the list's own conditions, mentions of the viewer,
// failed lines and opacity, and the system lines.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "features/servers/channel_chat/channel_message_list.h"
#include "support/model_checker.h"

namespace ravok::servers {
namespace {

using Kind = ChannelMessageListModel::ItemKind;

// Offsets given to message() count in milliseconds from this fixed UTC instant, so the gap between
// two rows is simply the difference of their offsets and does not depend on when the test runs.
const QDateTime kT0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// Builds a sent message: it has a server id and no clientMsgId. Rows made without an offset all
// share the instant kT0, so tests about time must pass atMs.
ChannelChatRow message(qint64 id, const QString& sender, qint64 atMs = 0) {
  ChannelChatRow r;
  r.id = id;
  r.senderId = sender;
  r.text = QStringLiteral("text %1").arg(id);
  r.createdAt = kT0.addMSecs(atMs);
  return r;
}

network::ChannelQuote quoteOf(qint64 id, const QString& from, const QString& text) {
  network::ChannelQuote quote;
  quote.id = id;
  quote.fromUser = from;
  quote.text = text;
  return quote;
}

// The id becomes clientCmdId, which is the key kinds() prints; bot and command are the same in
// each line, so only the id tells two lines apart.
AskerLine asker(const QString& id) {
  AskerLine line;
  line.clientCmdId = id;
  line.botName = QStringLiteral("Dice");
  line.command = QStringLiteral("roll");
  return line;
}

// Turns plain rows into the ready state the list takes in, and reads the list back as text.
class MessageListTest : public ::testing::Test {
 protected:
  const l10n::AppLocalizations texts = l10n::AppLocalizations::lookup(QStringLiteral("en"));
  // Rows are given oldest first. Each one is moved into a new shared row, so two states built here
  // never share a RowRef, even for equal messages; a test that needs unchanged rows to be the same
  // object must build its state another way.
  ChannelChatReady state(std::vector<ChannelChatRow> rows, QList<AskerLine> askers = {}, bool loading = false) {
    std::vector<RowRef> refs;
    for (ChannelChatRow& r : rows) refs.push_back(shareRow(std::move(r)));
    ChannelChatReady ready;
    ready.rows = ChannelRows(refs);
    ready.askerLines = std::move(askers);
    ready.loadingOlder = loading;
    ready.myUserId = QStringLiteral("me");
    ready.names = {{"u1", "Ann"}, {"me", "Me"}};
    // Tests set this to true on the first state they apply and leave it false on the later ones,
    // which the list then takes as changes to what it holds.
    ready.rowsFresh = false;
    return ready;
  }
  // Walks from index 0, the bottom of the thread, upwards and writes "kind:key" per item. An item
  // without a key ends in the bare colon, as "loading:" does.
  QString kinds(const ChannelMessageListModel& list) const {
    QStringList out;
    for (int i = 0; i < list.rowCount(); ++i)
      out << list.data(list.index(i), ChannelMessageListModel::KindRole).toString() + QLatin1Char(':') +
                 list.data(list.index(i), ChannelMessageListModel::KeyRole).toString();
    return out.join(QLatin1Char(' '));
  }
};

TEST_F(MessageListTest, ItemsFromTheBottomAreAskerLinesRowsTheRingAndTheHead) {
  ChannelMessageListModel list(texts);
  // Attached while the list is still empty, so both applies below happen under it.
  test::ModelChecker checker(&list);
  ChannelChatReady ready =
      state({message(1, "u1"), message(2, "u1"), message(3, "me")}, {asker("a1"), asker("a2")}, true);
  ready.rowsFresh = true;
  list.apply(ready);
  // Two asker lines, three rows, the ring and the head make 7.
  ASSERT_EQ(list.rowCount(), 7);
  EXPECT_EQ(kinds(list), "asker:a2 asker:a1 message:3 message:2 message:1 loading: head:");
  // The two numbers count from opposite ends: list index 2 is the third item from the bottom,
  // while the 2 inside the item is the row's place from the oldest, here message 3.
  EXPECT_EQ(list.itemAt(2), (ChannelMessageListModel::Item{Kind::row, 2}));
  // The oldest row sits above two asker lines and two newer rows, so its list index is 2 + 2 = 4.
  EXPECT_EQ(list.listIndexOfRow(0), 4);
  EXPECT_FALSE(list.emptyChannel());

  // The page arrived: the ring goes, two older rows come in above, a new message lands at the
  // bottom and one asker line was answered.
  QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
  list.apply(state(
      {message(-1, "u1"), message(0, "u1"), message(1, "u1"), message(2, "u1"), message(3, "me"), message(4, "u1")},
      {asker("a2")}));
  EXPECT_EQ(kinds(list), "asker:a2 message:4 message:3 message:2 message:1 message:0 message:-1 head:");
  // Only a lower bound is checked, because the three new rows and the two items that go may be
  // reported in any number of ranges.
  EXPECT_GE(inserted.size(), 1);
  EXPECT_GE(removed.size(), 1);
}

TEST_F(MessageListTest, AnAcknowledgedRowChangesInPlace) {
  ChannelMessageListModel list(texts);
  test::ModelChecker checker(&list);
  // No server id and no explicit pending value: the row counts as pending by that alone. The
  // acknowledged copy below differs only in its id, and that turns PendingRole to false.
  ChannelChatRow own;
  own.clientMsgId = QStringLiteral("cid-1");
  own.senderId = QStringLiteral("me");
  own.text = QStringLiteral("hello");
  ChannelChatReady first = state({message(1, "u1"), own});
  first.rowsFresh = true;
  list.apply(first);
  EXPECT_EQ(list.data(list.index(0), ChannelMessageListModel::PendingRole).toBool(), true);
  EXPECT_DOUBLE_EQ(list.data(list.index(0), ChannelMessageListModel::OpacityRole).toDouble(), 0.62);

  // The spies start after the first apply, so they hold only what the acknowledgement causes.
  QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
  ChannelChatRow acked = own;
  acked.id = 2;
  // The same client id keeps the row: a change, no removal.
  acked.clientMsgId = QStringLiteral("cid-1");
  ChannelChatReady second = state({message(1, "u1"), acked});
  list.apply(second);
  // A removal and insertion would make a view drop the message's delegate and build a new one; a
  // data change lets it keep the delegate.
  EXPECT_EQ(inserted.size(), 0);
  EXPECT_EQ(removed.size(), 0);
  // This must be an ASSERT, since the next line reads the first recorded signal and would run past
  // the end of an empty spy.
  ASSERT_GE(changed.size(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
  EXPECT_EQ(list.data(list.index(0), ChannelMessageListModel::PendingRole).toBool(), false);
}

TEST_F(MessageListTest, AnEmptyChannelIsNoListUntilAnOlderPageLoads) {
  ChannelMessageListModel list(texts);
  ChannelChatReady ready = state({}, {asker("a1")});
  ready.rowsFresh = true;
  list.apply(ready);
  // The asker line in the state does not count as content: without rows the channel is still
  // empty.
  EXPECT_TRUE(list.emptyChannel());
  QSignalSpy shape(&list, &ChannelMessageListModel::shapeChanged);
  list.apply(state({message(1, "u1")}, {asker("a1")}));
  EXPECT_FALSE(list.emptyChannel());
  // The spy was made after the first state, so the single signal belongs to the step from no rows
  // to one.
  EXPECT_EQ(shape.size(), 1);
}

// The rule's own table, then the list's conditions before it.
TEST_F(MessageListTest, GroupsBreakAtFiveMinutesAndAtTheCallersConditions) {
  // "rule" is the answer expected from messageStartsGroup, "list" the one from startsGroupInList
  // for the same pair. A missing previous row is passed to both as a null pointer.
  struct Case {
    const char* name;
    ChannelChatRow row;
    std::optional<ChannelChatRow> previous;
    bool rule;
    bool list;
  };
  // This row and the next two come one second after message 1 from the same sender, so time and
  // sender alone would keep them in the group; a break can only come from the one field each sets.
  ChannelChatRow answer = message(2, "u1", 1000);
  answer.usedCommand = QStringLiteral("roll");
  ChannelChatRow privateRow = message(2, "u1", 1000);
  privateRow.isPrivate = true;
  ChannelChatRow reply = message(2, "u1", 1000);
  reply.replyTo = quoteOf(1, QStringLiteral("u1"), QStringLiteral("x"));
  ChannelChatRow botAdded = message(1, "u1");
  botAdded.kind = network::ChannelMessageKind::botAdded;
  ChannelChatRow noTime = message(2, "u1");
  // message() always fills in a time, so it has to be taken out again here.
  noTime.createdAt.reset();
  // The limit is inclusive: 300,000 ms after the previous row still joins its group, 300,001 ms
  // starts a new one. A row without a time joins too, when nothing else breaks the group. The two
  // columns differ in just two cases, the reply and the row after a bot-added line, which are the
  // list's own conditions.
  const std::vector<Case> cases = {
      {"first", message(1, "u1"), std::nullopt, true, true},
      {"same sender, a second later", message(2, "u1", 1000), message(1, "u1"), false, false},
      {"exactly five minutes", message(2, "u1", 300'000), message(1, "u1"), false, false},
      {"five minutes and a millisecond", message(2, "u1", 300'001), message(1, "u1"), true, true},
      {"another sender", message(2, "me", 1000), message(1, "u1"), true, true},
      {"answers a command", answer, message(1, "u1"), true, true},
      {"private answer", privateRow, message(1, "u1"), true, true},
      {"after a private answer", message(3, "u1", 2000), privateRow, true, true},
      {"a reply a second later", reply, message(1, "u1"), false, true},
      {"after a bot-added line", message(2, "u1", 1000), botAdded, false, true},
      {"no time", noTime, message(1, "u1"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChannelChatRow* previous = c.previous ? &*c.previous : nullptr;
    EXPECT_EQ(messageStartsGroup(c.row, previous), c.rule);
    EXPECT_EQ(startsGroupInList(c.row, previous), c.list);
  }
}

TEST_F(MessageListTest, AReplyToTheViewerLightsTheRowUnlessTheViewerWroteIt) {
  ChannelChatRow reply = message(2, "u1");
  reply.replyTo = quoteOf(1, QStringLiteral("me"), QStringLiteral("mine"));
  // Quotes the viewer just as the row above does, but the viewer is also its sender, so it must
  // stay unlit.
  ChannelChatRow ownReply = message(3, "me");
  ownReply.replyTo = quoteOf(1, QStringLiteral("me"), QStringLiteral("mine"));
  ChannelChatRow mention = message(4, "u1");
  mention.text = QStringLiteral("hey <@me>");
  ChannelChatRow everyone = message(5, "u1");
  everyone.text = QStringLiteral("@everyone look");
  ChannelMessageListModel list(texts);
  ChannelChatReady ready = state({message(1, "me"), reply, ownReply, mention, everyone, message(6, "u1")});
  ready.rowsFresh = true;
  list.apply(ready);
  QList<bool> lit;
  // Index 5 is the oldest message, so counting down collects the answers in the order 1 to 6. The
  // head, at index 6, is left out.
  for (int i = 5; i >= 0; --i) lit << list.data(list.index(i), ChannelMessageListModel::MentionsMeRole).toBool();
  EXPECT_EQ(lit, (QList<bool>{false, true, false, true, true, false}));
  // Six rows and no asker lines put message 2 at index 5 - 1 = 4.
  EXPECT_EQ(list.data(list.index(4), ChannelMessageListModel::QuoteByMeRole).toBool(), true);
  EXPECT_EQ(list.data(list.index(4), ChannelMessageListModel::QuoteLineRole).toString(), QStringLiteral("mine"));
}

// Failed lines by row kind, in both retry wordings.
TEST_F(MessageListTest, FailedLinesByRowKind) {
  // The first three flags choose which fields of the failed row are set; "click" and "tap" are the
  // lines expected when failedLineOf is called with true and with false.
  struct Case {
    const char* name;
    bool pendingFlag, staged, attachment;
    const char* click;
    const char* tap;
  };
  const std::vector<Case> cases = {
      {"channel text", false, false, false, "Not sent", "Not sent"},
      {"secret text", true, false, false, "Not sent · Click to retry", "Not sent · Tap to retry"},
      {"staged attachment", false, true, true, "", ""},
      {"attachment, not retryable", false, false, true, "Not sent", "Not sent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelChatRow row;
    row.clientMsgId = QStringLiteral("cid");
    row.senderId = QStringLiteral("me");
    row.failed = true;
    // The flag is set only for the secret case, and an explicit false is all that separates it
    // from plain channel text. That difference alone brings the retry wording.
    if (c.pendingFlag) row.pending = false;
    // An upload id beside the attachment leaves the line empty; the same attachment without one
    // reads "Not sent".
    if (c.staged) row.uploadId = QStringLiteral("up1");
    if (c.attachment) row.attachment = network::ChannelAttachmentDescriptor{};
    EXPECT_EQ(failedLineOf(texts, row, true), QString::fromUtf8(c.click));
    EXPECT_EQ(failedLineOf(texts, row, false), QString::fromUtf8(c.tap));
    // The row has no server id, like a message still being sent, yet a failure ends the pending
    // state.
    EXPECT_FALSE(row.isPending());
  }
  // Deletion wins over failure: the row is still marked failed but gets no line.
  ChannelChatRow deleted = message(1, "me");
  deleted.failed = true;
  deleted.deletedBy = storage::MessageDeletedBy::author;
  EXPECT_EQ(failedLineOf(texts, deleted, true), QString());
}

TEST_F(MessageListTest, SystemLinesNameTheActorAndTheBot) {
  ChannelChatRow added = message(1, "u1");
  added.kind = network::ChannelMessageKind::botAdded;
  added.botId = QStringLiteral("b1");
  // The flag adds the second sentence to a bot-added line, whereas the readAllOn kind below is a
  // separate event with its own sentence.
  ChannelChatRow addedReadAll = added;
  addedReadAll.readAll = true;
  ChannelChatRow readAll = added;
  readAll.kind = network::ChannelMessageKind::readAllOn;
  ChannelChatRow noBot = added;
  noBot.botId.reset();
  ChannelChatRow unknown = added;
  unknown.kind = network::ChannelMessageKind::unknown;
  EXPECT_EQ(channelSystemLine(texts, added, "Ann", "Dice"), QStringLiteral("Ann added Dice."));
  EXPECT_EQ(channelSystemLine(texts, addedReadAll, "Ann", "Dice"),
            QStringLiteral("Ann added Dice. It reads every message."));
  EXPECT_EQ(channelSystemLine(texts, readAll, "Ann", "Dice"), QStringLiteral("Ann let Dice read every message."));
  // A bot name is passed in, but without a bot id on the row there is no line at all. An unknown
  // kind gives the empty string as well.
  EXPECT_EQ(channelSystemLine(texts, noBot, "Ann", "Dice"), QString());
  EXPECT_EQ(channelSystemLine(texts, unknown, "Ann", "Dice"), QString());
  const auto turkish = l10n::AppLocalizations::lookup(QStringLiteral("tr"));
  EXPECT_EQ(channelSystemLine(turkish, added, "Ann", "Dice"), QStringLiteral("Ann, Dice botunu ekledi."));

  // A bot the state does not know reads as its short user label.
  ChannelMessageListModel list(texts);
  // The state's names hold only "u1" and "me", so "b1" has to fall back; the expected text asks
  // the same state for that fallback instead of spelling it out.
  ChannelChatReady ready = state({added});
  ready.rowsFresh = true;
  list.apply(ready);
  EXPECT_EQ(list.data(list.index(0), ChannelMessageListModel::KindRole).toString(), QStringLiteral("system"));
  EXPECT_EQ(list.data(list.index(0), ChannelMessageListModel::SystemLineRole).toString(),
            QStringLiteral("Ann added %1.").arg(ready.displayNameFor(QStringLiteral("b1"))));
}

TEST_F(MessageListTest, TheLitMessageFollowsTheJump) {
  ChannelMessageListModel list(texts);
  ChannelChatReady ready = state({message(1, "u1"), message(2, "u1")});
  ready.rowsFresh = true;
  list.apply(ready);
  QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
  // The jump names a message by its id as text. Message 1 is the older of the two and so sits at
  // index 1.
  list.setLitId(QStringLiteral("1"));
  EXPECT_TRUE(list.data(list.index(1), ChannelMessageListModel::LitRole).toBool());
  EXPECT_FALSE(list.data(list.index(0), ChannelMessageListModel::LitRole).toBool());
  list.setLitId({});
  EXPECT_FALSE(list.data(list.index(1), ChannelMessageListModel::LitRole).toBool());
  // One change for lighting the row and one for clearing it; the row that was never lit reports
  // nothing.
  EXPECT_EQ(changed.size(), 2);
}

// The chips made for a row follow its later states, also after older pages came in above and
// with many chips made along the way.
TEST_F(MessageListTest, ChipsFollowTheirRowsAcrossOlderPages) {
  ChannelMessageListModel list(texts);
  // The list learns a row's reactions through this hook, which turns each network reaction into a
  // tally. It is set before the first apply and before any chips are made.
  ChannelMessageListModel::RowHooks hooks;
  hooks.actionsOf = [](const RowRef& row) {
    design::MessageActions actions;
    design::ReactionChoice choice;
    for (const network::ChannelReaction& r : row->reactions) {
      storage::ReactionTally tally;
      tally.emoji = r.emoji;
      tally.count = r.count;
      choice.tallies.push_back(tally);
    }
    actions.reactions = choice;
    return actions;
  };
  list.setHooks(hooks);
  const auto reacted = [](qint64 id, qint64 count) {
    ChannelChatRow row = message(id, "u1");
    row.reactions = {network::ChannelReaction{QStringLiteral("👍"), count, false}};
    return row;
  };
  // The holder's states share the rows that did not change.
  const auto stateOf = [this](const std::vector<RowRef>& refs) {
    ChannelChatReady ready = state({});
    ready.rows = ChannelRows(refs);
    return ready;
  };
  std::vector<RowRef> rows;
  for (qint64 id = 100; id < 300; ++id) rows.push_back(shareRow(reacted(id, 1)));
  ChannelChatReady ready = stateOf(rows);
  ready.rowsFresh = true;
  list.apply(ready);
  QList<design::ReactionChipsModel*> made;
  // The last item is the head, which has no message, so the loop stops one short: 200 models for
  // ids 299 down to 100. The front of "made" is then the newest row's model and the back the
  // oldest's.
  for (int i = 0; i < list.rowCount() - 1; ++i) made << list.chipsFor(i);
  design::ReactionChipsModel* newest = made.front();
  design::ReactionChipsModel* oldest = made.back();
  ASSERT_EQ(newest->chipsIn("en").size(), 1);

  // An older page above: nothing moves; then the newest and the oldest row of before change.
  std::vector<RowRef> paged;
  for (qint64 id = 50; id < 100; ++id) paged.push_back(shareRow(message(id, "u1")));
  paged.insert(paged.end(), rows.begin(), rows.end());
  const int before = newest->revision();
  list.apply(stateOf(paged));
  // Fifty rows came in above, which shifts every row's place counted from the oldest end by 50,
  // but the newest row itself did not change, so its chips must not be refreshed.
  EXPECT_EQ(newest->revision(), before);
  paged.back() = shareRow(reacted(299, 7));
  // The older page fills places 0 to 49, so place 50 is id 100, the oldest row of the first state.
  paged[50] = shareRow(reacted(100, 3));
  list.apply(stateOf(paged));
  // Read with value(0), an empty chip list gives a count of 0 and a failed check instead of an
  // access out of range.
  EXPECT_EQ(newest->chipsIn("en").value(0).toMap().value("count").toLongLong(), 7);
  EXPECT_EQ(oldest->chipsIn("en").value(0).toMap().value("count").toLongLong(), 3);
  // Asking again after three states must return the very model made at the start, since a view may
  // still be bound to it.
  EXPECT_EQ(list.chipsFor(0), newest) << "one chips model per row";
}

}  // namespace
}  // namespace ravok::servers
