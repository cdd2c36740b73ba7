// The controller's camera and screen share on the fake layer: the encodings it writes, one camera
// at a time, the late camera of a join, the share's ring, sound and size watch, and the sources.

#include "core/calls/sharing_frame.h"
#include "core/calls/video_sources.h"
#include "room_controller_fixture.h"

namespace ravok::calls::test {
namespace {

using media::RtpEncoding;
using media::SenderParameters;

// The high priority serves as a marker: if it survives the planning, the encoding was changed in
// place and not built anew.
RtpEncoding rtp(std::optional<QString> rid, std::optional<int> minBitrate = std::nullopt) {
  RtpEncoding e;
  e.rid = std::move(rid);
  e.minBitrate = minBitrate;
  e.priority = media::EncodingPriority::high;
  return e;
}

// Passing `std::nullopt` as the id gives a source that the sharing ring cannot frame, which the
// phone-sized cases use.
CaptureSource screenOf(int width, int height, std::optional<QString> id = QStringLiteral("screen:0")) {
  CaptureSource s;
  s.id = std::move(id);
  s.width = width;
  s.height = height;
  s.primary = true;
  return s;
}

CaptureSource windowOf(const QString& id) {
  CaptureSource s = screenOf(1920, 1080, id);
  s.primary = false;
  s.isWindow = true;
  return s;
}

// Encodings are matched by their rid, not by position. For the camera, q, h and f receive 400000,
// 1500000 and 4000000 bit/s, each at 30 frames per second.
TEST(SenderEncodingsTest, PlansRewriteWhatTheSenderHolds) {
  const CameraPublishSettings camera;
  const SenderParameters three = withPlannedEncodings({{rtp("q"), rtp("h"), rtp("f")}}, camera);
  ASSERT_EQ(three.encodings.size(), 3);
  const QList<int> bitrates{400000, 1500000, 4000000};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(three.encodings[i].maxBitrate, bitrates[i]);
    EXPECT_EQ(three.encodings[i].maxFramerate, 30);
    EXPECT_EQ(three.encodings[i].priority, media::EncodingPriority::high) << "an existing encoding is reused";
  }
  // An encoding without a rid has no layer of its own to match, so it gets the largest one at full
  // size: 4000000 bit/s and a scale of 1.0.
  const SenderParameters one = withPlannedEncodings({{rtp(std::nullopt)}}, camera);
  ASSERT_EQ(one.encodings.size(), 1);
  EXPECT_EQ(one.encodings[0].maxBitrate, 4000000) << "one encoding takes the f layer";
  EXPECT_EQ(one.encodings[0].scaleResolutionDownBy, 1.0);

  // A desktop share has no small copy: over "q" and "h" only "h" changes.
  const SharePublishSettings desk = SharePublishSettings::forSource(true, ShareQuality::clear, screenOf(1920, 1080));
  // The minimum of 5 is a marker on both encodings. It survives on "q", which this plan does not
  // touch, and is overwritten on "h" by the main layer's own minimum.
  const SenderParameters desktop = withPlannedEncodings({{rtp("q", 5), rtp("h", 5)}}, desk);
  EXPECT_EQ(desktop.encodings[0].minBitrate, 5);
  EXPECT_EQ(desktop.encodings[0].maxBitrate, 0) << "q keeps what it had";
  EXPECT_EQ(desktop.encodings[1].maxBitrate, desk.mainLayer().maxBitrate);
  EXPECT_EQ(desktop.encodings[1].minBitrate, desk.mainLayer().minBitrate);

  // A phone share sends a small copy: a sender with only "h" gains a new "q".
  CaptureSource phone = screenOf(1080, 2220, std::nullopt);
  phone.sizeKey = ShareSizeKey::shortSide;
  const SharePublishSettings mobile = SharePublishSettings::forSource(true, ShareQuality::clear, phone);
  // The new "q" is appended at index 2 behind "h" and "f", so the existing encodings keep their
  // places. It also gets low priority, unlike the high one that `rtp` gave the others.
  const SenderParameters gained = withPlannedEncodings({{rtp("h"), rtp("f")}}, mobile);
  ASSERT_EQ(gained.encodings.size(), 3);
  EXPECT_EQ(gained.encodings[2].rid, "q");
  EXPECT_EQ(gained.encodings[2].numTemporalLayers, 1);
  EXPECT_EQ(gained.encodings[2].priority, media::EncodingPriority::low);
  EXPECT_EQ(gained.encodings[2].minBitrate, std::nullopt) << "a min bit rate of 0 is written as none";
}

TEST(VideoSourcesTest, ScreensThenWindowsWithoutTheAppsOwn) {
  // Windows and screens are mixed on purpose: the result has to put the screens first, keep the
  // given order within each group, and drop "window:9", which is passed as the app's own window.
  const QList<media::DesktopSource> sources{
      {QStringLiteral("window:7"), QStringLiteral("Editor"), true, QByteArray("\xFF\xD8\xFF", 3)},
      {QStringLiteral("screen:0"), QStringLiteral("Screen 1"), false, {}},
      {QStringLiteral("window:9"), QStringLiteral("Ravok"), true, {}},
      {QStringLiteral("screen:1"), QStringLiteral("Screen 2"), false, {}},
  };
  // The only display is 1280 x 720 at a scale of 1.5, which makes 1920 x 1080 physical pixels. The
  // two screens have to share it.
  const QList<CaptureSource> list =
      screenList(sources, {{QStringLiteral("a"), 1280, 720, 1.5}}, QStringLiteral("window:9"));
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0].id, "screen:0");
  EXPECT_TRUE(list[0].primary);
  EXPECT_EQ(list[1].id, "screen:1");
  EXPECT_FALSE(list[1].primary);
  EXPECT_EQ(list[1].width, 1920) << "the first display in physical pixels, for want of a second";
  EXPECT_EQ(list[1].height, 1080);
  EXPECT_EQ(list[2].id, "window:7");
  EXPECT_TRUE(list[2].isWindow);
  // Without an own window id nothing is filtered out, so all four sources remain.
  EXPECT_EQ(screenList(sources, {}, std::nullopt).size(), 4);
  EXPECT_EQ(screenList(sources, {}, std::nullopt)[0].width, 1920) << "no display: 1920 x 1080";

  // The start of the data decides: bytes beginning with FF D8 FF come back unchanged, while a
  // picture beginning with the PNG mark yields nothing.
  EXPECT_EQ(drawableWindowsScreenPicture(QByteArray("\xFF\xD8\xFF\xE0", 4)), QByteArray("\xFF\xD8\xFF\xE0", 4));
  EXPECT_EQ(drawableWindowsScreenPicture(QByteArray("\x89PNG")), std::nullopt);
  EXPECT_EQ(cameraCaptureOptionsFor(QString()).deviceId, std::nullopt) << "an empty id counts as none";
  EXPECT_EQ(cameraCaptureOptionsFor(QStringLiteral("cam")).maxBitrate, 3000000);
}

// The host's end of the ring: each call recorded, answering as told.
struct FakeHost {
  // The handler captures `this`, so the host must stay at its address for as long as the messenger
  // may call it. Calls are recorded before the answer is given, so even a call answered with
  // nothing is counted.
  explicit FakeHost(ChannelMessenger& messenger) {
    messenger.setHandler(QString::fromLatin1(sharingFrameChannel), ChannelSide::Native,
                         [this](const MethodCall& call) -> QCoro::Task<QVariant> {
                           calls.append(call);
                           co_return QVariant(answer);  // a copy: QCoro moves from a member
                         });
  }
  QList<MethodCall> calls;
  QVariant answer = true;
  QStringList methods() const {
    QStringList out;
    for (const MethodCall& c : calls) out.append(c.method);
    return out;
  }
};

class RoomVideoTest : public RoomControllerTest {
 protected:
  // A joined device whose ring goes to `host`.
  Device& sharing(const QString& identity = QStringLiteral("me:1")) {
    Device& me = joined(identity);
    // The app side of the channel is bound to the same messenger on which `host` listens as the
    // native side, so a call from the controller ends up in `host.calls`.
    me.controller.setSharingFrame(
        SharingFrame(MethodChannel(QString::fromLatin1(sharingFrameChannel), ChannelSide::App, &messenger)));
    return me;
  }
  // The messenger has to be declared before `host`, because members are initialised in declaration
  // order and the host registers its handler on it at once.
  ChannelMessenger messenger;
  FakeHost host{messenger};
};

TEST_F(RoomVideoTest, SharingFrameShowsWithTheRingsMapAndSwallowsEveryFailure) {
  const SharingFrame frame(MethodChannel(QString::fromLatin1(sharingFrameChannel), ChannelSide::App, &messenger));
  EXPECT_TRUE(drive(frame.show(windowOf(QStringLiteral("window:5")))));
  ASSERT_EQ(host.calls.size(), 1);
  EXPECT_EQ(host.calls[0].method, "show");
  // The whole map is compared, so an extra or missing key fails as well. The colour is a 64-bit
  // value because 0xFFA84550 lies above the largest signed 32-bit integer.
  EXPECT_EQ(host.calls[0].arguments,
            QVariant(QVariantMap{
                {"sourceId", "window:5"}, {"isWindow", true}, {"color", qint64(0xFFA84550)}, {"thickness", 3}}));

  EXPECT_FALSE(drive(frame.show(screenOf(1080, 2220, std::nullopt))));
  EXPECT_EQ(host.calls.size(), 1) << "a source without an id never reaches the host";
  host.answer = QVariant();
  EXPECT_FALSE(drive(frame.show(screenOf(1920, 1080)))) << "no answer counts as false";
  // Removing the handler leaves a channel with nobody at the other end. `show` then answers false
  // and `hide` must finish without an exception, as must `show` on a frame that was given no
  // channel at all.
  messenger.setHandler(QString::fromLatin1(sharingFrameChannel), ChannelSide::Native, nullptr);
  EXPECT_FALSE(drive(frame.show(screenOf(1920, 1080)))) << "no host";
  drive(frame.hide());
  EXPECT_FALSE(drive(SharingFrame().show(screenOf(1920, 1080))));
}

TEST_F(RoomVideoTest, OneCameraStartedBeforeTheRoomIsPublishedByTheJoin) {
  Device& me = device();
  drive(me.controller.startCamera(QStringLiteral("cam-1")));
  // The second start must neither replace the first camera nor open another one: a single track
  // remains, and it still belongs to "cam-1".
  drive(me.controller.startCamera(QStringLiteral("cam-2")));
  ASSERT_EQ(me.engine.tracks.size(), 1) << "one camera track";
  const auto camera = me.engine.tracks.first();
  EXPECT_EQ(std::get<media::VideoCaptureOptions>(camera->captureOptions()).deviceId, "cam-1");
  EXPECT_EQ(me.controller.localCameraTrack(), camera);

  drive(me.controller.connect(me.join()));
  settle();
  const auto published = me.room()->fakeLocal()->fakePublications;
  // The publication is looked up by its track and not by position, because the join publishes the
  // microphone too.
  const auto video =
      std::find_if(published.begin(), published.end(), [&](const auto& p) { return p->fakeTrack() == camera; });
  ASSERT_NE(video, published.end()) << "the join publishes the camera";
  EXPECT_EQ((*video)->videoOptions, LiveKitRoomController::cameraPublishOptions());
  EXPECT_EQ((*video)->videoOptions->degradation, media::DegradationPreference::maintainFramerate);
  // The sender holds a single encoding here, so the planning for one encoding applies and it gets
  // the largest layer.
  EXPECT_EQ(camera->senderParameters()->encodings.first().maxBitrate, 4000000);
  EXPECT_EQ(camera->senderParameters()->encodings.first().maxFramerate, 30);

  // Stopping ends the capture and also withdraws the publication. The repeated stop below has to
  // pass quietly, without a camera.
  drive(me.controller.stopCamera());
  EXPECT_TRUE(camera->isStopped());
  EXPECT_EQ(me.room()->fakeLocal()->fakePublications.size(), 1) << "only the microphone is left";
  drive(me.controller.stopCamera());  // nothing to stop

  // A disconnect stops a camera that runs in the room.
  drive(me.controller.startCamera(std::nullopt));
  const auto second = me.engine.tracks.last();
  drive(me.controller.disconnect());
  EXPECT_TRUE(second->isStopped());
  EXPECT_EQ(me.controller.localCameraTrack(), nullptr);
}

TEST_F(RoomVideoTest, ACameraPublishedAfterTheRoomWasLeftIsTakenBack) {
  Device& me = joined();
  // The closed gate holds the publication halfway, so the camera track exists while the start is
  // still pending.
  sfu.publishGate.close();
  auto starting = me.controller.startCamera(std::nullopt);
  settle();
  ASSERT_FALSE(starting.isReady());
  const auto camera = me.engine.tracks.last();
  // The order is the point: leaving begins before the gate opens, so the publication completes for
  // a room that is already being left. The start then has to fail and stop its camera, or the
  // capture would run on with nobody owning it.
  auto leaving = me.controller.disconnect();
  sfu.publishGate.open();
  EXPECT_EQ(failureOf(std::move(starting)), "the room ended while the camera was starting");
  drive(std::move(leaving));
  EXPECT_TRUE(camera->isStopped());
  EXPECT_EQ(me.controller.localCameraTrack(), nullptr);
}

TEST_F(RoomVideoTest, AShareRunsOnceWithItsRingSoundAndEncodings) {
  Device& me = sharing();
  me.engine.sources = {{QStringLiteral("screen:0"), QStringLiteral("Screen 1"), false, {}}};
  const CaptureSource screen = screenOf(1920, 1080);
  // The answer tells whether the share's sound is on, not whether the share runs. It is true here
  // because sound was asked for and could be captured.
  EXPECT_TRUE(drive(me.controller.startScreenShare(ShareQuality::clear, true, screen)));
  const auto share = std::dynamic_pointer_cast<FakeLocalTrack>(me.controller.localShareTrack());
  ASSERT_TRUE(share);
  const auto settings = SharePublishSettings::forSource(true, ShareQuality::clear, screen);
  EXPECT_EQ(std::get<media::ScreenCaptureOptions>(share->captureOptions()),
            LiveKitRoomController::shareCaptureOptions(screen, settings));
  EXPECT_EQ(share->senderParameters()->encodings.first().maxBitrate, settings.mainLayer().maxBitrate);
  // Exactly one "show" may have reached the host by now, so starting picture and sound together
  // must not draw the ring twice.
  EXPECT_EQ(host.methods(), QStringList{"show"});
  EXPECT_EQ(me.controller.framedSource(), screen);
  EXPECT_TRUE(me.controller.shareSoundPublished());

  // The number of tracks is noted so that the next calls can prove they capture nothing: neither a
  // second start nor switching on sound that is already on may add a track.
  const qsizetype made = me.engine.tracks.size();
  EXPECT_FALSE(drive(me.controller.startScreenShare(ShareQuality::clear, false, screen))) << "a share runs";
  EXPECT_TRUE(drive(me.controller.setShareSound(true, screen)));
  EXPECT_EQ(me.engine.tracks.size(), made) << "sound already on: nothing captured again";
  EXPECT_FALSE(drive(me.controller.setShareSound(false, screen)));
  EXPECT_FALSE(me.controller.shareSoundPublished());

  drive(me.controller.stopScreenShare());
  settle();
  EXPECT_TRUE(share->isStopped());
  EXPECT_EQ(me.controller.localShareTrack(), nullptr);
  EXPECT_EQ(host.methods().last(), "hide");
  EXPECT_EQ(me.controller.framedSource(), std::nullopt);

  // Without sound to capture the share runs on and answers false.
  me.engine.shareSoundAvailable = false;
  // False alone does not mean that the start failed. The share track tells the difference, and
  // here it exists although no sound could be captured.
  EXPECT_FALSE(drive(me.controller.startScreenShare(ShareQuality::clear, true, screen)));
  EXPECT_TRUE(me.controller.localShareTrack());
}

TEST_F(RoomVideoTest, AFailedStartLeavesNoRingAndNoRoomStartsNothing) {
  // This device never joined a room, so the start answers false instead of throwing.
  Device& idle = device(QStringLiteral("idle:1"));
  EXPECT_FALSE(drive(idle.controller.startScreenShare(ShareQuality::clear, false, screenOf(1920, 1080))));

  Device& me = sharing();
  // The ring is shown before the capture begins, so a failed capture has to take it down again.
  // That gives the calls "show" and "hide", and the engine's error still reaches the caller.
  me.engine.shareCaptureFailure = QStringLiteral("no capture");
  EXPECT_EQ(failureOf(me.controller.startScreenShare(ShareQuality::clear, false, screenOf(1920, 1080))), "no capture");
  settle();
  EXPECT_EQ(host.methods(), (QStringList{"show", "hide"}));
  EXPECT_EQ(me.controller.framedSource(), std::nullopt);
  EXPECT_EQ(me.controller.localShareTrack(), nullptr);
}

TEST_F(RoomVideoTest, AWindowsSizeSettlesAndAFailedSwitchFramesThePreviousSource) {
  Device& me = sharing();
  const CaptureSource window = windowOf(QStringLiteral("window:3"));
  drive(me.controller.startScreenShare(ShareQuality::clear, false, window));
  const auto share = std::dynamic_pointer_cast<FakeLocalTrack>(me.controller.localShareTrack());
  EXPECT_EQ(me.controller.framedSource(), window) << "framed from the start";
  QList<ShareFrameSize> settled;
  Subscription sizes = me.controller.localShareSizes().sizes([&](const ShareFrameSize& s) { settled.append(s); });
  // Each of these sizes has one side of zero. 300 ms is longer than the 250 ms a size needs to
  // settle, so a report would have come by now had either been accepted.
  share->emitFrameSize(0, 720);
  share->emitFrameSize(1280, 0);
  clock.advance(Millis(300));
  EXPECT_TRUE(settled.isEmpty()) << "a zero width or height is ignored";
  share->emitFrameSize(1280, 720);
  clock.advance(Millis(250));
  // The report comes after 250 ms without a further change and holds 720 before 1280, although the
  // frame was emitted as 1280 wide and 720 high.
  EXPECT_EQ(settled, (QList<ShareFrameSize>{{720, 1280}}));

  // A new size re-encodes without capturing anew.
  CaptureSource resized = window;
  resized.width = 1280;
  resized.height = 720;
  // Only the sender's bit rate follows the new size. The restart count stays at zero, so the
  // running capture is left alone.
  drive(me.controller.applyShareSize(ShareQuality::clear, resized));
  EXPECT_EQ(share->restarts, 0);
  EXPECT_EQ(share->senderParameters()->encodings.first().maxBitrate,
            SharePublishSettings::forSource(true, ShareQuality::clear, resized).mainLayer().maxBitrate);

  // The switch to "window:4" fails while the capture restarts, so the old share goes on. The ring
  // must return to "window:3", which is why the last call to the host has to name that source
  // again.
  share->restartFailure = QStringLiteral("the window went away");
  EXPECT_EQ(failureOf(me.controller.switchShareMonitor(windowOf(QStringLiteral("window:4")), ShareQuality::clear)),
            "the window went away");
  EXPECT_EQ(me.controller.framedSource(), window) << host.methods().join(' ').toStdString();
  ASSERT_GE(host.calls.size(), 3);
  EXPECT_EQ(host.calls.last().arguments.toMap().value("sourceId"), "window:3");

  // With the failure removed, the same track is restarted for the screen. The count of one shows
  // that the failed attempt was not counted.
  share->restartFailure.reset();
  drive(me.controller.switchShareMonitor(screenOf(1920, 1080), ShareQuality::smooth));
  EXPECT_EQ(share->restarts, 1);
  EXPECT_EQ(me.controller.framedSource(), screenOf(1920, 1080));
}

TEST_F(RoomVideoTest, SourcesPicturesAndPermissions) {
  Device& me = joined();
  me.engine.sources = {{QStringLiteral("screen:0"), QStringLiteral("Screen 1"), false, {}},
                       {QStringLiteral("window:1"), QStringLiteral("Ravok"), true, {}}};
  // The own window is asked for through a callback, and its id matches the second source, so only
  // the screen is left in the list.
  me.controller.setOwnWindowId([] { return std::optional<QString>(QStringLiteral("window:1")); });
  const QList<CaptureSource> sources = drive(me.controller.listSources());
  ASSERT_EQ(sources.size(), 1);
  EXPECT_EQ(sources[0].id, "screen:0");

  // The second picture lacks the accepted opening bytes, so `screenPicture` answers with nothing
  // for it although the engine did deliver data.
  me.engine.thumbnails = {{QStringLiteral("screen:0"), QByteArray("\xFF\xD8\xFF\x01", 4)},
                          {QStringLiteral("window:2"), QByteArray("PNG!")}};
  EXPECT_EQ(drive(me.controller.screenPicture(QStringLiteral("screen:0"))), QByteArray("\xFF\xD8\xFF\x01", 4));
  EXPECT_EQ(drive(me.controller.screenPicture(QStringLiteral("window:2"))), std::nullopt);
  EXPECT_TRUE(drive(me.controller.requestScreenRecording()));
  EXPECT_FALSE(failureOf(me.controller.requestScreenCapture()).isEmpty()) << "the desktop answers with an error";
}

}  // namespace
}  // namespace ravok::calls::test
