// The call screens' views over the call holder's fakes: the ring screens' buttons, the active
// screen's plain and staged forms with their tiles and chrome, the strip, the audio devices menu
// and the noise suppression control, with their pictures.

#include <QQuickItem>
#include <QTest>

#include "call_screens_fixture.h"
#include "control_fakes.h"
#include "core/base/task.h"
#include "core/callmedia/gst_tracks.h"
#include "core/callmedia/video_view.h"
#include "features/calls/active_call_view_model.h"
#include "features/calls/call_strip_model.h"
#include "features/calls/ring_screens.h"
#include "features/voice/camera_crop.h"
#include "shared/callcontrols/call_controls.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "support/fake_secure_store.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"

namespace ravok::callscreens::test {
namespace {

using ravok::test::QmlHarness;
using ravok::test::ViewStage;

// Builds the QML around one page from its short name: "IncomingCall" gives a property of type
// IncomingCallViewModel and an IncomingCallPage. The property is required, so the scene loads only
// if the caller passes a viewModel with it. The overlay layer comes after the page and is
// therefore drawn above it.
QByteArray sceneOf(const char* page) {
  // The page over an overlay layer, so that its toasts, dialogs and popovers show.
  return QByteArray(R"(
import QtQuick
import Ravok.Design
import Ravok.Features.Calls

Item {
    id: scene

    required property )") +
         page + R"(ViewModel viewModel

    )" + page +
         R"(Page {
        anchors.fill: parent
        viewModel: scene.viewModel
    }
    OverlayLayer {
        anchors.fill: parent
    }
}
)";
}

// The strip needs no overlay layer, as it opens nothing over itself. It is anchored to the bottom
// edge and takes its height from its own content.
const QByteArray kStripScene = R"(
import QtQuick
import Ravok.Design
import Ravok.Features.Calls

Rectangle {
    id: scene

    required property CallStripModel model

    color: AppTheme.colors.canvas

    CallStrip {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        model: scene.model
    }
}
)";

// The control gets no model from here: it works on the CallControlsKit that the fixture installs.
// keyPrefix begins the names of its parts, such as "voice_video_noise_suppression-high", by which
// the tests find them.
const QByteArray kLevelScene = R"(
import QtQuick
import Ravok.Design
import Ravok.CallControls

Rectangle {
    color: AppTheme.colors.surface

    NoiseSuppressionLevelControl {
        x: 24
        y: 24
        width: 360
        keyPrefix: "voice_video_noise_suppression"
    }
}
)";

// Puts real QML views over the call holder's fakes. A test first brings the call into a state,
// then loads a page with show() or showStrip(), and after that acts through click() and drag() or
// by changing the fakes. Results are read from the call holder, the recording fakes or the items
// on the screen.
class CallViewsTest : public CallScreensFixture {
 protected:
  // The presenter and the kit are installed globally, because the QML reaches them without being
  // handed them. The second microphone has no name on purpose, so that the devices menu has to
  // find a title for it.
  CallViewsTest() {
    design::QmlOverlayPresenter::install(&presenter);
    stage.theme.setReducedMotion(true);
    callcontrols::CallControlsKit::install(&kit);
    stage.directory.setName(QStringLiteral("b"), QStringLiteral("Bea Lovelace"));
    picks.mics = {{QStringLiteral("m1"), QStringLiteral("Desk microphone")}, {QStringLiteral("m2"), QString()}};
    picks.outputs = {{QStringLiteral("s1"), QStringLiteral("Headphones")}};
    picks.chosenMic = QStringLiteral("m1");
  }
  // The body runs before the members are destroyed, so the global pointers are cleared while the
  // kit and the presenter still exist.
  ~CallViewsTest() override {
    callcontrols::CallControlsKit::install(nullptr);
    design::QmlOverlayPresenter::install(nullptr);
  }

  // Differs from env() in two places. The overlays are the real presenter, so dialogs appear as
  // items and toasts() records nothing, and the translations are the stage's, which the pictures
  // are taken with.
  CallScreenEnv viewEnv() {
    CallScreenEnv e = env();
    e.overlays = &presenter;
    e.translations = &stage.translations;
    return e;
  }
  // The view of `page` ("IncomingCall", …) over a new model kept until the view goes.
  template <typename Model, typename... Args>
  Model* show(const char* page, QSize size, Args&&... args) {
    // The fixture owns the model through the member, and the pointer returned is only borrowed. A
    // page that fails to load gives null, which the tests check before going on.
    auto* made = new Model(std::forward<Args>(args)...);
    model.reset(made);
    QObject* root = harness.loadInline(sceneOf(page), {{QStringLiteral("viewModel"), QVariant::fromValue(made)}}, size);
    if (!root) return nullptr;
    harness.window()->requestActivate();
    // ADD_FAILURE is used because the ASSERT macros return without a value and so do not compile
    // in a function that returns a pointer.
    if (!QTest::qWaitForWindowActive(harness.window())) ADD_FAILURE() << "the window did not come up";
    return made;
  }
  CallStripModel* showStrip(QString* top, QStringList* pushed) {
    // The router's change function is left empty: the views' tests never move the strip to another
    // page. The location is read through the pointer whenever the strip asks for it.
    auto* made =
        new CallStripModel(*bloc, clock, &stage.translations,
                           CallStripMoves{[top] { return *top; }, {}, [pushed](const QString& to) { *pushed << to; }});
    model.reset(made);
    if (!harness.loadInline(kStripScene, {{QStringLiteral("model"), QVariant::fromValue(made)}}, QSize(600, 160)))
      return nullptr;
    return made;
  }
  void resize(int width, int height) {
    harness.window()->resize(width, height);
    // The root item does not follow the window's size by itself, so it gets the same size
    // explicitly before the layout is given time to settle.
    qobject_cast<QQuickItem*>(harness.root())->setSize(QSizeF(width, height));
    settle();
  }
  // Delegates a model change replaced are deleted later: flush them first, so that a key never
  // finds the old tile where another one is drawn now.
  QQuickItem* item(const QString& key) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return harness.find<QQuickItem>(key);
  }
  bool visible(const QString& key) {
    QQuickItem* found = item(key);
    // isVisible() on an item also takes in its parents, so a tile in a hidden container counts as
    // hidden. An item that does not exist counts as hidden too.
    return found && found->isVisible();
  }
  void click(const QString& key) {
    // Positioners lay out at the window's next polish, which a loaded machine may not have reached
    // since the last change (a fresh stack's tiles all sit at its top-left until then): grabbing
    // the window polishes it now.
    harness.window()->grabWindow();
    QQuickItem* target = item(key);
    // A failed ASSERT leaves this helper but not the test that called it, so the key is printed to
    // show which click went wrong.
    ASSERT_NE(target, nullptr) << key.toStdString();
    ASSERT_TRUE(target->isVisible()) << key.toStdString();
    const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    // The move comes first so that the item sees the pointer enter. The pointer also stays there
    // after the click, and the devices menu test relies on that hover.
    QTest::mouseMove(harness.window(), at);
    QTest::mouseClick(harness.window(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
  }
  // Drags `key` by its centre to `to` in small steps, as a hand would.
  void drag(const QString& key, QPoint to) {
    // The window is grabbed for the same reason as in click(): the centre is measured from the
    // position the item has after layout. `to` is where the pointer lets go, not where the item's
    // top-left corner ends up.
    harness.window()->grabWindow();
    QQuickItem* target = item(key);
    ASSERT_NE(target, nullptr) << key.toStdString();
    const QPoint from = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseMove(harness.window(), from);
    QTest::mousePress(harness.window(), Qt::LeftButton, {}, from);
    // Step 12 of 12 lands exactly on `to`. The condition inside never holds, so it is simply a
    // wait of 16 ms between moves. One single jump would not give the drag a path to follow.
    for (int step = 1; step <= 12; ++step) {
      QTest::mouseMove(harness.window(), from + (to - from) * step / 12);
      ravok::test::sleepUntil([] { return false; }, 16);
    }
    QTest::mouseRelease(harness.window(), Qt::LeftButton, {}, to);
    QCoreApplication::processEvents();
  }
  // Lets the positioners lay out and the animations land.
  void settle() {
    // This is real time, 60 ms. The fixture's fake clock does not move, so no call timer and no
    // fading of the chrome runs on meanwhile.
    ravok::test::sleepUntil([] { return false; }, 60);
  }
  void peerSharesWithCamera() {
    peerShares();
    peerCamera(true);
  }

  // The order of the members matters. The presenter uses the stage's clock and the kit keeps the
  // addresses of the members above it, so those come first and are destroyed last. The stage's
  // clock is not the fixture's `clock`: advancing the call's time does not advance the
  // presenter's.
  ViewStage stage;
  design::QmlOverlayPresenter presenter{stage.clock};
  callcontrols::test::FakeDevicePicks picks;
  callcontrols::test::FakeNoiseLevels noise;
  callcontrols::CallControlsKit kit{{&picks, &noise, &presenter, &stage.translations, {}}};
  ravok::test::FakeSecureStore store;
  settings::PushToTalkService pushToTalk{store};
  // Before the harness: a view's model outlives it.
  std::unique_ptr<QObject> model;
  QmlHarness harness;
};

using IncomingCallViewTest = CallViewsTest;
using IncomingVideoCallViewTest = CallViewsTest;
using OutgoingCallViewTest = CallViewsTest;
using ActiveCallViewTest = CallViewsTest;
using CallStripViewTest = CallViewsTest;
using CallShareBoxViewTest = CallViewsTest;
using LevelControlViewTest = CallViewsTest;
using MicNoticeViewTest = CallViewsTest;

TEST_F(IncomingCallViewTest, DeclineEndsTheRing) {
  ringIn(QStringLiteral("their-1"), true);
  ASSERT_NE(show<IncomingCallViewModel>("IncomingCall", QSize(1000, 720), viewEnv()), nullptr);
  EXPECT_EQ(item("incoming-call-title")->property("text").toString(), QStringLiteral("Incoming video call"));
  // The names fake of the fixture is left empty here, so "Bea Lovelace" comes from the stage's
  // directory, where the constructor entered it for the id b.
  EXPECT_EQ(item("incoming-call-name")->property("text").toString(), QStringLiteral("Bea Lovelace"));
  click(QStringLiteral("incoming-call-decline"));
  EXPECT_EQ(endReason(), CallEndReason::declined);
}

TEST_F(IncomingCallViewTest, Shots) {
  ringIn();
  ASSERT_NE(show<IncomingCallViewModel>("IncomingCall", QSize(1000, 720), viewEnv()), nullptr);
  stage.shoot(harness, QStringLiteral("calls-incoming-voice"));
  // The page already on show is resized instead of being loaded anew, so the compact picture also
  // proves that the layout follows a change of size.
  resize(400, 640);
  stage.shoot(harness, QStringLiteral("calls-incoming-voice-compact"));
}

TEST_F(IncomingVideoCallViewTest, Shots) {
  ringIn(QStringLiteral("their-1"), true);
  ASSERT_NE(show<IncomingCallViewModel>("IncomingCall", QSize(1000, 720), viewEnv()), nullptr);
  stage.shoot(harness, QStringLiteral("calls-incoming-video"));
}

TEST_F(OutgoingCallViewTest, CancelEndsTheCallAndTheOwnCameraIsATile) {
  place(/*video=*/true);
  ASSERT_NE(show<OutgoingCallViewModel>("OutgoingCall", QSize(1000, 720), viewEnv()), nullptr);
  EXPECT_TRUE(visible(QStringLiteral("call-corner-tile-yourFace")));
  // The same tile width as in the rules' test of the corner stack, now measured on the item that
  // is really drawn.
  EXPECT_EQ(item("call-corner-tile-yourFace")->width(), 256);
  click(QStringLiteral("outgoing-call-cancel"));
  EXPECT_EQ(endReason(), CallEndReason::cancelled);
}

TEST_F(OutgoingCallViewTest, Shots) {
  place(/*video=*/true);
  ASSERT_NE(show<OutgoingCallViewModel>("OutgoingCall", QSize(1000, 720), viewEnv()), nullptr);
  stage.shoot(harness, QStringLiteral("calls-outgoing-camera"));
  resize(400, 640);
  stage.shoot(harness, QStringLiteral("calls-outgoing-camera-compact"));
}

TEST_F(ActiveCallViewTest, TheStageTakesTheShareAndATappedTileTakesItsPlace) {
  activeWithPeer();
  ASSERT_NE(show<ActiveCallViewModel>("ActiveCall", QSize(1000, 720), viewEnv()), nullptr);
  EXPECT_TRUE(visible(QStringLiteral("call-plain-screen")));
  EXPECT_TRUE(visible(QStringLiteral("audio-device-chevron")));
  peerSharesWithCamera();
  EXPECT_TRUE(visible(QStringLiteral("call-stage-share")));
  // The plain screen and the stage exclude each other: the first picture from the peer has to hide
  // the one as it shows the other.
  EXPECT_FALSE(visible(QStringLiteral("call-plain-screen")));
  click(QStringLiteral("call-corner-tile-theirFace"));
  EXPECT_TRUE(visible(QStringLiteral("call-stage-face")));
  EXPECT_TRUE(visible(QStringLiteral("call-corner-tile-theirScreen")));
  click(QStringLiteral("call-mute"));
  EXPECT_TRUE(state().isMuted);
  click(QStringLiteral("call-hangup"));
  // No turn of the loop follows the click, so the holder is still in its ended state here and has
  // not yet been reset by the leaving screen.
  EXPECT_EQ(now(), CallState::ended);
}

TEST_F(ActiveCallViewTest, TheTopBarCarriesTheStagedSharesSoundControlWhileTheShareHasSound) {
  activeWithPeer();
  ASSERT_NE(show<ActiveCallViewModel>("ActiveCall", QSize(1000, 720), viewEnv()), nullptr);
  peerShares(false);
  EXPECT_TRUE(visible(QStringLiteral("call-stage-share")));
  EXPECT_FALSE(visible(QStringLiteral("share-sound-mute"))) << "no sound, no control";
  // The same share is published again, now with sound. The control has to appear on a stage that
  // is already up, not just when a share arrives.
  peerShares(true);
  ASSERT_TRUE(visible(QStringLiteral("share-sound-mute")));
  EXPECT_EQ(item("share-sound-mute")->width(), 44) << "large targets on the call screens";
  EXPECT_EQ(item("share-sound-volume")->height(), 44);
  click(QStringLiteral("share-sound-mute"));
  // Exactly one order: showing the control sends no volume by itself, and the mute sends 0.
  EXPECT_EQ(room().calls.filter(QStringLiteral("volume ")), QStringList{QStringLiteral("volume b:7 0")});
}

TEST_F(ActiveCallViewTest, TheStackDraggedNearACornerGlidesThereAndStays) {
  activeWithPeer();
  ASSERT_NE(show<ActiveCallViewModel>("ActiveCall", QSize(1000, 720), viewEnv()), nullptr);
  peerSharesWithCamera();
  // The pointer lets go at (120, 90), well inside the upper left quarter of the 1000 by 720
  // window, though not in the corner itself.
  drag(QStringLiteral("call-corner-stack"), QPoint(120, 90));
  // The holder knows the new corner as soon as the button is released. The item gets there later,
  // so its position is polled below, with limits wider than the resting margin.
  EXPECT_EQ(bloc->stackCorner(), calls::CallStackCorner::topLeft);
  EXPECT_TRUE(ravok::test::sleepUntil(
      [&] {
        const QPointF at = item("call-corner-stack")->mapToScene(QPointF(0, 0));
        return at.x() < 40 && at.y() < 80;
      },
      3000))
      << "it rests in the corner";
}

// The own face tile shows the own avatar until its camera's picture comes; a camera's picture then
// covers the tile, cut more below than above (a portrait frame in a wide tile), where a share is
// fitted whole.
TEST_F(ActiveCallViewTest, FaceTilesShowTheAvatarWithoutAPictureAndACameraCoversTheTile) {
  stage.directory.setName(QStringLiteral("a"), QStringLiteral("Ada Byron"));
  activeWithPeer();
  ASSERT_NE(show<ActiveCallViewModel>("ActiveCall", QSize(1000, 720), viewEnv()), nullptr);
  // The share takes the stage, which leaves the own face to the corner, where its tile is
  // examined.
  peerShares();
  bloc->add(CallCameraToggled{});
  settle();
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return visible(QStringLiteral("call-corner-tile-yourFace")); }, 3000));
  QQuickItem* own = item("call-corner-tile-yourFace");
  auto* avatar = own->findChild<QQuickItem*>(QStringLiteral("call-corner-tile-avatar"));
  ASSERT_NE(avatar, nullptr) << "the own face without a picture is the own avatar";
  EXPECT_TRUE(avatar->isVisible());
  EXPECT_EQ(avatar->property("userId").toString(), QStringLiteral("a"));
  EXPECT_EQ(avatar->property("name").toString(), QStringLiteral("Ada Byron"));
  stage.shoot(harness, QStringLiteral("calls-corner-own-avatar"));

  // The own camera (the test pattern's frames): a mirrored picture covering the tile.
  auto camera = std::make_shared<callmedia::GstLocalTrack>(QStringLiteral("TR_cam"), calls::media::TrackKind::video,
                                                           calls::media::TrackSource::camera,
                                                           calls::media::VideoCaptureOptions{});
  room().localCamera = camera;
  room().shareChanges.publish(room().shares);  // the screen reads the room again
  // Returns null both when the tile is missing and when it has no camera picture yet, so it can be
  // polled while the delegates are being replaced.
  const auto cameraIn = [&](const char* key) -> callmedia::VideoView* {
    QQuickItem* tile = item(QString::fromLatin1(key));
    return tile ? tile->findChild<callmedia::VideoView*>(QStringLiteral("call-corner-tile-camera")) : nullptr;
  };
  callmedia::VideoView* video = nullptr;
  ASSERT_TRUE(
      ravok::test::sleepUntil([&] { return (video = cameraIn("call-corner-tile-yourFace")) != nullptr; }, 3000));
  // The tile is looked up again, since the model's change may have replaced the item found before.
  own = item("call-corner-tile-yourFace");
  EXPECT_NE(qobject_cast<voice::CameraCrop*>(video->parentItem()), nullptr) << "cut as the voice tiles cut it";
  EXPECT_TRUE(video->mirrored()) << "the own front camera";
  // The avatar is still part of the tile and is merely hidden, so it can return when the picture
  // goes.
  EXPECT_FALSE(own->findChild<QQuickItem*>(QStringLiteral("call-corner-tile-avatar"))->isVisible());

  // The peer's portrait camera, staged off by the share: it fills the tile's width and loses a
  // quarter of its overflow at the top, three quarters at the bottom.
  auto media = std::make_shared<callmedia::ReceivedMedia>();
  room().presence.participants[0].cameraOn = true;
  room().presence.participants[0].cameraTrack = std::make_shared<callmedia::GstRemoteTrack>(
      QStringLiteral("TR_bea"), calls::media::TrackKind::video, calls::media::TrackSource::camera, media);
  room().presences.publish(room().presence);
  ASSERT_TRUE(
      ravok::test::sleepUntil([&] { return (video = cameraIn("call-corner-tile-theirFace")) != nullptr; }, 3000));
  {
    // The frame is shared with the view under this mutex. The block ends before the counter is
    // raised, so whoever notices the new count finds the picture complete and the lock free.
    const std::lock_guard lock(media->frameMutex);
    QImage frame(360, 640, QImage::Format_RGB32);
    frame.fill(QColor(40, 120, 200));
    media->latestFrame = frame;
  }
  ++media->frames;
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return video->frameSize() == QSize(360, 640); }, 3000));
  settle();
  QQuickItem* theirs = item("call-corner-tile-theirFace");
  EXPECT_FALSE(video->mirrored());
  EXPECT_EQ(video->width(), theirs->width());
  // For a tile of 256 by 144, the 360 by 640 frame becomes 256 wide and about 455 high, which is
  // 311 too many. A quarter of that, about 78, lies above the tile, so y is near -78 and the rest
  // is cut below.
  EXPECT_NEAR(video->height(), theirs->width() * 640 / 360, 1);
  EXPECT_NEAR(video->y(), (theirs->height() - video->height()) / 4, 1) << "a quarter of the overflow cut at the top";
  stage.shoot(harness, QStringLiteral("calls-corner-own-camera"));
}

TEST_F(ActiveCallViewTest, TheDevicesMenuPicksAMicrophone) {
  activeWithPeer();
  ASSERT_NE(show<ActiveCallViewModel>("ActiveCall", QSize(1000, 720), viewEnv()), nullptr);
  click(QStringLiteral("audio-device-chevron"));
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return visible(QStringLiteral("audio-devices-menu")); }, 5000));
  // The pointer still rests on the chevron: its hover label would stand over the menu's last row.
  QQuickItem* chevron = item("audio-device-chevron");
  // Without this check the next one could pass for the wrong reason: a label that is not hovered
  // would not show in any case.
  ASSERT_TRUE(chevron->property("hovered").toBool());
  QObject* label = nullptr;
  // The tooltip is found by its class name, because its C++ class is private to Qt and cannot be
  // named in a cast here.
  for (QObject* child : chevron->children())
    if (child->inherits("QQuickToolTip")) label = child;
  ASSERT_NE(label, nullptr);
  // The wait is expected to run out. It takes the full 1.5 seconds, to give a delayed label the
  // time to appear.
  EXPECT_FALSE(ravok::test::sleepUntil([&] { return label->property("visible").toBool(); }, 1500))
      << "the hover label shows while its menu is open";
  EXPECT_TRUE(item("audio-devices-microphone-m1")->property("selected").toBool());
  // The fixture gave m2 no name, so the row falls back to the general word instead of showing a
  // blank line.
  EXPECT_EQ(item("audio-devices-microphone-m2")->property("title").toString(), QStringLiteral("Microphone"));
  EXPECT_TRUE(visible(QStringLiteral("audio-devices-noise-suppression-medium")));
  click(QStringLiteral("audio-devices-microphone-m2"));
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return !picks.picked.isEmpty(); }, 5000));
  EXPECT_EQ(picks.picked, QStringList{QStringLiteral("microphone m2")});
}

TEST_F(ActiveCallViewTest, Shots) {
  activeWithPeer();
  ActiveCallViewModel* active = show<ActiveCallViewModel>("ActiveCall", QSize(1000, 720), viewEnv());
  ASSERT_NE(active, nullptr);
  // The chrome stays although 75 seconds pass, because there is no picture on the stage yet. The
  // picture therefore has both the controls and a running duration.
  clock.advance(Millis(75'000));
  stage.shoot(harness, QStringLiteral("calls-active-plain"));
  resize(400, 640);
  stage.shoot(harness, QStringLiteral("calls-active-plain-compact"));
  resize(1000, 720);
  peerShares(/*sound=*/true);
  peerCamera(true);
  // The own camera makes a third picture, so that after the tap below there are two tiles beside
  // the stage.
  bloc->add(CallCameraToggled{});
  settle();
  stage.shoot(harness, QStringLiteral("calls-active-share"));
  click(QStringLiteral("call-corner-tile-theirFace"));
  settle();
  EXPECT_EQ(active->stage(), QStringLiteral("theirFace"));
  EXPECT_EQ(active->tileKinds(), (QStringList{QStringLiteral("theirScreen"), QStringLiteral("yourFace")}));
  EXPECT_TRUE(visible(QStringLiteral("call-corner-tile-yourFace")));
  EXPECT_FALSE(visible(QStringLiteral("call-corner-tile-theirFace")));
  stage.shoot(harness, QStringLiteral("calls-active-face"));
  // Three seconds without a change is the time after which the chrome fades over a picture. It is
  // the fake clock that moves, and settle() then lets the view follow.
  clock.advance(Millis(3'000));
  settle();
  stage.shoot(harness, QStringLiteral("calls-active-chrome-hidden"));
  active->showChrome();
  // The menu's rows are made in the language it opens in.
  const auto openMenu = [&] {
    // The lambda runs once directly and is then handed to shoot(), so it has to work with the menu
    // closed or open. An open menu is closed with Escape and waited out before the chevron is
    // clicked again.
    if (visible(QStringLiteral("audio-devices-menu"))) {
      QTest::keyClick(harness.window(), Qt::Key_Escape);
      ASSERT_TRUE(ravok::test::sleepUntil([&] { return !visible(QStringLiteral("audio-devices-menu")); }, 5000));
    }
    // click() insists on a visible target, and the chevron is part of the chrome, which may have
    // faded again.
    active->showChrome();
    click(QStringLiteral("audio-device-chevron"));
    ASSERT_TRUE(ravok::test::sleepUntil([&] { return visible(QStringLiteral("audio-devices-menu")); }, 5000));
    settle();
  };
  openMenu();
  stage.shoot(harness, QStringLiteral("calls-devices-menu"), openMenu);
}

// The share button and the pill's settings open the voice screens' box over the call's share; a
// share it starts is the call's, and an ending call takes the box with it.
TEST_F(ActiveCallViewTest, TheShareBoxStartsTheCallsShareAndGoesWithTheCall) {
  activeWithPeer();
  ActiveCallViewModel* active = show<ActiveCallViewModel>("ActiveCall", QSize(1000, 720), viewEnv());
  ASSERT_NE(active, nullptr);
  click(QStringLiteral("call-share"));
  // The second press goes straight to the model, right after the first. It must not open another
  // box, and the checks on the single start and on the closed box depend on it.
  active->share();
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return visible(QStringLiteral("share-source:window:9")); }, 5000));
  click(QStringLiteral("share-source:window:9"));
  click(QStringLiteral("share-box-go"));
  // The running share is optional and is read through on the next line, so the test stops here if
  // the share did not start.
  ASSERT_TRUE(state().share.running);
  EXPECT_EQ(state().share.running->source.id, QStringLiteral("window:9"));
  EXPECT_EQ(log.filter(QStringLiteral("share start")).size(), 1) << "one box, one start";
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return item(QStringLiteral("share-box")) == nullptr; }, 5000))
      << "a second press opened no second box";

  click(QStringLiteral("call-sharing-settings"));
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return visible(QStringLiteral("share-box")); }, 5000));
  // The peer ends the call while the box is open and untouched. A box left behind would offer
  // settings for a share whose call no longer exists.
  peer(CallControlType::hangup);
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return item(QStringLiteral("share-box")) == nullptr; }, 5000));
}

TEST_F(CallShareBoxViewTest, Shots) {
  activeWithPeer();
  ASSERT_NE(show<ActiveCallViewModel>("ActiveCall", QSize(1000, 720), viewEnv()), nullptr);
  click(QStringLiteral("call-share"));
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return visible(QStringLiteral("share-source:window:9")); }, 5000));
  // A source is chosen but the box is not confirmed, so the picture shows it ready to start while
  // no share is running.
  click(QStringLiteral("share-source:window:9"));
  settle();
  stage.shoot(harness, QStringLiteral("calls-share-box"));
}

TEST_F(CallStripViewTest, TheStripMutesHangsUpAndReturns) {
  activeWithPeer();
  QString top = QStringLiteral("/home");
  QStringList pushed;
  ASSERT_NE(showStrip(&top, &pushed), nullptr);
  EXPECT_TRUE(visible(QStringLiteral("call-strip")));
  click(QStringLiteral("call-strip-mute"));
  EXPECT_TRUE(state().isMuted);
  click(QStringLiteral("call-strip-open"));
  // The click only asks for the call's page. The location in `top` stays /home, which is why the
  // strip is still there for the hang-up.
  EXPECT_EQ(pushed, QStringList{QStringLiteral("/calls/active")});
  click(QStringLiteral("call-strip-hangup"));
  EXPECT_FALSE(visible(QStringLiteral("call-strip")));
}

// The caption tells the user the microphone opens only while the key is held: it stands by the
// mute buttons exactly while push-to-talk has its shortcut.
TEST_F(CallStripViewTest, PushToTalkCaptionsTheMuteButtonWhileItHasAShortcut) {
  ravok::test::await(pushToTalk.load());
  activeWithPeer();
  QString top = QStringLiteral("/home");
  QStringList pushed;
  CallStripModel* strip = showStrip(&top, &pushed);
  ASSERT_NE(strip, nullptr);
  // The service is attached after the strip is on screen, and the shortcut is chosen later still.
  // The caption has to follow both changes without the scene being loaded again.
  strip->setPushToTalk(&pushToTalk);
  EXPECT_FALSE(visible(QStringLiteral("push-to-talk-caption"))) << "open mic";
  ravok::test::await(
      pushToTalk.choosePushToTalk(settings::KeyShortcut{0x7002C, settings::ShortcutModifier::control, {}}));
  EXPECT_TRUE(visible(QStringLiteral("push-to-talk-caption")));
}

TEST_F(ActiveCallViewTest, PushToTalkCaptionHangsBelowTheMuteButtonWhileItHasAShortcut) {
  ravok::test::await(pushToTalk.load());
  // Here the shortcut is in place before the page exists, the opposite order to the strip's test,
  // so the caption has to be right from the first layout.
  ravok::test::await(
      pushToTalk.choosePushToTalk(settings::KeyShortcut{0x7002C, settings::ShortcutModifier::control, {}}));
  activeWithPeer();
  CallScreenEnv e = viewEnv();
  e.pushToTalk = &pushToTalk;
  ASSERT_NE(show<ActiveCallViewModel>("ActiveCall", QSize(1000, 720), e), nullptr);
  // Positions are compared below, so the layout has to be finished first.
  harness.window()->grabWindow();
  QQuickItem* caption = item(QStringLiteral("push-to-talk-caption"));
  ASSERT_NE(caption, nullptr);
  EXPECT_TRUE(caption->isVisible());
  QQuickItem* mute = item(QStringLiteral("call-mute"));
  // The caption's upper edge is compared with the button's lower one, both in scene coordinates,
  // as the two items may have different parents.
  EXPECT_GT(caption->mapToScene(QPointF(0, 0)).y(), mute->mapToScene(QPointF(0, mute->height())).y())
      << "below the button";
  ravok::test::await(pushToTalk.chooseOpenMic());
  // The pointer from before is used again: the caption is hidden, not removed, when the microphone
  // goes back to open.
  EXPECT_FALSE(caption->isVisible());
}

TEST_F(CallStripViewTest, Shots) {
  activeWithPeer();
  clock.advance(Millis(65'000));
  QString top = QStringLiteral("/home");
  QStringList pushed;
  ASSERT_NE(showStrip(&top, &pushed), nullptr);
  stage.shoot(harness, QStringLiteral("calls-strip"));
}

TEST_F(LevelControlViewTest, AHighThatIsNotOfferedIsStruckAndOffPicks) {
  // The offer is set before the scene loads, so the control starts with the level struck out and
  // does not have to change under the test.
  noise.setOffered(roommedia::HighOffered::notOffered);
  ASSERT_NE(harness.loadInline(kLevelScene, {}, QSize(420, 220)), nullptr);
  QQuickItem* high = item(QStringLiteral("voice_video_noise_suppression-high"));
  ASSERT_NE(high, nullptr);
  EXPECT_FALSE(high->isEnabled());
  EXPECT_TRUE(visible(QStringLiteral("voice_video_noise_suppression-warning")));
  click(QStringLiteral("voice_video_noise_suppression-off"));
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return !noise.picks.isEmpty(); }, 5000));
  // A comparison with the whole list also proves that loading the control picked nothing and that
  // the click picked once.
  EXPECT_EQ(noise.picks, QList<int>{int(NoiseSuppressionLevel::off)});
}

TEST_F(LevelControlViewTest, Shots) {
  noise.stored = NoiseSuppressionLevel::high;
  noise.fallBack(true);
  ASSERT_NE(harness.loadInline(kLevelScene, {}, QSize(420, 220)), nullptr);
  stage.shoot(harness, QStringLiteral("calls-level-control"));
}

TEST_F(MicNoticeViewTest, Shots) {
  mic.grants = false;
  ringIn();
  IncomingCallViewModel* incoming = show<IncomingCallViewModel>("IncomingCall", QSize(1000, 720), viewEnv());
  ASSERT_NE(incoming, nullptr);
  // The refusal is set up before the ring, so accepting leads to the notice. The real presenter
  // leaves it open until a button is pressed, unlike the fake one with its prepared answer.
  incoming->accept();
  turn();
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return visible(QStringLiteral("mic-denied-open-settings")); }, 5000));
  settle();
  // The notice's lines are chosen when it opens: "Not now" and a new one in the new language.
  const CallScreenEnv noticeEnv = viewEnv();
  const auto reopen = [&] {
    // The screen behind the notice also leaves at this answer, but the fake router only writes the
    // move down, so the page stays loaded for the next picture.
    click(QStringLiteral("mic-denied-not-now"));
    ASSERT_TRUE(ravok::test::sleepUntil([&] { return !visible(QStringLiteral("mic-denied-open-settings")); }, 5000));
    // The task is started without being waited for, because the notice must still be open when the
    // next lines look for it.
    runDetached(QStringLiteral("showing the notice again"), showMicDeniedNotice(noticeEnv));
    ASSERT_TRUE(ravok::test::sleepUntil([&] { return visible(QStringLiteral("mic-denied-open-settings")); }, 5000));
    settle();
  };
  stage.shoot(harness, QStringLiteral("calls-mic-notice"), reopen);
}

}  // namespace
}  // namespace ravok::callscreens::test
