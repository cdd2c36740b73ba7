// The call's media controls: mute and the hold while audio focus is lost, the route, the
// reconnecting flag, the camera and the screen share, with their late results.

#include "call_bloc_fixture.h"

namespace ravok::callscreens::test {
namespace {

using roommedia::MicHold;

class CallMediaTest : public CallBlocFixture {};

TEST_F(CallMediaTest, MuteFollowsTheLeaseAndNeedsOne) {
  media.upAtOnce = false;
  place();
  // Without a lease there is no microphone to mute, so the toggle is dropped and not remembered
  // for the time when the room comes up.
  bloc->add(CallToggleMute{});
  EXPECT_FALSE(state().isMuted) << "no call room yet";
  peer(CallControlType::accept);
  media.last().comeUp();
  bloc->add(CallToggleMute{});
  EXPECT_TRUE(state().isMuted);
  EXPECT_TRUE(media.last().isMuted());
  bloc->add(CallToggleMute{});
  EXPECT_FALSE(state().isMuted);
}

TEST_F(CallMediaTest, LosingAudioFocusHoldsTheMicrophoneAndGivesItBack) {
  const struct {
    bool mutedBefore;
    bool toggleWhileLost;
    // The microphone ends up as it was before the loss, flipped once if the user toggled
    // meanwhile. In the third row it was muted, the toggle turns that wish round, and regaining
    // focus unmutes it.
    bool mutedAfter;
  } rows[] = {{false, false, false}, {true, false, true}, {true, true, false}, {false, true, true}};
  for (const auto& row : rows) {
    make();
    activeWithPeer();
    if (row.mutedBefore) bloc->add(CallToggleMute{});
    native.focus.publish(true);
    EXPECT_TRUE(state().isMuted);
    EXPECT_EQ(state().micHold, MicHold{row.mutedBefore});
    // The hold remembers the state from before the first loss. If a second loss recorded it
    // afresh, it would store the forced mute, and the first row would stay muted after focus
    // returns.
    native.focus.publish(true);
    EXPECT_EQ(state().micHold, MicHold{row.mutedBefore}) << "a second loss changes nothing";
    if (row.toggleWhileLost) {
      bloc->add(CallToggleMute{});
      EXPECT_TRUE(state().isMuted) << "the microphone stays muted while focus is lost";
    }
    native.focus.publish(false);
    EXPECT_EQ(state().isMuted, row.mutedAfter);
    EXPECT_FALSE(state().micHold);
    // The lease is checked as well as the state, because the two could drift apart when the hold
    // is lifted.
    EXPECT_EQ(media.last().isMuted(), row.mutedAfter);
  }
}

TEST_F(CallMediaTest, RouteAndReconnectingCountOnlyDuringTheCall) {
  // There is no call yet, so neither the focus loss nor the route request may leave a trace that
  // the next call would start with.
  native.focus.publish(true);
  EXPECT_FALSE(state().micHold);
  bloc->add(CallSetAudioRoute{callbridge::CallAudioRoute::speaker});
  EXPECT_EQ(state().currentAudioRoute, callbridge::CallAudioRoute::earpiece);
  activeWithPeer();
  bloc->add(CallSetAudioRoute{callbridge::CallAudioRoute::speaker});
  EXPECT_EQ(state().currentAudioRoute, callbridge::CallAudioRoute::speaker) << "the desktop's router routes as asked";
  media.last().publishReconnecting(true);
  EXPECT_TRUE(state().isReconnecting);
  media.last().publishReconnecting(false);
  EXPECT_FALSE(state().isReconnecting);
  // Left set on purpose, so that the hang-up and not a recovery has to clear the flag.
  media.last().publishReconnecting(true);
  bloc->add(CallHangup{});
  EXPECT_FALSE(state().isReconnecting) << "the tear-down clears it";
}

TEST_F(CallMediaTest, TheCameraRunsFromTheOutgoingRingButNotWhileRingingIn) {
  ringIn();
  // While a call rings in, the toggle is ignored altogether: the camera state stays off and no
  // camera line is logged.
  bloc->add(CallCameraToggled{});
  EXPECT_EQ(state().camera, roommedia::LocalCameraState::off());
  EXPECT_TRUE(log.filter(QStringLiteral("camera")).isEmpty());
  bloc->add(CallDeclineIncoming{});

  place();
  bloc->add(CallCameraToggled{});
  EXPECT_TRUE(state().camera.on);
  EXPECT_EQ(state().camera.facing, roommedia::CameraFacing::front);
  EXPECT_TRUE(log.contains(QStringLiteral("camera start call-1")));
  bloc->add(CallCameraFlipped{});
  EXPECT_EQ(state().camera.facing, roommedia::CameraFacing::back);
  bloc->add(CallCameraToggled{});
  EXPECT_FALSE(state().camera.on);
  EXPECT_TRUE(log.contains(QStringLiteral("camera stop call-1")));
}

TEST_F(CallMediaTest, ACameraThatWillNotStartIsRefusedAndAStartPendingTakesNoSecondToggle) {
  place();
  // The fake camera throws this text as a runtime_error, and the bloc must report it as the
  // refusal denied with the camera left off.
  media.cameraOf(QStringLiteral("call-1")).failure = QStringLiteral("NotAllowedError: permission denied");
  bloc->add(CallCameraToggled{});
  EXPECT_FALSE(state().camera.on);
  EXPECT_EQ(state().camera.refusal, roommedia::CameraRefusal::denied);

  media.cameraOf(QStringLiteral("call-1")).failure.clear();
  media.cameraOf(QStringLiteral("call-1")).gate.emplace();
  bloc->add(CallCameraToggled{});
  EXPECT_TRUE(state().camera.pending);
  bloc->add(CallCameraToggled{});
  // The two starts are the refused one and the one now held at the gate. The fake logs a start
  // before it waits, so a third line would mean that the second toggle got through.
  EXPECT_EQ(log.filter(QStringLiteral("camera start")).size(), 2) << "the second toggle while pending is ignored";
  media.cameraOf(QStringLiteral("call-1")).gate->complete();
  EXPECT_TRUE(state().camera.on);
}

TEST_F(CallMediaTest, ACameraStartThatCompletesAfterTheCallEndedIsNotApplied) {
  place();
  media.cameraOf(QStringLiteral("call-1")).gate.emplace();
  bloc->add(CallCameraToggled{});
  bloc->add(CallCancelOutgoing{});
  // The stop goes out although the start has not completed. The late completion must then not
  // switch the camera on in the state of an ended call.
  EXPECT_TRUE(log.contains(QStringLiteral("camera stop call-1")));
  media.cameraOf(QStringLiteral("call-1")).gate->complete();
  EXPECT_EQ(state().camera, roommedia::LocalCameraState::off());
}

TEST_F(CallMediaTest, AShareStartsStopsAndFollowsTheSharedWindowsSize) {
  activeWithPeer();
  bool boxOpened = false;
  bloc->add(CallShareBoxRequested{[&boxOpened] { boxOpened = true; }});
  EXPECT_TRUE(boxOpened);
  bloc->add(CallMonitorsRequested{});
  EXPECT_EQ(state().share.monitors.size(), 2);

  bloc->add(CallShareStopRequested{});
  // A stop with no share running must not reach the lease, which would log it.
  EXPECT_FALSE(log.filter(QStringLiteral("share stop")).size()) << "nothing to stop";

  bloc->add(CallShareRequested{QStringLiteral("window:9"), false, calls::ShareQuality::clear});
  ASSERT_TRUE(state().share.running);
  EXPECT_EQ(state().share.running->source.id, QStringLiteral("window:9"));
  bloc->add(CallShareRequested{QStringLiteral("screen:1"), false, calls::ShareQuality::clear});
  EXPECT_EQ(log.filter(QStringLiteral("share start")).size(), 1) << "a second start while one runs is ignored";

  // The pair 720, 1280 has to come out as height 720 and width 1280, replacing the size noted when
  // the share began.
  media.last().shareSizes.publish(calls::ShareFrameSize{720, 1280});
  EXPECT_EQ(state().share.running->source.width, 1280);
  EXPECT_EQ(state().share.running->source.height, 720);

  media.last().endShareOutside();
  EXPECT_FALSE(state().share.running) << "the capture ended outside the app";
}

TEST_F(CallMediaTest, AMissingRecordingPermissionKeepsTheShareBoxShut) {
  activeWithPeer();
  // Without the permission the callback is not called at all, and the reason is left in the share
  // state instead.
  media.last().recordingAllowed = false;
  bool boxOpened = false;
  bloc->add(CallShareBoxRequested{[&boxOpened] { boxOpened = true; }});
  EXPECT_FALSE(boxOpened);
  EXPECT_EQ(state().share.refusal, roommedia::ShareRefusal::screenRecordingMissing);
}

TEST_F(CallMediaTest, AShareStartedJustBeforeTheCallEndsIsStoppedOnceItStarts) {
  activeWithPeer();
  // Holds the share's start so that the peer's hang-up arrives while it is pending, when there is
  // no running share for the tear-down to stop.
  media.last().shareGate.emplace();
  bloc->add(CallShareRequested{QStringLiteral("screen:1"), false, calls::ShareQuality::clear});
  EXPECT_TRUE(state().share.isPending);
  peer(CallControlType::hangup);
  ASSERT_EQ(now(), CallState::ended);
  const qsizetype mark = log.size();
  media.last().shareGate->complete();
  // The start succeeds after the call is over, so it has to be undone at that point or the capture
  // would go on without a call. The exact list shows one stop and nothing else.
  EXPECT_EQ(since(mark), QStringList{QStringLiteral("share stop call-1")});
  EXPECT_FALSE(state().share.running);
}

}  // namespace
}  // namespace ravok::callscreens::test
