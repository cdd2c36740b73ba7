// A tile's pictures: the camera crop's placement (a portrait picture cut a quarter at the top and
// three quarters at the bottom, a wide one scaled to the tile's height and cut equally left and
// right), one's own front camera mirrored and a back camera or anybody else's not, the own camera's
// frames drawn in the tile, and the speaking ring around an avatar (silenced it stays off; a muted
// speaker does not light it).

#include <QQuickItem>

#include "core/callmedia/engine_seams.h"
#include "core/callmedia/gst_tracks.h"
#include "core/callmedia/video_view.h"
#include "features/voice/camera_crop.h"
#include "features/voice/speaking_ring.h"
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

TEST(CameraCropTest, APortraitPictureLosesAQuarterOfItsOverflowAtTheTopAndAWideOneIsCutEquallyAtTheSides) {
  struct Case {
    double aspect;
    QRectF placed;
  };
  const Case cases[] = {
      {9.0 / 16.0, QRectF(0, (180 - 320 * 16.0 / 9.0) / 4, 320, 320 * 16.0 / 9.0)},
      {21.0 / 9.0, QRectF((320 - 420) / 2.0, 0, 420, 180)},
      {16.0 / 9.0, QRectF(0, 0, 320, 180)},
      {0.1, QRectF(0, (180 - 1280) / 4.0, 320, 1280)},  // at most four times as tall as wide
  };
  for (const Case& c : cases) EXPECT_EQ(cameraCropRect(320, 180, c.aspect), c.placed) << c.aspect;

  QmlHarness harness;
  QObject* root = harness.loadInline(
      "import QtQuick\nimport Ravok.Features.Voice\nCameraCrop { width: 320; height: 180\n"
      "  Item { objectName: 'picture'; implicitWidth: 360; implicitHeight: 640 } }\n");
  ASSERT_NE(root, nullptr);
  auto* picture = harness.find<QQuickItem>(QStringLiteral("picture"));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(QRectF(picture->position(), picture->size()), cases[0].placed);
  EXPECT_TRUE(qobject_cast<QQuickItem*>(root)->clip());
}

class TilePicturesTest : public VoiceBlocTest {
 protected:
  TilePicturesTest() { stage.translations.install(QStringLiteral("en")); }
  ~TilePicturesTest() override {
    harness.reset();
    room.reset();
  }
  void make() {
    VoiceRoomParts parts;
    parts.bloc = &bloc();
    parts.presence = &presence;
    parts.translations = &stage.translations;
    parts.overlays = &overlays;
    room = std::make_unique<VoiceRoomViewModel>(parts, QStringLiteral("v1"), QStringLiteral("Lounge"),
                                                QStringLiteral("s1"));
    harness = std::make_unique<QmlHarness>();
    harness->load(QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Voice/VoiceRoomView.qml")),
                  {{"viewModel", QVariant::fromValue(room.get())}}, QSize(1100, 720));
  }
  // Its preview runs while a tile draws it, on a camera that gives no picture: the frame the test
  // stores is the only one (the stand-in pattern of a machine without a camera would draw over it).
  std::shared_ptr<callmedia::GstLocalTrack> camera() {
    auto seams = std::make_shared<callmedia::EngineSeams>();
    seams->cameraSource = [](const calls::media::VideoCaptureOptions&) {
      GstElement* source = gst_element_factory_make("videotestsrc", nullptr);
      g_object_set(source, "is-live", TRUE, "num-buffers", 0, nullptr);
      return source;
    };
    return std::make_shared<callmedia::GstLocalTrack>(QStringLiteral("TR_cam"), calls::media::TrackKind::video,
                                                      calls::media::TrackSource::camera,
                                                      calls::media::VideoCaptureOptions{}, std::move(seams));
  }

  ravok::test::ViewStage stage;
  ravok::test::FakeOverlayPresenter overlays;
  std::unique_ptr<VoiceRoomViewModel> room;
  std::unique_ptr<QmlHarness> harness;
};

TEST_F(TilePicturesTest, TheOwnFrontCameraIsMirroredAndDrawnAndABackCameraOrAnybodyElsesIsNot) {
  roster(QStringLiteral("v1"), {QStringLiteral("me"), QStringLiteral("ada")});
  const std::shared_ptr<callmedia::GstLocalTrack> own = camera();
  media.staged.localCamera = own;
  make();
  join();
  bloc().add(VoiceChannelCameraToggled{});
  ASSERT_TRUE(state().camera.on);
  calls::RoomParticipant ada;
  ada.identity = QStringLiteral("ada:1");
  ada.cameraOn = true;
  ada.cameraTrack = std::make_shared<callmedia::GstRemoteTrack>(
      QStringLiteral("TR_ada"), calls::media::TrackKind::video, calls::media::TrackSource::camera,
      std::make_shared<callmedia::ReceivedMedia>());
  media.staged.show(calls::RoomPresence{{ada}, false});

  const QList<Seat>& seats = room->seats()->seats();
  ASSERT_EQ(seats.size(), 2);
  EXPECT_EQ(seats[0].picture, RoomTilePictureKind::camera);
  EXPECT_TRUE(seats[0].mirrored);
  EXPECT_EQ(seats[1].picture, RoomTilePictureKind::camera);
  EXPECT_FALSE(seats[1].mirrored);

  // Looked up at each use: the grid may make the seat's tile again as the room's seats settle.
  const auto ownView = [&]() -> callmedia::VideoView* {
    QQuickItem* mine = harness->find<QQuickItem>(QStringLiteral("seat:me"));
    return mine ? mine->findChild<callmedia::VideoView*>(QStringLiteral("tile-camera")) : nullptr;
  };
  callmedia::VideoView* video = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (video = ownView()) != nullptr; }, 20000));
  EXPECT_TRUE(video->mirrored());
  EXPECT_EQ(own->preview()->watchers.load(), 1) << "the own preview is made while a tile draws it";
  // The capture's frame reaches the tile's picture.
  {
    const std::lock_guard lock(own->preview()->frameMutex);
    QImage frame(360, 640, QImage::Format_RGB32);
    frame.fill(Qt::red);
    own->preview()->latestFrame = frame;
  }
  ++own->preview()->frames;
  EXPECT_TRUE(waitUntil([&] { return (video = ownView()) && video->frameSize() == QSize(360, 640); }, 20000));
  ASSERT_NE(video, nullptr);
  // Laid out in the frame's shape once the view has told its new size.
  EXPECT_TRUE(waitUntil([&] {
    return (video = ownView()) && qFuzzyCompare(video->height(), video->width() * 640 / 360);
  })) << "covering the tile in the frame's shape";

  // Turned to the back: not mirrored any more.
  bloc().add(VoiceChannelCameraFlipped{});
  EXPECT_EQ(state().camera.facing, roommedia::CameraFacing::back);
  EXPECT_FALSE(room->seats()->seats()[0].mirrored);
  EXPECT_TRUE(waitUntil([&] { return (video = ownView()) && !video->mirrored(); }, 20000));
  harness.reset();
  EXPECT_EQ(own->preview()->watchers.load(), 0);
}

TEST(SpeakingRingTest, TheRingLightsWhileThePersonIsHeardNeverWhileSilencedOrMutedAndRedrawsOnlyOnChange) {
  ravok::test::ViewStage stage;
  StagedRoomView view;
  SpeakingRingModel ring(QStringLiteral("ada"), view, false);
  int changes = 0;
  QObject::connect(&ring, &SpeakingRingModel::litChanged, [&] { ++changes; });
  QmlHarness harness;
  ASSERT_NE(harness.loadInline("import QtQuick\nimport Ravok.Design\nimport Ravok.Features.Voice\n"
                               "Item { required property SpeakingRingModel model; width: 120; height: 120\n"
                               "  SpeakingRing { x: 20; y: 20; ring: parent.model\n"
                               "    UserAvatar { userId: 'ada'; name: 'Ada'; size: 64 } } }\n",
                               {{"model", QVariant::fromValue(&ring)}}, QSize(120, 120)),
            nullptr);
  auto* drawn = harness.find<QQuickItem>(QStringLiteral("speaking-ring"));
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->width(), 64 + 6);
  EXPECT_FALSE(drawn->isVisible());

  view.showSpeaking({QStringLiteral("ada:1*")});
  EXPECT_TRUE(ring.lit());
  EXPECT_TRUE(drawn->isVisible());
  view.showSpeaking({QStringLiteral("ada:1*"), QStringLiteral("bo:1")});
  EXPECT_EQ(changes, 1) << "another person's change does not touch this ring";
  calls::RoomParticipant muted;
  muted.identity = QStringLiteral("ada:1");
  muted.speaking = true;
  muted.muted = true;
  view.show(calls::RoomPresence{{muted}, false});
  EXPECT_FALSE(ring.lit()) << "a muted participant the room marks speaking is not heard";
  view.showSpeaking({QStringLiteral("ada:1*")});
  ring.setInputs(QStringLiteral("ada"), false, true);
  EXPECT_FALSE(ring.lit()) << "silenced";
  ring.setInputs(QStringLiteral("me"), true, false);
  EXPECT_FALSE(ring.lit());
  view.showSpeaking({}, true);
  EXPECT_TRUE(ring.lit()) << "oneself: the own participant speaks";
  stage.shoot(harness, QStringLiteral("voice-speaking-ring"));
}

}  // namespace
}  // namespace ravok::voice::test
