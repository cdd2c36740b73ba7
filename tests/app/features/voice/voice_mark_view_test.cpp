// The rail's return mark on screen over a real voice holder: hidden while out, its tint and icon
// by state, the LIVE dot, a click that reveals a listed server's channel (or only opens the
// servers branch), one rejoin of a lost channel, nothing once the channel is deleted; and the
// pictures.

#include <QQuickItem>

#include "features/voice/voice_return_mark.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"
#include "voice_bloc_fixture.h"

namespace ravok::voice::test {
namespace {

using ravok::test::QmlHarness;

// Puts the mark's view model and a small QML scene on top of the base fixture's voice holder. A
// test stages servers, roster and session, calls make() before it touches the mark, and reads the
// outcome from the model, the scene's items, and what reveal and opened recorded.
class VoiceMarkViewTest : public VoiceBlocTest {
 protected:
  VoiceMarkViewTest() { stage.translations.install(QStringLiteral("en")); }
  // The scene goes first because its items hold the view model, then the model, which points at
  // the holder, the presence store and the translations; those must outlive both.
  ~VoiceMarkViewTest() override {
    harness.reset();
    mark.reset();
  }

  void make() {
    VoiceReturnMarkParts parts;
    parts.bloc = &bloc();
    parts.presence = &presence;
    parts.translations = &stage.translations;
    // Looks into servers at the time of the call, so a test can list a server after make(); an id
    // that is not in it gives nullopt.
    parts.serverNameOf = [this](const QString& id) {
      return servers.contains(id) ? std::optional(servers[id]) : std::nullopt;
    };
    parts.reveal = [this](const QString& server, const QString& channel) { revealed << server + "/" + channel; };
    mark = std::make_unique<VoiceReturnMarkViewModel>(parts);
    QObject::connect(mark.get(), &VoiceReturnMarkViewModel::opened, [this] { ++opened; });
    harness = std::make_unique<QmlHarness>();
    harness->loadInline(
        "import QtQuick\nimport Ravok.Design\nimport Ravok.Features.Voice\n"
        "Rectangle { required property VoiceReturnMarkViewModel model; width: 88; height: 64\n"
        "  color: AppTheme.colors.surface\n"
        "  VoiceReturnMark { x: 22; y: 10; viewModel: parent.model } }\n",
        {{"model", QVariant::fromValue(mark.get())}}, QSize(88, 64));
    settle();
  }
  void settle() {
    // The condition never holds, so the wait runs to its limit of 30 and queued work gets its
    // turn.
    ravok::test::sleepUntil([] { return false; }, 30);
  }
  QQuickItem* item(const QString& name) const { return harness->find<QQuickItem>(name); }
  void click() {
    // Emits the signal by name instead of sending a pointer event, so a click reaches the handlers
    // even where the mark is no button.
    QMetaObject::invokeMethod(item(QStringLiteral("voice-return-mark")), "clicked");
    settle();
  }
  void lose() {
    socketDown();
    // 150 s is the 30 s grace plus the 120 s rejoin window: the channel ends up lost with no
    // automatic rejoin left.
    clock.advance(Millis(150'000));
    settle();
  }

  ravok::test::ViewStage stage;
  QHash<QString, QString> servers;
  QStringList revealed;
  int opened = 0;
  std::unique_ptr<VoiceReturnMarkViewModel> mark;
  std::unique_ptr<QmlHarness> harness;
};

TEST_F(VoiceMarkViewTest, HiddenWhileOutThenASpeakerThatRevealsAListedServersChannelOrOnlyOpensTheServers) {
  make();
  EXPECT_FALSE(item(QStringLiteral("voice-return-mark"))->isVisible());
  join();
  settle();
  EXPECT_TRUE(item(QStringLiteral("voice-return-mark"))->isVisible());
  EXPECT_FALSE(mark->warns());
  EXPECT_EQ(mark->glyph(), QStringLiteral("volume_up"));
  EXPECT_EQ(mark->tooltip(), QStringLiteral("Lounge")) << "no server list: the channel's name alone";
  EXPECT_FALSE(item(QStringLiteral("voice-return-live"))->isVisible());
  click();
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(revealed.isEmpty()) << "an unlisted server is not revealed";

  servers.insert(QStringLiteral("s1"), QStringLiteral("Atlas"));
  // Filling the map notifies nobody; refresh() makes the model ask for the name again.
  mark->refresh();
  EXPECT_EQ(mark->tooltip(), QStringLiteral("Lounge · Atlas"));
  click();
  EXPECT_EQ(revealed, QStringList{QStringLiteral("s1/v1")});
  // The count runs on from the first click: revealing a channel opens the servers branch as well.
  EXPECT_EQ(opened, 2);

  // The plus after ada marks a member who is sharing, which lights the dot and changes the spoken
  // label.
  roster(QStringLiteral("v1"), {QStringLiteral("me"), QStringLiteral("ada+")});
  settle();
  EXPECT_TRUE(item(QStringLiteral("voice-return-live"))->isVisible());
  EXPECT_EQ(mark->spokenLabel(), QStringLiteral("In voice channel Lounge, Atlas, someone is sharing — go to channel"));
}

TEST_F(VoiceMarkViewTest, ALostChannelIsRejoinedOnceAndADeletedOneIsNoButton) {
  make();
  // Joins muted, so that the unmuted state after the rejoin below proves something.
  join(QStringLiteral("v1"), true, false);
  lose();
  ASSERT_EQ(state().status, VoiceChannelStatus::lost);
  EXPECT_TRUE(mark->warns());
  const int joinsBefore = int(media.made.size());
  // The count was taken before the socket came back, so an automatic rejoin on top of the clicked
  // one would show as two.
  socketUp();
  click();
  EXPECT_EQ(int(media.made.size()), joinsBefore + 1) << "one join request";
  EXPECT_EQ(state().status, VoiceChannelStatus::inChannel);
  EXPECT_FALSE(state().isMuted) << "a rejoin carries no mute";
  EXPECT_EQ(opened, 0);

  signaling.closed.publish(QStringLiteral("v1"));
  settle();
  ASSERT_EQ(state().status, VoiceChannelStatus::closed);
  EXPECT_FALSE(mark->isButton());
  EXPECT_EQ(mark->tooltip(), QStringLiteral("Lounge — This channel was deleted"));
  // The signal is still emitted here, so it is the model that must ignore it: nothing opens and
  // the state stays closed.
  click();
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(state().status, VoiceChannelStatus::closed);
}

// Takes pictures without expectations. The server is listed before make(), so no refresh() is
// needed.
TEST_F(VoiceMarkViewTest, Shots) {
  servers.insert(QStringLiteral("s1"), QStringLiteral("Atlas"));
  roster(QStringLiteral("v1"), {QStringLiteral("me"), QStringLiteral("ada+")});
  make();
  join();
  settle();
  stage.shoot(*harness, QStringLiteral("voice-mark-live"));
  lose();
  stage.shoot(*harness, QStringLiteral("voice-mark-lost"));
}

}  // namespace
}  // namespace ravok::voice::test
