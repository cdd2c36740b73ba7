// The text channel's view offscreen (failing on any QML warning): a thread with every row kind,
// the composer blocked and open, and the mention picker driven by keys in the field; and its
// pictures.

#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QScopeGuard>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>
#include <map>

#include "app/features/servers/members_fakes.h"
#include "core/media/bounded_image.h"
#include "features/servers/channel_chat/channel_view_model.h"
#include "features/servers/views/server_user_cards.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "support/fake_media_platform.h"
#include "support/fake_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"
#include "support/view_probes.h"
#include "support/view_stage.h"

namespace ravok::servers {
namespace {

using network::Permission;
using ravok::test::QmlHarness;
using ravok::test::waitUntil;

// Drives the real channel view in an offscreen window, with the fixture standing in for the code
// that holds the channel's state. A test calls load() to make the view model and the QML harness,
// then show() to hand over a state, and looks items up by object name. State goes down through
// `current` and apply(), and what the view asks for comes back as entries in `events`, which
// `answer` may react to by showing a new state. Most threads start from everyKind() and are
// trimmed from there. The card tests put the same view under a card host and read which card a
// click opened from a recording presenter.
const QUrl kView(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/ChannelView.qml"));

// Ends a preview at once with no value, so the model gets no attachments from it and no test has
// to wait on a dialog.
class NoPreview final : public chats::MediaPreviewDoor {
 public:
  QCoro::Task<std::optional<std::vector<chats::OutgoingAttachment>>> present(QString,
                                                                             QList<media::PickedFile>) override {
    co_return std::nullopt;
  }
};

// `minute` counts from one fixed moment in UTC, so times and their order repeat on every run:
// minute 2 gives 1'700'000'120. Callers change the returned row before sharing it.
ChannelChatRow message(qint64 id, const QString& sender, const QString& text, qint64 minute) {
  ChannelChatRow r;
  r.id = id;
  r.senderId = sender;
  r.text = text;
  r.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + minute * 60, Qt::UTC);
  return r;
}

// A thread of every kind of row, oldest first.
ChannelChatReady everyKind() {
  // Tests reach into this list by position and by id: rows.at(1) is message 2 from Ann and
  // rows.at(3) is message 4 from "me". Keep that order, or add new rows at the end, where only the
  // count in the first test needs raising.
  std::vector<RowRef> rows;
  ChannelChatRow added = message(1, "u1", {}, 0);
  added.kind = network::ChannelMessageKind::botAdded;
  added.botId = QStringLiteral("b1");
  added.readAll = true;
  rows.push_back(shareRow(added));
  rows.push_back(shareRow(message(2, "u1", QStringLiteral("Morning, everyone! Standup notes are in the doc."), 1)));
  ChannelChatRow release = message(3, "u1", QStringLiteral("And the release is on Friday."), 2);
  release.reactions = {network::ChannelReaction{QStringLiteral("🎉"), 3, true},
                       network::ChannelReaction{QStringLiteral("👍"), 1, false}};
  rows.push_back(shareRow(release));
  ChannelChatRow edited = message(4, "me", QStringLiteral("Thanks <@u1>, I'll have a look."), 3);
  edited.editedAt = edited.createdAt;
  edited.replyTo = network::ChannelQuote{};
  // The quote names message 2, which stands in this same thread, so a tap on it has a row to
  // reveal. Its text is only the start of that message.
  edited.replyTo->id = 2;
  edited.replyTo->fromUser = QStringLiteral("u1");
  edited.replyTo->text = QStringLiteral("Morning, everyone!");
  rows.push_back(shareRow(edited));
  ChannelChatRow answer = message(5, "b1", QStringLiteral("You rolled 17."), 4);
  answer.usedBy = QStringLiteral("me");
  answer.usedCommand = QStringLiteral("roll");
  rows.push_back(shareRow(answer));
  ChannelChatRow gone = message(6, "u2", {}, 5);
  gone.deletedBy = storage::MessageDeletedBy::moderator;
  rows.push_back(shareRow(gone));
  ChannelChatRow unreadable = message(7, "u2", {}, 6);
  unreadable.unreadable = true;
  rows.push_back(shareRow(unreadable));
  ChannelChatRow forwarded = message(8, "u2", QStringLiteral("Passing this on: @ravok_team ships today"), 7);
  forwarded.forwarded = true;
  rows.push_back(shareRow(forwarded));
  ChannelChatRow photo = message(9, "u2", QStringLiteral("The whiteboard from today"), 8);
  photo.attachment = network::ChannelAttachmentDescriptor{};
  // This key is the one the fixture's localFile port knows. The picture counts as stored on disk
  // only when a test has filled `storedPhoto`.
  photo.attachment->storageKey = QStringLiteral("com/3f1c");
  photo.attachment->kind = QStringLiteral("image");
  photo.attachment->filename = QStringLiteral("whiteboard.jpg");
  photo.attachment->width = 1600;
  photo.attachment->height = 1200;
  photo.attachment->blurhash = QStringLiteral("LEHV6nWB2yk8pyo0adR*.7kCMdnj");
  rows.push_back(shareRow(photo));
  ChannelChatRow failed;
  // A row that was not sent has no id, so its item is looked up by the client's id instead, as
  // "channel-row-cid-1".
  failed.clientMsgId = QStringLiteral("cid-1");
  failed.senderId = QStringLiteral("me");
  failed.text = QStringLiteral("This one did not go out");
  failed.failed = true;
  failed.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + 9 * 60, Qt::UTC);
  rows.push_back(shareRow(failed));
  // Copied from the failed row, so sender and time are the same; the client id must change, or two
  // rows would share one key.
  ChannelChatRow pending = failed;
  pending.clientMsgId = QStringLiteral("cid-2");
  pending.failed = false;
  pending.text = QStringLiteral("Sending…");
  rows.push_back(shareRow(pending));

  ChannelChatReady ready;
  ready.rows = ChannelRows(rows);
  ready.myUserId = QStringLiteral("me");
  ready.names = {{"u1", "Ann Lee"}, {"u2", "Bora"}, {"me", "Deniz"}, {"b1", "Dice"}};
  ready.handles = {{"u1", "ann"}, {"u2", "bora"}, {"me", "deniz"}};
  ready.nameColors = {{"u1", 0x3B82F6}};
  ready.bots = {QStringLiteral("b1")};
  ready.seatedBots = {QStringLiteral("b1")};
  ready.readAllHere = {QStringLiteral("b1")};
  // Tests that need a thread at rest, or an exact picture of what is loading, switch this off
  // again before show().
  ready.loadingOlder = true;
  AskerLine line;
  line.clientCmdId = QStringLiteral("a1");
  line.botName = QStringLiteral("Dice");
  line.command = QStringLiteral("roll");
  ready.askerLines = {line};
  return ready;
}

// Holds the parts that the view model and the QML engine use while a test runs. The order of the
// members matters: they are destroyed from last to first, so the harness goes before the model,
// and the model before the preview, platform, state and presenter handed to it.
class ChannelViewTest : public ::testing::Test {
 protected:
  // Runs before any model is made, so the texts looked up through the stage are the English ones.
  ChannelViewTest() { stage.translations.install(QStringLiteral("en")); }

  std::unique_ptr<ChannelViewModel> make(std::optional<network::Permissions> permissions) {
    // The model reads its state through a reference to `current`, so a state shown later is seen
    // without making new ports.
    ChannelViewPorts ports([this]() -> const ChannelChatState& { return current; },
                           [this](ChannelChatEvent event) {
                             // Recorded before it is answered, so an answer that calls show() from
                             // in here already finds its event in the list. An unset `answer` is
                             // skipped.
                             events.push_back(event);
                             if (answer) answer(event);
                           },
                           preview, platform, [](const QString&) {});
    ports.filesOffered = true;
    ports.faces = &stage.services;
    ChannelTilePorts tiles;
    // Looked up at call time, so what counts is the value `storedPhoto` has when a tile asks.
    // Every other key has no local file.
    tiles.localFile = [this](const QString& key, const media::MediaOwner&) {
      return key == QLatin1String("com/3f1c") ? storedPhoto : std::optional<QString>();
    };
    // The clock stands at minute 0 of message(), so nothing in a tile depends on the day the test
    // runs.
    tiles.now = [] { return QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC); };
    ports.tiles = tiles;
    navigation::ChannelRouteArgs args;
    args.serverId = QStringLiteral("s1");
    args.channelId = QStringLiteral("c1");
    args.channelName = QStringLiteral("general");
    // An empty optional means the permissions are not given, which the composer tests use to get a
    // blocked field.
    args.permissions = std::move(permissions);
    auto model = std::make_unique<ChannelViewModel>(std::move(ports), l10n::AppLocalizations::lookup("en"), args, true,
                                                    &presenter);
    model->start();
    return model;
  }
  void show(ChannelViewModel& model, ChannelChatReady ready) {
    // The state is stored before it is applied, so a read through the port during apply() finds
    // the new one. The serial is raised first, so the first state has 1 and no two share a number.
    // `ready` is taken by value, which lets a test keep its own copy, alter it and show it again.
    current = ChannelChatState{++serial, std::move(ready)};
    model.apply(current);
  }
  void typeKeys(const char* text) {
    // Sends one key click per byte, so the text must be plain ASCII. The keys go to whatever has
    // focus in the window, so give the field focus first.
    for (const char* c = text; *c; ++c) QTest::keyClick(harness->window(), *c);
  }
  // Needs load() to have run, since it asks the harness.
  QQuickItem* field() { return harness->find<QQuickItem>(QStringLiteral("composer-field")); }

  ravok::test::ViewStage stage;
  ravok::test::FakeOverlayPresenter presenter;
  // Empty means that the photo row has no file on disk and shows its blurhash and download button.
  // Set it before the state is shown.
  std::optional<QString> storedPhoto;
  ChannelChatState current;
  quint64 serial = 0;
  // Grows for the whole test and is not cleared between steps, so a count taken later includes
  // earlier events.
  std::vector<ChannelChatEvent> events;
  // Answers an event as the holder would, at once (a page from a history that answers in no time).
  std::function<void(const ChannelChatEvent&)> answer;
  NoPreview preview;
  ravok::test::FakeMediaPlatform platform{QDir::tempPath()};
  std::unique_ptr<ChannelViewModel> model;
  std::unique_ptr<QmlHarness> harness;

  void load(std::optional<network::Permissions> permissions = network::Permissions{
                Permission::sendMessages, Permission::attachFiles, Permission::addReactions}) {
    // Assigning here destroys any earlier model first. A test that loads twice must reset the
    // harness before that, or the old view would still be bound to a model that is gone.
    model = make(std::move(permissions));
    harness = std::make_unique<QmlHarness>();
    // Added before the view is loaded, so picture URLs in the QML find their provider from the
    // start. The engine takes ownership of it, which is why it is a plain `new`.
    harness->engine().addImageProvider(QString::fromLatin1(media::BoundedImageProvider::kProviderId),
                                       new media::BoundedImageProvider);
    ASSERT_NE(harness->load(kView, {{"viewModel", QVariant::fromValue(model.get())}}, QSize(900, 760)), nullptr);
  }
  void TearDown() override {
    // The view goes first because its bindings read the model; the other way round they would be
    // evaluated against a deleted object.
    harness.reset();
    model.reset();
  }
};

TEST_F(ChannelViewTest, AThreadWithEveryRowKind) {
  load();
  EXPECT_TRUE(harness->find<QQuickItem>(QStringLiteral("channel-view"))->isVisible());
  show(*model, everyKind());
  QCoreApplication::processEvents();
  auto* list = harness->find<QQuickItem>(QStringLiteral("channel-thread"));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  // Eleven is the number of rows everyKind() pushes; the other three entries are added around them
  // in the list. A new row kind means raising the 11.
  EXPECT_EQ(list->property("count").toInt(), 1 + 11 + 1 + 1);
  // One name for each thing that could fail to be drawn: among them the deleted row (6), the
  // forwarded one (8), the photo (9), and the failed one, which has only a client id. The blurhash
  // and the download button are expected because no file is stored here.
  for (const char* key : {"asker-line-a1", "channel-row-8", "channel-row-cid-1", "channel-row-6", "channel-row-9",
                          "channel-photo-download", "channel-blurhash", "reaction-chips"}) {
    EXPECT_NE(harness->find(QString::fromLatin1(key)), nullptr) << key;
  }
  EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join('\n').toStdString();
}

// A reveal scrolls the old message into view and lights it; the jump then ends.
TEST_F(ChannelViewTest, ARevealBringsTheMessageIntoViewAndLightsIt) {
  load();
  ChannelChatReady ready = everyKind();
  std::vector<RowRef> rows;
  // One line a minute from two senders in turn, far more than a 760 pixel high window can hold, so
  // the early rows lie well outside it.
  for (qint64 id = 1; id <= 120; ++id) {
    rows.push_back(shareRow(message(id, id % 2 ? "u1" : "u2", QStringLiteral("Line %1").arg(id), id)));
  }
  ready.rows = ChannelRows(rows);
  ready.loadingOlder = false;
  show(*model, ready);
  QCoreApplication::processEvents();
  // The list builds items only near its viewport, so a missing item proves that row 3 was not
  // there before the reveal. Without this check the later lookup could pass with no scrolling at
  // all.
  EXPECT_EQ(harness->find(QStringLiteral("channel-row-3")), nullptr) << "far above the viewport";
  // The reveal names its message by text although row ids are numbers, and the count is raised
  // together with it.
  ready.reveal = MessageReveal{QStringLiteral("3"), true};
  ready.reveals = 1;
  show(*model, ready);
  // Scrolling and lighting may need several turns of the event loop, so the model is polled; the
  // item is looked up only once its row is lit.
  ASSERT_TRUE(waitUntil([&] { return model->messages()->litId() == QStringLiteral("3"); }));
  EXPECT_FALSE(model->jumping());
  auto* lit = harness->find<QQuickItem>(QStringLiteral("channel-row-3"));
  ASSERT_NE(lit, nullptr);
  EXPECT_TRUE(lit->property("lit").toBool());
}

// Moving the list to its oldest end asks for an older page (the list reports where it stands once
// it has moved), and a page that comes in at once, the loading ring first, leaves the rows on
// screen on the items they had.
TEST_F(ChannelViewTest, ReachingTheOldestEndTakesAnOlderPageInUnderTheRowsOnScreen) {
  load();
  // Both ends are included, so 101 to 220 gives 120 rows. The id also serves as the minute, which
  // keeps the order of ids and of times the same when two ranges are joined.
  const auto rowsOf = [](qint64 from, qint64 to) {
    std::vector<RowRef> rows;
    for (qint64 id = from; id <= to; ++id) {
      rows.push_back(shareRow(message(id, id % 2 ? "u1" : "u2", QStringLiteral("Line %1").arg(id), id)));
    }
    return rows;
  };
  ChannelChatReady ready = everyKind();
  // Without asker lines and the loading ring, the change in the row count comes from the older
  // page.
  ready.askerLines.clear();
  ready.loadingOlder = false;
  ready.rows = ChannelRows(rowsOf(101, 220));
  show(*model, ready);
  auto* list = harness->find<QQuickItem>(QStringLiteral("channel-thread"));
  ASSERT_NE(list, nullptr);
  // The position at which the oldest end is in view. A list's origin moves as rows are added in
  // front or their heights become known, so it is read afresh on each call. With an origin of
  // -5000 and a margin of 8, the top is -5008.
  const auto top = [list] { return list->property("originY").toReal() - list->property("topMargin").toReal(); };
  // The rows drawn in the list's viewport, by key.
  const auto onScreen = [&] {
    std::map<QString, QQuickItem*> items;
    for (QQuickItem* item : list->property("contentItem").value<QQuickItem*>()->childItems()) {
      const QString name = item->objectName();
      if (!name.startsWith(QLatin1String("channel-row-")) || !item->isVisible()) continue;
      // Positions are compared in the list's own coordinates, since content coordinates shift with
      // scrolling. A row counts when any part of it shows: in a list 700 high, one from 690 to 730
      // is in, and one from 700 to 740 is out.
      const QRectF box = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
      if (box.bottom() > 0 && box.top() < list->height()) items.emplace(name, item);
    }
    return items;
  };
  // Stops 300 pixels short of the oldest end, so that the later move to the very top is small and
  // most rows on screen stay there.
  list->setProperty("contentY", top() + 300);
  QCoreApplication::processEvents();
  ASSERT_TRUE(waitUntil([&] { return !onScreen().empty(); }));
  const std::map<QString, QQuickItem*> before = onScreen();
  // Installed only after the first move, so a request raised by that move gets no page. The size
  // check lets one page in: the thread has 120 rows before it and 170 after, and further requests
  // are ignored.
  answer = [&](const ChannelChatEvent& event) {
    if (!std::holds_alternative<ChannelChatOlderRequested>(event) || ready.rows.size() > 120) return;
    ready.rowsFresh = false;
    ready.loadingOlder = true;
    // The ring is shown as a state of its own, so the list takes two changes at its old end one
    // after the other, both while the view is still raising the event.
    show(*model, ready);
    ready.loadingOlder = false;
    // The older rows, 51 to 100, come first and the present ones are put after them, since a
    // thread is listed oldest first.
    std::vector<RowRef> rows = rowsOf(51, 100);
    for (const RowRef& row : ready.rows.toVector()) rows.push_back(row);
    ready.rows = ChannelRows(rows);
    show(*model, ready);
  };

  list->setProperty("contentY", top());
  ASSERT_TRUE(waitUntil([&] { return model->messages()->rowCount() > 120 + 1; }));
  QCoreApplication::processEvents();
  const std::map<QString, QQuickItem*> after = onScreen();
  // Only rows seen both before and after are compared. The same key must still be on the same
  // item: a list that rebuilt its rows would show the same text on new items and fail here.
  int kept = 0;
  for (const auto& [key, item] : after) {
    const auto was = before.find(key);
    if (was == before.end()) continue;
    ++kept;
    EXPECT_EQ(was->second, item) << key.toStdString();
  }
  // Guards the loop above, which would pass without checking anything if no row had stayed on
  // screen.
  EXPECT_GT(kept, 3) << "the move is shorter than the viewport";
  EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join('\n').toStdString();
}

// The reply and editing bars stand over the field; a failed row's tap, a quote's tap and an asker
// line's dismissal reach the holder.
TEST_F(ChannelViewTest, BarsAndTapsReachTheHolder) {
  load();
  ChannelChatReady ready = everyKind();
  ready.loadingOlder = false;
  // Unlike the failed row "cid-1", this one has `pending` cleared and carries no time. The test
  // expects a retry here to raise an event, and a retry on "cid-1" to raise none.
  ChannelChatRow staged;
  staged.clientMsgId = QStringLiteral("cid-9");
  staged.senderId = QStringLiteral("me");
  staged.text = QStringLiteral("retry me");
  staged.failed = true;
  staged.pending = false;
  ready.rows = ready.rows.appended(shareRow(staged));
  show(*model, ready);
  QCoreApplication::processEvents();

  model->startReply(*ready.rows.at(1));
  QCoreApplication::processEvents();
  auto* bar = harness->find<QQuickItem>(QStringLiteral("reply-bar"));
  auto* editingBar = harness->find<QQuickItem>(QStringLiteral("editing-bar"));
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(editingBar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->property("authorLabel").toString(), QStringLiteral("Ann Lee"));
  // Editing starts while the reply is still staged, which checks that the editing bar takes the
  // reply bar's place and the two are not shown together.
  model->startEdit(*ready.rows.at(3));
  EXPECT_TRUE(editingBar->isVisible());
  EXPECT_FALSE(bar->isVisible());
  model->endEdit();
  EXPECT_FALSE(editingBar->isVisible());
  model->cancelReply();
  EXPECT_FALSE(bar->isVisible());

  // Counts over all events since the test began, so an expected total must include those of
  // earlier steps.
  const auto count = [&](auto probe) { return std::count_if(events.begin(), events.end(), probe); };
  auto* failed = harness->find<QQuickItem>(QStringLiteral("channel-row-cid-9"));
  ASSERT_NE(failed, nullptr);
  // The row's signal is raised by name, so the check covers the path from the row to the holder
  // and does not depend on where the row is drawn.
  QMetaObject::invokeMethod(failed, "retryRequested");
  EXPECT_EQ(count([](const auto& e) { return std::holds_alternative<ChannelChatAttachmentRetried>(e); }), 1);
  auto* notRetryable = harness->find<QQuickItem>(QStringLiteral("channel-row-cid-1"));
  ASSERT_NE(notRetryable, nullptr);
  QMetaObject::invokeMethod(notRetryable, "retryRequested");
  // Still 1, the event of the row before: this retry added none.
  EXPECT_EQ(count([](const auto& e) { return std::holds_alternative<ChannelChatAttachmentRetried>(e); }), 1);

  QMetaObject::invokeMethod(harness->find(QStringLiteral("channel-row-4")), "quoteTapped", Q_ARG(QString, "2"));
  ASSERT_EQ(count([](const auto& e) { return std::holds_alternative<ChannelChatRevealRequested>(e); }), 1);

  QMetaObject::invokeMethod(harness->find(QStringLiteral("asker-line-a1")), "dismissed");
  EXPECT_EQ(count([](const auto& e) { return std::holds_alternative<ChannelChatAskerLineDismissed>(e); }), 1);
}

// Only an asker line that failed offers Dismiss; a private answer is the bot's message inside the box
// that says only the asker sees it, and its Dismiss reaches the holder.
TEST_F(ChannelViewTest, FailedAskerLinesAndPrivateAnswersOfferDismiss) {
  load();
  ChannelChatReady ready = everyKind();
  ready.loadingOlder = false;
  // A copy of the first line with its own id and a failed state; "a1" keeps its default state and
  // serves as the counterexample.
  AskerLine unanswered = ready.askerLines.first();
  unanswered.clientCmdId = QStringLiteral("a2");
  unanswered.state = AskerLineState::noAnswer;
  ready.askerLines.append(unanswered);
  ChannelChatRow answer = message(0, "b1", QStringLiteral("Only for you: 4"), 12);
  // message() has to be given an id, so the 0 is taken away again here: a private answer is a row
  // without one.
  answer.id.reset();
  answer.isPrivate = true;
  answer.usedBy = QStringLiteral("me");
  answer.usedCommand = QStringLiteral("roll");
  ready.rows = ready.rows.appended(shareRow(answer));
  show(*model, ready);
  QCoreApplication::processEvents();

  // The button exists in both asker lines and only its visibility differs, so callers check for
  // null first and then for visibility. The private answer uses the same button name, so this
  // finds that one too.
  const auto dismissOf = [&](const char* key) {
    QQuickItem* line = harness->find<QQuickItem>(QString::fromLatin1(key));
    return line ? line->findChild<QQuickItem*>(QStringLiteral("command-dismiss")) : nullptr;
  };
  ASSERT_NE(dismissOf("asker-line-a1"), nullptr);
  EXPECT_FALSE(dismissOf("asker-line-a1")->isVisible());
  ASSERT_NE(dismissOf("asker-line-a2"), nullptr);
  EXPECT_TRUE(dismissOf("asker-line-a2")->isVisible());

  QQuickItem* box = dismissOf("channel-private-answer");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  QQuickItem* inside = harness->find<QQuickItem>(QStringLiteral("channel-private-answer"));
  QQuickItem* said = inside->findChild<QQuickItem*>(QStringLiteral("channel-private-answer-text"));
  ASSERT_NE(said, nullptr) << "the answer drawn inside the box";
  EXPECT_EQ(said->property("text").toString(), QStringLiteral("Only for you: 4"));
  // A real click through the window, aimed 6 pixels inside the button's corner, so it also fails
  // if something else lies over the button.
  QTest::mouseClick(harness->window(), Qt::LeftButton, {}, box->mapToScene(QPointF(6, 6)).toPoint());
  const auto dismissed = std::find_if(events.begin(), events.end(), [](const ChannelChatEvent& e) {
    return std::holds_alternative<ChannelChatPrivateAnswerDismissed>(e);
  });
  ASSERT_NE(dismissed, events.end());
  // The row has no id to compare, so its text tells that the event carries the right answer.
  EXPECT_EQ(std::get<ChannelChatPrivateAnswerDismissed>(*dismissed).row->text, QStringLiteral("Only for you: 4"));
  EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join('\n').toStdString();
}

// The command form takes the composer's place, also where the view itself was made by another
// file's Repeater (as the workspace makes it); closed, the composer is back and nothing reads the
// form's model as it goes.
TEST_F(ChannelViewTest, TheCommandFormStandsInTheComposersPlaceWhereverTheViewIsMade) {
  // Does not use load(), which makes the view directly; here a Repeater has to create it. The
  // Repeater's list has the view model as its one entry, and the delegate receives it as
  // `modelData`.
  model = make(network::Permissions{Permission::sendMessages});
  harness = std::make_unique<QmlHarness>();
  ASSERT_NE(harness->loadInline("import QtQuick\nimport Ravok.Features.Servers\n"
                                "Item { id: root; required property ChannelViewModel view\n"
                                "  Repeater { model: [root.view]\n"
                                "    delegate: ChannelView { required property ChannelViewModel modelData\n"
                                "      width: 900; height: 700; viewModel: modelData } } }",
                                {{"view", QVariant::fromValue(model.get())}}, QSize(900, 700)),
            nullptr);
  ChannelChatReady ready = everyKind();
  CommandBot dice("b1", "Dice");
  dice.commands = {BotCommand{"roll", {CommandBlank{"sides", "", BlankKind::wholeNumber, true, {}}}}};
  ready.commandBots = {dice};
  show(*model, ready);
  model->pick(dice, dice.commands.first());
  ASSERT_TRUE(waitUntil([&] {
    auto* form = harness->find<QQuickItem>(QStringLiteral("command-form"));
    return form && form->isVisible();
  }));
  EXPECT_FALSE(harness->find<QQuickItem>(QStringLiteral("channel-composer"))->isVisible());
  // Closed through the form's own model, by name, as opposed to closeCommand() on the view model
  // in a later test.
  QMetaObject::invokeMethod(model->commandForm(), "close");
  ASSERT_TRUE(waitUntil([&] { return harness->find<QQuickItem>(QStringLiteral("channel-composer"))->isVisible(); }));
  // Objects released with deleteLater() are not sure to go during processEvents() alone, so their
  // deletion is delivered by hand. It is repeated because one deletion can queue another. A
  // binding that still reads the form's model then shows up as a warning below.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join('\n').toStdString();
}

TEST_F(ChannelViewTest, TheComposerIsBlockedWithoutSendMessagesAndOpensWhenGiven) {
  load(std::nullopt);
  show(*model, everyKind());
  ASSERT_NE(field(), nullptr);
  EXPECT_FALSE(field()->isEnabled());
  // The button may be either absent or hidden; the null check comes first, so the second lookup is
  // used only when there is an item.
  EXPECT_EQ(harness->find(QStringLiteral("channel-attach-button")) != nullptr &&
                harness->find<QQuickItem>(QStringLiteral("channel-attach-button"))->isVisible(),
            false);
  // Only the permissions change in a copy of the current arguments, and the same loaded view must
  // open its composer, with no reload.
  navigation::ChannelRouteArgs args = model->args();
  args.permissions = network::Permissions{Permission::sendMessages, Permission::attachFiles};
  model->setArgs(args);
  QCoreApplication::processEvents();
  EXPECT_TRUE(field()->isEnabled());
  auto* attach = harness->find<QQuickItem>(QStringLiteral("channel-attach-button"));
  ASSERT_NE(attach, nullptr);
  EXPECT_TRUE(attach->isVisible());
}

TEST_F(ChannelViewTest, ThePickerFollowsTheKeysInTheField) {
  load();
  show(*model, everyKind());
  // Keys are sent to the window and reach the item with focus, so without this the picker would
  // not open.
  field()->forceActiveFocus();
  typeKeys("hi @");
  auto* picker = harness->find<QQuickItem>(QStringLiteral("mention-picker"));
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(waitUntil([&] { return picker->isVisible(); }));
  // Nothing is highlighted until an arrow key is pressed; the first Down then moves from -1 to 0.
  EXPECT_EQ(model->mentionPicker()->highlighted(), -1);
  QTest::keyClick(harness->window(), Qt::Key_Down);
  EXPECT_EQ(model->mentionPicker()->highlighted(), 0);
  QTest::keyClick(harness->window(), Qt::Key_Down);
  QTest::keyClick(harness->window(), Qt::Key_Return);
  // Two presses of Down reach the second entry, Bora. Return replaces the typed "@" with her token
  // and a space and keeps the text before it, so "hi @" becomes "hi <@u2> ".
  EXPECT_EQ(model->session().controller()->body(), QStringLiteral("hi <@u2> "));
  EXPECT_FALSE(picker->isVisible());
  // The Return that picks a name must be used up by the picker and not also send the message.
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const auto& e) { return std::holds_alternative<ChannelChatSendRequested>(e); }),
            0);
}

// Narrower fields fall back to shorter hints, in both languages, with and without commands.
TEST_F(ChannelViewTest, HintsFallBackByWidth) {
  struct Case {
    const char* locale;
    bool commands;
    // Listed from the widest field to the narrowest, the order in which the loop below meets them.
    QStringList hints;
  };
  const std::vector<Case> cases = {
      {"en", true, {"Message #general · / for commands", "#general · / for commands", "/ for commands"}},
      {"tr", true, {"#general kanalına yaz · komutlar için /", "#general · komutlar için /", "komutlar için /"}},
      {"en", false, {"Message #general", "#general"}},
      {"tr", false, {"#general kanalına mesaj gönder", "#general kanalına yaz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + (c.commands ? " commands" : ""));
    // No QML is needed here, as the composer's model chooses the hint from a width alone. Each
    // case gets a new model, which starts in English and is then switched.
    std::unique_ptr<ChannelViewModel> view = make(network::Permissions{Permission::sendMessages});
    view->setLanguage(QString::fromLatin1(c.locale));
    ChannelChatReady ready = everyKind();
    if (c.commands) ready.commandBots = {CommandBot(QStringLiteral("b1"), QStringLiteral("Dice"))};
    show(*view, ready);
    QStringList seen;
    // Narrows the field by 2 pixels at a time and notes a hint only when it changes. A hint that
    // came back at a smaller width would be listed twice and fail the comparison, so this also
    // checks that the choice does not flicker.
    for (qreal width = 600; width >= 4; width -= 2) {
      const QString hint = view->composerModel()->placeholderFor(width);
      if (seen.isEmpty() || seen.last() != hint) seen << hint;
    }
    EXPECT_EQ(seen, c.hints);
  }
}

// A stored picture opens in the photo viewer over the window; the command form opens in the
// composer's place and closes without a warning.
TEST_F(ChannelViewTest, AStoredPictureOpensInTheViewerAndAFormComesAndGoes) {
  ravok::test::TempDir folder;
  QImage picture(160, 120, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  // Set before the view is loaded, so the photo tile finds its file when it first asks. The
  // picture has the same 4:3 shape as the 1600 by 1200 given in the row.
  storedPhoto = QDir(folder.path()).filePath(QStringLiteral("whiteboard.jpg"));
  ASSERT_TRUE(picture.save(*storedPhoto));
  load();
  ChannelChatReady ready = everyKind();
  ready.loadingOlder = false;
  ready.askerLines.clear();
  CommandBot dice(QStringLiteral("b1"), QStringLiteral("Dice"));
  dice.commands = {BotCommand(QStringLiteral("roll"), {})};
  ready.commandBots = {dice};
  show(*model, ready);
  QCoreApplication::processEvents();
  auto* photo = harness->find<QQuickItem>(QStringLiteral("channel-photo"));
  ASSERT_NE(photo, nullptr);
  ASSERT_TRUE(waitUntil([&] { return photo->isVisible(); }));
  // Taken only once the photo is visible, since its size and place are not settled before that.
  const QPointF centre = photo->mapToScene(QPointF(photo->width() / 2, photo->height() / 2));
  QTest::mouseClick(harness->window(), Qt::LeftButton, {}, centre.toPoint());
  EXPECT_TRUE(waitUntil([&] { return harness->find(QStringLiteral("photo-viewer")) != nullptr; }))
      << "the viewer opened";

  // The viewer is not closed first, so the form has to open in the composer's place while the
  // picture is still up.
  model->pick(dice, dice.commands.front());
  ASSERT_TRUE(waitUntil([&] { return harness->find(QStringLiteral("command-form")) != nullptr; }));
  EXPECT_FALSE(harness->find<QQuickItem>(QStringLiteral("channel-composer"))->isVisible());
  model->closeCommand();
  QCoreApplication::processEvents();
  // The form must be gone and not merely hidden, already after one round of events.
  EXPECT_EQ(harness->find(QStringLiteral("command-form")), nullptr);
  EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join('\n').toStdString();
}

// The view under a card host, as a channel page or the workspace puts it; with the window's
// overlays over it when the cards are to be seen.
QByteArray underCards(bool overlays = false) {
  // The inner view binds through `scope.` because a plain `viewModel: viewModel` would refer to
  // its own property. The overlay layer comes last among the children so that it is drawn above
  // the view. The scope's `opener` is not set in this text; callers pass it with the initial
  // properties.
  return QByteArray(
             "import QtQuick\nimport Ravok.Design\nimport Ravok.Features.Servers\n"
             "UserCardScope {\n"
             "  id: scope\n"
             "  required property ChannelViewModel viewModel\n"
             "  ChannelView { anchors.fill: parent; viewModel: scope.viewModel }\n") +
         (overlays ? "  OverlayLayer { anchors.fill: parent }\n" : "") + "}\n";
}

// Searches the tree of drawn items depth first, each child before its own children, and returns
// the first match. A null root gives null, so the result of a failed lookup can be passed straight
// in.
QQuickItem* itemWithin(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = itemWithin(child, name)) return found;
  }
  return nullptr;
}

// Where `word` is drawn in a row's text, in the window.
QPointF wordIn(QQuickItem* linkText, const QString& word) {
  QQuickItem* label = nullptr;
  for (QQuickItem* child : linkText->childItems().value(0)->childItems()) {
    if (child->inherits("QQuickTextEdit")) label = child;
  }
  // A negative point means not found; the table test checks for it before clicking.
  if (!label) return {-1, -1};
  QString plain;
  // Asks for the text as drawn, without markup, so a mention is searched for by its shown name,
  // such as "@Bora", and not by its token.
  QMetaObject::invokeMethod(label, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                            Q_ARG(int, label->property("length").toInt()));
  QRectF at;
  // Takes the caret's place after the word's first letter. If the text reads "Ping @everyone,
  // @Mods and @Bora please", "@Bora" starts at 26 and position 27 is used; the 3 pixels added
  // below then move the point off the caret line and into the next letter.
  QMetaObject::invokeMethod(label, "positionToRectangle", Q_RETURN_ARG(QRectF, at),
                            Q_ARG(int, int(plain.indexOf(word)) + 1));
  return label->mapToScene(at.center() + QPointF(3, 0));
}

// Adds a card host to the fixture. The recording presenter picks "View profile" in each card that
// offers it, and the port behind that entry notes the user, so a test learns whose card it was
// without drawing one. TearDown has already dropped the view by the time `cards` is destroyed.
class ChannelCardDoorsTest : public ChannelViewTest {
 protected:
  void loadUnderCards() {
    model = make(network::Permissions{Permission::sendMessages});
    // A card's "View profile" is chosen as it opens: it names the card's user.
    presenter.chooseKey = QStringLiteral("user-card-view-profile");
    UserCardPorts ports;
    ports.showUserProfile = [this](QObject*, navigation::UserProfileArgs args) { profiles << args.userId; };
    // No member list is given here, so the cards have to work from what the thread itself knows.
    // The picture test below passes one.
    cards = std::make_unique<ServerUserCards>(ServersEnv{stage.translations, presenter, [] { return true; }}, ports,
                                              nullptr, UserCardHostSetup{});
    harness = std::make_unique<QmlHarness>();
    ASSERT_NE(harness->loadInline(
                  underCards(),
                  {{"viewModel", QVariant::fromValue(model.get())}, {"opener", QVariant::fromValue(cards.get())}},
                  QSize(900, 760)),
              nullptr);
  }
  // Ann's line with a chip of each kind, then a line of the dice bot.
  ChannelChatReady chips(bool botRemoved) {
    std::vector<RowRef> rows;
    rows.push_back(shareRow(message(1, "u1", QStringLiteral("Ping @everyone, <@&r1> and <@u2> please"), 0)));
    ChannelChatRow answer = message(2, "b1", QStringLiteral("You rolled 4."), 1);
    answer.usedBy = QStringLiteral("u1");
    answer.usedCommand = QStringLiteral("roll");
    rows.push_back(shareRow(answer));
    ChannelChatReady ready;
    ready.rows = ChannelRows(rows);
    ready.myUserId = QStringLiteral("me");
    ready.names = {{"u1", "Ann Lee"}, {"u2", "Bora"}, {"b1", "Dice"}};
    network::Role mods;
    mods.id = QStringLiteral("r1");
    mods.name = QStringLiteral("Mods");
    ready.roles = {mods};
    ready.bots = {QStringLiteral("b1")};
    // The bot stays in the names and among the bots, so its row still reads as Dice's; only this
    // entry marks it as removed.
    if (botRemoved) ready.deletedBots = {QStringLiteral("b1")};
    return ready;
  }
  void click(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    // Clears what the last click left, so opened() and the anchor describe this click alone, also
    // when it opens nothing.
    presenter.calls.clear();
    presenter.lastRowActions = {};
    profiles.clear();
    QTest::mouseClick(harness->window(), button, {}, at.toPoint());
  }
  QPointF doorOf(const char* row, const char* door) {
    // Aims 4 pixels inside the door's corner; a missing row or door gives a negative point.
    QQuickItem* found = itemWithin(harness->find<QQuickItem>(QString::fromLatin1(row)), QString::fromLatin1(door));
    return found ? found->mapToScene(QPointF(4, 4)) : QPointF(-1, -1);
  }
  // The user of the card the last click opened; "(no verbs)" for a removed account's card.
  std::optional<QString> opened() {
    // Tells three outcomes apart: no card at all, a card whose profile entry named a user, and a
    // card that opened without that entry.
    if (!presenter.calls.contains(QStringLiteral("actions"))) return std::nullopt;
    return profiles.value(0, QStringLiteral("(no verbs)"));
  }

  std::unique_ptr<ServerUserCards> cards;
  QStringList profiles;
};

TEST_F(ChannelCardDoorsTest, TheSenderAndAUsersChipOpenTheirCard) {
  loadUnderCards();
  show(*model, chips(false));
  QCoreApplication::processEvents();
  struct Case {
    const char* what;
    // A function and not a point, so the place is worked out when its case runs, from the layout
    // at that time.
    std::function<QPointF()> at;
    Qt::MouseButton button;
    std::optional<QString> card;
  };
  QQuickItem* ann = itemWithin(harness->find<QQuickItem>("channel-row-1"), "channel-text");
  ASSERT_NE(ann, nullptr);
  const Case cases[] = {
      {"Ann's name", [&] { return doorOf("channel-row-1", "channel-sender-door"); }, Qt::LeftButton,
       QStringLiteral("u1")},
      {"Ann's avatar", [&] { return doorOf("channel-row-1", "channel-avatar-door"); }, Qt::LeftButton,
       QStringLiteral("u1")},
      {"Ann's name, secondary", [&] { return doorOf("channel-row-1", "channel-sender-door"); }, Qt::RightButton,
       QStringLiteral("u1")},
      {"the bot's name", [&] { return doorOf("channel-row-2", "channel-sender-door"); }, Qt::LeftButton,
       QStringLiteral("b1")},
      {"Bora's chip", [&] { return wordIn(ann, QStringLiteral("@Bora")); }, Qt::LeftButton, QStringLiteral("u2")},
      {"the role's chip", [&] { return wordIn(ann, QStringLiteral("@Mods")); }, Qt::LeftButton, std::nullopt},
      {"everyone's chip", [&] { return wordIn(ann, QStringLiteral("@everyone")); }, Qt::LeftButton, std::nullopt},
      {"plain text", [&] { return wordIn(ann, QStringLiteral("please")); }, Qt::LeftButton, std::nullopt},
  };
  for (const Case& c : cases) {
    const QPointF at = c.at();
    ASSERT_GE(at.x(), 0) << c.what;
    click(at, c.button);
    EXPECT_EQ(opened(), c.card) << c.what;
    if (c.card) {
      // Anchored where it was clicked.
      ASSERT_TRUE(presenter.lastRowActions.at.has_value()) << c.what;
      // The click is rounded to whole pixels, so the anchor may be slightly off: (10.4, 20.6) is
      // clicked at (10, 21), about 0.6 away. Two pixels allow for that and still rule out an
      // anchor at the item's corner or centre.
      EXPECT_LT(QLineF(*presenter.lastRowActions.at, at).length(), 2) << c.what;
    }
  }
  EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join('\n').toStdString();
}

// A removed bot the members lack shows its stand-by card; without a card host nothing opens.
TEST_F(ChannelCardDoorsTest, ARemovedBotsCardAndNoHost) {
  loadUnderCards();
  show(*model, chips(true));
  QCoreApplication::processEvents();
  click(doorOf("channel-row-2", "channel-sender-door"));
  EXPECT_EQ(opened(), QStringLiteral("(no verbs)"));

  // Must come before load(), which replaces the model that the old view is still bound to. The new
  // view stands alone, with no card scope above it, so clicks that opened cards before must now do
  // nothing.
  harness.reset();
  load();
  show(*model, chips(false));
  QCoreApplication::processEvents();
  click(doorOf("channel-row-1", "channel-sender-door"));
  EXPECT_EQ(opened(), std::nullopt);
  click(wordIn(itemWithin(harness->find<QQuickItem>("channel-row-1"), "channel-text"), QStringLiteral("@Bora")));
  EXPECT_EQ(opened(), std::nullopt);
  EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join('\n').toStdString();
}

// A member's card opened from the sender's name, over the thread.
TEST_F(ChannelCardDoorsTest, Shots) {
  // Real overlays replace the recording presenter here, since the card has to be drawn. The
  // installed pointer is shared beyond this test, so the guard below takes it back. Being declared
  // after `overlays`, the guard runs before they are destroyed, also when an ASSERT leaves the
  // test early.
  design::QmlOverlayPresenter overlays{stage.clock};
  design::QmlOverlayPresenter::install(&overlays);
  // The view goes before the overlays it draws on.
  const auto uninstall = qScopeGuard([this] {
    harness.reset();
    design::QmlOverlayPresenter::install(nullptr);
  });
  // With motion reduced, the picture depends less on how far an animation has come.
  stage.theme.setReducedMotion(true);
  test::LoadedMembers members;
  network::ServerMember ann = test::member("u1", network::ServerRole::member, {"r1"});
  ann.displayName = QStringLiteral("Ann Lee");
  ann.username = QStringLiteral("ann");
  network::Role mods;
  mods.id = QStringLiteral("r1");
  mods.name = QStringLiteral("Mods");
  mods.color = 0x3B82F6;
  mods.position = 1;
  // The role is listed with the members and Ann holds it by its id, "r1"; the two ids must match
  // for her card to have the role.
  ASSERT_TRUE(members.load({test::member("me", network::ServerRole::member), ann}, {mods}));
  model = make(network::Permissions{Permission::sendMessages});
  UserCardHostSetup setup;
  setup.serverName = QStringLiteral("Atlas");
  cards = std::make_unique<ServerUserCards>(ServersEnv{stage.translations, overlays, [] { return true; }},
                                            UserCardPorts{}, members.bloc.get(), std::move(setup));
  harness = std::make_unique<QmlHarness>();
  ASSERT_NE(harness->loadInline(
                underCards(true),
                {{"viewModel", QVariant::fromValue(model.get())}, {"opener", QVariant::fromValue(cards.get())}},
                QSize(900, 640)),
            nullptr);
  // The window must be active before keys are sent, as the step below begins with Escape.
  harness->window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(harness->window()));
  show(*model, chips(false));
  QCoreApplication::processEvents();
  // Works whether or not a card is open: it closes one if there is, waits until it is gone and
  // opens it again. This matters because it is called once here and also handed to shoot() as a
  // step to run.
  const auto open = [this] {
    QTest::keyClick(harness->window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([this] { return !ravok::test::shown(*harness, "user-card-top"); }));
    click(doorOf("channel-row-1", "channel-sender-door"));
    EXPECT_TRUE(waitUntil([this] { return ravok::test::shown(*harness, "user-card-top"); }));
  };
  open();
  stage.shoot(*harness, QStringLiteral("channel-view-sender-card"), open);
}

TEST_F(ChannelViewTest, Shots) {
  load();
  // Taken before any state is shown, which is how the view looks while loading.
  stage.shoot(*harness, QStringLiteral("channel-view-loading"));
  show(*model, everyKind());
  QCoreApplication::processEvents();
  stage.shoot(*harness, QStringLiteral("channel-view-thread"));
  model->startReply(*current.ready()->rows.at(1));
  stage.shoot(*harness, QStringLiteral("channel-view-reply"));
  // The reply is dropped so that its bar does not appear in the picker's picture.
  model->cancelReply();
  field()->forceActiveFocus();
  typeKeys("@");
  QTest::keyClick(harness->window(), Qt::Key_Down);
  stage.shoot(*harness, QStringLiteral("channel-view-picker"));
  // A second load is needed for the blocked view, so the old view and then its model are let go
  // first.
  harness.reset();
  model.reset();
  load(std::nullopt);
  show(*model, everyKind());
  stage.shoot(*harness, QStringLiteral("channel-view-blocked"));
}

}  // namespace
}  // namespace ravok::servers
