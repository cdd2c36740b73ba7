// The thread kit's views in a window with the overlay layer: links and their guard, selection
// across messages, the hover bar for mouse and touch, and reaction chips with a slow reactor fetch.

#include <gtest/gtest.h>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QStandardItemModel>

#include "overlay_fixture.h"
#include "shared/design/thread/list_jump.h"
#include "shared/design/thread/thread_kit_qml.h"
#include "thread_fakes.h"

using namespace ravok::design;
using namespace ravok::design::test;
using namespace ravok::design::thread_test;

namespace {}  // namespace

// What a thread scene reaches: its messages and each message's verbs, built on demand.
class ThreadDriver : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* messages READ messages CONSTANT)

 public:
  QStandardItemModel model;
  // Counts the calls to actionsFor, so a test can tell whether a scene asked for a message's verbs
  // before it needed them.
  int built = 0;
  QStringList ran;
  // Makes the last row, which is the oldest message, answer with no verbs at all, as for a deleted
  // message.
  bool deletedLast = false;
  QObject* messages() { return &model; }
  // Each call makes a new set with this driver as its QObject parent, so a set lives no longer
  // than the driver. The row must exist in the model, as its item is used unchecked.
  Q_INVOKABLE ravok::design::MessageActionSet* actionsFor(int row) {
    ++built;
    MessageVerbs verbs;
    if (!(deletedLast && row == model.rowCount() - 1)) {
      // Reads the role that fill() writes, so the text a message shows and the text it copies come
      // from the same place.
      verbs.copyText = model.item(row)->data(Qt::UserRole).toString();
      // The row is captured by value because the verb may run long after this call has returned.
      verbs.onReply = [this, row] { ran << QString("reply %1").arg(row); };
      ReactionChoice choice;
      choice.myId = "me";
      verbs.reactions = choice;
    }
    return new MessageActionSet(MessageActions::of(verbs), this);
  }
};

namespace {

// The fixture of every test here: it puts a ThreadKit with fake ports behind the QML scenes and
// adds helpers that aim at text offsets and read open menus. Tests load a scene with withThread(),
// pass it to show(), then drive it with real window events.
struct ThreadViews : OverlayFixture {
  FakeLauncher launcher;
  FakeDoor door;
  FakeClipboard clipboard;
  // Takes the addresses of the three fakes, so they are declared above it: members are built in
  // order and destroyed in reverse, which keeps the fakes alive for as long as the kit.
  ThreadKit kit{LinkPorts{&presenter, &launcher, &door, &clipboard}};
  ThreadDriver thread;

  // Installed before a test body runs, so the kit is in place by the time a scene first asks for
  // it.
  ThreadViews() { ThreadKit::install(&kit); }
  ~ThreadViews() override {
    // The scene has to go first. The harness belongs to the base class and would otherwise outlive
    // the kit, the fakes and the thread model that its items still use.
    harness.reset();
    ThreadKit::install(nullptr);
  }
  // Wraps the body in a root item that exposes driver, counts and thread by name. The overlay
  // layer comes after the body, so menus and sheets stack above the content under test.
  QObject* withThread(const QByteArray& body, QSize size = QSize(1000, 700)) {
    return harness->loadInline(
        "import QtQuick\nimport Ravok.Design\nItem {\n  property QtObject driver\n  property QtObject counts\n"
        "  property QtObject thread\n" +
            body + "\n  OverlayLayer { anchors.fill: parent }\n}\n",
        {{"driver", QVariant::fromValue<QObject*>(&driver)},
         {"counts", QVariant::fromValue<QObject*>(&counts)},
         {"thread", QVariant::fromValue<QObject*>(&thread)}},
        size);
  }
  // A failed ASSERT here returns from show() only; the calling test carries on.
  void show(QObject* root) {
    ASSERT_NE(root, nullptr);
    harness->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness->window()));
  }
  // The point of `offset` in the text of the LinkText named `name`, in the window.
  QPoint textPoint(const char* name, int offset) {
    // Starts with the first child item found, then lets the loop replace it with the text edit.
    // The class is matched by prefix because a type extended in QML carries a suffix after its C++
    // name.
    QQuickItem* edit = item(name)->findChild<QQuickItem*>(QString(), Qt::FindChildrenRecursively);
    for (QQuickItem* child : item(name)->findChildren<QQuickItem*>())
      if (QString(child->metaObject()->className()).startsWith("QQuickTextEdit")) edit = child;
    QRectF rect;
    QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, offset));
    // The rectangle is the cursor's, on the boundary before the character. One pixel to the right
    // puts the point on the character itself, so offset 0 hits the first letter.
    return edit->mapToScene(rect.center() + QPointF(1, 0)).toPoint();
  }
  // The text as displayed, without formatting. Offsets found in it with indexOf are the ones
  // textPoint() expects, which the raw message text would not give once mentions or markup are
  // involved.
  QString plainTextOf(const char* name) {
    for (QQuickItem* child : item(name)->findChildren<QQuickItem*>())
      if (QString(child->metaObject()->className()).startsWith("QQuickTextEdit")) {
        QString text;
        const int length = child->property("length").toInt();
        QMetaObject::invokeMethod(child, "getText", Q_RETURN_ARG(QString, text), Q_ARG(int, 0), Q_ARG(int, length));
        return text;
      }
    return {};
  }
  LinkTextModel* linksOf(const char* name) { return item(name)->findChild<LinkTextModel*>(); }
  void clickAt(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // The move is settled before the press, so hover state is up to date when the click arrives,
    // as with a real mouse.
    QTest::mouseMove(harness->window(), at);
    settle();
    QTest::mouseClick(harness->window(), button, {}, at);
    settle();
  }
  // A closed menu that waits for its deferred deletion could still be found by name, so those
  // deletions run first. Null then means that no menu is open.
  QQuickItem* menu() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return item("row-actions-menu");
  }
  // The object names of the visible entries from top to bottom, or an empty list when no menu is
  // open. Sorting by scene position makes value(0) the entry the user sees first, whatever the
  // order of the item tree.
  QStringList menuKeys() {
    QStringList keys;
    QQuickItem* open = menu();
    if (!open) return keys;
    QList<QQuickItem*> entries;
    // A std::function rather than a plain lambda, because the walk calls itself for each child.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
      for (QQuickItem* child : at->childItems()) {
        if (child->isVisible() &&
            (child->objectName().startsWith("message-menu-") || child->objectName().startsWith("link-menu-")))
          entries << child;
        walk(child);
      }
    };
    walk(open);
    std::sort(entries.begin(), entries.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
    for (QQuickItem* entry : entries) keys << entry->objectName();
    return keys;
  }
  // Waits until the window has drawn a frame, so that positioners have laid their items out.
  void drawn() {
    // The spy is made before the update is requested, so the frame cannot slip past it. The wait
    // ends after a second at most, and running out of time is not reported as a failure.
    QSignalSpy frame(harness->window(), &QQuickWindow::frameSwapped);
    harness->window()->update();
    frame.wait(1000);
  }
  // A mouse drag from the middle of the oldest message (top) into the middle one.
  void dragAcross() {
    // Offset 4 skips "the " in the oldest message and offset 8 ends after "a middle" in the next
    // one, so the selection is "oldest message" and "a middle".
    const QPoint from = textPoint("text-2", 4);
    const QPoint to = textPoint("text-1", 8);
    QTest::mousePress(harness->window(), Qt::LeftButton, {}, from);
    // Moves in eighths of the way, the last one landing exactly on the target, so the drag passes
    // through points between the messages instead of jumping.
    for (int step = 1; step <= 8; ++step) QTest::mouseMove(harness->window(), from + (to - from) * step / 8);
    QTest::mouseRelease(harness->window(), Qt::LeftButton, {}, to);
    settle();
  }
  // The menu of the message whose text is `name`, by a secondary click on it.
  QStringList menuOf(const char* name) {
    // Offset 1 is inside the first word, so the click lands on text and not on the padding around
    // it.
    QTest::mouseClick(harness->window(), Qt::RightButton, {}, textPoint(name, 1));
    settle();
    return menuKeys();
  }
  void closeMenu() {
    QTest::keyClick(harness->window(), Qt::Key_Escape);
    settle();
  }
};

// The first link starts at offset 0, so offset 3 is inside it. The second has no scheme, the tag
// and entity are there to be shown literally, and the last two are the app's own links.
const char* kLinks =
    "  LinkText { objectName: 'message'; x: 20; y: 40; width: 700\n"
    "    text: 'https://a.example/x <b>bold</b> &amp; www.b.example/p?q=1 ravok://bot/helper_bot "
    "ravok://invite/123e4567-e89b-12d3-a456-426614174000' }\n";

TEST_F(ThreadViews, AWebLinkOpensOnlyAfterConfirmingAndMessagesShowAsTyped) {
  show(withThread(kLinks));
  EXPECT_TRUE(plainTextOf("message").contains("<b>bold</b> &amp; www.b.example/p?q=1"));
  // The click alone must not launch anything: it brings up the guard, whose two buttons are tried
  // in turn.
  clickAt(textPoint("message", 3));
  ASSERT_NE(item("link-guard-cancel"), nullptr);
  click("link-guard-cancel");
  EXPECT_TRUE(launcher.launched.isEmpty());
  clickAt(textPoint("message", 3));
  click("link-guard-open");
  // Comparing the whole list also proves that the cancelled attempt left nothing behind to be
  // launched later.
  EXPECT_EQ(launcher.launched, QList<QUrl>{QUrl("https://a.example/x")});
}

TEST_F(ThreadViews, AppLinksAServerOrBotOpensAtOnceAConversationInviteAsks) {
  show(withThread(kLinks));
  const QString written = plainTextOf("message");
  clickAt(textPoint("message", written.indexOf("ravok://bot") + 3));
  // The bot link reaches the door on the click itself, with no question in between.
  EXPECT_EQ(door.opened, QStringList{"ravok://bot/helper_bot by -"});
  EXPECT_EQ(item("link-join-group"), nullptr);
  clickAt(textPoint("message", written.indexOf("ravok://invite") + 3));
  ASSERT_NE(item("link-join-group"), nullptr);
  // Still only the bot's entry: the invite is held back until the join button is clicked.
  EXPECT_EQ(door.opened.size(), 1);
  click("link-join-group");
  EXPECT_EQ(door.opened.last(), "ravok://invite/123e4567-e89b-12d3-a456-426614174000 by u-me");
  EXPECT_TRUE(launcher.launched.isEmpty());
}

TEST_F(ThreadViews, CopyLinkAndHoverAcrossLinks) {
  show(withThread(kLinks));
  const QString written = plainTextOf("message");
  const QPoint www = textPoint("message", written.indexOf("www.") + 2);
  QTest::mouseMove(harness->window(), textPoint("message", 3));
  settle();
  // Links are numbered in the order they stand in the text, from 0.
  EXPECT_EQ(linksOf("message")->hovered(), 0);
  QTest::mouseMove(harness->window(), www);  // straight onto the next link
  settle();
  EXPECT_EQ(linksOf("message")->hovered(), 1);
  // The underline follows the pointer to the second link, whose label stays as typed, without a
  // scheme.
  EXPECT_TRUE(linksOf("message")->html().contains("text-decoration:underline\">www.b.example/p?q=1</a>"));
  QTest::mouseClick(harness->window(), Qt::RightButton, {}, www);
  settle();
  EXPECT_EQ(menuKeys(), (QStringList{"link-menu-open", "link-menu-copy"}));
  click("link-menu-copy");
  EXPECT_EQ(clipboard.text, "https://www.b.example/p?q=1");
  EXPECT_TRUE(plainTextOf("message").contains(" www.b.example/p?q=1 "));  // shown as written
  EXPECT_TRUE(launcher.launched.isEmpty());
}

TEST_F(ThreadViews, ALongPressOnALinkShowsItsMenuAndOpensNothingElsewhereTheMessagesMenu) {
  // A message with its own menu, answering "message menu".
  show(
      withThread("  ContextMenuRegion { x: 20; y: 40; width: 700; height: 100\n"
                 "    handler: (at) => driver.answer('message menu')\n"
                 "    LinkText { objectName: 'message'; width: 700; text: 'see www.b.example/p?q=1 or read on' } }\n"));
  const QString written = plainTextOf("message");
  const QPoint link = textPoint("message", written.indexOf("www.") + 2);
  const QPoint plain = textPoint("message", written.indexOf("read") + 1);
  QPointingDevice* touch = QTest::createTouchDevice();
  // Presses at a point, holds past both long-press delays and returns the menu's entries. It
  // serves finger and mouse, so both go through the same steps.
  const auto longPress = [&](QPoint at, bool finger) {
    if (finger)
      QTest::touchEvent(harness->window(), touch).press(0, at);
    else
      QTest::mousePress(harness->window(), Qt::LeftButton, {}, at);
    settle();
    // A link's long press runs on the mouse area's timer, the message's on the presenter's clock.
    QTest::qWait(550);
    clock.advance(ravok::Millis(500));
    settle();
    // Read while the press is still down, so the entries come from the hold and cannot be the
    // result of letting go.
    const QStringList shown = menuKeys();
    if (finger)
      QTest::touchEvent(harness->window(), touch).release(0, at);
    else
      QTest::mouseRelease(harness->window(), Qt::LeftButton, {}, at);
    settle();
    return shown;
  };
  // A finger has no hover: the press alone picks the link.
  for (const bool finger : {true, false}) {
    EXPECT_EQ(longPress(link, finger), (QStringList{"link-menu-open", "link-menu-copy"})) << finger;
    // Letting go after a hold must not count as a click as well, which would bring up the link's
    // guard.
    EXPECT_EQ(item("link-guard-open"), nullptr) << finger;
    // The surrounding region's handler calls driver.answer, so this shows that the link kept the
    // long press to itself.
    EXPECT_FALSE(driver.done) << finger;
    closeMenu();
    // A menu left open would be read as the answer of the next round, so the loop goes no further
    // with one.
    ASSERT_EQ(menu(), nullptr);
  }
  // Afterwards, shorter than the long press: a tap, which opens the link through its guard.
  QTest::touchEvent(harness->window(), touch).press(0, link);
  // Neither the real timer nor the fake clock is given time between press and release, so the hold
  // never begins.
  QTest::touchEvent(harness->window(), touch).release(0, link);
  settle();
  EXPECT_EQ(menu(), nullptr);
  ASSERT_NE(item("link-guard-cancel"), nullptr);
  click("link-guard-cancel");
  // Off the link, the message's own menu answers.
  EXPECT_TRUE(longPress(plain, true).isEmpty());
  // The region's handler only records an answer and opens no menu, which is why the entries are
  // empty while the result is set.
  EXPECT_EQ(driver.result, "message menu");
  EXPECT_TRUE(launcher.launched.isEmpty());
}

// Under a card host a user's chip opens its member on a click; a secondary click on it stays the
// message's, even in a text whose links claim their own presses.
TEST_F(ThreadViews, AUsersChipOpensItsMemberAndLeavesTheMenuToTheMessage) {
  show(
      withThread("  ContextMenuRegion { x: 20; y: 40; width: 700; height: 100\n"
                 "    handler: (at) => driver.answer('message menu')\n"
                 "    LinkText { objectName: 'message'; width: 700; opensMembers: true\n"
                 "      onMemberOpened: (userId, x, y) => driver.answer('card ' + userId) } }\n"));
  using ravok::mentions::MentionRun;
  using ravok::mentions::MentionRunKind;
  const QList<MentionRun> runs{MentionRun(QStringLiteral("see www.b.example and ")),
                               MentionRun(QStringLiteral("@Ann"), MentionRunKind::user, {}, {}, QStringLiteral("u1")),
                               MentionRun(QStringLiteral(" or ")),
                               MentionRun(QStringLiteral("@Mods"), MentionRunKind::role)};
  item("message")->setProperty("text", QStringLiteral("see www.b.example and <@u1> or <@&r1>"));
  item("message")->setProperty("mentions", QVariant::fromValue(MentionRunList{runs}));
  settle();
  // Looked up after the mentions are in place, since "@Ann" occurs only in the displayed text; the
  // raw text has a token there.
  const QString written = plainTextOf("message");
  const QPoint ann = textPoint("message", written.indexOf("@Ann") + 2);
  clickAt(ann);
  EXPECT_EQ(driver.result, "card u1");
  // Cleared so that the answer from Ann's chip cannot pass for one from the role's chip.
  driver.result.clear();
  clickAt(textPoint("message", written.indexOf("@Mods") + 2));
  EXPECT_TRUE(driver.result.isEmpty()) << "a role's chip opens no one";
  clickAt(ann, Qt::RightButton);
  EXPECT_EQ(driver.result, "message menu");
  EXPECT_EQ(menu(), nullptr) << "no link menu for a chip";
}

// A thread of three messages (row 0 the newest, at the bottom) in a selection area, each with the
// hover bar and its own menu.
const char* kThread =
    "  ThreadSelectionArea { id: threadArea; objectName: 'area'; x: 20; y: 20; width: 700; height: 600; list: list\n"
    "    desktop: width >= 720 || parent.width >= 720\n"
    "    ListView { id: list; anchors.fill: parent; model: thread.messages\n"
    "      verticalLayoutDirection: ListView.BottomToTop\n"
    "      delegate: MessageHoverBar { id: bar; required property int index; required property string text\n"
    "        objectName: 'bar-' + index; width: 700; height: body.height + 24; mine: index === 0\n"
    "        actions: shown ? thread.actionsFor(index) : null\n"
    "        onMore: (context) => ThreadKit.showMessageMenu(context, thread.actionsFor(index), undefined, "
    "threadArea.selection, index)\n"
    "        ContextMenuRegion { width: 700; height: body.height + 24\n"
    "          handler: (at) => ThreadKit.showMessageMenu(bar, thread.actionsFor(bar.index), at, threadArea.selection, "
    "bar.index)\n"
    "          LinkText { id: body; objectName: 'text-' + bar.index; x: 12; y: 12; width: 600; text: bar.text\n"
    "            area: threadArea; row: bar.index } } } } }\n";

// Appends newest first, so row 0 is the bottom message in a bottom-to-top list and row 2 the top
// one. The model takes ownership of the items.
void fill(QStandardItemModel& model) {
  // Names the role "text" so that it fills the delegate's required property of that name.
  model.setItemRoleNames({{Qt::UserRole, "text"}});
  for (const char* text : {"the newest message", "a middle message", "the oldest message"}) {
    auto* item = new QStandardItem;
    item->setData(QString(text), Qt::UserRole);
    model.appendRow(item);
  }
}

TEST_F(ThreadViews, ADragAcrossTwoMessagesPutsCopyFirstInTheirMenusOnly) {
  fill(thread.model);
  show(withThread(kThread, QSize(1000, 700)));
  dragAcross();
  for (const char* name : {"text-2", "text-1"}) {
    EXPECT_EQ(menuOf(name).value(0), "message-menu-copy-selection") << name;
    closeMenu();
  }
  // Row 0 lies outside the drag, so its menu begins with reply as if nothing were selected.
  const QStringList third = menuOf("text-0");
  EXPECT_EQ(third.value(0), "message-menu-reply");
  EXPECT_FALSE(third.contains("message-menu-copy-selection"));
  closeMenu();
  menuOf("text-1");
  click("message-menu-copy-selection");
  // Opened from one message, the entry still copies the whole selection: one line per message,
  // from top to bottom, with the partial first and last texts cut at the drag's ends.
  EXPECT_EQ(clipboard.text, "oldest message\na middle");
}

TEST_F(ThreadViews, ACompactWindowOffersNoSelectionAcrossMessages) {
  fill(thread.model);
  // The scene counts as desktop when the area or its parent is at least 720 wide. The area is 700
  // in both tests, so a window of 1000 qualifies through the parent and one of 600 does not.
  show(withThread(kThread, QSize(600, 700)));
  dragAcross();
  const QStringList menu = menuOf("text-1");
  EXPECT_EQ(menu.value(0), "message-menu-reply");
  EXPECT_FALSE(menu.contains("message-menu-copy-selection"));
}

TEST_F(ThreadViews, HoverBarForTheMouseNotTouchAndActionsOnlyWhileShown) {
  fill(thread.model);
  thread.deletedLast = true;
  show(withThread(kThread));
  EXPECT_EQ(thread.built, 0);  // nothing built for the messages on screen
  // Gives null both for a strip that was never made and for one that is hidden, so a single check
  // covers both.
  const auto strip = [&](const char* bar) {
    QQuickItem* found = item(bar)->findChild<QQuickItem*>("row-hover-actions");
    return found && found->isVisible() ? found : nullptr;
  };
  const auto ground = [&](const char* bar) { return item(bar)->findChild<QQuickItem*>("message-hover-ground"); };
  QTest::mouseMove(harness->window(), centre("bar-1"));
  settle();
  ASSERT_NE(strip("bar-1"), nullptr);
  EXPECT_EQ(ground("bar-1")->opacity(), 1);
  // The delegate asks for its actions only while the bar is shown, so hovering one message builds
  // one set and leaves the other two alone.
  EXPECT_EQ(thread.built, 1);
  // Someone else's message: the strip near the end edge; the user's own: near the start.
  EXPECT_EQ(strip("bar-1")->mapToScene({strip("bar-1")->width(), 0}).x(), 20 + 700 - 24);
  QTest::mouseMove(harness->window(), centre("bar-0"));
  settle();
  ASSERT_NE(strip("bar-0"), nullptr);
  // Row 0 is marked as the user's own, so the strip is placed from the left: 20 for the area plus
  // 24 of inset, which gives 44.
  EXPECT_EQ(strip("bar-0")->mapToScene({}).x(), 20 + 24);
  EXPECT_EQ(strip("bar-1"), nullptr);
  EXPECT_EQ(ground("bar-1")->opacity(), 0);
  // A deleted message: tinted, no strip.
  QTest::mouseMove(harness->window(), centre("bar-2"));
  settle();
  EXPECT_EQ(ground("bar-2")->opacity(), 1);
  // Its action set was built from empty verbs, so there is nothing to put in a strip, while the
  // tint needs no actions.
  EXPECT_EQ(strip("bar-2"), nullptr);
  // A touch never shows the strip or the tint.
  QTest::mouseMove(harness->window(), QPoint(900, 680));
  // The point lies outside the area, which ends at 720 by 620, so no mouse hover is left over when
  // the finger comes down.
  settle();
  QPointingDevice* touch = QTest::createTouchDevice();
  QTest::touchEvent(harness->window(), touch).press(0, centre("bar-1"));
  settle();
  QTest::touchEvent(harness->window(), touch).release(0, centre("bar-1"));
  settle();
  EXPECT_EQ(strip("bar-1"), nullptr);
  EXPECT_EQ(ground("bar-1")->opacity(), 0);
}

TEST_F(ThreadViews, HoverBarStaysUpWhileTheReactPopoverIsOpen) {
  fill(thread.model);
  show(withThread(kThread));
  QTest::mouseMove(harness->window(), centre("bar-1"));
  settle();
  drawn();  // the strip lays its glyphs out as the frame is drawn
  click("message-menu-react");
  // Polls for up to two seconds, as the popover may need several turns of the event loop to
  // appear.
  ASSERT_TRUE(ravok::test::waitUntil([&] { return item("quick-reactions") != nullptr; }, 2000));
  QTest::mouseMove(harness->window(), QPoint(900, 680));  // the mouse leaves the message
  settle();
  QQuickItem* strip = item("bar-1")->findChild<QQuickItem*>("row-hover-actions");
  // The mouse has left, so only the open popover can be holding the strip up.
  EXPECT_TRUE(strip->isVisible());
  QTest::keyClick(harness->window(), Qt::Key_Escape);  // closed without a pick
  settle();
  // Gives events queued by the closing popover a chance to run before the strip is checked.
  QCoreApplication::processEvents();
  EXPECT_FALSE(strip->isVisible());
}

}  // namespace

#include "thread_kit_view_test.moc"

namespace {

// A reactor fetch that the test answers.
struct SlowReactors {
  // A gate for one fetch: the coroutine waits on it until the test calls open(). The test fills in
  // value or fail beforehand.
  struct Pending {
    bool fail = false;
    ReactionTallies value;
    // Set once and never cleared, so a fetch that reaches the gate after open() passes without
    // suspending.
    bool opened = false;
    // Room for one waiting coroutine. The handle does not own the coroutine's frame.
    std::coroutine_handle<> waiter;
    struct Wait {
      // A raw pointer is enough because the waiting coroutine keeps its own shared_ptr to the gate
      // in its frame.
      Pending* pending;
      bool await_ready() const noexcept { return pending->opened; }
      void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter = handle; }
      void await_resume() const noexcept {}
    };
    void open() {
      opened = true;
      // The handle is taken out before it is resumed, so a second open() resumes nothing. The
      // fetch continues inside this call, and no member is touched after it returns, by which time
      // the coroutine may have dropped its hold on the gate.
      if (auto w = std::exchange(waiter, {})) w.resume();
    }
  };
  int calls = 0;
  // The gate of the latest fetch. Each new fetch replaces it, so a test that wants to answer an
  // earlier one must keep a copy first.
  std::shared_ptr<Pending> pending;
  // A QCoro task runs at once up to its first suspension, so the count has gone up and the gate is
  // in place as soon as the call returns.
  static QCoro::Task<ReactionTallies> read(SlowReactors* self) {
    ++self->calls;
    // The fetch holds its own reference, since a later fetch will overwrite the shared one while
    // this one is still waiting.
    auto mine = self->pending = std::make_shared<Pending>();
    auto wait = Pending::Wait{mine.get()};
    co_await wait;
    // Looked at only after the gate opens, so the test can decide on the outcome at any time
    // before that.
    if (mine->fail) throw std::runtime_error("offline");
    co_return ReactionTallies(mine->value);
  }
};

TEST_F(ThreadViews, ReactionChipsFetchNamesOnHoverAndDropAStaleAnswer) {
  SlowReactors slow;
  ReactionChipsModel chips([](const QString& id) { return "Name " + id; });
  const QString thumbs = quickReactionSet()[0];
  QStringList toggled;
  ReactionChoice choice;
  choice.myId = "me";
  // No user ids yet, only counts and whether the user is among them. That is why the tooltip
  // starts with a number and needs a fetch to show names.
  choice.tallies = {{thumbs, {}, 3, true}, {"x", {}, 1, false}};
  choice.onToggle = [&](const QString& e, bool on) { toggled << e + (on ? "+" : "-"); };
  choice.readReactors = [&]() { return SlowReactors::read(&slow); };
  chips.setChoice(choice);
  show(
      harness->loadInline("import QtQuick\nimport Ravok.Design\nItem {\n  required property ReactionChipsModel chips\n"
                          "  ReactionChips { objectName: 'chips'; x: 40; y: 200; width: 400; model: chips }\n"
                          "  OverlayLayer { anchors.fill: parent }\n}\n",
                          {{"chips", QVariant::fromValue<QObject*>(&chips)}}, QSize(800, 600)));
  drawn();
  // The centre of a chip as it is now. It is looked up afresh each time because a change of the
  // choice or an answer may have replaced the chip.
  const auto chipAt = [&](const QString& emoji) {
    // The chips are made again as their texts change: the old ones go, the new ones are laid out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drawn();
    QQuickItem* chip = harness->find<QQuickItem>("reaction-" + emoji);
    return chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint();
  };
  const auto tooltip = [&](const QString& emoji) {
    QQuickItem* chip = harness->find<QQuickItem>("reaction-" + emoji);
    return chip ? chip->property("tooltip").toString() : QString("(no chip)");
  };
  EXPECT_EQ(tooltip(thumbs), thumbs + ", 3 reactions");
  EXPECT_NE(item("reaction-add"), nullptr);
  QTest::mouseMove(harness->window(), chipAt(thumbs));
  settle();
  EXPECT_EQ(slow.calls, 1);
  // The counts change mid-fetch: its answer is dropped and, the pointer resting there, a new one starts.
  auto stale = slow.pending;
  choice.tallies[0].count = 4;
  chips.setChoice(choice);
  // Counted before any mouse event or settle(), so the new fetch was started by the change itself
  // under the resting pointer.
  EXPECT_EQ(slow.calls, 2);
  // An answer with three names for a count that is now 4. Had it been accepted, the tooltip would
  // list them.
  stale->value = {{thumbs, {"a", "me", "b"}, 3, true}, {"x", {"c"}, 1, false}};
  stale->open();
  settle();
  EXPECT_EQ(tooltip(thumbs), thumbs + ", 4 reactions");
  // This fetch fails: the counts stay, and the next hover fetches again.
  slow.pending->fail = true;
  slow.pending->open();
  settle();
  EXPECT_EQ(tooltip(thumbs), thumbs + ", 4 reactions");
  // The pointer leaves first, so that coming back is a new hover; a move within the chip would not
  // show that.
  QTest::mouseMove(harness->window(), QPoint(700, 500));
  settle();
  QTest::mouseMove(harness->window(), chipAt(thumbs));
  settle();
  EXPECT_EQ(slow.calls, 3);
  slow.pending->value = {{thumbs, {"a", "me", "b", "d"}, 4, true}, {"x", {"c"}, 1, false}};
  slow.pending->open();
  settle();
  // Names keep the order of the answer. The user's own id, "me", is shown as "You" and the others
  // go through the name function given to the model.
  EXPECT_EQ(tooltip(thumbs), "Name a, You, Name b, Name d");
  // The chip's hover label is made while the pointer rests on it.
  QTest::mouseMove(harness->window(), chipAt(thumbs) + QPoint(2, 0));
  settle();
  auto* label = harness->find<QObject>("hover-label");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->property("text").toString(), "Name a, You, Name b, Name d");
  // This chip was never hovered: the one answer holds the names for all the chips.
  EXPECT_EQ(tooltip("x"), "Name c");
  // A tap on the user's own chip takes it back; on another, adds one.
  QTest::mouseClick(harness->window(), Qt::LeftButton, {}, chipAt(thumbs));
  settle();
  QTest::mouseClick(harness->window(), Qt::LeftButton, {}, chipAt("x"));
  settle();
  // The thumbs tally is marked as the user's own, so a tap asks for its removal ("-"); "x" is not,
  // so a tap asks for it to be added ("+").
  EXPECT_EQ(toggled, (QStringList{thumbs + "-", "x+"})) << toggled.join(" ").toStdString();
  harness.reset();  // the view goes before its chips
}

TEST_F(ThreadViews, NoReactionsDrawNothingAndCanReactOffHidesAdd) {
  ReactionChipsModel chips([](const QString& id) { return id; });
  ReactionChoice choice;
  choice.myId = "me";
  chips.setChoice(choice);
  show(
      harness->loadInline("import QtQuick\nimport Ravok.Design\nItem {\n  required property ReactionChipsModel chips\n"
                          "  ReactionChips { objectName: 'chips'; width: 400; model: chips }\n}\n",
                          {{"chips", QVariant::fromValue<QObject*>(&chips)}}, QSize(800, 600)));
  EXPECT_FALSE(item("chips")->isVisible());
  // Hiding alone could still leave a gap in a layout that reads the implicit height, so that must
  // be zero too.
  EXPECT_EQ(item("chips")->implicitHeight(), 0);
  // The last two fields are left value-initialised; the one user id is enough to bring the row
  // back.
  choice.tallies = {{"x", {"a"}, {}, {}}};
  choice.canReact = false;
  chips.setChoice(choice);
  settle();
  EXPECT_TRUE(item("chips")->isVisible());
  EXPECT_FALSE(item("reaction-add")->isVisible());
  // The model is a local of this test and would be destroyed before the fixture's harness, leaving
  // the scene with a dangling model.
  harness.reset();
}

TEST_F(ThreadViews, CommunitySheetBotsAndTheLiveBadgeInk) {
  show(
      withThread("  Column { x: 20; y: 20; spacing: 8\n"
                 "    RoomHeaderGlyph { kind: ThreadRules.Community; bots: ['<b>Echo</b>']; hasBots: true }\n"
                 "    RoomHeaderGlyph { kind: ThreadRules.Secret }\n"
                 "    LiveBadge {}\n"
                 "    ThreadSignalBubble { width: 500; kind: ThreadRules.DirectOrGroup } }\n"));
  // Clicked first, while no sheet has been opened yet, so that a sheet appearing here could only
  // come from this glyph.
  click("room-header-glyph");
  EXPECT_EQ(item("community-room-sheet"), nullptr);
  click("community-header-glyph");
  ASSERT_NE(item("community-room-sheet"), nullptr);
  EXPECT_TRUE(item("community-bots")->isVisible());
  const QList<QQuickItem*> lines = itemsNamed(item("community-room-sheet"), "community-bot-line");
  ASSERT_EQ(lines.size(), 1);
  click("community-got-it");
  EXPECT_EQ(item("community-room-sheet"), nullptr);
  // The colour of the badge's first child item, or an invalid colour when it has none, which
  // matches neither expectation.
  const auto ink = [&] {
    for (QQuickItem* child : item("live-badge")->childItems()) return child->property("color").value<QColor>();
    return QColor();
  };
  EXPECT_EQ(ink(), QColor("white"));  // on the light theme's red
  // The badge is not loaded again, so its colour has to follow the theme through its binding.
  theme.setDark(true);
  settle();
  EXPECT_EQ(ink(), QColor("black"));  // on the dark theme's pink
}

}  // namespace

namespace {

TEST_F(ThreadViews, JumpScrollsPageByPageCentresAndHighlightsOnTheFakeClock) {
  // Rows are 40 high in a list of 600 with no cache, so about 15 exist at a time. Row 300 begins
  // some 12000 pixels from the newest one and has no delegate until the list has scrolled near it.
  for (int i = 0; i < 400; ++i) {
    auto* row = new QStandardItem;
    row->setData(QString("message %1").arg(i), Qt::UserRole);
    thread.model.appendRow(row);
  }
  // Set before the scene is loaded, as the delegates need the "text" role when they are made.
  thread.model.setItemRoleNames({{Qt::UserRole, "text"}});
  show(
      withThread("  ListView { id: list; objectName: 'list'; x: 20; y: 20; width: 500; height: 600\n"
                 "    model: thread.messages; verticalLayoutDirection: ListView.BottomToTop; cacheBuffer: 0\n"
                 "    ThreadJumper { id: jumper; objectName: 'jumper'; list: list }\n"
                 "    delegate: Rectangle { id: r; required property int index; required property string text\n"
                 "      objectName: 'row-' + index; width: 500; height: 40\n"
                 "      color: jumper.highlighted === 'm' + index ? 'yellow' : 'white'\n"
                 "      Component.onCompleted: jumper.track(index, r)\n"
                 "      Component.onDestruction: jumper.untrack(index, r) } }\n"));
  auto* jumper = harness->find<ThreadJumper>("jumper");
  ASSERT_NE(jumper, nullptr);
  auto task = jumper->jump(300, "m300");
  ASSERT_TRUE(ravok::test::waitUntil(
      [&] {
        // Runs what is due on the fake clock at each poll, because the jump waits on that clock
        // between its steps. Time itself is not advanced.
        clock.flush();
        return task.isReady();
      },
      5000));
  EXPECT_TRUE(ravok::test::resultOf(task));
  EXPECT_EQ(jumper->highlighted(), "m300");
  QQuickItem* list = item("list");
  QQuickItem* row = harness->find<QQuickItem>("row-300");
  ASSERT_NE(row, nullptr);
  // The row's middle in the list's own coordinates, to be compared with 600 / 2 = 300, give or
  // take a pixel of rounding.
  const qreal middle = row->mapToItem(list, QPointF(0, row->height() / 2)).y();
  EXPECT_NEAR(middle, list->height() / 2, 1);
  // One millisecond short of the end, then the last one: the pair pins the highlight to 1599 + 1 =
  // 1600 ms on the fake clock.
  clock.advance(ravok::Millis(1599));
  EXPECT_EQ(jumper->highlighted(), "m300");
  clock.advance(ravok::Millis(1));
  EXPECT_EQ(jumper->highlighted(), "");
}

}  // namespace
