// The text channel's view model over a hand-made state and a recording dispatch: the gates read
// from the live permissions, files through the preview, commands typed in the field, paging and
// reveal jumps, sends that bring the newest end back, the key order and the room's read-all bots.

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

#include "core/identity/user_label.h"
#include "features/servers/channel_chat/channel_view_model.h"
#include "support/fake_media_platform.h"
#include "support/task_helpers.h"

namespace ravok::servers {
namespace {

using network::Permission;
using ravok::test::waitUntil;

// Stands in for the preview sheet: it counts the calls, keeps the text it was given, and answers
// at once from a field the test sets, with no user in between.
class StubPreview final : public chats::MediaPreviewDoor {
 public:
  // Empty by default, and an empty answer counts as a cancelled preview. A test that wants files
  // sent sets this before it pastes.
  std::optional<std::vector<chats::OutgoingAttachment>> answer;
  int shown = 0;
  QString shownText;
  QCoro::Task<std::optional<std::vector<chats::OutgoingAttachment>>> present(QString text,
                                                                             QList<media::PickedFile>) override {
    // The count rises before the answer goes back, so a test that sees `shown == 1` must still
    // wait for what the model does with the answer.
    ++shown;
    shownText = text;
    // Returns a copy, so the same answer holds for the next paste as well.
    co_return std::optional<std::vector<chats::OutgoingAttachment>>(answer);
  }
};

// The id also sets the time: row 3 is made at 1'700'000'003 seconds, so rows in id order are in
// time order too.
RowRef row(qint64 id, const QString& sender, const QString& text = QStringLiteral("hi")) {
  ChannelChatRow r;
  r.id = id;
  r.senderId = sender;
  r.text = text;
  r.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + id);
  return shareRow(std::move(r));
}

// The full set, and the default of `make`, so a test names permissions only when it takes some
// away.
network::Permissions everything() {
  return {Permission::sendMessages, Permission::attachFiles, Permission::addReactions, Permission::mentionEveryone};
}

// One command's name is the start of the other's: "/ro" and "/roll" fit both, and only a following
// space settles on "roll".
CommandBot rollBot() {
  CommandBot bot(QStringLiteral("bot1"), QStringLiteral("Dice"));
  bot.commands = {
      BotCommand(QStringLiteral("roll"), {CommandBlank{QStringLiteral("sides"), {}, BlankKind::wholeNumber, true, {}}}),
      BotCommand(QStringLiteral("rolls"), {})};
  return bot;
}

// The model under test reads `current` through a port and leaves its events, toasts and viewed ids
// in the fixture's lists. A test sets a state with `ready` or `show`, acts on the model, then
// reads those lists. The ports capture the fixture, so a model must not outlive it; each test
// holds its own in a local pointer.
class ChannelViewModelTest : public ::testing::Test {
 protected:
  // Builds and starts a model. Starting already records one `ChannelChatOpened` and one viewed id,
  // so tests that count events either allow for that one or clear the list first.
  std::unique_ptr<ChannelViewModel> make(std::optional<network::Permissions> permissions = everything(),
                                         bool filesOffered = true) {
    // Returns a reference to the member, so a state assigned later is what the model reads,
    // without building new ports.
    ChannelViewPorts ports{[this]() -> const ChannelChatState& { return current; },
                           [this](ChannelChatEvent event) { events.push_back(std::move(event)); }, preview, platform,
                           [this](const QString& line) { toasts << line; }};
    ports.filesOffered = filesOffered;
    ports.markViewed = [this](const QString& id) { viewed << id; };
    // Both functions are copied here. A test must set them before it calls `make`; setting them
    // afterwards does not reach a model already built.
    ports.copy = ports_copy;
    ports.report = ports_report;
    navigation::ChannelRouteArgs args;
    args.serverId = QStringLiteral("s1");
    args.channelId = QStringLiteral("c1");
    args.channelName = QStringLiteral("general");
    args.permissions = std::move(permissions);
    auto model = std::make_unique<ChannelViewModel>(std::move(ports), texts, args, true);
    model->start();
    return model;
  }
  // A ready state of the rows (oldest first), shown to the model.
  ChannelChatReady& ready(std::vector<RowRef> rows = {row(1, "u2"), row(2, "me"), row(3, "u2")}) {
    ChannelChatReady next;
    // Starts from the ready state already held, so bots, asker lines and flags set earlier stay.
    // The rows, the user id and the names are overwritten on each call.
    if (const ChannelChatReady* before = current.ready()) next = *before;
    next.rows = ChannelRows(rows);
    next.myUserId = QStringLiteral("me");
    next.names = {{"u2", "Ann"}, {"me", "Me"}};
    current = ChannelChatState{++serial, next};
    // Hands out the stored state itself, so a test can add fields in place, as in
    // `ready().hasNewer = true`. The model is shown them by the `apply` that follows.
    return std::get<ChannelChatReady>(current.value);
  }
  // Changes a copy of the current state and applies it under a new serial. What `change` leaves
  // alone is carried on, the reveal and its counter included.
  void show(ChannelViewModel& model, std::function<void(ChannelChatReady&)> change = {}) {
    // Needs a ready state: before the first call of `ready` there is nothing here to dereference.
    ChannelChatReady next = *current.ready();
    if (change) change(next);
    current = ChannelChatState{++serial, next};
    model.apply(current);
  }
  template <typename E>
  int count() const {
    // Counts from the start of the test or from the last `events.clear()`, whichever is later.
    return int(std::count_if(events.begin(), events.end(), [](const auto& e) { return std::holds_alternative<E>(e); }));
  }
  template <typename E>
  const E* lastOf() const {
    // Walks from the back, so the latest event of the kind wins. The pointer leads into `events`
    // and must not be used after another event is recorded or the list is cleared.
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (const E* e = std::get_if<E>(&*it)) return e;
    }
    // Null when no such event was recorded; tests check a count or the pointer before they read
    // through it.
    return nullptr;
  }

  const l10n::AppLocalizations texts = l10n::AppLocalizations::lookup(QStringLiteral("en"));
  // Holds no ready state until a test gives it one, which is why a model just made reports that it
  // is loading.
  ChannelChatState current;
  // Raised for each state the fixture builds, so no two states in a test carry the same number.
  quint64 serial = 0;
  std::vector<ChannelChatEvent> events;
  StubPreview preview;
  test::FakeMediaPlatform platform{QDir::tempPath()};
  QStringList toasts;
  QStringList viewed;
  QStringList copied;
  std::function<void(const QString&)> ports_copy;
  // Takes its type from the port, so the two cannot drift apart. While it is empty, the model
  // offers no report entry.
  decltype(ChannelViewPorts::report) ports_report;
};

TEST_F(ChannelViewModelTest, SetUpMarksTheChannelViewedAndOpensIt) {
  auto model = make();
  EXPECT_EQ(viewed, QStringList{QStringLiteral("c1")});
  EXPECT_EQ(count<ChannelChatOpened>(), 1);
  // No state has been applied yet, so the model is still loading and shows its placeholder rows.
  EXPECT_TRUE(model->loading());
  EXPECT_EQ(model->skeletonRows(), 6);
}

// Absent permissions deny everything; taking send_messages away blocks the open composer at once.
TEST_F(ChannelViewModelTest, GatesFollowTheLivePermissions) {
  struct Case {
    const char* name;
    std::optional<network::Permissions> permissions;
    bool blocked, attach, react, everyone;
  };
  // Sending and attaching are separate rights, but attaching needs both: with `attachFiles` alone
  // the composer is blocked and offers no attach button. Absent permissions and an empty set give
  // the same result.
  const std::vector<Case> cases = {
      {"absent", std::nullopt, true, false, false, false},
      {"empty", network::Permissions{}, true, false, false, false},
      {"all", everything(), false, true, true, true},
      {"no files", network::Permissions{Permission::sendMessages}, false, false, false, false},
      {"files without send", network::Permissions{Permission::attachFiles}, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model for each case, so no gate is left over from the permissions before it.
    auto model = make(c.permissions);
    ready();
    model->apply(current);
    EXPECT_EQ(model->composerBlocked(), c.blocked);
    EXPECT_EQ(model->composerModel()->enabled(), !c.blocked);
    EXPECT_EQ(model->composerModel()->hasAttach(), c.attach);
    EXPECT_EQ(model->mayReact(), c.react);
    EXPECT_EQ(model->session().controller()->mayMentionEveryone(), c.everyone);
    EXPECT_EQ(model->composerModel()->hint(),
              c.blocked ? QStringLiteral("You can't send messages here") : QStringLiteral("Message #general"));
  }

  auto model = make();
  ready();
  model->apply(current);
  // Copies the model's own arguments and changes the permissions alone, so server, channel and
  // name stay as they were.
  navigation::ChannelRouteArgs args = model->args();
  args.permissions = network::Permissions{Permission::addReactions};
  // No state is applied after this call. The checks below hold only if the gates are worked out
  // again from the new arguments right here.
  model->setArgs(args);
  EXPECT_TRUE(model->composerBlocked());
  EXPECT_EQ(model->composerModel()->hint(), QStringLiteral("You can't send messages here"));
  // Row 1 is another user's message that could otherwise be answered; the reply goes away together
  // with the right to send.
  EXPECT_FALSE(model->session().offersReply(composer::ThreadItem(composerRowOf(*row(1, "u2")))));
  EXPECT_FALSE(model->composerModel()->hasAttach());
}

// A paste goes through the preview only while files are open: not while editing, not with a
// command form open, not without attach_files.
TEST_F(ChannelViewModelTest, APasteOpensThePreviewOnlyWhileFilesAreOpen) {
  // The four blocks below each close files for a different reason. They share the fixture's
  // preview, so one count at the end covers them all.
  const media::PickedFile file = media::PickedFile::inMemory(QStringLiteral("pasted.png"), QByteArray("png"));
  {
    auto model = make(network::Permissions{Permission::sendMessages});
    ready();
    model->apply(current);
    model->pasted(file);
  }
  {
    // All permissions are given here; only the `filesOffered` port is off, which must be enough to
    // stop the paste.
    auto model = make(everything(), false);
    ready();
    model->apply(current);
    model->pasted(file);
  }
  {
    auto model = make();
    ready();
    model->apply(current);
    // Row 2 is the user's own in the default rows, so the edit can begin; the assertion after it
    // makes sure the paste really meets an open edit.
    model->startEdit(*row(2, "me"));
    ASSERT_TRUE(model->editing());
    model->pasted(file);
  }
  {
    auto model = make();
    ready().commandBots = {rollBot()};
    model->apply(current);
    // Opens the form directly, without typing. With it open the attach button goes away too, not
    // just the paste.
    model->pick(rollBot(), rollBot().commands[0]);
    ASSERT_NE(model->commandForm(), nullptr);
    EXPECT_FALSE(model->composerModel()->hasAttach());
    model->pasted(file);
  }
  EXPECT_EQ(preview.shown, 0);
  EXPECT_EQ(count<ChannelChatAttachmentRequested>(), 0);
}

TEST_F(ChannelViewModelTest, ACancelledPreviewPutsTheCaptionAndItsMentionsBack) {
  auto model = make();
  ready();
  model->apply(current);
  composer::ComposerController& field = *model->session().controller();
  // The text is eight characters long, so 8, 8 puts the cursor at its end, right behind "@An",
  // where the mention picker opens.
  field.edit(QStringLiteral("look @An"), 8, 8);
  ASSERT_TRUE(model->mentionPickerShown());
  model->composerModel()->keyEvent(Qt::Key_Return, 0, true, false, false);  // picks Ann
  // The field shows a name while the body holds the token `<@u2>`. The two are compared separately
  // below, since text put back without its mention would look right and send the wrong body.
  ASSERT_EQ(field.body(), QStringLiteral("look <@u2> "));
  const QString shown = field.text();

  model->pasted(media::PickedFile::inMemory(QStringLiteral("a.png"), QByteArray("png")));
  // The preview runs in a coroutine, so its call and what follows it are waited for, not expected
  // as soon as `pasted` returns.
  ASSERT_TRUE(waitUntil([&] { return preview.shown == 1; }));
  EXPECT_EQ(preview.shownText, shown);
  ASSERT_TRUE(waitUntil([&] { return field.text() == shown; }));
  // The token is back in the body, so the mention was restored as a mention and not as the plain
  // letters of the name.
  EXPECT_EQ(field.body(), QStringLiteral("look <@u2> "));
  EXPECT_EQ(count<ChannelChatAttachmentRequested>(), 0);

  // Confirmed: the file goes with its caption and the reply target, which the composer lets go.
  model->startReply(*row(1, "u2"));
  ASSERT_TRUE(model->replying());
  // This caption differs from the text in the field, so the check below proves that the preview's
  // caption is sent and not the field's.
  preview.answer = std::vector<chats::OutgoingAttachment>{
      {media::PickedFile::inMemory(QStringLiteral("a.png"), QByteArray("png")), QStringLiteral("caption")}};
  model->pasted(media::PickedFile::inMemory(QStringLiteral("a.png"), QByteArray("png")));
  ASSERT_TRUE(waitUntil([&] { return count<ChannelChatAttachmentRequested>() == 1; }));
  const auto* sent = lastOf<ChannelChatAttachmentRequested>();
  EXPECT_EQ(sent->bytes, QByteArray("png"));
  EXPECT_EQ(sent->caption, QStringLiteral("caption"));
  ASSERT_TRUE(sent->replyTo);
  // The event carries the quoted row, although by then the composer has dropped its reply and
  // emptied the field.
  EXPECT_EQ(sent->replyTo->id, 1);
  EXPECT_FALSE(model->replying());
  EXPECT_TRUE(field.text().isEmpty());
}

// A command opens its form only once a space follows a name that exactly one command of one bot
// matches; the rest of the text fills the first blank; a selection change alone opens nothing.
TEST_F(ChannelViewModelTest, ACommandTypedInTheFieldOpensItsForm) {
  auto model = make();
  ready().commandBots = {rollBot()};
  model->apply(current);
  EXPECT_EQ(model->composerModel()->hint(), QStringLiteral("Message #general · / for commands"));
  composer::ComposerController& field = *model->session().controller();
  // "/roll" could still become "/rolls", so only the menu shows.
  field.edit(QStringLiteral("/roll"), 5, 5);
  EXPECT_EQ(model->commandForm(), nullptr);
  EXPECT_TRUE(model->slashMenuShown());
  // Same text, cursor moved from 5 to 2: this is the selection change that must open nothing.
  field.edit(QStringLiteral("/roll"), 2, 2);
  EXPECT_EQ(model->commandForm(), nullptr);
  // The space ends the name, which rules out "rolls". The "20" behind it goes into the blank
  // `sides`, a whole number, so the draft is ready with nothing more typed.
  field.edit(QStringLiteral("/roll 20"), 8, 8);
  ASSERT_NE(model->commandForm(), nullptr);
  EXPECT_TRUE(field.text().isEmpty());
  EXPECT_FALSE(model->slashMenuShown());
  // Kept as a copy, because sending closes the form and the event is compared with the draft
  // afterwards.
  const composer::CommandDraft draft = model->commandForm()->draft();
  EXPECT_EQ(draft.command().name, QStringLiteral("roll"));
  EXPECT_TRUE(draft.ready());

  model->commandForm()->send();
  ASSERT_EQ(count<ChannelChatCommandRequested>(), 1);
  EXPECT_EQ(lastOf<ChannelChatCommandRequested>()->draft, draft);
  EXPECT_EQ(model->commandForm(), nullptr);
  // The session must let go of the command as well as the form, or the composer would still count
  // as filling one in.
  EXPECT_FALSE(model->session().command());
}

// The slash menu is offered keys before the mention picker; a key both ignore reaches the field.
TEST_F(ChannelViewModelTest, KeysGoToTheSlashMenuThenThePickerThenTheField) {
  auto model = make();
  ready().commandBots = {rollBot()};
  model->apply(current);
  composer::ComposerController& field = *model->session().controller();
  // "/ro" fits both of the bot's commands, so the menu has a second entry for the Down key to
  // reach.
  field.edit(QStringLiteral("/ro"), 3, 3);
  ASSERT_TRUE(model->slashMenuShown());
  // True means a menu or picker used the key. An empty result means neither wanted it and the
  // field may have it.
  EXPECT_EQ(model->routeKey(Qt::Key_Down, {}, true), std::optional<bool>(true));
  EXPECT_EQ(model->slashMenu()->highlighted(), 1);

  field.edit(QStringLiteral("hey @A"), 6, 6);
  ASSERT_FALSE(model->slashMenuShown());
  ASSERT_TRUE(model->mentionPickerShown());
  EXPECT_EQ(model->routeKey(Qt::Key_Escape, {}, true), std::optional<bool>(true));
  EXPECT_FALSE(model->mentionPickerShown());
  // Escape has just closed the picker and no menu is open, so Return finds no taker; with the
  // picker still open it would have picked a name.
  EXPECT_EQ(model->routeKey(Qt::Key_Return, {}, true), std::nullopt);
}

// Older pages near the oldest end always; newer ones near the newest end only while a newer slice
// exists and no reveal jump runs; nothing before the list is attached.
TEST_F(ChannelViewModelTest, ScrollThresholdsWhileJumping) {
  auto model = make();
  ready().hasNewer = true;
  model->apply(current);
  struct Case {
    double offset;
    bool jumping;
    int older, newer;
  };
  // Offset 0 is the newest end and 1000 the oldest, and each threshold is 200 from its end,
  // inclusive: 800 asks for older pages and 799 does not, 200 asks for newer ones and 201 does
  // not. The last two cases run during a jump: at 0 the newer request is held back, at 900 the
  // older one still goes out.
  const std::vector<Case> cases = {
      {500, false, 0, 0}, {800, false, 1, 0}, {801, false, 1, 0}, {799, false, 0, 0}, {200, false, 0, 1},
      {201, false, 0, 0}, {0, false, 0, 1},   {0, true, 0, 0},    {900, true, 1, 0},
  };
  // At offset 0 with a newer slice this would ask for a page if the list were attached. The one
  // event present is the opening from `make`.
  model->scrolled(0, 1000);
  EXPECT_TRUE(events.size() == 1) << "nothing before the list is attached";
  model->setAttached(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    events.clear();
    // The reveal is set in every case, but its counter rises only in the jumping ones. The counter
    // is what starts a jump, so the other cases stay still.
    show(*model, [&](ChannelChatReady& r) {
      r.reveal = MessageReveal{QStringLiteral("2"), true};
      if (c.jumping) ++r.reveals;
    });
    if (c.jumping) QCoreApplication::processEvents();
    ASSERT_EQ(model->jumping(), c.jumping);
    model->scrolled(c.offset, 1000);
    EXPECT_EQ(count<ChannelChatOlderRequested>(), c.older);
    EXPECT_EQ(count<ChannelChatNewerRequested>(), c.newer);
    // Ends the jump, so that the next case does not inherit it; `show` carries the counter on but
    // does not raise it.
    model->revealFinished();
  }
}

// Reports made as the list moves count once the move is over: the last of them alone.
TEST_F(ChannelViewModelTest, ReportsWhileMovingCountOnTheNextPass) {
  auto model = make();
  model->apply(current);
  model->setAttached(true);
  events.clear();
  // 900 of 1000 is inside the older threshold and 500 is outside. If the first report counted, a
  // page would be asked for on the pass below.
  model->scrolledWhileMoving(900, 1000);
  model->scrolledWhileMoving(500, 1000);
  EXPECT_TRUE(events.empty()) << "not inside the move";
  QCoreApplication::processEvents();
  EXPECT_EQ(count<ChannelChatOlderRequested>(), 0) << "the list moved on before the pass";
  model->scrolledWhileMoving(500, 1000);
  // The other way round: the last report, 850, is within 200 of the end, so the two reports lead
  // to exactly one request.
  model->scrolledWhileMoving(850, 1000);
  QCoreApplication::processEvents();
  EXPECT_EQ(count<ChannelChatOlderRequested>(), 1);
}

TEST_F(ChannelViewModelTest, RevealsScrollToTheRowOrSayTheOriginalIsGone) {
  auto model = make();
  ready().askerLines = {AskerLine{}, AskerLine{}};
  model->apply(current);
  QSignalSpy reveals(model.get(), &ChannelViewModel::revealAt);

  show(*model, [](ChannelChatReady& r) {
    // False says the message was not found: the user gets a toast, and the list is not asked to
    // scroll.
    r.reveal = MessageReveal{QStringLiteral("9"), false};
    ++r.reveals;
  });
  EXPECT_EQ(toasts, QStringList{QStringLiteral("Original message was deleted")});

  // Found: the oldest of three rows sits above two asker lines and the two newer rows.
  show(*model, [](ChannelChatReady& r) {
    r.reveal = MessageReveal{QStringLiteral("1"), true};
    ++r.reveals;
  });
  ASSERT_TRUE(waitUntil([&] { return reveals.size() == 1; }));
  // List places count from the newest end. The two asker lines take 0 and 1, the three rows follow
  // from newest to oldest at 2, 3 and 4, so the row at index 0 stands at 2 + 3 - 0 - 1 = 4.
  EXPECT_EQ(reveals[0][0].toInt(), 2 + 3 - 0 - 1);
  EXPECT_TRUE(model->jumping());
  model->revealFinished();

  // The state carries the reveal on: a later state is no new reveal; the same message asked
  // again is.
  show(*model);
  QCoreApplication::processEvents();
  EXPECT_EQ(reveals.size(), 1);
  // The message is the same as before; the raised counter alone makes this a new request.
  show(*model, [](ChannelChatReady& r) { ++r.reveals; });
  ASSERT_TRUE(waitUntil([&] { return reveals.size() == 2; }));

  // Found, but gone from the rows by the next frame: no scroll.
  show(*model, [](ChannelChatReady& r) {
    r.reveal = MessageReveal{QStringLiteral("3"), true};
    ++r.reveals;
  });
  // Applied before the event loop runs, so the scroll asked for just above is still waiting when
  // row 3 disappears. The count must therefore stay at 2.
  show(*model, [](ChannelChatReady& r) { r.rows = ChannelRows({row(1, "u2")}); });
  QCoreApplication::processEvents();
  EXPECT_EQ(reveals.size(), 2);
}

TEST_F(ChannelViewModelTest, ASendFromAnOlderSliceJumpsToTheNewestEnd) {
  auto model = make();
  ready();
  model->apply(current);
  model->setAttached(true);
  QSignalSpy jumps(model.get(), &ChannelViewModel::toNewestRequested);
  composer::ComposerController& field = *model->session().controller();
  field.edit(QStringLiteral("one"), 3, 3);
  // The newest end is already loaded here, so the send goes out without a jump. This is the
  // counterpart to the second send.
  model->composerModel()->send();
  EXPECT_EQ(count<ChannelChatSendRequested>(), 1);
  EXPECT_EQ(jumps.size(), 0);

  // From here on newer messages exist beyond the held rows, so a sent message would land out of
  // sight unless the list returns to the newest end.
  show(*model, [](ChannelChatReady& r) { r.hasNewer = true; });
  field.edit(QStringLiteral("two"), 3, 3);
  model->startReply(*row(3, "u2"));
  model->composerModel()->send();
  ASSERT_EQ(count<ChannelChatSendRequested>(), 2);
  EXPECT_EQ(jumps.size(), 1);
  const auto* sent = lastOf<ChannelChatSendRequested>();
  EXPECT_EQ(sent->text, QStringLiteral("two"));
  ASSERT_TRUE(sent->replyTo);
  EXPECT_EQ(sent->replyTo->id, 3);
}

TEST_F(ChannelViewModelTest, TheReplyBarNamesTheQuotedSender) {
  auto model = make();
  // The quoted text holds a token, so the reply line must turn `<@me>` into "@Me" through the
  // names of the state.
  ready({row(1, "u2", "see <@me>"), row(2, "me", "mine")});
  model->apply(current);
  model->startReply(*current.ready()->rows.at(0));
  ASSERT_TRUE(model->replying());
  EXPECT_EQ(model->replyAuthor(), QStringLiteral("Ann"));
  EXPECT_FALSE(model->replyByMe());
  EXPECT_EQ(model->replyLine(), QStringLiteral("see @Me"));
  model->startReply(*current.ready()->rows.at(1));
  EXPECT_TRUE(model->replyByMe());
  model->cancelReply();
  EXPECT_FALSE(model->replying());
}

// The composer reads the held rows where they stand, across chunks: Up edits the newest own row,
// and a reply or an edit whose row is deleted in a later state ends.
TEST_F(ChannelViewModelTest, TheComposerFollowsTheHeldRows) {
  auto model = make();
  std::vector<RowRef> rows;
  // Three times a chunk's size, so the rows cannot fit in one chunk. Only id 5 is the user's own.
  // The indexes below need the size to be at least 67, since index 200 is meant to be id 201.
  for (qint64 id = 1; id <= 3 * ChannelRows::kChunkRows; ++id) rows.push_back(row(id, id == 5 ? "me" : "u2"));
  rows.push_back(row(1000, "me", "pending"));
  ChannelChatRow pending = *rows.back();
  // The row is copied, stripped of its id and shared anew, which leaves an own message that is not
  // yet acknowledged at the very end.
  pending.id.reset();
  rows.back() = shareRow(pending);
  ready(rows);
  model->apply(current);

  // The pending row is newer and also the user's own, but without an id it cannot be edited, so
  // the search goes on back to id 5 in the first chunk.
  ASSERT_TRUE(model->session().editLast());
  ASSERT_TRUE(model->session().editing());
  EXPECT_EQ(composer::threadItemId(*model->session().editing()), QStringLiteral("5"));
  model->endEdit();

  model->startReply(*current.ready()->rows.at(200));
  ASSERT_TRUE(model->replying());
  show(*model, [](ChannelChatReady& next) {
    // Deletes a row that is not the one quoted, so the reply must survive; deleting index 200 next
    // is what ends it.
    next.rows = next.rows.with(100, shareRow(next.rows.at(100)->asDeleted(storage::MessageDeletedBy::author)));
  });
  EXPECT_TRUE(model->replying());
  show(*model, [](ChannelChatReady& next) {
    next.rows = next.rows.with(200, shareRow(next.rows.at(200)->asDeleted(storage::MessageDeletedBy::author)));
  });
  EXPECT_FALSE(model->replying());

  ASSERT_TRUE(model->session().editLast());
  show(*model, [](ChannelChatReady& next) {
    // Index 4 is id 5, the row being edited. Once it is deleted, only the pending row is left of
    // the user's own, so `editLast` finds nothing to open.
    next.rows = next.rows.with(4, shareRow(next.rows.at(4)->asDeleted(storage::MessageDeletedBy::author)));
  });
  EXPECT_FALSE(model->editing());
  EXPECT_FALSE(model->session().editLast());
}

TEST_F(ChannelViewModelTest, EditDraftsTurnTokensBackIntoNames) {
  auto model = make();
  ready({row(1, "me", "hi <@u2>")});
  model->apply(current);
  ChannelChatComposer adapter(*model);
  const composer::ComposerDraft draft = adapter.draftOf(QStringLiteral("hi <@u2>"));
  EXPECT_EQ(draft.text, QStringLiteral("hi @Ann"));
  ASSERT_EQ(draft.picks.size(), 1);
  // The pick ties the shown name to its token; from "@Ann" alone the user meant could not be told.
  EXPECT_EQ(draft.picks[0].token, QStringLiteral("<@u2>"));
}

TEST_F(ChannelViewModelTest, RoomBotsOnlyWhereTheServerSeatsBots) {
  ChannelChatState state;
  EXPECT_FALSE(roomBotsOf(state));
  ChannelChatReady r;
  // Three bots, each labelled from a different place: the first from `names`, the second from
  // `senderNames`, and the third, known to neither, by a short form of its id.
  r.readAllHere = {QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3abcdef-0000")};
  r.names = {{"b1", "Roster"}};
  r.senderNames = {{"b2", "Sender"}};
  state = ChannelChatState{1, r};
  EXPECT_FALSE(roomBotsOf(state)) << "no seated bots";
  // One seated bot is enough to give a list, and the list covers all of `readAllHere`, not just
  // the seated one.
  r.seatedBots = {QStringLiteral("b1")};
  state = ChannelChatState{2, r};
  const std::optional<QStringList> labels = roomBotsOf(state);
  ASSERT_TRUE(labels);
  ASSERT_EQ(labels->size(), 3);
  EXPECT_EQ((*labels)[0], QStringLiteral("Roster"));
  EXPECT_EQ((*labels)[1], QStringLiteral("Sender"));
  EXPECT_EQ((*labels)[2], identity::shortUserLabel(QStringLiteral("b3abcdef-0000")));
}

// The verbs of a row by its state, in the shared menu order, and its reactions.
TEST_F(ChannelViewModelTest, ARowsVerbsFollowItsState) {
  // Set before `make`, which copies it into the ports.
  ports_copy = [this](const QString& text) { copied << text; };
  auto model = make();
  ChannelChatRow mine = *row(2, "me", QStringLiteral("see <@u2>"));
  // Each variant is copied from the one before, so the failed file and the upload also lack an id.
  // That is why neither offers reply, edit or delete.
  ChannelChatRow pending = mine;
  pending.id.reset();
  pending.clientMsgId = QStringLiteral("cid-1");
  ChannelChatRow failedFile = pending;
  failedFile.clientMsgId = QStringLiteral("cid-2");
  failedFile.failed = true;
  failedFile.uploadId = QStringLiteral("up-2");
  failedFile.attachment = network::ChannelAttachmentDescriptor{};
  failedFile.attachment->storageKey = QStringLiteral("com/k");
  ChannelChatRow uploading = failedFile;
  uploading.clientMsgId = QStringLiteral("cid-3");
  // The copy brought the failure with it; left set, the row would be both failed and uploading.
  uploading.failed = false;
  uploading.uploading = true;
  ChannelChatRow theirs = *row(3, "u2");
  // Two people reacted and the user is one of them, which is why the toggle further down asks for
  // removal.
  theirs.reactions = {network::ChannelReaction{QStringLiteral("👍"), 2, true}};
  ready({shareRow(mine), shareRow(pending), shareRow(failedFile), shareRow(uploading), shareRow(theirs)});
  model->apply(current);
  const auto keysOf = [&](const ChannelChatRow& r) {
    QStringList keys;
    for (const design::RowAction& a : model->actionsOf(shareRow(r)).menu) keys << a.key;
    return keys.join(QLatin1Char(','));
  };
  struct Case {
    const char* what;
    const ChannelChatRow* row;
    const char* keys;
    bool reactions;
  };
  const Case cases[] = {
      {"an own sent row", &mine, "message-menu-reply,message-menu-copy,message-menu-edit,message-menu-delete", true},
      {"a pending row: copy only", &pending, "message-menu-copy", false},
      {"a failed file", &failedFile, "message-menu-copy,message-menu-retry", false},
      {"an uploading file", &uploading, "message-menu-copy,message-menu-cancel-upload", false},
      {"another's row", &theirs, "message-menu-reply,message-menu-copy", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(keysOf(*c.row), QString::fromLatin1(c.keys));
    // Reactions need an acknowledged message: the three rows without an id have none.
    EXPECT_EQ(model->actionsOf(shareRow(*c.row)).reactions.has_value(), c.reactions);
  }
  // Copy text is the plain text; the user's own reaction is taken back.
  const design::MessageActions actions = model->actionsOf(current.ready()->rows.at(0));
  for (const design::RowAction& a : actions.menu)
    if (a.key == QLatin1String("message-menu-copy")) a.onSelected();
  // The stored text is "see <@u2>"; the copied text carries the name, so no token reaches the
  // clipboard.
  EXPECT_EQ(copied, QStringList{QStringLiteral("see @Ann")});
  const design::MessageActions reactions = model->actionsOf(current.ready()->rows.at(4));
  reactions.reactions->toggle(QStringLiteral("👍"));
  const auto* react = lastOf<ChannelChatReactRequested>();
  ASSERT_NE(react, nullptr);
  EXPECT_EQ(react->emoji, QStringLiteral("👍"));
  EXPECT_FALSE(react->on);
  // Without add_reactions the chips may be joined by nobody, but taken back.
  model->setArgs([&] {
    navigation::ChannelRouteArgs args = model->args();
    args.permissions = network::Permissions{Permission::sendMessages};
    return args;
  }());
  const design::MessageActions barred = model->actionsOf(current.ready()->rows.at(4));
  ASSERT_TRUE(barred.reactions) << "the chips of a message with reactions stay";
  EXPECT_FALSE(barred.reactions->canReact);
  EXPECT_TRUE(barred.reactions->isMine(QStringLiteral("👍")));
  // The button that adds a new reaction goes away, while the chips already on the message stay.
  for (const design::RowAction& glyph : barred.glyphs) EXPECT_NE(glyph.key, QStringLiteral("message-menu-react"));
}

// "Report" is offered for others' messages that the service holds, and names the message and its sender.
TEST_F(ChannelViewModelTest, OnlyOthersAcknowledgedMessagesCanBeReported) {
  QStringList reported;
  // Puts each report on one line, with a dash for a missing name or handle, so the two reports can
  // be compared as plain strings.
  ports_report = [&](QString messageId, QString senderId, bool isBot, std::optional<QString> name,
                     std::optional<QString> handle) {
    reported << QStringList{messageId, senderId, isBot ? "bot" : "person", name.value_or("-"), handle.value_or("-")}
                    .join(QLatin1Char(' '));
  };
  auto model = make();
  ChannelChatRow theirs = *row(3, "u2");
  ChannelChatRow bots = *row(4, "b1");
  ChannelChatRow mine = *row(5, "me");
  ChannelChatRow pending = theirs;
  pending.id.reset();
  ChannelChatRow deleted = theirs.asDeleted(storage::MessageDeletedBy::author);
  ChannelChatRow notice = *row(6, "b1");
  notice.kind = network::ChannelMessageKind::botAdded;
  ChannelChatRow whisper = bots;
  whisper.isPrivate = true;
  // Only two rows are put in the state; the other variants go straight to `actionsOf`, which
  // judges the row it is given.
  ChannelChatReady& shown = ready({shareRow(theirs), shareRow(bots)});
  shown.bots = {QStringLiteral("b1")};
  shown.handles = {{"u2", "ann"}};
  model->apply(current);
  const auto reportOf = [&](const ChannelChatRow& r) -> std::function<void()> {
    for (const design::RowAction& a : model->actionsOf(shareRow(r)).menu)
      if (a.key == QLatin1String("message-menu-report")) return a.onSelected;
    // An empty function stands for "no such entry", so the cases below can test it as a bool.
    return {};
  };
  const struct {
    const char* what;
    const ChannelChatRow* row;
    bool offered;
  } cases[] = {{"another's", &theirs, true},         {"a bot's", &bots, true},       {"an own", &mine, false},
               {"a pending", &pending, false},       {"a deleted", &deleted, false}, {"a notice", &notice, false},
               {"a private answer", &whisper, false}};
  for (const auto& c : cases) EXPECT_EQ(bool(reportOf(*c.row)), c.offered) << c.what;
  reportOf(theirs)();
  reportOf(bots)();
  // The state has a name and a handle for u2 but neither for b1, hence the two dashes. "bot" comes
  // from the state's `bots`, not from the row.
  EXPECT_EQ(reported, (QStringList{"3 u2 person Ann ann", "4 b1 bot - -"}));

  // Without the report sheet there is no entry at all.
  ports_report = {};
  // A second model is needed, because the first keeps the report function it was built with.
  auto plain = make();
  plain->apply(current);
  for (const design::RowAction& a : plain->actionsOf(shareRow(theirs)).menu)
    EXPECT_NE(a.key, QLatin1String("message-menu-report"));
}

TEST_F(ChannelViewModelTest, AFailureOffersTryAgain) {
  auto model = make();
  // The failure holds a function of the texts and not a finished line, so the wording is made by
  // the model from its own language.
  current = ChannelChatState{++serial,
                             ChannelChatFailure{[](const l10n::AppLocalizations&) { return QStringLiteral("down"); }}};
  model->apply(current);
  EXPECT_TRUE(model->failed());
  EXPECT_EQ(model->failureLine(), QStringLiteral("down"));
  model->tryAgain();
  // One opening from `make` and one from the retry.
  EXPECT_EQ(count<ChannelChatOpened>(), 2);
}

}  // namespace
}  // namespace ravok::servers
