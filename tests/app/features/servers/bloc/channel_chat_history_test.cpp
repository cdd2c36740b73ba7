// A text channel's state holder over fakes: which socket frames it takes, the ledgers of edits
// and deletions, where own and live rows land, the history's pages (the page boundary, stale
// pages, parked messages, jumps) and the catch-up after the socket came back.

#include "app/features/servers/bloc/channel_chat_fixture.h"

namespace ravok::servers::test {
namespace {

using network::WsConnectionState;

class ChannelChatHistoryTest : public ChannelChatFixture {};

TEST_F(ChannelChatHistoryTest, TheSocketsFramesThatReachTheHolder) {
  struct Case {
    const char* name;
    const char* type;
    QJsonObject payload;
    bool takes;
  };
  const QJsonObject reaction{{"channel_id", "c1"}, {"message_id", 2}, {"emoji", "👍"}, {"user_id", "u1"}, {"on", true}};
  const Case cases[] = {
      {"a message", "channel_message", messageJson(9), true},
      {"a message named by message_id", "channel_message",
       QJsonObject{{"message_id", 9}, {"channel_id", "c1"}, {"from_user", "u1"}}, true},
      {"a message of another channel", "channel_message", QJsonObject{{"id", 9}, {"channel_id", "c2"}}, false},
      {"a message without id", "channel_message", QJsonObject{{"channel_id", "c1"}, {"from_user", "u1"}}, false},
      {"a deletion", "channel_message_deleted", QJsonObject{{"channel_id", "c1"}, {"message_id", 2}}, true},
      {"a deletion naming its message by text", "channel_message_deleted",
       QJsonObject{{"channel_id", "c1"}, {"message_id", "2"}}, false},
      {"an edit", "channel_message_edited",
       QJsonObject{{"channel_id", "c1"}, {"message_id", 2}, {"text", "new"}, {"edited_at", qint64(9'000'000'000'000)}},
       true},
      {"an edit without its time", "channel_message_edited",
       QJsonObject{{"channel_id", "c1"}, {"message_id", 2}, {"text", "new"}}, false},
      {"a reaction", "channel_reaction", reaction, true},
      {"a reaction without user", "channel_reaction",
       QJsonObject{{"channel_id", "c1"}, {"message_id", 2}, {"emoji", "👍"}, {"on", true}}, false},
      {"a reaction of another channel", "channel_reaction",
       QJsonObject{{"channel_id", "c2"}, {"message_id", 2}, {"emoji", "👍"}, {"user_id", "u1"}}, false},
      {"the own row's acknowledgement", "channel_ack", QJsonObject{{"client_msg_id", "cid-1"}, {"message_id", 7}},
       true},
      {"an acknowledgement of nothing held", "channel_ack",
       QJsonObject{{"client_msg_id", "elsewhere"}, {"message_id", 7}}, false},
      {"the command's acknowledgement", "command_ack", QJsonObject{{"client_cmd_id", "cid-2"}, {"command_id", "k1"}},
       true},
      {"thinking", "command_state", QJsonObject{{"client_cmd_id", "cid-2"}, {"state", "thinking"}}, true},
      {"a state word nobody knows", "command_state", QJsonObject{{"client_cmd_id", "cid-2"}, {"state", "dozing"}},
       false},
      {"a private answer", "command_private_answer",
       QJsonObject{
           {"channel_id", "c1"}, {"command_id", "k"}, {"bot_id", "b1"}, {"used_command", "roll"}, {"text", "4"}},
       true},
      {"a private answer of another channel", "command_private_answer",
       QJsonObject{
           {"channel_id", "c2"}, {"command_id", "k"}, {"bot_id", "b1"}, {"used_command", "roll"}, {"text", "4"}},
       false},
      {"the server's commands changed", "bot_commands_changed", QJsonObject{{"server_id", "s1"}}, true},
      {"another server's commands changed", "bot_commands_changed", QJsonObject{{"server_id", "s2"}}, false},
      {"the server's members changed", "server_members_changed", QJsonObject{{"server_id", "s1"}}, true},
      {"another server's members changed", "server_members_changed", QJsonObject{{"server_id", "s2"}}, false},
      {"a refused send", "error", QJsonObject{{"code", "rate_limited"}, {"client_msg_id", "cid-1"}}, true},
      {"an error without client ids", "error", QJsonObject{{"code", "rate_limited"}}, false},
  };
  history.model.addRange(1, 3);
  const composer::CommandDraft roll(CommandBot("b1", "Dice"), BotCommand{"roll", {}});
  for (const Case& c : cases) {
    bloc.reset();
    made = 0;
    open();
    sendText("hello");
    bloc->add(ChannelChatCommandRequested{roll});
    const int before = emissions + commands.reads + servers.memberReads;
    socket.deliver(c.type, c.payload);
    EXPECT_EQ(emissions + commands.reads + servers.memberReads > before, c.takes) << c.name;
  }
  // A frame without payload is no frame.
  const int before = emissions;
  socket.deliverBare("channel_message");
  EXPECT_EQ(emissions, before);

  // A command's id wins over a message's: the asker line goes, the own row stays on its way.
  socket.deliver("error", QJsonObject{{"code", "x"}, {"client_msg_id", "cid-1"}, {"client_cmd_id", "cid-2"}});
  EXPECT_TRUE(ready().askerLines.isEmpty());
  EXPECT_TRUE(own("cid-1")->isPending());
}

TEST_F(ChannelChatHistoryTest, TheLedgersOfEditsAndDeletions) {
  history.model.addRange(1, 100);
  history.model.add(messageJson(90, "u1", "re", {{"reply_to", QJsonObject{{"id", 80}, {"from_user", "u1"}}}}));
  history.model.add(messageJson(40, "u1", "old reply", {{"reply_to", QJsonObject{{"id", 30}, {"from_user", "u1"}}}}));
  open();
  ASSERT_EQ(rows(), span(51, 100));
  const auto edit = [&](qint64 id, const QString& text, qint64 at) {
    socket.deliver("channel_message_edited",
                   QJsonObject{{"channel_id", "c1"}, {"message_id", id}, {"text", text}, {"edited_at", at}});
  };
  const auto remove = [&](qint64 id) {
    socket.deliver("channel_message_deleted", QJsonObject{{"channel_id", "c1"}, {"message_id", id}});
  };

  // An older edit never replaces a newer one; the quote follows the newest.
  edit(80, "second", 2'000);
  edit(80, "first", 1'000);
  EXPECT_EQ(row(80)->text, "second");
  EXPECT_EQ(row(90)->replyTo->text, "second");

  // What happens to messages not held waits in the ledgers for their page.
  edit(20, "changed early", 3'000);
  remove(30);
  const int before = emissions;
  edit(21, "also early", 3'000);
  EXPECT_EQ(emissions, before) << "nothing held changed";
  bloc->add(ChannelChatOlderRequested{});
  EXPECT_EQ(rows(), span(1, 29) + " 30x " + span(31, 100));
  EXPECT_EQ(row(20)->text, "changed early");
  EXPECT_TRUE(row(40)->replyTo->deleted) << "the quote of a message deleted before it was loaded";
  EXPECT_TRUE(row(40)->replyTo->text.isEmpty());

  // A deletion takes the row's text, file, quote and reactions; the quotes of it follow.
  remove(80);
  EXPECT_TRUE(row(80)->isDeleted());
  EXPECT_TRUE(row(80)->text.isEmpty());
  EXPECT_TRUE(row(90)->replyTo->deleted);
  // An edit of a deleted message changes nothing.
  edit(80, "back", 9'000);
  EXPECT_TRUE(row(80)->isDeleted());
}

TEST_F(ChannelChatHistoryTest, WhereOwnAndLiveRowsLand) {
  history.model.addRange(1, 3);
  open();
  const QString first = sendText("mine");
  EXPECT_EQ(rows(), "1 2 3 [cid-1]");
  // A live message newer than every held row goes after own rows on their way.
  live(4);
  EXPECT_EQ(rows(), "1 2 3 [cid-1] 4");
  // The acknowledged row keeps its place.
  ack(first, 5);
  EXPECT_EQ(rows(), "1 2 3 5 4");
  EXPECT_EQ(row(5)->clientMsgId, first);
  EXPECT_EQ(row(5)->createdAt->toMSecsSinceEpoch(), 5);

  // The echo before the acknowledgement: the message shows once.
  const QString second = sendText("again");
  live(6, "me");
  EXPECT_EQ(rows(), "1 2 3 5 4 [cid-2] 6");
  ack(second, 6);
  EXPECT_EQ(rows(), "1 2 3 5 4 6");

  // A message between two held ones goes between them.
  bloc.reset();
  history.model.messages.clear();
  for (const qint64 id : {10, 20, 30}) history.model.add(messageJson(id));
  open();
  live(25);
  EXPECT_EQ(rows(), "10 20 25 30");
}

TEST_F(ChannelChatHistoryTest, AnOwnRowStaysAfterTheRowItFollowedThroughARebuild) {
  history.model.addRange(1, 40);
  open();
  sendText("mine");
  history.model.addRange(41, 42);  // while the socket was away
  nudge.reconnected();
  EXPECT_EQ(rows(), span(1, 40) + " [cid-1] 41 42");
}

TEST_F(ChannelChatHistoryTest, HasMoreAtThePageBoundary) {
  history.model.addRange(1, kPage);
  open();
  EXPECT_TRUE(ready().hasMore);
  const int emitted = emissions;
  bloc->add(ChannelChatOlderRequested{});
  EXPECT_EQ(history.calls.last().before, 1);
  EXPECT_FALSE(ready().hasMore);
  EXPECT_FALSE(ready().loadingOlder);
  EXPECT_EQ(rows(), span(1, kPage));
  EXPECT_TRUE(ready().rowsChange.isEmpty());
  EXPECT_EQ(emissions, emitted + 2);

  // One message fewer than a page: nothing older, nothing asked.
  bloc.reset();
  history.model.messages.remove(1);
  history.calls.clear();
  open();
  EXPECT_FALSE(ready().hasMore);
  bloc->add(ChannelChatOlderRequested{});
  EXPECT_EQ(history.calls.size(), 1);

  // Older pages are put before the held rows until a short one ends them.
  bloc.reset();
  history.model.addRange(1, 120);
  open();
  bloc->add(ChannelChatOlderRequested{});
  EXPECT_EQ(ready().rows.size(), 100);
  EXPECT_TRUE(ready().hasMore);
  EXPECT_EQ(ready().rowsChange, (RowsChange{0, 0, kPage}));
  bloc->add(ChannelChatOlderRequested{});
  EXPECT_EQ(rows(), span(1, 120));
  EXPECT_FALSE(ready().hasMore);
}

TEST_F(ChannelChatHistoryTest, APageOfAnEarlierSliceIsDropped) {
  history.model.addRange(1, 300);
  open();
  history.hold = true;
  bloc->add(ChannelChatOlderRequested{});
  ASSERT_TRUE(ready().loadingOlder);
  bloc->add(ChannelChatRevealRequested{100});
  ASSERT_EQ(history.pending.size(), 2u);
  history.release(1);  // the jump's page replaces the slice
  const QString jumped = rows();
  EXPECT_EQ(jumped, span(76, 125));
  EXPECT_EQ(bloc->epoch(), 1u);
  history.release(0);  // the older page was read for the slice before
  EXPECT_EQ(rows(), jumped);
  EXPECT_FALSE(ready().loadingOlder);
  EXPECT_FALSE(ready().error);
}

TEST_F(ChannelChatHistoryTest, ParkedMessagesJoinOnceInOrderOfId) {
  history.model.addRange(1, 300);
  open();
  bloc->add(ChannelChatRevealRequested{100});
  ASSERT_TRUE(ready().hasNewer);
  live(302);
  live(301);
  EXPECT_EQ(rows(), span(76, 125)) << "an older slice shows no live messages";
  for (int i = 0; i < 3; ++i) bloc->add(ChannelChatNewerRequested{});
  ASSERT_TRUE(ready().hasNewer);
  EXPECT_EQ(history.calls.last().after, 225);
  // The last newer page was read before 303 came.
  history.hold = true;
  bloc->add(ChannelChatNewerRequested{});
  live(303);
  history.release();
  EXPECT_FALSE(ready().hasNewer);
  EXPECT_EQ(rows(), span(76, 303));
}

TEST_F(ChannelChatHistoryTest, JumpsToHeldFarAndGoneMessages) {
  history.model.addRange(1, 300);
  open();
  // Held: nothing is read.
  bloc->add(ChannelChatRevealRequested{260});
  EXPECT_EQ(history.calls.size(), 1);
  EXPECT_EQ(ready().reveal, (MessageReveal{"260", true}));
  // Overlapping and older: the slice grows down.
  bloc->add(ChannelChatRevealRequested{240});
  EXPECT_EQ(rows(), span(216, 300));
  EXPECT_TRUE(ready().hasMore);
  EXPECT_FALSE(ready().hasNewer);
  EXPECT_EQ(bloc->epoch(), 0u);
  // Far away: the page replaces the slice.
  bloc->add(ChannelChatRevealRequested{100});
  EXPECT_EQ(rows(), span(76, 125));
  EXPECT_TRUE(ready().hasNewer);
  EXPECT_EQ(bloc->epoch(), 1u);
  // Ten newer and forty older, sharing nothing: it reaches the newest end.
  bloc->add(ChannelChatRevealRequested{290});
  EXPECT_EQ(rows(), span(251, 300));
  EXPECT_FALSE(ready().hasNewer);
  EXPECT_TRUE(ready().hasMore);
  EXPECT_EQ(bloc->epoch(), 2u);
  EXPECT_EQ(ready().reveal, (MessageReveal{"290", true}));
  // Gone (its page does not hold it): reported, the rows stay.
  history.model.messages.remove(150);
  bloc->add(ChannelChatRevealRequested{150});
  EXPECT_EQ(ready().reveal, (MessageReveal{"150", false}));
  EXPECT_EQ(rows(), span(251, 300));
  // A failed read shows the line and keeps the rows.
  history.failNext = 1;
  bloc->add(ChannelChatRevealRequested{10});
  EXPECT_EQ(errorLine(), "Ravok isn't answering right now. Try again in a moment.");
  EXPECT_EQ(rows(), span(251, 300));
}

TEST_F(ChannelChatHistoryTest, CatchUpWithoutAGapRefreshesWhatIsHeld) {
  history.model.addRange(1, 99);
  open();
  bloc->add(ChannelChatOlderRequested{});
  ASSERT_EQ(rows(), span(1, 99));
  const int calls = history.calls.size();
  // While the socket was away: ten new messages, an edit and a deletion of held ones.
  history.model.addRange(100, 109);
  history.model.add(messageJson(20, "u1", "edited", {{"edited_at", qint64(9'000'000'000'000)}}));
  history.model.add(messageJson(5, "u1", "", {{"deleted", QJsonObject{{"by_moderator", true}}}}));
  nudge.reconnected();
  EXPECT_EQ(rows(), span(1, 4) + " 5x " + span(6, 109));
  EXPECT_EQ(row(20)->text, "edited");
  EXPECT_EQ(row(5)->deletedBy, storage::MessageDeletedBy::moderator);
  // The newest page, then the held rows below it, page by page.
  ASSERT_EQ(history.calls.size(), calls + 3);
  EXPECT_FALSE(history.calls[calls].before);
  EXPECT_EQ(history.calls[calls + 1].before, 60);
  EXPECT_EQ(history.calls[calls + 2].before, 10);
  EXPECT_FALSE(ready().hasMore);
  EXPECT_EQ(bloc->epoch(), 0u);
}

TEST_F(ChannelChatHistoryTest, CatchUpWithoutAGapReadsAgainEveryHeldRow) {
  history.model.addRange(1, 60);
  open();
  bloc->add(ChannelChatOlderRequested{});
  sendText("mine");  // never acknowledged: it stays after 60
  for (qint64 id = 61; id <= 1100; ++id) live(id);
  ASSERT_EQ(rows(), span(1, 60) + " [cid-1] " + span(61, 1100));
  // While the socket was away: ten new messages, an edit near the newest end and a deletion far
  // below it.
  history.model.addRange(1101, 1110);
  history.model.add(messageJson(1000, "u1", "edited", {{"edited_at", qint64(9'000'000'000'000)}}));
  history.model.add(messageJson(30, "u1", "", {{"deleted", QJsonObject{{"by_moderator", false}}}}));
  const int calls = history.calls.size();
  nudge.reconnected();
  // The newest page, then the 1,060 held rows below it in 22 pages: nothing the user scrolled back
  // to goes, and both changes show.
  EXPECT_EQ(rows(), span(1, 29) + " 30x " + span(31, 60) + " [cid-1] " + span(61, 1110));
  EXPECT_EQ(history.calls.size(), calls + 1 + 22);
  EXPECT_EQ(row(1000)->text, "edited");
  EXPECT_FALSE(ready().hasMore);
  EXPECT_EQ(bloc->epoch(), 0u);
}

TEST_F(ChannelChatHistoryTest, ALiveChangeDuringTheReReadOutlivesTheCopyReadBeforeIt) {
  history.model.addRange(1, 60);
  open();
  bloc->add(ChannelChatOlderRequested{});
  for (qint64 id = 61; id <= 160; ++id) live(id);
  // Away: a new message, and reactions on 20 and 40 that the re-read brings.
  history.model.add(messageJson(161, "u1"));
  for (const qint64 id : {20, 40}) {
    history.model.add(messageJson(id, "u1", QStringLiteral("m%1").arg(id),
                                  {{"reactions", QJsonArray{QJsonObject{{"emoji", "👍"}, {"count", 2}}}}}));
  }
  history.hold = true;
  nudge.reconnected();
  history.release();  // the newest page, 112..161; the re-read of 1..111 starts at its top
  history.release();  // 62..111
  history.release();  // 12..61, which holds 20 and 40 with their reactions
  // While the last page is out, 40 is deleted and 20 edited.
  socket.deliver("channel_message_deleted", {{"channel_id", "c1"}, {"message_id", 40}, {"by_moderator", true}});
  socket.deliver(
      "channel_message_edited",
      {{"channel_id", "c1"}, {"message_id", 20}, {"text", "later"}, {"edited_at", qint64(9'000'000'000'000)}});
  history.releaseAll();
  EXPECT_TRUE(row(40)->isDeleted());
  EXPECT_TRUE(row(40)->reactions.isEmpty()) << "a deleted row takes no reactions from an older copy";
  EXPECT_EQ(row(20)->text, "later");
  ASSERT_EQ(row(20)->reactions.size(), 1);
  EXPECT_EQ(row(20)->reactions[0].count, 2);
}

TEST_F(ChannelChatHistoryTest, CatchUpAfterAGapStartsOverAtTheNewestPage) {
  history.model.addRange(1, 100);
  open();
  sendText("mine");
  history.model.addRange(101, 220);  // 120 missed
  const int calls = history.calls.size();
  nudge.reconnected();
  EXPECT_EQ(rows(), span(171, 220) + " [cid-1]");
  EXPECT_TRUE(ready().hasMore);
  EXPECT_EQ(bloc->epoch(), 1u);
  EXPECT_EQ(history.calls.size(), calls + 1) << "nothing below the new page is read again";
}

TEST_F(ChannelChatHistoryTest, ReconnectsWhileLoadingFailedOrCatchingUp) {
  history.model.addRange(1, 10);
  history.hold = true;
  make();
  bloc->add(ChannelChatOpened{});
  nudge.reconnected();  // while loading: after the open
  history.release();
  ASSERT_TRUE(bloc->state().ready());
  EXPECT_EQ(history.pending.size(), 1u) << "the catch-up after the open";
  // Two signals during one pass give one more pass.
  nudge.reconnected();
  nudge.reconnected();
  history.release();
  EXPECT_EQ(history.pending.size(), 1u);
  history.release();
  EXPECT_TRUE(history.pending.empty());

  // A failed open waits for the socket to come back.
  bloc.reset();
  history.hold = false;
  history.failNext = 1;
  make();
  bloc->add(ChannelChatOpened{});
  ASSERT_TRUE(bloc->state().failure());
  EXPECT_EQ(bloc->state().failure()->line(english()), "Ravok isn't answering right now. Try again in a moment.");
  nudge.reconnected();
  EXPECT_EQ(rows(), span(1, 10));
}

TEST_F(ChannelChatHistoryTest, DeletedFilesLeaveTheMediaStore) {
  const QJsonObject file{{"storage_key", "k7"}, {"thumb_storage_key", "t7"}, {"kind", "image"}};
  history.model.add(messageJson(7, "u1", "look", {{"attachment", file}}));
  history.model.add(messageJson(8));
  open();
  EXPECT_EQ(media.calls, QStringList{"reconcile c1 [k7,t7] complete"});
  socket.deliver("channel_message_deleted", QJsonObject{{"channel_id", "c1"}, {"message_id", 7}});
  EXPECT_EQ(media.calls.mid(1), (QStringList{"remove k7 c1 7 com", "remove t7 c1 7 com"}));
  EXPECT_FALSE(row(7)->attachment);
  // A failing store changes nothing on screen.
  media.fail = true;
  live(9, "u1", {{"attachment", QJsonObject{{"storage_key", "k9"}}}});
  socket.deliver("channel_message_deleted", QJsonObject{{"channel_id", "c1"}, {"message_id", 9}});
  EXPECT_TRUE(row(9)->isDeleted());
}

TEST_F(ChannelChatHistoryTest, TheConnectionAndPermissionsReadTheMenuAndNamesAgain) {
  history.model.addRange(1, 3);
  open();
  const int menus = commands.reads;
  const int rosters = servers.memberReads;
  socket.setState(WsConnectionState::Reconnecting);
  socket.setState(WsConnectionState::Connected);
  EXPECT_EQ(commands.reads, menus + 1);
  nudge.apply(QJsonObject{{"server_id", "s2"}});
  nudge.apply(QJsonObject{{"server_id", "s1"}});
  EXPECT_EQ(commands.reads, menus + 2);
  EXPECT_EQ(servers.memberReads, rosters + 1);
}

}  // namespace
}  // namespace ravok::servers::test
