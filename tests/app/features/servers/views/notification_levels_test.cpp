// Notification levels: the choices per scope, the level as read (a channel that follows its
// server reads as "Default"), the menu entry whose submenu ticks the level once read, the picker
// on desktop and compact windows, a failed write's toast, the bell that opens one picker at a
// time, the popover's body; and the popover on screen over the app's overlay layer.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "app/features/servers/servers_fakes.h"
#include "features/servers/views/notification_level_views.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/view_probes.h"
#include "support/view_stage.h"

namespace ravok::servers::test {
namespace {

using network::NotificationLevel;
using Scope = NotificationLevelScope;
using ravok::test::waitUntil;

// The inherited flag says that the level comes from the server and was not set on the channel
// itself. It is off unless a test asks for it.
network::NotificationLevelState levelState(NotificationLevel level, bool inherited = false) {
  network::NotificationLevelState state;
  state.level = level;
  state.inherited = inherited;
  return state;
}

TEST(NotificationLevelsTest, ChoicesPerScope) {
  // Each choice becomes "key:label", with "/detail" only when there is a detail, so a missing or
  // extra detail shows up in the comparison.
  const auto keys = [](const QList<NotificationLevelChoice>& choices) {
    QStringList out;
    for (const NotificationLevelChoice& c : choices)
      out << c.key + ":" + c.label + (c.detail.isEmpty() ? "" : "/" + c.detail);
    return out;
  };
  EXPECT_EQ(keys(notificationLevelChoices(english(), Scope::server)),
            (QStringList{"every:Every message", "mentions:Only @mentions", "never:Mute/Never notify"}));
  // Only a channel has "inherit", at the top; a server has nothing above it to follow.
  EXPECT_EQ(keys(notificationLevelChoices(english(), Scope::channel)),
            (QStringList{"inherit:Default/Follow the server setting", "every:Every message", "mentions:Only @mentions",
                         "never:Mute/Never notify"}));
  EXPECT_EQ(keys(notificationLevelChoices(turkish(), Scope::channel)),
            (QStringList{QString::fromUtf8("inherit:Varsayılan/Sunucu ayarına uy"), "every:Her mesaj",
                         QString::fromUtf8("mentions:Yalnızca @bahsetmeler"),
                         QString::fromUtf8("never:Sessiz/Hiçbir zaman bildirme")}));
}

TEST(NotificationLevelsTest, TheLevelAsRead) {
  struct Case {
    Scope scope;
    network::NotificationLevelState read;
    NotificationLevel shown;
  };
  // The same reading, never with the inherited flag, shows as "inherit" for a channel and as
  // "never" for a server, where the flag is ignored. Without the flag the level is shown as it was
  // read.
  const Case cases[] = {
      {Scope::channel, levelState(NotificationLevel::never, true), NotificationLevel::inherit},
      {Scope::channel, levelState(NotificationLevel::never), NotificationLevel::never},
      {Scope::channel, levelState(NotificationLevel::mentionsOnly), NotificationLevel::mentionsOnly},
      {Scope::server, levelState(NotificationLevel::never, true), NotificationLevel::never},
      {Scope::server, levelState(NotificationLevel::everyMessage), NotificationLevel::everyMessage},
  };
  for (const Case& c : cases) {
    // A fresh fake for each case, so no level or recorded call carries over from the one before.
    FakeNotificationLevels levels;
    levels.state = c.read;
    EXPECT_EQ(ravok::test::await(currentLevel(levels, c.scope, QStringLiteral("x"))), c.shown);
  }
}

struct LevelFlowTest : ::testing::Test {
  l10n::Translations translations;
  // A popover stays open here until a test completes popoverAnswer, which lets the tests look at
  // the state in between.
  HeldOverlays overlays;
  FakeNotificationLevels levels;
  bool desktop = true;
  LevelPorts ports() {
    // The window kind is read through this when it is asked for, so a test can change desktop
    // halfway and the next ports see it.
    return LevelPorts{ServersEnv{translations, overlays, [this] { return desktop; }}, levels};
  }
  // "key" or "key*" when ticked.
  static QStringList rowsOf(const design::RowActionList& list) {
    QStringList out;
    // A tick that is not set counts as no tick, so a row whose level is still being read looks the
    // same as one that is not chosen.
    for (const design::RowAction& row : list.actions()) out << row.key + (row.checked.value_or(false) ? "*" : "");
    return out;
  }
};

TEST_F(LevelFlowTest, TheSubmenuTicksTheLevelOnceReadAndAPickIsWritten) {
  QObject context;
  // Reads now wait in pending until the test answers them, which makes the unticked state before
  // the answer visible.
  levels.holding = true;
  const design::RowAction action =
      notificationLevelAction(ports(), &context, QStringLiteral("s1"), QStringLiteral("Notifications"), Scope::server);
  EXPECT_EQ(action.label, "Notifications");
  EXPECT_EQ(action.icon, "notifications_outlined");
  // Opening the submenu starts the read and returns the list at once; the ticks are filled into
  // this same list later.
  design::RowActionList* list = action.submenu();
  ASSERT_TRUE(list);
  EXPECT_EQ(rowsOf(*list), (QStringList{"level-every", "level-mentions", "level-never"})) << "unticked while read";
  ASSERT_EQ(levels.pending.size(), 1);
  levels.pending[0]->answer.complete(levelState(NotificationLevel::mentionsOnly));
  // The answer is handled by a waiting coroutine, so pending work has to run before the ticks can
  // be checked.
  settle();
  EXPECT_EQ(rowsOf(*list), (QStringList{"level-every", "level-mentions*", "level-never"}));

  list->actions()[1].onSelected();  // the level already set is written too
  settle();
  EXPECT_EQ(levels.calls, (QStringList{"read server s1", "write server s1 mentions_only"}));
  // A successful write is silent; only a failure shows a toast.
  EXPECT_TRUE(overlays.calls.isEmpty());
}

TEST_F(LevelFlowTest, AFailedReadLeavesTheRowsUntickedAndAFailedWriteToastsWhileTheScreenIsThere) {
  auto context = std::make_unique<QObject>();
  // Both calls fail, so the single toast expected below also shows that the failed read did not
  // raise one.
  levels.readError = unreachable();
  levels.writeError = unreachable();
  const design::RowAction action = notificationLevelAction(ports(), context.get(), QStringLiteral("c1"),
                                                           QStringLiteral("Notifications"), Scope::channel);
  design::RowActionList* list = action.submenu();
  settle();
  EXPECT_EQ(rowsOf(*list), (QStringList{"level-inherit", "level-every", "level-mentions", "level-never"}));
  // Row 0 is "Default". It can still be picked after the failed read, since the rows do not depend
  // on knowing the current level.
  list->actions()[0].onSelected();
  settle();
  EXPECT_EQ(overlays.calls, QStringList{"toast Couldn't save. Try again. failure"});
  EXPECT_TRUE(levels.calls.contains("write channel c1 inherit")) << "Default writes inherit";
  // The context stands for the screen that opened the menu. The list is used again after this, so
  // its lifetime must not depend on that object.
  context.reset();
  list->actions()[3].onSelected();
  settle();
  EXPECT_EQ(overlays.calls.size(), 1) << "no toast once the screen went";
}

TEST_F(LevelFlowTest, ThePickerOnDesktopAndCompactWindows) {
  QQuickItem trigger;
  // Desktop: the 240-wide popover at the end of the bell; a pick is written, dismissing writes nothing.
  auto picking = showNotificationLevel(ports(), &trigger, QStringLiteral("c1"), QStringLiteral("#hall"));
  settle();
  ASSERT_EQ(overlays.popovers.size(), 1);
  EXPECT_EQ(overlays.popovers[0].label, "Notifications for #hall");
  EXPECT_EQ(overlays.popovers[0].width, 240);
  EXPECT_EQ(overlays.popovers[0].alignment, design::PopoverAlignment::end);
  // The popover hands back the chosen level as an int in a QVariant, the same number the body's
  // levelOf gives for a key.
  overlays.popoverAnswer.complete(QVariant(int(NotificationLevel::never)));
  ravok::test::await(std::move(picking));
  EXPECT_TRUE(levels.calls.contains("write channel c1 never"));

  // Earlier calls are cleared so that the next check sees only what a dismissed popover causes.
  levels.calls.clear();
  auto dismissed = showNotificationLevel(ports(), &trigger, QStringLiteral("c1"), QStringLiteral("#hall"));
  settle();
  // An answer without a value means the popover was dismissed; treating it as a level would write
  // something the user never chose.
  overlays.popoverAnswer.complete(std::nullopt);
  ravok::test::await(std::move(dismissed));
  EXPECT_EQ(levels.calls, QStringList{"read channel c1"}) << "only the body's read";

  levels.writeError = unreachable();
  auto failing = showNotificationLevel(ports(), &trigger, QStringLiteral("c1"), QStringLiteral("#hall"));
  settle();
  overlays.popoverAnswer.complete(QVariant(int(NotificationLevel::everyMessage)));
  ravok::test::await(std::move(failing));
  // Popovers are recorded apart from calls, so the toast is the only entry even after three
  // pickers.
  EXPECT_EQ(overlays.calls, QStringList{"toast Couldn't save. Try again. failure"});

  // Compact: the submenu sheet of the channel's entry.
  desktop = false;
  // Awaited directly, because the compact path opens a sheet and never waits for popoverAnswer.
  ravok::test::await(showNotificationLevel(ports(), &trigger, QStringLiteral("c1"), QStringLiteral("#hall")));
  EXPECT_EQ(overlays.calls.last(), "submenu Notifications");
}

TEST_F(LevelFlowTest, TheBellOpensOnePickerAndShowsActiveUntilItCloses) {
  QQuickItem trigger;
  NotificationBellModel bell(ports(), QStringLiteral("c1"), QStringLiteral("#hall"));
  bell.press(&trigger);
  // The second press comes while the first picker is still open and must be ignored, or two
  // popovers would stand on top of each other.
  bell.press(&trigger);
  settle();
  EXPECT_EQ(overlays.popovers.size(), 1);
  EXPECT_TRUE(bell.open());
  overlays.popoverAnswer.complete(std::nullopt);
  settle();
  EXPECT_FALSE(bell.open());
  bell.press(&trigger);
  settle();
  EXPECT_EQ(overlays.popovers.size(), 2) << "closed, it opens again";
  // The last picker is closed as well, so no task is left waiting when the bell and the trigger
  // are destroyed.
  overlays.popoverAnswer.complete(std::nullopt);
  settle();
}

TEST_F(LevelFlowTest, TheBodyReadsTheLevelAndRetriesAfterAFailure) {
  levels.holding = true;
  // Constructing the body starts the first read, which is why it is loading before load is called.
  NotificationLevelBodyModel body(levels, QStringLiteral("c1"), translations);
  EXPECT_TRUE(body.loading());
  ASSERT_EQ(levels.pending.size(), 1);
  levels.pending[0]->answer.fail(unreachable());
  settle();
  EXPECT_FALSE(body.loading());
  EXPECT_TRUE(body.failed());

  // A retry clears the failure at once, without waiting for the answer, and makes a second read
  // instead of reusing the failed one.
  body.load();
  EXPECT_TRUE(body.loading());
  EXPECT_FALSE(body.failed());
  ASSERT_EQ(levels.pending.size(), 2);
  levels.pending[1]->answer.complete(levelState(NotificationLevel::never, true));
  settle();
  QStringList ticked;
  // The choices are plain maps, as QML reads them, so the ticked one is found by its "selected"
  // value.
  for (const QVariant& choice : body.choices()) {
    const QVariantMap row = choice.toMap();
    if (row.value("selected").toBool()) ticked << row.value("key").toString();
  }
  EXPECT_EQ(ticked, QStringList{"inherit"}) << "a channel following its server shows Default, not Mute";
  EXPECT_EQ(body.levelOf("never"), int(NotificationLevel::never));
  // An unknown key gives -1, a value a caller can tell apart from a real level.
  EXPECT_EQ(body.levelOf("nope"), -1);

  // A body that closes during its read changes nothing when the answer comes.
  auto closing = std::make_unique<NotificationLevelBodyModel>(levels, QStringLiteral("c1"), translations);
  closing.reset();
  // This is the third read, started by the closed body. If its continuation still touched the
  // model it would use freed memory, so reaching the end of the test is the check.
  levels.pending[2]->answer.complete(levelState(NotificationLevel::never));
  settle();
}

// The popover as the bell opens it, over the app's overlay layer.
struct LevelPopoverTest : ::testing::Test {
  ravok::test::ViewStage stage;
  // The presenter uses the stage's clock, so the stage has to be declared before it.
  design::QmlOverlayPresenter presenter{stage.clock};
  FakeNotificationLevels levels;
  std::unique_ptr<ravok::test::QmlHarness> harness = std::make_unique<ravok::test::QmlHarness>();

  LevelPopoverTest() {
    // With reduced motion the popover does not spend the test on animations, and the shots do not
    // catch it halfway.
    stage.theme.setReducedMotion(true);
    // The presenter is installed before any QML is loaded, so the overlay layer finds it when it
    // is created.
    design::QmlOverlayPresenter::install(&presenter);
  }
  ~LevelPopoverTest() override {
    // The order matters: the QML goes first, then the deletions it posted are carried out, and
    // only then is the presenter withdrawn. The other way round, living items could still reach
    // for a presenter that is gone.
    harness.reset();
    QCoreApplication::sendPostedEvents();
    design::QmlOverlayPresenter::install(nullptr);
  }
  LevelPorts ports() {
    return LevelPorts{ServersEnv{stage.translations, presenter, [] { return true; }}, levels};
  }
  QQuickItem* showLayer() {
    // The layer comes after the bell in the same parent, so it is drawn above it, and it fills the
    // window so that a popover can be placed anywhere.
    harness->loadInline(
        "import QtQuick\nimport Ravok.Design\nItem {\n"
        "  Rectangle { objectName: 'bell'; x: 940; y: 16; width: 32; height: 32; color: AppTheme.colors.surface }\n"
        "  OverlayLayer { anchors.fill: parent }\n}",
        {}, QSize(1000, 600));
    harness->window()->requestActivate();
    // Key presses such as Escape need an active window. EXPECT is used because ASSERT cannot stand
    // in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitForWindowActive(harness->window()));
    return harness->find<QQuickItem>("bell");
  }
};

TEST_F(LevelPopoverTest, APickClosesThePopoverAndIsWritten) {
  QQuickItem* bell = showLayer();
  ASSERT_TRUE(bell);
  // Set before the popover opens, because the body reads the level as soon as it is built.
  levels.state = levelState(NotificationLevel::everyMessage);
  auto picking = showNotificationLevel(ports(), bell, QStringLiteral("c1"), QStringLiteral("#hall"));
  // The rows come up only after the popover has loaded and the level is read, so the click has to
  // wait for them.
  ASSERT_TRUE(waitUntil([&] { return ravok::test::shown(*harness, "level-mentions"); }));
  ravok::test::click(*harness, "level-mentions");
  // The task ends only after the popover has closed and the write is done, so the calls can be
  // checked right away.
  ravok::test::await(std::move(picking));
  EXPECT_EQ(levels.calls, (QStringList{"read channel c1", "write channel c1 mentions_only"}));
}

TEST_F(LevelPopoverTest, Shots) {
  QQuickItem* bell = showLayer();
  ASSERT_TRUE(bell);
  levels.state = levelState(NotificationLevel::never, true);
  auto picking = showNotificationLevel(ports(), bell, QStringLiteral("c1"), QStringLiteral("#hall"));
  ASSERT_TRUE(waitUntil([&] { return ravok::test::shown(*harness, "level-inherit"); }));
  settle();
  stage.shoot(*harness, "servers-level-popover");
  // Escape dismisses the popover, which ends the task without a level.
  QTest::keyClick(harness->window(), Qt::Key_Escape);
  ravok::test::await(std::move(picking));

  // From here on reads fail, so the second popover shows the retry entry in place of the choices.
  levels.readError = unreachable();
  auto failed = showNotificationLevel(ports(), bell, QStringLiteral("c1"), QStringLiteral("#hall"));
  ASSERT_TRUE(waitUntil([&] { return ravok::test::shown(*harness, "level-retry"); }));
  settle();
  stage.shoot(*harness, "servers-level-popover-failed");
  QTest::keyClick(harness->window(), Qt::Key_Escape);
  ravok::test::await(std::move(failed));
  EXPECT_EQ(levels.calls.filter("write").size(), 0) << "dismissed: nothing written";
}

}  // namespace
}  // namespace ravok::servers::test
