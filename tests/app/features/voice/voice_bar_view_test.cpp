// The voice bar on screen over a real voice holder and its fakes, as a strip and as a workspace
// column card: its controls and door by status, the column of another server, and the pictures.

#include <QQuickItem>
#include <QTest>

#include "../calls/control_fakes.h"
#include "features/voice/voice_bar.h"
#include "shared/callcontrols/call_controls.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "support/fake_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"
#include "voice_bloc_fixture.h"

namespace ravok::voice::test {
namespace {

using ravok::test::QmlHarness;

// Both bars share one scene, the strip along the bottom and the column card, 260 wide, near the
// top. The marker at the end is filled with an overlay layer or with nothing; standing last, the
// layer is drawn above both bars. Another percent marker followed by a digit would upset that
// replacement.
const QByteArray kBars = R"(
import QtQuick
import Ravok.Design
import Ravok.Features.Voice
Rectangle {
    id: stage
    required property VoiceBarViewModel stripModel
    required property VoiceBarViewModel columnModel
    color: AppTheme.colors.canvas
    VoiceBar { objectName: "strip-bar"; viewModel: stage.stripModel; width: parent.width; anchors.bottom: parent.bottom }
    VoiceBar { objectName: "column-bar"; viewModel: stage.columnModel; width: 260; y: 12 }
    %1
}
)";

class VoiceBarViewTest : public VoiceBlocTest {
 protected:
  VoiceBarViewTest() { stage.translations.install(QStringLiteral("en")); }
  // The scene holds raw pointers to both view models, so it is dropped before them, and they go
  // before the holder and translations they were given.
  ~VoiceBarViewTest() override {
    harness.reset();
    strip.reset();
    column.reset();
  }

  // Both bars watch the same voice holder, so one event shows in each. The view models must exist
  // before the scene is loaded, and settling at the end lets a test read the items at once.
  void make(const QString& columnServer = QStringLiteral("s1"), QSize size = QSize(900, 260), bool overlays = false) {
    VoiceBarParts parts;
    parts.bloc = &bloc();
    parts.presence = &presence;
    parts.translations = &stage.translations;
    parts.openRoom = [this] { ++opened; };
    parts.openShareBox = [this] { ++shareBoxes; };
    strip = std::make_unique<VoiceBarViewModel>(parts, VoiceBarPlacement::strip);
    // The strip is built above this point, before the parts gain a channel selector, so that the
    // column alone gets one. The flag is read here, which means a test must set it before calling
    // make.
    if (workspace) {
      parts.selectChannel = [this](const QString& channelId, const QString& title) {
        selected << channelId + QStringLiteral(" ") + title;
      };
    }
    column = std::make_unique<VoiceBarViewModel>(parts, VoiceBarPlacement::column, columnServer);
    harness = std::make_unique<QmlHarness>();
    const QByteArray scene = QString::fromUtf8(kBars)
                                 .arg(overlays ? QStringLiteral("OverlayLayer { anchors.fill: parent }") : QString())
                                 .toUtf8();
    harness->loadInline(
        scene, {{"stripModel", QVariant::fromValue(strip.get())}, {"columnModel", QVariant::fromValue(column.get())}},
        size);
    settle();
  }
  void settle() {
    ravok::test::sleepUntil([] { return false; }, 30);
  }
  // Both bars use the same object names, so the search starts from the bar asked for. It goes
  // level by level and prefers a visible match; failing that it returns the first hidden one, and
  // null when the bar or the name is not there. A result that is not null may therefore still be
  // hidden.
  QQuickItem* in(const QString& bar, const QString& name) const {
    QQuickItem* host = harness->find<QQuickItem>(bar);
    if (!host) return nullptr;
    // The item tree, not the object tree: a Repeater's items hang under their layout.
    QList<QQuickItem*> found;
    QList<QQuickItem*> open{host};
    while (!open.isEmpty()) {
      QQuickItem* next = open.takeFirst();
      if (next->objectName() == name) found.append(next);
      open.append(next->childItems());
    }
    for (QQuickItem* item : found) {
      if (item->isVisible()) return item;
    }
    return found.isEmpty() ? nullptr : found.first();
  }
  // Both checks take the item's parents into account, so a button inside a hidden or disabled row
  // does not act either.
  bool acts(const QString& bar, const QString& name) const {
    QQuickItem* item = in(bar, name);
    return item && item->isVisible() && item->isEnabled();
  }
  // Raises the control's signal by name, "tapped" for the door and "clicked" for the rest, instead
  // of sending a mouse event. That works on a disabled control too, so whether it can be used has
  // to be checked with acts. A failed assertion here ends this helper, not the calling test.
  void click(const QString& bar, const QString& name) {
    QQuickItem* item = in(bar, name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    QMetaObject::invokeMethod(item, name == QLatin1String("voice-bar-door") ? "tapped" : "clicked");
    settle();
  }
  QString detail(const QString& bar) const {
    QQuickItem* item = in(bar, QStringLiteral("voice-bar-detail"));
    return item ? item->property("text").toString() : QString();
  }
  bool barShown(const QString& bar) const {
    QQuickItem* item = harness->find<QQuickItem>(bar);
    return item && item->isVisible();
  }

  ravok::test::ViewStage stage;
  std::unique_ptr<VoiceBarViewModel> strip;
  std::unique_ptr<VoiceBarViewModel> column;
  std::unique_ptr<QmlHarness> harness;
  int opened = 0;
  int shareBoxes = 0;
  // The column's workspace: "<channel id> <title>" per channel it was asked to select.
  bool workspace = false;
  QStringList selected;
};

TEST_F(VoiceBarViewTest, ConnectingShowsTheControlsDisabledButLeaveAndTheDoorOpensTheRoom) {
  make();
  EXPECT_FALSE(barShown(QStringLiteral("strip-bar"))) << "out: no bar";
  // Holds the join in the connecting status until comeUp is called, so it has to be set before
  // joining.
  media.upAtOnce = false;
  join();
  settle();
  const QString bar = QStringLiteral("strip-bar");
  EXPECT_TRUE(barShown(bar));
  EXPECT_EQ(detail(bar), QStringLiteral("Connecting… securing audio"));
  EXPECT_FALSE(acts(bar, QStringLiteral("voice-bar-share")));
  EXPECT_FALSE(acts(bar, QStringLiteral("voice-bar-mute"))) << "a mute the holder ignores is drawn disabled";
  EXPECT_FALSE(acts(bar, QStringLiteral("voice-bar-deafen")));
  EXPECT_TRUE(acts(bar, QStringLiteral("voice-bar-leave")));
  click(bar, QStringLiteral("voice-bar-door"));
  EXPECT_EQ(opened, 1);

  media.last().comeUp();
  settle();
  EXPECT_EQ(detail(bar), QStringLiteral("Voice connected"));
  click(bar, QStringLiteral("voice-bar-mute"));
  EXPECT_TRUE(state().isMuted);
  click(bar, QStringLiteral("voice-bar-share"));
  EXPECT_EQ(shareBoxes, 1);
  click(bar, QStringLiteral("voice-bar-leave"));
  EXPECT_EQ(state().status, VoiceChannelStatus::out);
  EXPECT_FALSE(barShown(bar));
}

TEST_F(VoiceBarViewTest, ALostChannelLeavesOnlyLeaveAndTheBarRejoinsItWithoutMuteOrDeafen) {
  make();
  // The flag passed as true gives the last check its weight: after the rejoin the state must not
  // be muted.
  join(QStringLiteral("v1"), true, false);
  socketDown();
  // The test clock jumps, so nothing really waits. After 30 seconds the bar is still reconnecting;
  // with 120 more, 150 in all, the channel counts as lost.
  clock.advance(Millis(30'000));
  settle();
  EXPECT_EQ(detail(QStringLiteral("strip-bar")), QStringLiteral("Reconnecting…"));
  clock.advance(Millis(120'000));
  settle();
  const QString bar = QStringLiteral("column-bar");
  EXPECT_EQ(detail(bar), QStringLiteral("Connection lost — click to rejoin"));
  // Null means that no such item exists in the bar, since a merely hidden one would have been
  // returned.
  EXPECT_EQ(in(bar, QStringLiteral("voice-bar-mute")), nullptr);
  EXPECT_TRUE(acts(bar, QStringLiteral("voice-bar-leave")));
  // The connection is restored before the door is used, so the rejoin can complete within the
  // click.
  socketUp();
  click(bar, QStringLiteral("voice-bar-door"));
  EXPECT_EQ(state().status, VoiceChannelStatus::inChannel);
  EXPECT_EQ(state().channelId, QStringLiteral("v1"));
  EXPECT_FALSE(state().isMuted);
}

TEST_F(VoiceBarViewTest, AColumnOfAnotherServerShowsNothing) {
  make(QStringLiteral("s2"));
  join();
  settle();
  EXPECT_TRUE(barShown(QStringLiteral("strip-bar")));
  EXPECT_FALSE(barShown(QStringLiteral("column-bar")));
}

TEST_F(VoiceBarViewTest, AColumnSelectsItsChannelInTheWorkspaceUnderTheBarsTitleAndTheStripOpensTheRoom) {
  workspace = true;
  make();
  // Added directly instead of through join, to leave the channel's name out. The bar's fallback
  // title then becomes the title handed to the workspace: "v1 Voice channel".
  bloc().add(VoiceChannelJoinRequested{QStringLiteral("v1"), QStringLiteral("s1"), false, false, std::nullopt,
                                       QStringLiteral("Home")});
  settle();
  click(QStringLiteral("column-bar"), QStringLiteral("voice-bar-door"));
  EXPECT_EQ(selected, QStringList{QStringLiteral("v1 Voice channel")}) << "a channel without a name";
  // With a channel selector the column's door no longer opens the room; the two are alternatives.
  EXPECT_EQ(opened, 0);
  click(QStringLiteral("strip-bar"), QStringLiteral("voice-bar-door"));
  EXPECT_EQ(opened, 1) << "the strip has no workspace";
  EXPECT_EQ(selected.size(), 1);
}

// The bars over the call screens' audio devices menu: the real menu on an overlay layer, over
// scripted device picks.
class VoiceBarDevicesTest : public VoiceBarViewTest {
 protected:
  // The presenter and the kit are installed process-wide, before any bar is made. The scripted
  // lists have a second microphone that is not the chosen one, so that a pick is a real change.
  VoiceBarDevicesTest() {
    design::QmlOverlayPresenter::install(&presenter);
    callcontrols::CallControlsKit::install(&kit);
    stage.theme.setReducedMotion(true);
    picks.mics = {{QStringLiteral("m1"), QStringLiteral("Desk microphone")},
                  {QStringLiteral("m2"), QStringLiteral("USB headset")}};
    picks.outputs = {{QStringLiteral("s1"), QStringLiteral("Headphones")}};
    picks.chosenMic = QStringLiteral("m1");
  }
  // The scene belongs to the base fixture, which would drop it only after this class's presenter
  // and kit are gone. It is therefore reset here, while both are still installed, and then they
  // are uninstalled in reverse order.
  ~VoiceBarDevicesTest() override {
    harness.reset();
    callcontrols::CallControlsKit::install(nullptr);
    design::QmlOverlayPresenter::install(nullptr);
  }

  void makeWithMenu() {
    // Taller than the default 260 to give the menu room, and with the overlay layer the menu is
    // shown on.
    make(QStringLiteral("s1"), QSize(900, 640), /*overlays=*/true);
    // Escape reaches the menu only in the active window.
    harness->window()->requestActivate();
    if (!QTest::qWaitForWindowActive(harness->window())) ADD_FAILURE() << "the window did not come up";
  }
  bool menuShown() const {
    auto* menu = harness->find<QQuickItem>(QStringLiteral("audio-devices-menu"));
    return menu && menu->isVisible();
  }
  // A menu already on screen is closed first, so this can be called repeatedly and for either bar
  // and ends with the menu freshly opened from the bar named.
  void openMenu(const QString& bar) {
    if (menuShown()) {
      QTest::keyClick(harness->window(), Qt::Key_Escape);
      ASSERT_TRUE(ravok::test::sleepUntil([&] { return !menuShown(); }, 5000));
    }
    click(bar, QStringLiteral("audio-device-chevron"));
    ASSERT_TRUE(ravok::test::sleepUntil([&] { return menuShown(); }, 5000)) << bar.toStdString();
    settle();
  }
  // Sends real mouse events, unlike click. Grabbing the window first makes it render, so the row
  // has its final place before its centre is worked out: a row 200 by 40 is pressed at 100, 20
  // from its corner.
  void press(const QString& row) {
    harness->window()->grabWindow();
    auto* target = harness->find<QQuickItem>(row);
    ASSERT_NE(target, nullptr) << row.toStdString();
    const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseMove(harness->window(), at);
    QTest::mouseClick(harness->window(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
  }

  design::QmlOverlayPresenter presenter{stage.clock};
  callcontrols::test::FakeDevicePicks picks;
  callcontrols::test::FakeNoiseLevels noise;
  // Declared last because it takes pointers to the presenter, picks and noise levels above;
  // members are destroyed in reverse, so the kit goes before them.
  callcontrols::CallControlsKit kit{{&picks, &noise, &presenter, &stage.translations, {}}};
};

// The chevron follows the mute, 2 px after it and as high as its face, in both placements once
// the channel is up; its menu's picks reach the device picks.
TEST_F(VoiceBarDevicesTest, TheChevronFollowsTheMuteOnceInTheChannelAndItsMenuPicksDevices) {
  makeWithMenu();
  media.upAtOnce = false;
  join();
  settle();
  const QString chevron = QStringLiteral("audio-device-chevron");
  EXPECT_FALSE(acts(QStringLiteral("strip-bar"), chevron)) << "not while connecting";
  EXPECT_FALSE(acts(QStringLiteral("column-bar"), chevron)) << "not while connecting";
  media.last().comeUp();
  settle();
  // Each row names the menu item to press and the line the scripted picks should record for it.
  // Between them they cover both bars, both kinds of device and the system default, which is
  // recorded as "default" and not as a device id.
  const struct {
    QString bar;
    QString row;
    QString picked;
  } cases[] = {
      {QStringLiteral("strip-bar"), QStringLiteral("audio-devices-microphone-m2"), QStringLiteral("microphone m2")},
      {QStringLiteral("column-bar"), QStringLiteral("audio-devices-speaker-s1"), QStringLiteral("speaker s1")},
      {QStringLiteral("strip-bar"), QStringLiteral("audio-devices-microphone-system-default"),
       QStringLiteral("microphone default")},
  };
  // The column's controls share its row equally; the chevron keeps its own 20 out of the shares.
  const auto faceOf = [&](const QString& control) {
    QQuickItem* button = in(QStringLiteral("column-bar"), control);
    return button ? button->findChild<QQuickItem*>(QStringLiteral("furniture-button-face")) : nullptr;
  };
  QQuickItem* share = faceOf(QStringLiteral("voice-bar-share"));
  QQuickItem* mute = faceOf(QStringLiteral("voice-bar-mute"));
  QQuickItem* deafen = faceOf(QStringLiteral("voice-bar-deafen"));
  ASSERT_TRUE(share && mute && deafen);
  EXPECT_GT(share->width(), 36) << "stretched";
  EXPECT_NEAR(share->width(), mute->width(), 0.5);
  EXPECT_NEAR(share->width(), deafen->width(), 0.5);
  EXPECT_EQ(in(QStringLiteral("column-bar"), chevron)->width(), 20);
  QQuickItem* row = in(QStringLiteral("column-bar"), QStringLiteral("voice-bar-door"));
  // Compared in scene coordinates because the two items have different parents: the right edge of
  // the deafen face must lie 8 before the right edge of the door, within half a pixel.
  EXPECT_NEAR(deafen->mapToScene(QPointF(deafen->width(), 0)).x(), row->mapToScene(QPointF(row->width() - 8, 0)).x(),
              0.5)
      << "the shares fill the card's row";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bar.toStdString() + " " + c.row.toStdString());
    ASSERT_TRUE(acts(c.bar, chevron));
    QQuickItem* mute = in(c.bar, QStringLiteral("voice-bar-mute"));
    QQuickItem* button = in(c.bar, chevron);
    QQuickItem* face = mute->findChild<QQuickItem*>(QStringLiteral("furniture-button-face"));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(button->height(), face->height());
    EXPECT_NEAR(button->mapToScene(QPointF()).x(), mute->mapToScene(QPointF(mute->width() + 2, 0)).x(), 0.5)
        << "2 after the mute";
    // Cleared on each turn, or the wait below would be met by the pick of the turn before.
    picks.picked.clear();
    openMenu(c.bar);
    press(c.row);
    ASSERT_TRUE(ravok::test::sleepUntil([&] { return !picks.picked.isEmpty(); }, 5000));
    EXPECT_EQ(picks.picked, QStringList{c.picked});
    EXPECT_TRUE(ravok::test::sleepUntil([&] { return !menuShown(); }, 5000)) << "a pick closes the menu";
  }
}

TEST_F(VoiceBarDevicesTest, Shots) {
  makeWithMenu();
  join();
  settle();
  openMenu(QStringLiteral("strip-bar"));
  // The callback can reopen the menu whether or not it is still up, since openMenu closes a shown
  // one first.
  stage.shoot(*harness, QStringLiteral("voice-bar-devices-menu-strip"), [&] { openMenu(QStringLiteral("strip-bar")); });
  openMenu(QStringLiteral("column-bar"));
  stage.shoot(*harness, QStringLiteral("voice-bar-devices-menu-column"),
              [&] { openMenu(QStringLiteral("column-bar")); });
}

TEST_F(VoiceBarViewTest, Shots) {
  roster(QStringLiteral("v1"), {QStringLiteral("me"), QStringLiteral("ada+")});
  make();
  media.upAtOnce = false;
  join();
  settle();
  stage.shoot(*harness, QStringLiteral("voice-bar-connecting"));
  media.last().comeUp();
  settle();
  stage.shoot(*harness, QStringLiteral("voice-bar-in"));
  bloc().add(VoiceChannelMuteToggled{});
  bloc().add(VoiceChannelDeafenToggled{});
  settle();
  stage.shoot(*harness, QStringLiteral("voice-bar-muted"));
  socketDown();
  // The same 150 seconds that lose the channel in the test above, taken in one step.
  clock.advance(Millis(150'000));
  settle();
  stage.shoot(*harness, QStringLiteral("voice-bar-lost"));
  socketUp();
  // The lost channel is left first so that the next join starts from outside. Joins are still held
  // back here, so the channel is closed while this one is connecting.
  bloc().add(VoiceChannelLeaveRequested{});
  join();
  signaling.closed.publish(QStringLiteral("v1"));
  settle();
  stage.shoot(*harness, QStringLiteral("voice-bar-closed"));
}

}  // namespace
}  // namespace ravok::voice::test
