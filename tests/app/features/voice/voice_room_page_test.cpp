// The "/voice/room" page over a real voice holder: it shows the room while the session is up,
// retitles it on a rename without making it anew, leaves on the next turn once the session is down
// (while on top; else once it is on top again), keeps the room through a rejoin and leaves when the
// rejoin window ends; and the camera's slot under the row keeps its place while the camera starts.

#include <QQuickItem>

#include "features/voice/voice_room_page_model.h"
#include "support/fake_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"
#include "voice_bloc_fixture.h"

namespace ravok::voice::test {
namespace {

using ravok::test::QmlHarness;

// Runs the page model and its real QML page over the base fixture's voice holder, with navigation
// replaced by a counter, a flag and a broadcast. A test joins first and then calls make(), so the
// page opens on a session that is already up.
class VoiceRoomPageTest : public VoiceBlocTest {
 protected:
  VoiceRoomPageTest() { stage.translations.install(QStringLiteral("en")); }
  // The QML page is taken down before the model it shows, and the model before the holder, stage
  // and overlays it points at.
  ~VoiceRoomPageTest() override {
    harness.reset();
    page.reset();
  }
  void make() {
    VoiceRoomParts parts;
    parts.bloc = &bloc();
    parts.presence = &presence;
    parts.translations = &stage.translations;
    parts.overlays = &overlays;
    RoomPageMoves moves;
    moves.canPop = [] { return true; };
    // Counts and leaves the page loaded, so a second pop would show up as 2.
    moves.pop = [this] { ++pops; };
    moves.onTop = [this] { return onTop; };
    // Adapts the broadcast to a listener without arguments; the published number is dropped, so
    // its value does not matter.
    moves.routerChanges = [this](std::function<void()> listener) {
      return routerMoves.listen([listener](const int&) { listener(); });
    };
    page = std::make_unique<VoiceChannelRoomPageModel>(parts, moves);
    harness = std::make_unique<QmlHarness>();
    harness->load(QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Voice/VoiceChannelRoomPage.qml")),
                  {{"viewModel", QVariant::fromValue(page.get())}});
  }
  void turn() {
    // Waits out its full limit, since the condition never holds; this gives the deferred pop its
    // chance to run.
    ravok::test::sleepUntil([] { return false; }, 30);
  }

  ravok::test::ViewStage stage;
  ravok::test::FakeOverlayPresenter overlays;
  Broadcast<int> routerMoves;
  bool onTop = true;
  int pops = 0;
  std::unique_ptr<VoiceChannelRoomPageModel> page;
  std::unique_ptr<QmlHarness> harness;
};

TEST_F(VoiceRoomPageTest, LeavingFromTheRoomsOwnControlsPopsThePageOnTheNextTurn) {
  join();
  make();
  ASSERT_TRUE(page->sessionUp());
  EXPECT_EQ(page->roomKey(), QStringLiteral("voice-room-v1"));
  EXPECT_NE(harness->find(QStringLiteral("voice-room-v1")), nullptr);
  QMetaObject::invokeMethod(harness->find(QStringLiteral("room-leave")), "clicked");
  EXPECT_EQ(pops, 0) << "not inside the click";
  turn();
  EXPECT_EQ(pops, 1);
  // One more turn shows that the pop is not repeated while the session stays down.
  turn();
  EXPECT_EQ(pops, 1);
}

TEST_F(VoiceRoomPageTest, ARenameRetitlesTheSameRoomAndAnotherChannelGivesAFreshOne) {
  join();
  make();
  VoiceRoomViewModel* first = page->room();
  // The rename arrives as the server's channel list, with v1 now called Den. The same pointer
  // afterwards means the room was kept and its title updated in place.
  bloc().add(VoiceChannelChannelsNarrowed{QStringLiteral("s1"), {{QStringLiteral("v1"), QStringLiteral("Den")}}});
  EXPECT_EQ(page->room(), first);
  EXPECT_EQ(first->title(), QStringLiteral("Den"));
  join(QStringLiteral("v2"));
  EXPECT_NE(page->room(), first);
  EXPECT_EQ(page->roomKey(), QStringLiteral("voice-room-v2"));
  EXPECT_EQ(pops, 0);
}

TEST_F(VoiceRoomPageTest, AwayFromTheRoomTheSessionsEndMovesNobodyAndThePageLeavesOnceOnTopAgain) {
  join();
  make();
  // The lambda reads this flag when asked, so the model finds the page covered at the moment the
  // session ends.
  onTop = false;
  bloc().add(VoiceChannelLeaveRequested{});
  turn();
  EXPECT_EQ(pops, 0);
  onTop = true;
  // Setting the flag tells the model nothing; this publish is what makes it look again and leave.
  routerMoves.publish(0);
  turn();
  EXPECT_EQ(pops, 1);
}

TEST_F(VoiceRoomPageTest, ALossWhileTheRejoinRunsKeepsTheRoomAndTheWindowsEndTakesThePage) {
  join();
  make();
  socketDown();
  // 30 s uses up the grace and opens the rejoin window. The session counts as up while that window
  // runs, so the room stays.
  clock.advance(Millis(30'000));
  turn();
  EXPECT_TRUE(page->sessionUp());
  EXPECT_EQ(pops, 0);
  // The window ends 150 s after the socket went down; with no rejoin made, the session is over and
  // the page pops once.
  clock.advance(Millis(120'000));
  turn();
  EXPECT_FALSE(page->sessionUp());
  EXPECT_EQ(pops, 1);
}

TEST_F(VoiceRoomPageTest, WhileTheCameraStartsItsControlRestsAndTheSlotUnderTheRowKeepsItsPlaceForTheRefusal) {
  join();
  make();
  // Both are set before the toggle: the gate holds the start halfway, so the resting control can
  // be seen, and the failure flag decides how the start ends once released.
  media.last().cameraGate.emplace();
  media.last().cameraFails = true;
  bloc().add(VoiceChannelCameraToggled{});
  turn();
  auto* camera = harness->find<QQuickItem>(QStringLiteral("room-camera"));
  auto* slot = harness->find<QQuickItem>(QStringLiteral("camera-slot"));
  ASSERT_TRUE(camera && slot);
  EXPECT_FALSE(camera->isEnabled());
  EXPECT_TRUE(slot->isVisible());
  // The slot has its height while the refusal line is still empty, so the text that comes later
  // does not shift the row.
  EXPECT_GE(slot->height(), 24);
  EXPECT_EQ(page->room()->cameraRefusalLine(), QString());
  // Releases the held start, which now fails: the control is enabled again and the refusal fills
  // the slot.
  media.last().cameraGate->complete();
  turn();
  EXPECT_TRUE(camera->isEnabled());
  EXPECT_TRUE(slot->isVisible());
  EXPECT_FALSE(page->room()->cameraRefusalLine().isEmpty());
}

// Takes a picture of the page with two people on the roster and checks nothing else.
TEST_F(VoiceRoomPageTest, Shots) {
  roster(QStringLiteral("v1"), {QStringLiteral("me"), QStringLiteral("ada")});
  join();
  make();
  turn();
  stage.shoot(*harness, QStringLiteral("voice-room-page"));
}

}  // namespace
}  // namespace ravok::voice::test
