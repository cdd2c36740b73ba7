// A text channel's state holder over fakes: the user's sends, edits, deletions and reactions with
// their rules, the read position and its timer, slash commands with their asker lines and
// deadlines, files through the upload manager, the names, roles and bots of the server, and the
// closing order.

#include "app/features/servers/bloc/channel_chat_fixture.h"

namespace ravok::servers::test {
namespace {

using namespace std::chrono_literals;

class ChannelChatActionsTest : public ChannelChatFixture {
 protected:
  void editBy(const RowRef& target, const QString& text, bool expected) {
    Completer<bool> done;
    bloc->add(ChannelChatEditRequested{target, text, done});
    ASSERT_TRUE(done.isCompleted());
    EXPECT_EQ(ravok::test::await(done.wait()), expected) << text.toStdString();
  }
  static QJsonObject reaction(qint64 id, const QString& emoji, const QString& user, bool on) {
    return QJsonObject{{"channel_id", "c1"}, {"message_id", id}, {"emoji", emoji}, {"user_id", user}, {"on", on}};
  }
  QString lineStates() const {
    QStringList out;
    for (const AskerLine& line : ready().askerLines) {
      static const char* words[] = {"waiting", "thinking", "no answer", "offline", "switched off"};
      out << QStringLiteral("%1:%2").arg(line.clientCmdId, words[int(line.state)]);
    }
    return out.join(u' ');
  }
};

TEST_F(ChannelChatActionsTest, SendingWhatIsAllowed) {
  history.model.addRange(1, 3);
  history.model.add(messageJson(4, "me"));
  open();
  // Blanks only: nothing is sent and the handle hears no.
  Completer<bool> done;
  bloc->add(ChannelChatSendRequested{QStringLiteral("  \n "), {}, done});
  EXPECT_FALSE(ravok::test::await(done.wait()));
  EXPECT_EQ(socket.count("channel_send"), 0);

  // A reply names the quoted message; a reply to an own row on its way or to a deleted one does not.
  const QString first = sendText(QStringLiteral(" hi "), row(2));
  EXPECT_EQ(socket.last("channel_send"),
            (QJsonObject{{"channel_id", "c1"}, {"client_msg_id", first}, {"text", "hi"}, {"reply_to", 2}}));
  EXPECT_EQ(own(first)->replyTo, channelQuoteOf(*row(2)));
  EXPECT_EQ(own(first)->senderId, "me");
  sendText("again", own(first));
  EXPECT_FALSE(socket.last("channel_send").contains("reply_to"));
  socket.deliver("channel_message_deleted", QJsonObject{{"channel_id", "c1"}, {"message_id", 3}});
  sendText("late", row(3));
  EXPECT_FALSE(socket.last("channel_send").contains("reply_to"));

  // Refused: the row fails with its line; slowing down has its own.
  socket.deliver("error", QJsonObject{{"code", "rate_limited"}, {"client_msg_id", first}});
  EXPECT_TRUE(own(first)->failed);
  EXPECT_EQ(errorLine(), "Slow down — try again in a few seconds.");
  socket.deliver("error", QJsonObject{{"code", "nope"}, {"client_msg_id", "cid-2"}});
  EXPECT_EQ(errorLine(), "Something went wrong. Try again.");
  // A refusal of a failed row changes nothing more.
  const int before = emissions;
  socket.deliver("error", QJsonObject{{"code", "rate_limited"}, {"client_msg_id", first}});
  EXPECT_EQ(emissions, before);

  // Without a connection nothing is added; the next sent message clears the line.
  socket.connected = false;
  EXPECT_TRUE(sendText("offline").isEmpty());
  EXPECT_EQ(errorLine(), "Something went wrong. Try again.");
  EXPECT_EQ(rows(), "1 2 3x 4 [!cid-1] [!cid-2] [cid-3]");
  socket.connected = true;
  sendText("back");
  EXPECT_FALSE(ready().error);

  // Edits: only the own message with words; its text changes with the service's echo.
  editBy(row(4), QStringLiteral(" better "), true);
  EXPECT_EQ(socket.last("channel_edit"), (QJsonObject{{"channel_id", "c1"}, {"message_id", 4}, {"text", "better"}}));
  EXPECT_EQ(row(4)->text, "m4");
  editBy(row(4), QStringLiteral("  "), false);
  editBy(row(1), QStringLiteral("not mine"), false);
  editBy(own("cid-5"), QStringLiteral("not yet"), false);
  socket.deliver("channel_message_edited",
                 QJsonObject{{"channel_id", "c1"}, {"message_id", 4}, {"text", "better"}, {"edited_at", 5}});
  EXPECT_EQ(row(4)->text, "better");
}

TEST_F(ChannelChatActionsTest, WhoMayEditAndDelete) {
  ChannelChatReady state;
  state.myUserId = "me";
  ChannelChatRow mine;
  mine.id = 1;
  mine.senderId = "me";
  mine.text = "hello";
  struct Case {
    const char* name;
    std::function<void(ChannelChatRow&)> change;
    bool edit;
    bool remove;
    bool moderatorRemoves;
  };
  const Case cases[] = {
      {"own message", [](ChannelChatRow&) {}, true, true, true},
      {"another's message", [](ChannelChatRow& r) { r.senderId = "u1"; }, false, false, true},
      {"not acknowledged", [](ChannelChatRow& r) { r.id.reset(); }, false, false, false},
      {"deleted", [](ChannelChatRow& r) { r.deletedBy = storage::MessageDeletedBy::author; }, false, false, false},
      {"forwarded", [](ChannelChatRow& r) { r.forwarded = true; }, false, true, true},
      {"unreadable", [](ChannelChatRow& r) { r.unreadable = true; }, false, true, true},
      {"without text", [](ChannelChatRow& r) { r.text.clear(); }, false, true, true},
      {"a bot line", [](ChannelChatRow& r) { r.kind = network::ChannelMessageKind::botAdded; }, false, true, true},
      {"a private answer", [](ChannelChatRow& r) { r.isPrivate = true; }, false, true, true},
  };
  for (const Case& c : cases) {
    ChannelChatRow r = mine;
    c.change(r);
    state.canManage = false;
    EXPECT_EQ(state.canEdit(r), c.edit) << c.name;
    EXPECT_EQ(state.canDelete(r), c.remove) << c.name;
    state.canManage = true;
    EXPECT_EQ(state.canDelete(r), c.moderatorRemoves) << c.name;
  }
  // A caption may be emptied; a text may not.
  ChannelChatRow file = mine;
  file.attachment = network::ChannelAttachmentDescriptor{};
  EXPECT_TRUE(file.takesWords(" "));
  EXPECT_FALSE(mine.takesWords(" "));
}

TEST_F(ChannelChatActionsTest, TheReactionRules) {
  using R = network::ChannelReaction;
  struct Case {
    const char* name;
    QList<R> before;
    const char* emoji;
    bool mine;
    bool on;
    std::optional<QList<R>> after;
  };
  const Case cases[] = {
      {"a first reaction of mine", {}, "a", true, true, QList<R>{{"a", 1, true}}},
      {"my echo of what is known", {{"a", 1, true}}, "a", true, true, std::nullopt},
      {"my echo from another device taking it back", {{"a", 2, true}}, "a", true, false, QList<R>{{"a", 1, false}}},
      {"someone else joins mine", {{"a", 1, true}}, "a", false, true, QList<R>{{"a", 2, true}}},
      {"the last one goes", {{"a", 1, false}, {"b", 1, false}}, "a", false, false, QList<R>{{"b", 1, false}}},
      {"taking back what nobody gave", {{"b", 1, false}}, "a", false, false, std::nullopt},
      {"a new emoji goes last", {{"b", 1, false}}, "a", false, true, QList<R>{{"b", 1, false}, {"a", 1, false}}},
  };
  for (const Case& c : cases) EXPECT_EQ(reacted(c.before, c.emoji, c.mine, c.on), c.after) << c.name;

  // The holder sends only what the rules allow and shows what the service echoes.
  QJsonArray twenty;
  for (int i = 0; i < kReactionRoom; ++i) twenty.append(QJsonObject{{"emoji", QString::number(i)}, {"count", 1}});
  history.model.add(messageJson(1, "u1", {}, {{"reactions", twenty}}));
  history.model.add(messageJson(2));
  history.model.add(messageJson(3, "u1", {}, {{"deleted", QJsonObject{}}}));
  open();
  bloc->add(ChannelChatReactRequested{row(1), QStringLiteral("new"), true});
  bloc->add(ChannelChatReactRequested{row(1), QStringLiteral("7"), true});
  bloc->add(ChannelChatReactRequested{row(1), QStringLiteral("new"), false});
  bloc->add(ChannelChatReactRequested{row(3), QStringLiteral("a"), true});
  EXPECT_EQ(socket.count("channel_react"), 2);
  EXPECT_EQ(socket.last("channel_react"),
            (QJsonObject{{"channel_id", "c1"}, {"message_id", 1}, {"emoji", "new"}, {"on", false}}));
  socket.deliver("channel_reaction", reaction(2, "👍", "me", true));
  socket.deliver("channel_reaction", reaction(2, "👍", "u1", true));
  socket.deliver("channel_reaction", reaction(3, "👍", "u1", true));
  EXPECT_EQ(row(2)->reactions, (QList<R>{{"👍", 2, true}}));
  EXPECT_TRUE(row(3)->reactions.isEmpty());
}

TEST_F(ChannelChatActionsTest, AcknowledgementsInEitherOrderAndTheMediaStore) {
  history.model.addRange(1, 2);
  open();
  const QString first = sendText("a");
  ack(first, 3);
  EXPECT_EQ(rows(), "1 2 3");
  EXPECT_FALSE(row(3)->isPending());
  const QString second = sendText("b");
  live(4, "me");
  ack(second, 4);
  EXPECT_EQ(rows(), "1 2 3 4");
  EXPECT_EQ(media.calls.filter("stored"), (QStringList{"stored c1 cid-1 3", "stored c1 cid-2 4"}));
  // Also while loading; the store's failure does not stop the row.
  media.fail = true;
  const QString third = sendText("c");
  ack(third, 5);
  EXPECT_EQ(rows(), "1 2 3 4 5");
  history.hold = true;
  bloc->add(ChannelChatOpened{});
  ack("elsewhere", 9);
  EXPECT_EQ(media.calls.last(), "stored c1 elsewhere 9");
  history.releaseAll();
}

TEST_F(ChannelChatActionsTest, ATextRowTakesItsIdBeforeTheStoreIsToldAFileRowAfter) {
  history.model.addRange(1, 2);
  open();
  media.holdStored = true;
  // The echo right after the acknowledgement, while the store writes: the message shows once.
  const QString text = sendText("a");
  ack(text, 3);
  EXPECT_EQ(rows(), "1 2 3");
  live(3, "me");
  EXPECT_EQ(rows(), "1 2 3");
  // A file's row waits for its record to move.
  bloc->add(ChannelChatAttachmentRequested{QByteArray("x"), "a.png", "", {}});
  uploads.finish(uploads.staged.last().section(' ', 0, 0));
  const QString file = socket.last("channel_send").value("client_msg_id").toString();
  ack(file, 4);
  EXPECT_EQ(rows(), "1 2 3 [" + file + "]");
  live(4, "me");
  EXPECT_EQ(rows(), "1 2 3 [" + file + "] 4");
  while (!media.storing.empty()) {
    media.storing.front().complete(true);
    media.storing.pop_front();
  }
  EXPECT_EQ(rows(), "1 2 3 4");
  EXPECT_EQ(media.calls.filter("stored"), (QStringList{"stored c1 cid-1 3", "stored c1 cid-2 4"}));
}

TEST_F(ChannelChatActionsTest, TheReadPositionFollowsWhatIsSeen) {
  history.model.addRange(1, 3);
  screen.viewing.insert("c1");
  open();
  // The open marks the channel read at once.
  EXPECT_EQ(positions.written, QList<qint64>{3});
  EXPECT_EQ(unread.channel("c1").lastRead, 3);
  // A burst gives one reconcile, 400 ms after its first message.
  live(4);
  clock.advance(300ms);
  live(5);
  clock.advance(99ms);
  EXPECT_EQ(positions.written, QList<qint64>{3});
  clock.advance(1ms);
  EXPECT_EQ(positions.written, (QList<qint64>{3, 5}));
  // Own messages and bot lines schedule nothing.
  live(6, "me");
  live(7, "b1", {{"kind", "bot_added"}});
  EXPECT_EQ(clock.pendingTimers(), 0);
  // Unfocused, nothing moves; focus moves it to the newest held row.
  window.set(AppWindowState::visibleUnfocused);
  live(8);
  clock.advance(400ms);
  EXPECT_EQ(positions.written, (QList<qint64>{3, 5}));
  window.set(AppWindowState::focused);
  EXPECT_EQ(positions.written, (QList<qint64>{3, 5, 8}));
  // A failed write is tried again by the next reconcile; the same position is written once.
  positions.failNext = 1;
  live(9);
  clock.advance(400ms);
  EXPECT_EQ(bloc->lastReadWritten(), 8);
  window.set(AppWindowState::focused);
  window.set(AppWindowState::focused);
  EXPECT_EQ(positions.written, (QList<qint64>{3, 5, 8, 9, 9}));
  // Off screen, nothing moves; coming on screen does.
  screen.show("c1", false);
  live(10);
  clock.advance(400ms);
  EXPECT_EQ(positions.written.last(), 9);
  screen.show("c1", true);
  EXPECT_EQ(positions.written.last(), 10);
  EXPECT_EQ(unread.channel("c1").lastRead, 10);
}

TEST_F(ChannelChatActionsTest, AnOpenThatIsNotSeenMarksNothingUntilItIs) {
  history.model.addRange(1, 3);
  struct Case {
    const char* name;
    bool onScreen;
    AppWindowState state;
  };
  for (const Case& c : {Case{"behind another branch", false, AppWindowState::focused},
                        Case{"in an unfocused window", true, AppWindowState::visibleUnfocused}}) {
    SCOPED_TRACE(c.name);
    bloc.reset();
    positions.written.clear();
    unread.clear();
    unread.arrived("c1", 3, true);
    screen.show("c1", c.onScreen);
    window.set(c.state);
    open();
    clock.advance(1s);
    EXPECT_TRUE(positions.written.isEmpty());
    EXPECT_EQ(unread.channel("c1").mentionCount(), 1);
    // Seen in a focused window, it is read.
    screen.show("c1", true);
    window.set(AppWindowState::focused);
    EXPECT_EQ(positions.written, QList<qint64>{3});
    EXPECT_EQ(unread.channel("c1").mentionCount(), 0);
  }
}

TEST_F(ChannelChatActionsTest, AskerLinesAndTheirDeadlines) {
  history.model.addRange(1, 2);
  open();
  const CommandBot dice = [] {
    CommandBot bot("b1", "Dice");
    bot.username = "dice";
    return bot;
  }();
  const BotCommand roll{"roll", {CommandBlank{"sides", "", BlankKind::wholeNumber, true, {}}}};
  const auto use = [&](const QString& sides) {
    bloc->add(ChannelChatCommandRequested{composer::CommandDraft(dice, roll).withText("sides", sides)});
  };
  const auto state = [&](const QString& id, const char* word) {
    socket.deliver("command_state", QJsonObject{{"client_cmd_id", id}, {"state", word}});
  };
  // A missing required blank, or no connection: nothing is sent.
  use(QString());
  socket.connected = false;
  use("6");
  socket.connected = true;
  EXPECT_EQ(socket.count("command_use"), 0);
  EXPECT_EQ(errorLine(), "Something went wrong. Try again.");
  use("6");  // cid-2
  EXPECT_EQ(socket.last("command_use"), (QJsonObject{{"client_cmd_id", "cid-2"},
                                                     {"channel_id", "c1"},
                                                     {"bot_id", "b1"},
                                                     {"command", "roll"},
                                                     {"blanks", QJsonObject{{"sides", 6}}}}));
  EXPECT_EQ(ready().askerLines.first().botName, "dice");
  EXPECT_FALSE(ready().error);
  use("8");   // cid-3
  use("10");  // cid-4
  use("12");  // cid-5
  EXPECT_EQ(bloc->runningDeadlines(), 4);

  // Without a state, a line gives up after 15 s; "thinking" at 10 s holds it 900 s from then.
  clock.advance(10s);
  state("cid-3", "thinking");
  state("cid-4", "offline");
  state("cid-4", "thinking");  // stays offline
  clock.advance(5s);
  EXPECT_EQ(lineStates(), "cid-2:no answer cid-3:thinking cid-4:offline cid-5:no answer");
  state("cid-2", "thinking");  // a late "thinking" revives it
  clock.advance(900s - 5s - 1ms);
  EXPECT_EQ(lineStates(), "cid-2:thinking cid-3:thinking cid-4:offline cid-5:no answer");
  clock.advance(1ms);
  EXPECT_EQ(lineStates(), "cid-2:thinking cid-3:no answer cid-4:offline cid-5:no answer");

  // An answer before the acknowledgement names no line; after it, it ends the line.
  live(3, "b1", {{"command_id", "k2"}, {"used_by", "me"}, {"used_command", "roll"}});
  EXPECT_EQ(ready().askerLines.size(), 4);
  socket.deliver("command_ack", QJsonObject{{"client_cmd_id", "cid-2"}, {"command_id", "k2"}});
  socket.deliver(
      "command_private_answer",
      QJsonObject{
          {"channel_id", "c1"}, {"command_id", "k2"}, {"bot_id", "b1"}, {"used_command", "roll"}, {"text", "4"}});
  EXPECT_EQ(lineStates(), "cid-3:no answer cid-4:offline cid-5:no answer");
  EXPECT_EQ(bloc->runningDeadlines(), 0);
  const RowRef answer = ready().rows.last();
  EXPECT_TRUE(answer->isPrivate);
  EXPECT_EQ(answer->usedBy, "me");
  EXPECT_EQ(rows(), "1 2 3 [private]");
  // Refusals and dismissals take lines away.
  socket.deliver("error", QJsonObject{{"code", "rate_limited"}, {"client_cmd_id", "cid-3"}});
  EXPECT_EQ(errorLine(), "Slow down — try again in a few seconds.");
  socket.deliver("error", QJsonObject{{"code", "COMMAND_NOT_FOUND"}, {"client_cmd_id", "cid-4"}});
  EXPECT_EQ(errorLine(), network::refusalLine(english(), network::ApiException::fromCode("COMMAND_NOT_FOUND")));
  bloc->add(ChannelChatAskerLineDismissed{"cid-5"});
  EXPECT_TRUE(ready().askerLines.isEmpty());
  bloc->add(ChannelChatPrivateAnswerDismissed{answer});
  EXPECT_EQ(rows(), "1 2 3");
}

TEST_F(ChannelChatActionsTest, TheMenuIsReadOneAtATime) {
  CommandBot dice("b1", "Dice");
  dice.commands = {BotCommand{"roll", {}}};
  commands.bots = {dice};
  history.model.addRange(1, 2);
  open();
  EXPECT_EQ(ready().commandBots, QList<CommandBot>{dice});
  EXPECT_TRUE(ready().hasCommands());
  commands.hold = true;
  const int reads = commands.reads;
  socket.deliver("bot_commands_changed", QJsonObject{{"server_id", "s1"}});
  socket.deliver("bot_commands_changed", QJsonObject{{"server_id", "s1"}});
  socket.deliver("bot_commands_changed", QJsonObject{{"server_id", "s1"}});
  commands.bots.clear();
  commands.release();
  commands.release();
  EXPECT_EQ(commands.reads, reads + 2);
  EXPECT_FALSE(ready().hasCommands());
  // A failed read keeps the menu; a re-open starts from the last one read.
  commands.hold = false;
  commands.bots = {dice};
  socket.deliver("bot_commands_changed", QJsonObject{{"server_id", "s1"}});
  commands.fail = true;
  socket.deliver("bot_commands_changed", QJsonObject{{"server_id", "s1"}});
  bloc->add(ChannelChatOpened{});
  EXPECT_EQ(ready().commandBots, QList<CommandBot>{dice});
}

TEST_F(ChannelChatActionsTest, FilesThroughUploadSendFailureRetryAndCancel) {
  history.model.addRange(1, 2);
  open();
  const QByteArray bytes("picture");
  // Refused before staging: no row, the failure shows.
  uploads.full = true;
  bloc->add(ChannelChatAttachmentRequested{bytes, "photo.png", "", {}});
  uploads.full = false;
  EXPECT_EQ(ready().uploadFailure->problem(), AttachmentProblem::stagingFull);
  bloc->add(ChannelChatAttachmentRequested{bytes, "huge.png", "", {}});
  EXPECT_EQ(ready().uploadFailure->problem(), AttachmentProblem::tooLarge);
  EXPECT_EQ(rows(), "1 2");

  // Uploaded, then sent in one frame with its caption and quote.
  bloc->add(ChannelChatAttachmentRequested{bytes, "photo.png", " look ", row(2)});
  EXPECT_EQ(uploads.staged, QStringList{"up-1 cid-3 s1"});
  const RowRef uploading = own("cid-3");
  EXPECT_TRUE(uploading->uploading);
  EXPECT_EQ(uploading->uploadId, "up-1");
  EXPECT_EQ(uploading->attachment->kind, "image");
  EXPECT_EQ(uploading->text, "look");
  EXPECT_FALSE(ready().uploadFailure);
  uploads.finish("up-1");
  EXPECT_EQ(socket.last("channel_send"),
            (QJsonObject{{"channel_id", "c1"},
                         {"client_msg_id", "cid-3"},
                         {"text", "look"},
                         {"reply_to", 2},
                         {"attachment", QJsonObject{{"attachment_id", "up-1"}, {"storage_key", "key-up-1"}}}}));
  EXPECT_EQ(uploads.completed, QStringList{"up-1"});
  EXPECT_FALSE(own("cid-3")->uploading);
  EXPECT_EQ(own("cid-3")->attachment->storageKey, "key-up-1");
  // Sent: too late to cancel.
  bloc->add(ChannelChatAttachmentCancelled{"cid-3"});
  EXPECT_TRUE(uploads.cancelled.isEmpty());
  ack("cid-3", 3);
  EXPECT_FALSE(row(3)->uploadId);

  // A failed upload fails its row; it cannot be cancelled, it can be retried.
  bloc->add(ChannelChatAttachmentRequested{bytes, "notes.txt", "", {}});
  uploads.failUpload("up-2");
  EXPECT_TRUE(own("cid-4")->failed);
  EXPECT_EQ(ready().uploadFailure->problem(), AttachmentProblem::uploadFailed);
  bloc->add(ChannelChatAttachmentCancelled{"cid-4"});
  EXPECT_TRUE(uploads.cancelled.isEmpty());
  bloc->add(ChannelChatAttachmentRetried{"cid-4"});
  EXPECT_TRUE(own("cid-4")->uploading);
  EXPECT_FALSE(ready().uploadFailure);
  uploads.finish("up-2");
  EXPECT_EQ(socket.last("channel_send").value("text"), "");
  EXPECT_FALSE(socket.last("channel_send").contains("reply_to"));

  // Cancelled while it runs: the row goes, nothing is sent.
  const int frames = socket.count("channel_send");
  bloc->add(ChannelChatAttachmentRequested{bytes, "photo.png", "", {}});
  bloc->add(ChannelChatAttachmentCancelled{"cid-5"});
  EXPECT_TRUE(uploads.cancelled.contains("up-3"));
  EXPECT_TRUE(ready().rows.indexesOfClientId("cid-5").empty());
  EXPECT_EQ(socket.count("channel_send"), frames);
  EXPECT_FALSE(ready().uploadFailure);

  // No connection when the upload is done: the row fails with the request line.
  bloc->add(ChannelChatAttachmentRequested{bytes, "photo.png", "", {}});
  socket.connected = false;
  uploads.finish("up-4");
  EXPECT_TRUE(own("cid-6")->failed);
  EXPECT_EQ(errorLine(), "Something went wrong. Try again.");
}

TEST_F(ChannelChatActionsTest, SendingFromAnOlderSliceGoesBackToTheNewestPage) {
  history.model.addRange(1, 300);
  open();
  bloc->add(ChannelChatRevealRequested{100});
  ASSERT_TRUE(ready().hasNewer);
  live(301);
  sendText("now");
  EXPECT_EQ(rows(), span(252, 301) + " [cid-1]");
  EXPECT_FALSE(ready().hasNewer);
  EXPECT_EQ(bloc->epoch(), 2u);
  // A file too.
  bloc->add(ChannelChatRevealRequested{100});
  bloc->add(ChannelChatAttachmentRequested{QByteArray("x"), "a.png", "", {}});
  EXPECT_FALSE(ready().hasNewer);
  EXPECT_EQ(rows(), span(252, 301) + " [cid-1] [cid-2]");
}

TEST_F(ChannelChatActionsTest, NamesRolesAndBots) {
  servers.roles = QJsonArray{QJsonObject{{"id", "r1"}, {"name", "Mods"}, {"position", 2}, {"color", 0xff0000}},
                             QJsonObject{{"id", "r0"}, {"name", "@everyone"}, {"position", 0}, {"is_everyone", true}}};
  servers.members = QJsonArray{
      QJsonObject{{"user_id", "me"}, {"username", "myself"}, {"role_ids", QJsonArray{"r1"}}},
      QJsonObject{{"user_id", "u1"}, {"display_name", "Ada"}, {"username", "ada"}},
      QJsonObject{{"user_id", "u2abcdefghij"}},
      QJsonObject{{"user_id", "b1"}, {"username", "dice"}, {"is_bot", true}, {"read_all", true}},
  };
  servers.readAll = QStringList{"b1"};
  history.model.add(messageJson(1, "gone1", {}, {{"sender", QJsonObject{{"display_name", "Left Lou"}}}}));
  history.model.add(messageJson(2, "dead1", {}, {{"sender", QJsonObject{{"username", "x"}, {"deleted", true}}}}));
  history.model.add(messageJson(
      3, "bot9", {}, {{"sender", QJsonObject{{"username", "oldbot"}, {"is_bot", true}, {"deleted", true}}}}));
  open();
  EXPECT_EQ(ready().displayNameFor("u1"), "Ada");
  EXPECT_EQ(ready().displayNameFor("u2abcdefghij"), "user u2abcdef");
  EXPECT_EQ(ready().displayNameFor("gone1"), "Left Lou");
  EXPECT_EQ(ready().displayNameFor("dead1"), "user dead1");
  EXPECT_EQ(ready().handles.value("me"), "myself");
  EXPECT_EQ(ready().nameColors.value("me"), 0xff0000);
  EXPECT_EQ(ready().myRoleIds, QSet<QString>{"r1"});
  EXPECT_EQ(ready().seatedBots, QSet<QString>{"b1"});
  EXPECT_EQ(ready().bots, (QSet<QString>{"b1", "bot9"}));
  EXPECT_EQ(ready().deletedBots, QSet<QString>{"bot9"});
  EXPECT_EQ(ready().readAllHere, QStringList{"b1"});
  EXPECT_TRUE(ready().serverHasBots());
  EXPECT_TRUE(faces.calls.contains("deleted:dead1"));
  EXPECT_FALSE(faces.names.contains("dead1"));
  EXPECT_EQ(cache.stored.value("s1").size(), 2);

  // A member who left keeps the name the roster gave; unknown senders ask once.
  servers.members.removeAt(1);
  const int reads = servers.memberReads;
  live(4, "u7");
  live(5, "u7");
  EXPECT_EQ(servers.memberReads, reads + 1);
  EXPECT_EQ(ready().displayNameFor("u1"), "Ada");
  // Roles come from the cache while the service is away; without members the roster is empty
  // and the state stays.
  servers.failRoles = true;
  socket.deliver("server_members_changed", QJsonObject{{"server_id", "s1"}});
  EXPECT_EQ(ready().roles.size(), 2);
  servers.failMembers = true;
  socket.deliver("server_members_changed", QJsonObject{{"server_id", "s1"}});
  EXPECT_EQ(ready().names.size(), 3);
  // Without a bot that reads everything, nobody asks which read here.
  bloc.reset();
  servers.failMembers = servers.failRoles = false;
  servers.members = QJsonArray{QJsonObject{{"user_id", "b1"}, {"is_bot", true}}};
  const int asked = servers.readAllReads;
  open();
  EXPECT_EQ(servers.readAllReads, asked);
  EXPECT_TRUE(ready().readAllHere.isEmpty());
}

TEST_F(ChannelChatActionsTest, ClosingCancelsTheTimersFirst) {
  history.model.addRange(1, 2);
  screen.viewing.insert("c1");
  open();
  bloc->add(ChannelChatCommandRequested{composer::CommandDraft(CommandBot("b1", "Dice"), BotCommand{"roll", {}})});
  live(3);
  EXPECT_EQ(clock.pendingTimers(), 2);
  bloc->close();
  EXPECT_EQ(clock.pendingTimers(), 0);
  EXPECT_EQ(bloc->runningDeadlines(), 0);
  const int before = emissions;
  live(4);
  window.set(AppWindowState::focused);
  clock.advance(20s);
  EXPECT_EQ(emissions, before);
  EXPECT_EQ(positions.written, QList<qint64>{2});
}

}  // namespace
}  // namespace ravok::servers::test
