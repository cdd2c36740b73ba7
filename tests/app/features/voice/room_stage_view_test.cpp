// The room's stage on screen over a real voice holder: a remote share promoted from the grid with
// its strip, Escape and the header's way back; a camera at 16:9 that loses the stage once anyone
// shares; one's own share with its stop; the full screen over the window with the same picture,
// its fading bar, Escape back to the stage and the disabled mute of a server-muted user; the
// announcement of a new sharer (10 s, watch, dismiss, never while the full screen covers the
// room); the caption bar's widths; and the pictures of each.

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "core/callmedia/gst_tracks.h"
#include "core/callmedia/video_view.h"
#include "features/voice/voice_room_page_model.h"
#include "features/voice/voice_room_view_model.h"
#include "support/fake_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"
#include "voice_bloc_fixture.h"

namespace ravok::voice::test {
namespace {

using ravok::test::QmlHarness;
using ravok::test::waitUntil;

const QUrl kView(QStringLiteral("qrc:/qt/qml/Ravok/Features/Voice/VoiceRoomView.qml"));
const QString v1 = QStringLiteral("v1");

// The room calls enter() and exit() on this in place of a real display, so a test can check that
// the two stay in balance.
class CountingFullScreen final : public lifecycle::FullScreenDisplay {
 public:
  void enter() override { ++entered; }
  void exit() override { ++exited; }
  // Raises the signal of the system ending full screen and changes neither counter. Any exit
  // counted afterwards therefore came from the room.
  void endByOs() { emit endedByOs(); }
  int entered = 0;
  int exited = 0;
};

// make() builds the view model over the bloc and the fakes, then loads the real QML on top of it.
// Tests change the world through roster() and shares(), act on items found by object name, and
// read the result from both the view model and the items. The calls that reach the media layer are
// read back from the log in media.staged.calls.
class RoomStageViewTest : public VoiceBlocTest {
 protected:
  RoomStageViewTest() { stage.translations.install(QStringLiteral("en")); }
  ~RoomStageViewTest() override {
    // The view goes first because its bindings read the room, and the room goes before the members
    // and base class objects that its parts point to.
    harness.reset();
    room.reset();
  }

  void make(QSize window = QSize(1100, 720)) {
    VoiceRoomParts parts;
    parts.bloc = &bloc();
    parts.presence = &presence;
    parts.translations = &stage.translations;
    parts.overlays = &overlays;
    parts.fullScreen = &display;
    parts.clock = &clock;
    // The room takes the callback while it is being built, so a test that wants cards has to set
    // openCard before it calls inRoomWith().
    parts.openCard = openCard;
    room = std::make_unique<VoiceRoomViewModel>(parts, v1, QStringLiteral("Lounge"), QStringLiteral("s1"));
    harness = std::make_unique<QmlHarness>();
    view = qobject_cast<QQuickItem*>(harness->load(kView, {{"viewModel", QVariant::fromValue(room.get())}}, window));
    // Within a helper a failed ASSERT returns from the helper only. The calling test carries on
    // with its next line.
    ASSERT_NE(view, nullptr);
    view->setSize(QSizeF(window));
    settle();
  }
  void settle() {
    // The condition is never true, so the wait runs to its limit instead of ending early. The fake
    // clock is not moved here: fades and timeouts advance only through clock.advance().
    ravok::test::sleepUntil([] { return false; }, 30);
  }
  QQuickItem* item(const QString& name) const { return harness->find<QQuickItem>(name); }
  bool shown(const QString& name) const {
    // A missing item counts as not shown, so parts created on demand and parts merely hidden read
    // alike. isVisible() also takes hidden ancestors into account.
    QQuickItem* found = item(name);
    return found && found->isVisible();
  }
  void click(const QString& name) {
    QQuickItem* found = item(name);
    ASSERT_NE(found, nullptr) << name.toStdString();
    // Emits the button's signal directly, past hit testing and the enabled state. Use mouse()
    // where it matters that the pointer really reaches the item.
    QMetaObject::invokeMethod(found, "clicked");
    settle();
  }
  void tap(const QString& seat) {
    QQuickItem* found = item(seat);
    ASSERT_NE(found, nullptr) << seat.toStdString();
    // Seats announce a tap through their own signal, so click() does not work on them. This too
    // skips pointer delivery.
    QMetaObject::invokeMethod(found, "tapped");
    settle();
  }
  // A press and release of the mouse over the middle of the item, as a user clicks.
  void mouse(const QString& name, Qt::MouseButton button = Qt::LeftButton) {
    QQuickItem* found = item(name);
    ASSERT_NE(found, nullptr) << name.toStdString();
    ASSERT_TRUE(found->isVisible()) << name.toStdString();
    const QPointF centre = found->mapToScene(QPointF(found->width() / 2, found->height() / 2));
    // The event goes to the window, so whatever lies on top at that point receives it. An item
    // covered by another would fail the test here, though click() would still work.
    QTest::mouseClick(view->window(), button, {}, centre.toPoint());
    settle();
  }
  void escape() {
    // Sent to the window and not to an item, so it arrives wherever the keyboard focus is. Each
    // use thereby also checks that the right part holds the focus.
    QTest::keyClick(view->window(), Qt::Key_Escape);
    settle();
  }
  // `userId` shares, with frames of `width` × `height` once reported.
  void shares(const QStringList& userIds, std::optional<int> width = 1280, std::optional<int> height = 800) {
    // The list replaces the previous one. A user left out has stopped sharing, and an empty list
    // ends every remote share.
    media.staged.shares.clear();
    for (const QString& userId : userIds) {
      calls::RemoteShare share;
      // An identity is the user and a device joined by a colon, so "ada" becomes "ada:1". The
      // media log shows this form.
      share.identity = userId + QStringLiteral(":1");
      share.width = width;
      share.height = height;
      // Without an entry in `tracks` this is a null track, which is enough for tests that look
      // only at layout and state.
      share.track = tracks.value(userId);
      share.soundOn = true;
      media.staged.shares << share;
    }
    media.staged.shareChanges.publish(media.staged.shares);
    settle();
  }
  void inRoomWith(const QStringList& others) {
    // The user comes first in the roster, so seat 0 is "me" and the others follow in the order
    // given: with ada and bo, ada is seat 1 and bo seat 2.
    QStringList entries{QStringLiteral("me")};
    entries << others;
    // The roster has to be there before the room is built and joined, so that the seats exist when
    // a test starts to tap them.
    roster(v1, entries);
    make();
    join();
    settle();
  }

  ravok::test::ViewStage stage;
  ravok::test::FakeOverlayPresenter overlays;
  CountingFullScreen display;
  // Keyed by user id and read by shares(). A test that needs a video view on the stage fills it
  // before it publishes the share.
  QHash<QString, std::shared_ptr<calls::media::RemoteTrack>> tracks;
  // Empty unless a test sets it.
  decltype(VoiceRoomParts::openCard) openCard;
  std::unique_ptr<VoiceRoomViewModel> room;
  std::unique_ptr<QmlHarness> harness;
  // Belongs to the harness and is valid only until the harness is reset.
  QQuickItem* view = nullptr;
};

TEST_F(RoomStageViewTest, ASharerIsPromotedFromTheGridWithTheStripAndEscapeOrTheHeaderReturnsThemToTheGrid) {
  inRoomWith({QStringLiteral("ada"), QStringLiteral("bo")});
  shares({QStringLiteral("ada")});
  const Seat ada = room->seats()->seats()[1];
  EXPECT_TRUE(ada.tappable);
  EXPECT_TRUE(ada.watchable);
  EXPECT_EQ(ada.hint, QStringLiteral("Watch"));
  EXPECT_FALSE(room->seats()->seats()[2].tappable) << "nobody promotes a person without share or camera";
  // Searched for inside ada's seat, because the pill's name is not unique to one seat.
  QQuickItem* pill = item(QStringLiteral("seat:ada"))->findChild<QQuickItem*>(QStringLiteral("tile-watch"));
  ASSERT_NE(pill, nullptr);
  EXPECT_TRUE(pill->isVisible());

  tap(QStringLiteral("seat:ada"));
  ASSERT_TRUE(room->staged());
  EXPECT_TRUE(shown(QStringLiteral("room-stage")));
  EXPECT_FALSE(shown(QStringLiteral("room-grid")));
  EXPECT_TRUE(shown(QStringLiteral("room-back-to-grid")));
  EXPECT_EQ(room->stageCaption(), QStringLiteral("ada is sharing their screen"));
  EXPECT_EQ(room->stageLetGo(), QStringLiteral("Stop watching"));
  EXPECT_DOUBLE_EQ(room->stageRatio(), 1280.0 / 800.0);
  EXPECT_FALSE(shown(QStringLiteral("stage-stop")));
  // The strip: every seat, the promoted one focused and tapping it again releases.
  const QList<Seat>& strip = room->strip()->seats();
  // The strip still holds me, ada and bo: promoting somebody does not take them out of it.
  ASSERT_EQ(strip.size(), 3);
  EXPECT_TRUE(strip[1].marks.contains(TileMark::focused));
  EXPECT_EQ(strip[1].hint, QStringLiteral("Release"));
  EXPECT_FALSE(strip[1].watchable);
  QQuickItem* box = item(QStringLiteral("stage-box"));
  ASSERT_NE(box, nullptr);
  EXPECT_NEAR(box->width() / box->height(), 1.6, 0.01) << "the box takes the screen's 1280:800";

  // The whole log is compared, so a share that merely sits in the grid must have sent nothing. The
  // trailing 1 or 0 is the heard flag.
  EXPECT_EQ(media.staged.calls, QStringList{QStringLiteral("heard ada:1 1")}) << "the watched share is heard";

  escape();
  EXPECT_FALSE(room->staged()) << "Escape on the stage returns to the grid";
  EXPECT_EQ(media.staged.calls.last(), QStringLiteral("heard ada:1 0")) << "and silenced when it leaves the stage";
  tap(QStringLiteral("seat:ada"));
  ASSERT_TRUE(room->staged());
  click(QStringLiteral("room-back-to-grid"));
  EXPECT_FALSE(room->staged());
  EXPECT_TRUE(shown(QStringLiteral("room-grid")));

  // A second tap on the promoted person returns them; a share that ends ends the stage.
  tap(QStringLiteral("seat:ada"));
  ASSERT_TRUE(room->staged());
  EXPECT_TRUE(shown(QStringLiteral("room-live")));
  // The share ends while it is on the stage, so the stage has to close without any action by the
  // user.
  shares({});
  EXPECT_FALSE(room->staged());
  EXPECT_FALSE(shown(QStringLiteral("room-live"))) << "the header's LIVE goes with the last share";
}

// The caption's sound control for a watched share with sound: mute keeps the loudness, the
// slider sets it, touch-sized in compact windows; leaving the stage hands full loudness back.
TEST_F(RoomStageViewTest, AWatchedShareWithSoundCarriesASoundControlThatHandsItsLoudnessBack) {
  inRoomWith({QStringLiteral("ada"), QStringLiteral("bo")});
  shares({QStringLiteral("ada")});
  tap(QStringLiteral("seat:ada"));
  ASSERT_TRUE(room->stageHasSound());
  QQuickItem* control = item(QStringLiteral("share-sound-control"));
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->isVisible());
  EXPECT_TRUE(item(QStringLiteral("stage-caption"))->isAncestorOf(control)) << "in the caption row";
  // Promoting ada already logged that she is heard. Clearing the log leaves just the volume calls
  // for the exact comparison below.
  media.staged.calls.clear();
  click(QStringLiteral("share-sound-mute"));
  QQuickItem* slider = item(QStringLiteral("share-sound-volume"));
  ASSERT_NE(slider, nullptr);
  // Setting the value from code does not emit the signal a drag would, so `moved` is invoked
  // separately on the next line.
  slider->setProperty("value", 1.5);
  QMetaObject::invokeMethod(slider, "moved");
  settle();
  // Mute sends 0, and the slider then sends 1.5 and lifts the mute, which the label shows as 150%.
  EXPECT_EQ(media.staged.calls, (QStringList{QStringLiteral("volume ada:1 0"), QStringLiteral("volume ada:1 1.5")}));
  EXPECT_EQ(room->stageSound()->valueLabel(), QStringLiteral("150%"));
  EXPECT_EQ(slider->width(), 104);
  EXPECT_EQ(item(QStringLiteral("share-sound-mute"))->width(), 24);
  // The window, the view and the view model each hold a size of their own. All three are set so
  // that the layout and the compact rule agree on 600.
  view->window()->resize(600, 720);
  view->setSize(QSizeF(600, 720));
  room->setWindowSize(QSizeF(600, 720));
  settle();
  EXPECT_EQ(item(QStringLiteral("share-sound-mute"))->width(), 44) << "large targets in a compact window";
  EXPECT_EQ(slider->height(), 44);
  escape();
  // The last loudness sent was 1.5, so leaving has to send 1 again. The check is for containment
  // because leaving logs other calls as well.
  EXPECT_TRUE(media.staged.calls.contains(QStringLiteral("volume ada:1 1"))) << "handed back when the stage goes";
  EXPECT_FALSE(room->stageHasSound());
  EXPECT_FALSE(control->isVisible());

  // A share without sound has no control; one watched untouched sends nothing when it goes.
  media.staged.shares[0].soundOn = false;
  // Published by hand because shares() turns the sound on for every share it builds.
  media.staged.shareChanges.publish(media.staged.shares);
  settle();
  tap(QStringLiteral("seat:ada"));
  EXPECT_FALSE(room->stageHasSound());
  EXPECT_FALSE(control->isVisible());
  // Sound arrives while ada is already on the stage, so a control exists but nobody has used it.
  shares({QStringLiteral("ada")});
  media.staged.calls.clear();
  escape();
  // Only the volume entries are looked at, since leaving the stage still reports that the share is
  // no longer heard.
  EXPECT_TRUE(media.staged.calls.filter(QStringLiteral("volume")).isEmpty())
      << media.staged.calls.join(", ").toStdString();
}

TEST_F(RoomStageViewTest, ACameraTakesTheStageAt16By9UntilAnyoneSharesAndOnesOwnShareCarriesAStop) {
  inRoomWith({QStringLiteral("ada"), QStringLiteral("bo")});
  calls::RoomParticipant ada;
  ada.identity = QStringLiteral("ada:1");
  ada.cameraOn = true;
  ada.cameraTrack = std::make_shared<callmedia::GstRemoteTrack>(
      QStringLiteral("TR_ada"), calls::media::TrackKind::video, calls::media::TrackSource::camera,
      std::make_shared<callmedia::ReceivedMedia>());
  media.staged.show(calls::RoomPresence{{ada}, false});
  settle();
  // A camera alone offers "Focus", while a share offers "Watch".
  EXPECT_EQ(room->seats()->seats()[1].hint, QStringLiteral("Focus"));
  tap(QStringLiteral("seat:ada"));
  ASSERT_TRUE(room->staged());
  EXPECT_EQ(room->stagePicture(), QStringLiteral("camera"));
  EXPECT_DOUBLE_EQ(room->stageRatio(), 16.0 / 9.0);
  EXPECT_EQ(room->stageCaption(), QStringLiteral("ada"));
  EXPECT_EQ(room->stageLetGo(), QStringLiteral("Release"));
  EXPECT_TRUE(room->stageSpoken().endsWith(QStringLiteral(" focused. Release."))) << room->stageSpoken().toStdString();

  // A share with no frame size yet, and by somebody other than the person on the stage: bo's share
  // is enough to take ada's camera off it.
  shares({QStringLiteral("bo")}, std::nullopt, std::nullopt);
  EXPECT_FALSE(room->staged()) << "a camera loses the stage once anyone shares";
  tap(QStringLiteral("seat:bo"));
  ASSERT_TRUE(room->staged());
  EXPECT_DOUBLE_EQ(room->stageRatio(), 0) << "no frame size yet: no ratio";
  QQuickItem* box = item(QStringLiteral("stage-box"));
  QQuickItem* stageItem = item(QStringLiteral("room-stage"));
  ASSERT_TRUE(box && stageItem);
  EXPECT_DOUBLE_EQ(box->width(), stageItem->width()) << "without a ratio the box fills the stage";

  // One's own share: the local picture, a stop on the stage, no watch pill.
  shares({});
  // The track the fake media has ready for the user's own share. It is put in place before the
  // request that starts the share.
  media.staged.localShare = std::make_shared<callmedia::GstLocalTrack>(
      QStringLiteral("TR_share"), calls::media::TrackKind::video, calls::media::TrackSource::screenShare,
      calls::media::VideoCaptureOptions{});
  calls::CaptureSource screen;
  screen.id = QStringLiteral("screen:0");
  screen.width = 1280;
  screen.height = 800;
  screen.primary = true;
  // The request below names its source by id, so "screen:0" must be among the sources on offer.
  media.last().sources = {screen};
  bloc().add(VoiceChannelShareRequested{QStringLiteral("screen:0"), false, calls::ShareQuality::clear,
                                        roommedia::ShareRefusalHome::surface});
  // The share starts asynchronously, and the seat is tapped only once the bloc reports it as
  // running.
  ASSERT_TRUE(waitUntil([&] { return state().share.running.has_value(); }, 3000));
  settle();
  // No Watch for one's own picture, yet the seat can still be tapped to put it on the stage.
  EXPECT_FALSE(room->seats()->seats()[0].watchable);
  tap(QStringLiteral("seat:me"));
  ASSERT_TRUE(room->staged());
  EXPECT_TRUE(room->stageOwnShare());
  EXPECT_EQ(room->stageCaption(), QStringLiteral("You are sharing"));
  EXPECT_TRUE(shown(QStringLiteral("stage-stop")));
  click(QStringLiteral("stage-stop"));
  EXPECT_TRUE(waitUntil([&] { return !state().share.running; }, 3000));
}

TEST_F(RoomStageViewTest, FullScreenKeepsTheSamePictureFadesItsBarAndStepsBackToTheStageOnEscape) {
  // This test compares the video view itself, so ada's share needs a real track, stored before
  // shares() looks it up.
  tracks.insert(QStringLiteral("ada"),
                std::make_shared<callmedia::GstRemoteTrack>(QStringLiteral("TR_s"), calls::media::TrackKind::video,
                                                            calls::media::TrackSource::screenShare,
                                                            std::make_shared<callmedia::ReceivedMedia>()));
  inRoomWith({QStringLiteral("ada")});
  shares({QStringLiteral("ada")});
  tap(QStringLiteral("seat:ada"));
  ASSERT_TRUE(room->staged());
  QQuickItem* picture = item(QStringLiteral("stage-picture"));
  ASSERT_NE(picture, nullptr);
  // The pointer is kept through the whole test. Comparing it later shows that the picture was
  // moved and not built again.
  auto* video = picture->findChild<callmedia::VideoView*>(QStringLiteral("share-video"));
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(video->isVisible());

  click(QStringLiteral("stage-full-screen"));
  ASSERT_TRUE(room->fullScreen());
  EXPECT_EQ(display.entered, 1);
  ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("share-full-screen")); }, 3000));
  // Full screen takes the picture item out of the stage and gives it a new parent. Leaving has to
  // put it back.
  EXPECT_EQ(picture->parentItem(), item(QStringLiteral("full-screen-picture")));
  EXPECT_EQ(picture->findChild<callmedia::VideoView*>(QStringLiteral("share-video")), video)
      << "the same video view goes on showing";
  // 1100 is the default window width in make().
  EXPECT_EQ(picture->width(), 1100) << "the picture fills the window";

  // The bar fades 3 s after the last movement, not while the pointer rests on it.
  FullScreenControls* controls = room->fullScreenControls();
  ASSERT_NE(controls, nullptr);
  EXPECT_TRUE(controls->shown());
  // 2999 ms and then 1 ms more bring the clock to exactly 3 s, which pins the limit from both
  // sides.
  clock.advance(std::chrono::milliseconds(2999));
  EXPECT_TRUE(controls->shown());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(controls->shown());
  // Once faded the bar is disabled too, so buttons nobody can see do not take clicks.
  EXPECT_FALSE(item(QStringLiteral("full-screen-controls"))->isEnabled());
  controls->poke();
  // Resting on the bar holds it for as long as the pointer stays, here 10 s. After the pointer
  // leaves, 3 s are enough to hide it.
  controls->setPointerOverBar(true);
  clock.advance(std::chrono::seconds(10));
  EXPECT_TRUE(controls->shown());
  controls->setPointerOverBar(false);
  clock.advance(std::chrono::seconds(3));
  EXPECT_FALSE(controls->shown());
  // Wakes the bar once more, since its buttons are enabled only while it is shown.
  controls->poke();
  EXPECT_TRUE(item(QStringLiteral("full-screen-mute"))->isEnabled());

  escape();
  EXPECT_FALSE(room->fullScreen());
  EXPECT_TRUE(room->staged());
  EXPECT_EQ(display.exited, 1);
  // One item lies between the picture and the box, hence the parent of the parent.
  EXPECT_EQ(picture->parentItem()->parentItem(), item(QStringLiteral("stage-box")));
  EXPECT_EQ(picture->findChild<callmedia::VideoView*>(QStringLiteral("share-video")), video);
  escape();
  EXPECT_FALSE(room->staged()) << "the stage had the keyboard back: Escape returns to the grid";

  // The system ending full screen drops it; leaving the room ends stage and full screen.
  tap(QStringLiteral("seat:ada"));
  room->enterFullScreen();
  settle();
  display.endByOs();
  settle();
  EXPECT_FALSE(room->fullScreen());
  room->enterFullScreen();
  settle();
  // This button leaves the voice channel altogether, unlike "full-screen-exit", which is a
  // separate button.
  click(QStringLiteral("full-screen-leave"));
  EXPECT_EQ(state().status, VoiceChannelStatus::out);
  EXPECT_FALSE(room->staged());
  EXPECT_FALSE(room->fullScreen());
  // endByOs() counts nothing, so the balance also needs an exit() from the room for the round that
  // the system ended.
  EXPECT_EQ(display.entered, display.exited);
}

TEST_F(RoomStageViewTest, AServerMutedUserSeesTheFullScreenMuteDisabledAndNarrowWindowsGetIconButtons) {
  inRoomWith({QStringLiteral("ada")});
  shares({QStringLiteral("ada")});
  tap(QStringLiteral("seat:ada"));
  room->enterFullScreen();
  settle();
  EXPECT_TRUE(item(QStringLiteral("full-screen-mute"))->isEnabled());
  // Wider than 44 means the button still has its label. The narrow window below brings its
  // neighbour down to a 44 by 44 icon.
  EXPECT_GT(item(QStringLiteral("full-screen-mute"))->width(), 44);
  // The "~" marks the user as muted by the server, which the assertion on the state confirms.
  roster(v1, {QStringLiteral("me~"), QStringLiteral("ada")});
  settle();
  ASSERT_TRUE(state().isServerMuted);
  EXPECT_FALSE(item(QStringLiteral("full-screen-mute"))->isEnabled());
  // The signal is sent even though the button is disabled, so the server's mute has to hold in the
  // logic and not just in the view.
  QMetaObject::invokeMethod(item(QStringLiteral("full-screen-mute")), "clicked");
  EXPECT_TRUE(state().isServerMuted);
  view->window()->resize(560, 700);
  settle();
  EXPECT_EQ(item(QStringLiteral("full-screen-exit"))->width(), 44);
  EXPECT_EQ(item(QStringLiteral("full-screen-exit"))->height(), 44);
}

TEST_F(RoomStageViewTest, ANewSharerIsAnnouncedForTenSecondsAndWatchDismissOrTheFullScreenEndIt) {
  // cy already shares when the user arrives (the presence store says so before the track comes).
  inRoomWith({QStringLiteral("ada"), QStringLiteral("bo"), QStringLiteral("cy+")});
  // The "+" in the roster made cy a known sharer before this first track, so the track alone
  // announces nobody.
  shares({QStringLiteral("cy")});
  EXPECT_TRUE(room->announcedUserId().isEmpty()) << "a share seen on arrival is not news";
  // The tiles run me, ada, bo, cy. Of the two new sharers bo comes later, and cy, though last, is
  // not new.
  shares({QStringLiteral("cy"), QStringLiteral("ada"), QStringLiteral("bo")});
  EXPECT_EQ(room->announcedUserId(), QStringLiteral("bo")) << "two at once: the later in tile order";
  EXPECT_TRUE(shown(QStringLiteral("share-announcement:bo")));
  EXPECT_EQ(room->announcementText(), QStringLiteral("bo started sharing their screen"));
  clock.advance(std::chrono::milliseconds(9999));
  EXPECT_FALSE(room->announcedUserId().isEmpty());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(room->announcedUserId().isEmpty());

  // Leaving bo out for one update is what makes the next share count as new.
  shares({QStringLiteral("cy"), QStringLiteral("ada")});
  shares({QStringLiteral("cy"), QStringLiteral("ada"), QStringLiteral("bo")});
  ASSERT_EQ(room->announcedUserId(), QStringLiteral("bo")) << "stopped and shared again";
  // Puts somebody else on the stage first, so that Watch has to replace cy and not just open an
  // empty stage.
  tap(QStringLiteral("seat:cy"));
  click(QStringLiteral("share-announcement-watch"));
  EXPECT_EQ(room->stageUserId(), QStringLiteral("bo")) << "watching moves the stage to the sharer";
  EXPECT_TRUE(room->announcedUserId().isEmpty());

  // Drops ada and cy while bo stays on the stage, so ada is the only newcomer in the update that
  // follows.
  shares({QStringLiteral("bo")});
  shares({QStringLiteral("bo"), QStringLiteral("ada")});
  ASSERT_EQ(room->announcedUserId(), QStringLiteral("ada"));
  click(QStringLiteral("share-announcement-dismiss"));
  EXPECT_TRUE(room->announcedUserId().isEmpty());

  room->enterFullScreen();
  settle();
  // cy is new here, but the room is in full screen. The same list is published again after leaving
  // it, to show that the announcement was dropped and not put off.
  shares({QStringLiteral("bo"), QStringLiteral("ada"), QStringLiteral("cy")});
  EXPECT_TRUE(room->announcedUserId().isEmpty()) << "nothing is announced over the full screen";
  room->leaveFullScreen();
  shares({QStringLiteral("bo"), QStringLiteral("ada"), QStringLiteral("cy")});
  EXPECT_TRUE(room->announcedUserId().isEmpty()) << "nor later";

  bloc().add(VoiceChannelLeaveRequested{});
  settle();
  join();
  settle();
  EXPECT_TRUE(room->announcedUserId().isEmpty()) << "after a rejoin those who share are not news";
}

TEST_F(RoomStageViewTest, ClicksOnWatchPromoteTheSharerWhereSeatsAlsoOpenCards) {
  // Where the host opens people's cards (the workspace), a seat also answers a secondary click.
  QStringList cards;
  // Records whose card was opened, in order. The later checks on the size of this list depend on
  // nothing else adding to it.
  openCard = [&](const sync::VoiceOccupant& occupant, QString, QQuickItem*, QPointF) { cards << occupant.userId; };
  inRoomWith({QStringLiteral("ada"), QStringLiteral("bo")});
  shares({QStringLiteral("ada")});
  ASSERT_TRUE(room->seats()->seats()[1].opensCard);

  mouse(QStringLiteral("seat:ada"), Qt::RightButton);
  EXPECT_EQ(cards, QStringList{QStringLiteral("ada")});
  EXPECT_FALSE(room->staged()) << "a secondary click opens the card alone";
  QQuickItem* seat = item(QStringLiteral("seat:ada"));
  const QPoint onSeat = seat->mapToScene(QPointF(seat->width() / 2, seat->height() / 2)).toPoint();
  // Press and release are sent separately because the card must open while the button is still
  // held down.
  QTest::mousePress(view->window(), Qt::LeftButton, {}, onSeat);
  EXPECT_TRUE(waitUntil([&] { return cards.size() == 2; }, 5000)) << "a long press opens the card";
  QTest::mouseRelease(view->window(), Qt::LeftButton, {}, onSeat);
  settle();
  EXPECT_FALSE(room->staged()) << "and its release is no tap";

  QQuickItem* pill = item(QStringLiteral("seat:ada"))->findChild<QQuickItem*>(QStringLiteral("tile-watch"));
  ASSERT_NE(pill, nullptr);
  // Worked out from ada's own pill, since mouse() looks an item up by name across the whole view.
  const QPointF onPill = pill->mapToScene(QPointF(pill->width() / 2, pill->height() / 2));
  QTest::mouseClick(view->window(), Qt::LeftButton, {}, onPill.toPoint());
  settle();
  EXPECT_TRUE(room->staged()) << "the seat's Watch";
  EXPECT_EQ(room->stageUserId(), QStringLiteral("ada"));
  EXPECT_TRUE(shown(QStringLiteral("room-stage")));
  mouse(QStringLiteral("room-back-to-grid"));
  EXPECT_FALSE(room->staged());

  mouse(QStringLiteral("seat:ada"));
  EXPECT_TRUE(room->staged()) << "a click anywhere on the sharer's seat";
  escape();
  // Ends ada's share, so that bo's counts as news and brings up the announcement.
  shares({});
  shares({QStringLiteral("bo")});
  ASSERT_EQ(room->announcedUserId(), QStringLiteral("bo"));
  mouse(QStringLiteral("share-announcement-watch"));
  EXPECT_EQ(room->stageUserId(), QStringLiteral("bo")) << "the announcement's Watch";
  // The two are the secondary click and the long press from the start of the test.
  EXPECT_EQ(cards.size(), 2) << "no click opened a card";
}

TEST_F(RoomStageViewTest, TheCaptionBarIsAsWideAsThePictureButNeverBelow560AndWrapsOnNarrowStages) {
  // Each case names a window, the share's frame size and the caption width expected. With the
  // insets, 424 leaves a stage of 400 and 1248 one of 1200. The tall share is 0.3 as wide as it is
  // high, so in a window 700 high its box stays under 210 and the minimum of 560 applies. On the
  // 400 stage that minimum gives way to the stage's width.
  struct Case {
    QSize window;
    int shareWidth, shareHeight;
    double caption;
  };
  // Stage widths are the window's less the room's insets (24 each side, 12 on compact windows).
  const Case cases[] = {
      {QSize(424, 700), 1600, 900, 400},   // a narrow stage: the whole width, actions below
      {QSize(1248, 700), 1600, 900, 900},  // the picture's width
      {QSize(1248, 700), 300, 1000, 560},  // a tall picture: at least 560
  };
  inRoomWith({QStringLiteral("ada")});
  for (const Case& c : cases) {
    view->window()->resize(c.window);
    view->setSize(QSizeF(c.window));
    shares({QStringLiteral("ada")}, c.shareWidth, c.shareHeight);
    // Only the first case taps. Later ones give the same share a new size and leave ada on the
    // stage, where another tap would release her.
    if (!room->staged()) tap(QStringLiteral("seat:ada"));
    ASSERT_TRUE(room->staged());
    QQuickItem* stageItem = item(QStringLiteral("room-stage"));
    QQuickItem* box = item(QStringLiteral("stage-box"));
    QQuickItem* caption = item(QStringLiteral("stage-caption"));
    // The box follows the new frame size with a delay, so nothing is measured until its ratio is
    // within 0.01 of the share's.
    ASSERT_TRUE(waitUntil(
        [&] { return std::abs(box->width() / box->height() - double(c.shareWidth) / c.shareHeight) < 0.01; }, 3000));
    // 900 only marks the case whose width depends on the box. The number to compare with is worked
    // out from the measured items.
    if (c.caption == 900) {
      // Make the box exactly 900 wide by its height: the stage's room for it decides.
      const double expected = std::min(stageItem->width(), std::max(560.0, box->width()));
      EXPECT_DOUBLE_EQ(caption->width(), expected);
    } else {
      EXPECT_DOUBLE_EQ(caption->width(), c.caption) << c.window.width();
    }
    EXPECT_NEAR(caption->y() - (box->y() + box->height()), 6, 0.01);
    const auto* letGo = item(QStringLiteral("stage-let-go"));
    // In the caption's own coordinates, an offset of more than 10 means the button has wrapped to
    // a second row. That happens below 480: the 400 caption wraps and the 560 one does not.
    const bool below = letGo->mapToItem(caption, QPointF()).y() > 10;
    EXPECT_EQ(below, caption->width() < 480) << c.window.width();
  }
}

TEST_F(RoomStageViewTest, BackOnTheRoomPageLeavesTheFullScreenThenTheStageThenThePage) {
  inRoomWith({QStringLiteral("ada")});
  shares({QStringLiteral("ada")});
  tap(QStringLiteral("seat:ada"));
  room->enterFullScreen();
  // stepBack() undoes one level and returns true if there was one. The final false tells the
  // caller that the page itself may close.
  EXPECT_TRUE(room->stepBack());
  EXPECT_TRUE(room->staged());
  EXPECT_FALSE(room->fullScreen());
  EXPECT_TRUE(room->stepBack());
  EXPECT_FALSE(room->staged());
  EXPECT_FALSE(room->stepBack());
}

TEST_F(RoomStageViewTest, Shots) {
  // Nothing is asserted from here on: the test walks the room through its states and takes a
  // picture of each.
  inRoomWith({QStringLiteral("ada"), QStringLiteral("bo"), QStringLiteral("cy")});
  shares({QStringLiteral("cy")});
  // cy's share came first, so ada's is the newcomer the announcement shows.
  shares({QStringLiteral("cy"), QStringLiteral("ada")});
  stage.shoot(*harness, QStringLiteral("voice-room-announcement"));
  tap(QStringLiteral("seat:ada"));
  stage.shoot(*harness, QStringLiteral("voice-stage-share"));
  room->enterFullScreen();
  settle();
  stage.shoot(*harness, QStringLiteral("voice-full-screen"));
  view->window()->resize(560, 720);
  view->setSize(QSizeF(560, 720));
  settle();
  stage.shoot(*harness, QStringLiteral("voice-full-screen-narrow"));
  room->leaveFullScreen();
  room->unpromote();
  // The window is still 560 wide from the previous picture, which makes this the compact form.
  // Clearing the shares first makes bo's a new one.
  shares({});
  shares({QStringLiteral("bo")});
  settle();
  stage.shoot(*harness, QStringLiteral("voice-room-announcement-compact"));
}

}  // namespace
}  // namespace ravok::voice::test
