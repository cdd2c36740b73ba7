// The voice bar on screen over a real voice holder and its fakes, as a strip and as a workspace
// column card: its controls and door by status, the column of another server, and the pictures.

#include <QQuickItem>

#include "../calls/control_fakes.h"
#include "features/voice/voice_bar.h"
#include "shared/callcontrols/call_controls.h"
#include "support/fake_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"
#include "voice_bloc_fixture.h"

namespace ravok::voice::test {
namespace {

using ravok::test::QmlHarness;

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
}
)";

class VoiceBarViewTest : public VoiceBlocTest {
 protected:
  VoiceBarViewTest() { stage.translations.install(QStringLiteral("en")); }
  ~VoiceBarViewTest() override {
    harness.reset();
    strip.reset();
    column.reset();
  }

  void make(const QString& columnServer = QStringLiteral("s1")) {
    VoiceBarParts parts;
    parts.bloc = &bloc();
    parts.presence = &presence;
    parts.translations = &stage.translations;
    parts.openRoom = [this] { ++opened; };
    parts.openShareBox = [this] { ++shareBoxes; };
    strip = std::make_unique<VoiceBarViewModel>(parts, VoiceBarPlacement::strip);
    if (workspace) {
      parts.selectChannel = [this](const QString& channelId, const QString& title) {
        selected << channelId + QStringLiteral(" ") + title;
      };
    }
    column = std::make_unique<VoiceBarViewModel>(parts, VoiceBarPlacement::column, columnServer);
    harness = std::make_unique<QmlHarness>();
    harness->loadInline(
        kBars, {{"stripModel", QVariant::fromValue(strip.get())}, {"columnModel", QVariant::fromValue(column.get())}},
        QSize(900, 260));
    settle();
  }
  void settle() {
    ravok::test::sleepUntil([] { return false; }, 30);
  }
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
  bool acts(const QString& bar, const QString& name) const {
    QQuickItem* item = in(bar, name);
    return item && item->isVisible() && item->isEnabled();
  }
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
  join(QStringLiteral("v1"), true, false);
  socketDown();
  clock.advance(Millis(30'000));
  settle();
  EXPECT_EQ(detail(QStringLiteral("strip-bar")), QStringLiteral("Reconnecting…"));
  clock.advance(Millis(120'000));
  settle();
  const QString bar = QStringLiteral("column-bar");
  EXPECT_EQ(detail(bar), QStringLiteral("Connection lost — click to rejoin"));
  EXPECT_EQ(in(bar, QStringLiteral("voice-bar-mute")), nullptr);
  EXPECT_TRUE(acts(bar, QStringLiteral("voice-bar-leave")));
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
  bloc().add(VoiceChannelJoinRequested{QStringLiteral("v1"), QStringLiteral("s1"), false, false, std::nullopt,
                                       QStringLiteral("Home")});
  settle();
  click(QStringLiteral("column-bar"), QStringLiteral("voice-bar-door"));
  EXPECT_EQ(selected, QStringList{QStringLiteral("v1 Voice channel")}) << "a channel without a name";
  EXPECT_EQ(opened, 0);
  click(QStringLiteral("strip-bar"), QStringLiteral("voice-bar-door"));
  EXPECT_EQ(opened, 1) << "the strip has no workspace";
  EXPECT_EQ(selected.size(), 1);
}

// The call screens' audio devices menu opens from the chevron after the mute, in both placements,
// once the channel is up.
TEST_F(VoiceBarViewTest, TheAudioDeviceChevronFollowsTheMuteOnceInTheChannelAndOpensTheDevicesMenu) {
  ravok::test::FakeOverlayPresenter overlays;
  callcontrols::test::FakeDevicePicks picks;
  callcontrols::CallControlsKit kit({&picks, nullptr, &overlays, &stage.translations, {}});
  callcontrols::CallControlsKit::install(&kit);
  make();
  media.upAtOnce = false;
  join();
  settle();
  const QString chevron = QStringLiteral("audio-device-chevron");
  EXPECT_FALSE(acts(QStringLiteral("strip-bar"), chevron)) << "not while connecting";
  media.last().comeUp();
  settle();
  for (const QString& bar : {QStringLiteral("strip-bar"), QStringLiteral("column-bar")}) {
    ASSERT_TRUE(acts(bar, chevron)) << bar.toStdString();
    QQuickItem* mute = in(bar, QStringLiteral("voice-bar-mute"));
    QQuickItem* button = in(bar, chevron);
    QQuickItem* face = mute->findChild<QQuickItem*>(QStringLiteral("furniture-button-face"));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(button->height(), face->height()) << bar.toStdString();
    EXPECT_NEAR(button->mapToScene(QPointF()).x(), mute->mapToScene(QPointF(mute->width() + 2, 0)).x(), 0.5)
        << "2 after the mute";
    overlays.calls.clear();
    click(bar, chevron);
    EXPECT_TRUE(ravok::test::sleepUntil([&] { return !overlays.calls.isEmpty(); }, 2000));
    EXPECT_EQ(overlays.calls, QStringList{QStringLiteral("popover Audio devices")});
  }
  harness.reset();
  callcontrols::CallControlsKit::install(nullptr);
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
  clock.advance(Millis(150'000));
  settle();
  stage.shoot(*harness, QStringLiteral("voice-bar-lost"));
  socketUp();
  bloc().add(VoiceChannelLeaveRequested{});
  join();
  signaling.closed.publish(QStringLiteral("v1"));
  settle();
  stage.shoot(*harness, QStringLiteral("voice-bar-closed"));
}

}  // namespace
}  // namespace ravok::voice::test
