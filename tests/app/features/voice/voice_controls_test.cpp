// The session's controls through the voice holder: mute and deafen with what comes back after an
// undeafen, a moderator's mute, the toggles while a rejoin is pending, the mic hold, the camera's
// start and refusal, and the share's refusals and quality.

#include "voice_bloc_fixture.h"

namespace ravok::voice::test {
namespace {

using Status = VoiceChannelStatus;
const QString v1 = QStringLiteral("v1");

struct Flags {
  bool muted;
  bool deafened;
  bool operator==(const Flags&) const = default;
};

// Drives the toggles as events, as the holder receives them, and reads both flags as one pair so
// that a check cannot miss a change in the other.
class VoiceControlsTest : public VoiceBlocTest {
 protected:
  Flags flags() { return {state().isMuted, state().isDeafened}; }
  void mute() { bloc().add(VoiceChannelMuteToggled{}); }
  void deafen() { bloc().add(VoiceChannelDeafenToggled{}); }
};

// Runs three rounds: deafen while muted, deafen while open, and leaving deafen through the mute
// toggle. The mute from before the deafen has to be remembered, because deafening itself sets
// muted.
TEST_F(VoiceControlsTest, AnUndeafenGivesBackTheMuteFromBeforeAndTheMuteToggleUndeafensAndUnmutes) {
  join();
  mute();
  deafen();
  EXPECT_EQ(flags(), (Flags{true, true}));
  deafen();
  EXPECT_EQ(flags(), (Flags{true, false})) << "muted before: back muted";
  // The microphone is still muted from the first round, so this toggle opens it for the second.
  mute();
  deafen();
  deafen();
  EXPECT_EQ(flags(), (Flags{false, false})) << "open before: back open";
  deafen();
  mute();
  EXPECT_EQ(flags(), (Flags{false, false})) << "the mute toggle undeafens and unmutes in one step";
  // Two entries per round, true then false. The last false comes from the mute toggle, which must
  // undeafen the room too and not only the state.
  EXPECT_EQ(media.last().deafens, (QList<bool>{true, false, true, false, true, false}));
}

TEST_F(VoiceControlsTest, AModeratorsMuteHoldsTheMicrophoneThroughTogglesAndItsLift) {
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada")});
  join();
  // The trailing '~' marks the own entry as server-muted, and the holder learns of it from the
  // roster alone.
  roster(v1, {QStringLiteral("me~"), QStringLiteral("ada")});
  EXPECT_TRUE(state().isServerMuted);
  EXPECT_TRUE(state().isMuted);
  mute();
  EXPECT_TRUE(state().isMuted);
  // Without the moderator's mute this pair would return to the flags from before; here the
  // microphone must come back muted.
  deafen();
  deafen();
  EXPECT_EQ(flags(), (Flags{true, false}));
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada")});
  EXPECT_FALSE(state().isServerMuted);
  // Opening the microphone on the lift would send the user's sound without any action of theirs.
  EXPECT_TRUE(state().isMuted) << "the lift leaves the microphone muted until the user unmutes";
  mute();
  EXPECT_FALSE(state().isMuted);
}

TEST_F(VoiceControlsTest, WhileLostAndReconnectingTheTogglesChangeOnlyWhatTheRejoinSends) {
  join();
  socketDown();
  // After 30,000 ms of fake time with the socket down, the state reports reconnecting.
  clock.advance(Millis(30'000));
  ASSERT_TRUE(state().isReconnecting);
  // Counted before the toggles, so that any mute sent to the old lease while the rejoin is pending
  // would show as a difference.
  const size_t mutes = media.last().mutes.size();
  mute();
  EXPECT_EQ(flags(), (Flags{true, false}));
  deafen();
  EXPECT_EQ(flags(), (Flags{true, true}));
  deafen();
  EXPECT_EQ(flags(), (Flags{true, false}));
  deafen();
  mute();
  EXPECT_EQ(flags(), (Flags{false, false}));
  EXPECT_EQ(media.last().mutes.size(), mutes) << "no room is held";
  // The flags were both false, so this makes them both true, and finding them unchanged after the
  // socket returns shows that the rejoin keeps them.
  deafen();
  socketUp();
  EXPECT_EQ(state().status, Status::inChannel);
  EXPECT_EQ(flags(), (Flags{true, true}));
}

// During a hold isMuted stays true whatever the user toggles; restoreMuted keeps what the
// microphone returns to when the hold ends.
TEST_F(VoiceControlsTest, WithAMicHoldTheMuteToggleFlipsOnlyWhatIsRestoredAndDeafeningStoresItThere) {
  join();
  bloc().add(internal::AudioFocusChanged{true});
  ASSERT_TRUE(state().micHold);
  EXPECT_TRUE(state().isMuted);
  // The microphone was open when the hold began, so false is what it would return to.
  EXPECT_FALSE(state().micHold->restoreMuted);
  mute();
  EXPECT_TRUE(state().isMuted);
  EXPECT_TRUE(state().micHold->restoreMuted);
  deafen();
  EXPECT_TRUE(state().isDeafened);
  // Deafening must not overwrite the stored choice: it is true from the toggle above and stays so
  // through deafen and undeafen.
  EXPECT_TRUE(state().micHold->restoreMuted);
  deafen();
  EXPECT_TRUE(state().micHold->restoreMuted);
  // Ending the hold copies the stored true back, so the microphone stays muted; with no toggle in
  // between it would have opened.
  bloc().add(internal::AudioFocusChanged{false});
  EXPECT_FALSE(state().micHold);
  EXPECT_TRUE(state().isMuted);
}

TEST_F(VoiceControlsTest, ACameraToggleWhileItStartsIsIgnoredAndAFailedStartLeavesItsRefusal) {
  join();
  // With a gate in place startCamera suspends until complete(), which keeps the state pending long
  // enough for a second toggle.
  media.last().cameraGate.emplace();
  bloc().add(VoiceChannelCameraToggled{});
  EXPECT_TRUE(state().camera.pending);
  bloc().add(VoiceChannelCameraToggled{});
  EXPECT_TRUE(state().camera.pending);
  media.last().cameraGate->complete();
  EXPECT_TRUE(state().camera.on);
  EXPECT_EQ(state().camera.facing, roommedia::CameraFacing::front);
  // A second start queued behind the gate would have logged this line twice.
  EXPECT_EQ(logged(QStringLiteral("camera on v1")), 1);
  bloc().add(VoiceChannelCameraToggled{});
  EXPECT_EQ(state().camera, roommedia::LocalCameraState::off());

  // Without a gate the start runs straight to its failure, so the refusal can be checked right
  // after the toggle.
  media.last().cameraGate.reset();
  media.last().cameraFails = true;
  bloc().add(VoiceChannelCameraToggled{});
  EXPECT_FALSE(state().camera.on);
  EXPECT_FALSE(state().camera.pending);
  EXPECT_EQ(state().camera.refusal, roommedia::CameraRefusal::denied);
}

// Each limit is checked on both sides: at 3,999 ms the refusal still shows and one more
// millisecond removes it, then the same at 9,999 and 10,000.
TEST_F(VoiceControlsTest, AShareRefusalOnTheBarGoesAfterFourOrTenSecondsAndOneOnTheRoomStays) {
  join();
  // No source is listed: the start is refused.
  bloc().add(VoiceChannelShareRequested{QStringLiteral("screen:0"), false, calls::ShareQuality::clear,
                                        roommedia::ShareRefusalHome::bar});
  ASSERT_EQ(state().share.refusal, roommedia::ShareRefusal::startFailed);
  clock.advance(Millis(3'999));
  EXPECT_TRUE(state().share.refusal);
  clock.advance(Millis(1));
  EXPECT_FALSE(state().share.refusal);

  bloc().add(VoiceChannelShareRequested{QStringLiteral("screen:0"), false, calls::ShareQuality::clear,
                                        roommedia::ShareRefusalHome::surface});
  // Far beyond both limits, to show that a refusal on the surface has no timer.
  clock.advance(Millis(60'000));
  EXPECT_EQ(state().share.refusal, roommedia::ShareRefusal::startFailed);

  // A missing screen-recording permission on the bar stays ten seconds.
  media.last().recordingAllowed = false;
  // The refusal from the surface is still in the state here, and the new one has to replace it and
  // start its own time on the bar.
  bloc().add(VoiceChannelShareBoxRequested{{}, roommedia::ShareRefusalHome::bar});
  ASSERT_EQ(state().share.refusal, roommedia::ShareRefusal::screenRecordingMissing);
  clock.advance(Millis(9'999));
  EXPECT_TRUE(state().share.refusal);
  clock.advance(Millis(1));
  EXPECT_FALSE(state().share.refusal);
}

TEST_F(VoiceControlsTest, AQualityRequestEqualToTheRunningOneDoesNothingAndAStopEndsTheShare) {
  join();
  calls::CaptureSource screen;
  screen.id = QStringLiteral("screen:0");
  screen.name = QStringLiteral("Screen 1");
  screen.width = 1920;
  screen.height = 1080;
  // The requested id must be among the listed sources, or the start is refused as in the test
  // above.
  media.last().sources = {screen};
  bloc().add(VoiceChannelShareRequested{QStringLiteral("screen:0"), false, calls::ShareQuality::clear,
                                        roommedia::ShareRefusalHome::surface});
  ASSERT_TRUE(state().isSharing());
  const VoiceChannelState sharing = state();
  const size_t changes = states.size();
  bloc().add(VoiceChannelShareQualityRequested{calls::ShareQuality::clear});
  EXPECT_EQ(state(), sharing);
  // Equal states alone would not reveal a repeated emission, so the number of recorded states is
  // compared as well.
  EXPECT_EQ(states.size(), changes);
  bloc().add(VoiceChannelShareStopRequested{});
  EXPECT_FALSE(state().isSharing());
  EXPECT_EQ(logged(QStringLiteral("stop share v1")), 1);
}

TEST_F(VoiceControlsTest, TheTogglesDoNothingOutsideTheChannel) {
  // This first toggle also builds the holder, which has never joined, so the final state must
  // equal a fresh out.
  mute();
  deafen();
  bloc().add(VoiceChannelCameraToggled{});
  EXPECT_EQ(state(), VoiceChannelState::out());
}

}  // namespace
}  // namespace ravok::voice::test
