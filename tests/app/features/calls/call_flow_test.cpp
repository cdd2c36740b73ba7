// The call's course in virtual time: placing and ringing, the peer's answers, glare, busy, the
// timers, the ways a call ends, what the tear-down releases, and the late results of calls that
// are over.

#include "call_bloc_fixture.h"
#include "core/network/api_exception.h"

namespace ravok::callscreens::test {
namespace {

class CallFlowTest : public CallBlocFixture {};

// Pins the ring time to the millisecond: at 44,999 ms the call still rings, and one more
// millisecond makes 45,000 and ends it.
TEST_F(CallFlowTest, AnUnansweredCallRingsFor45SecondsThenCancels) {
  place(/*video=*/true);
  EXPECT_EQ(now(), CallState::outgoingRinging);
  // Index 0 means that the camera started before anything else was logged, the invite included.
  // value(0) gives an empty string on an empty log, so a failure shows as a mismatch and not as a
  // crash.
  EXPECT_EQ(log.value(0), QStringLiteral("camera start call-1")) << "a video call's camera starts while it rings";
  EXPECT_TRUE(log.contains(QStringLiteral("invite call-1 conv b video")));
  EXPECT_EQ(signaling.lastInviteSeed, seedOf('o'));
  clock.advance(Millis(44'999));
  EXPECT_EQ(now(), CallState::outgoingRinging);
  // The mark cuts off what placing the call logged, so the comparison below sees just what the
  // last millisecond caused.
  const qsizetype mark = log.size();
  clock.advance(Millis(1));
  EXPECT_EQ(now(), CallState::ended);
  EXPECT_EQ(endReason(), CallEndReason::ringTimeout);
  // Comparing the whole list also fixes the order: the peer is told first, then the camera stops,
  // then the native side hears of the end. What the state calls ringTimeout reaches the native
  // side as "missed".
  EXPECT_EQ(since(mark), (QStringList{QStringLiteral("call_cancel call-1 conv b"), QStringLiteral("camera stop call-1"),
                                      QStringLiteral("native end call-1 missed")}));
  EXPECT_EQ(state().camera, roommedia::LocalCameraState::off());
}

TEST_F(CallFlowTest, ThePeersAnswersEndTheRingWithTheirReasons) {
  const struct {
    CallControlType answer;
    CallEndReason reason;
  } rows[] = {{CallControlType::decline, CallEndReason::declined},
              {CallControlType::busy, CallEndReason::busy},
              {CallControlType::hangup, CallEndReason::hungUp}};
  for (const auto& row : rows) {
    make();
    place();
    // ids is the number of the newest placed call and keeps counting across make(), so the rounds
    // use call-1, call-2 and call-3.
    peer(row.answer, QStringLiteral("call-%1").arg(ids));
    EXPECT_EQ(now(), CallState::ended);
    EXPECT_EQ(endReason(), row.reason);
    EXPECT_FALSE(state().failure);
    const CallBlocState ended = state();
    const qsizetype mark = log.size();
    // 60 seconds is well past the 45 second ring limit. A ring timer left running would fire in
    // this span and change the state or add log lines.
    clock.advance(Millis(60'000));
    EXPECT_EQ(state(), ended) << "the ring timer stopped";
    EXPECT_EQ(log.size(), mark);
  }
}

TEST_F(CallFlowTest, AcceptedCallConnectsThenGoesActiveWithTheRoom) {
  // Keeps the room from coming up by itself. With a room that is up at once, the connecting state
  // would be over before the test could look at it.
  media.upAtOnce = false;
  connectOutgoing();
  EXPECT_EQ(now(), CallState::connecting);
  EXPECT_TRUE(log.contains(QStringLiteral("join call-1")));
  EXPECT_FALSE(state().activeStartedAt);
  clock.advance(Millis(2'000));
  media.last().comeUp();
  EXPECT_EQ(now(), CallState::active);
  // The call's time counts from the room coming up and not from the peer's accept, which lies
  // 2,000 ms earlier here.
  EXPECT_EQ(state().activeStartedAt, clock.nowMs());
  // The peer's key arrives: it is kept and installed for the peer's device.
  signaling.key(QStringLiteral("b"), 7, QStringLiteral("conv"), QStringLiteral("call-1"), 'k', 3);
  // An ASSERT and not an EXPECT, because the lines below index element 0, which must not be done
  // on an empty vector.
  ASSERT_EQ(media.last().remoteKeys.size(), 1u);
  EXPECT_EQ(media.last().remoteKeys[0].identity, QStringLiteral("b:7"));
  EXPECT_EQ(media.last().remoteKeys[0].seed, seedOf('k'));
  EXPECT_EQ(media.last().remoteKeys[0].version, 3);
}

TEST_F(CallFlowTest, AnsweringSendsTheOwnKeyToTheCallerAndInstallsTheCallersSeed) {
  ringIn();
  EXPECT_EQ(now(), CallState::incomingRinging);
  bloc->add(CallAcceptIncoming{});
  EXPECT_EQ(now(), CallState::active);
  // The full log fixes the order of answering: the native side, the accept, the own key, the room,
  // and last the in-call service. The key is addressed to a single device, b:7, and not to the
  // user as a whole.
  EXPECT_EQ(log, (QStringList{QStringLiteral("native answer their-1"), QStringLiteral("call_accept their-1 conv b"),
                              QStringLiteral("key their-1 to b:7"), QStringLiteral("join their-1"),
                              QStringLiteral("native in-call their-1 b")}));
  ASSERT_EQ(media.last().remoteKeys.size(), 1u);
  // 'p' is the default fill of the fake's invite, so the seed installed is the one the invite
  // carried. No separate key signal was needed.
  EXPECT_EQ(media.last().remoteKeys[0].seed, seedOf('p'));
}

// Both called each other at once: the lower user id's call wins on both sides.
TEST_F(CallFlowTest, GlareMeetsInTheCallOfTheLowerUserId) {
  // The peer is "b". As "a" the own id is lower and the own call-1 survives; as "c" it is higher
  // and the peer's their-1 survives.
  const struct {
    QString self;
    bool ownWins;
  } rows[] = {{QStringLiteral("a"), true}, {QStringLiteral("c"), false}};
  for (const auto& row : rows) {
    log.clear();
    // Starting the count again makes the own call call-1 in both rounds, which the expected lines
    // below rely on.
    ids = 0;
    signedIn.userId = row.self;
    make();
    place(/*video=*/true);
    ASSERT_TRUE(state().camera.on);
    const qsizetype mark = log.size();
    ringIn(QStringLiteral("their-1"));
    EXPECT_EQ(now(), CallState::active) << row.self.toStdString();
    const QString winning = row.ownWins ? QStringLiteral("call-1") : QStringLiteral("their-1");
    EXPECT_EQ(state().session.callId, winning);
    EXPECT_EQ(bloc->currentCallId(), winning);
    const QStringList after = since(mark);
    // In both rounds this side accepts the surviving call without the user answering, even when
    // that call is its own.
    EXPECT_TRUE(after.contains(QStringLiteral("call_accept %1 conv b").arg(winning)))
        << after.join(QStringLiteral("; ")).toStdString();
    if (row.ownWins) {
      // When the own call wins, the native side is told that the other ring is over, and no cancel
      // goes to the peer, whose side has to settle on the same call.
      EXPECT_TRUE(after.contains(QStringLiteral("native end their-1 other")));
      EXPECT_FALSE(after.contains(QStringLiteral("call_cancel call-1 conv b")));
    } else {
      // When the peer's call wins, the own one is cancelled and the peer's is answered in full,
      // own key included. The running camera is stopped for the old call id and started for the
      // new one.
      EXPECT_TRUE(after.contains(QStringLiteral("call_cancel call-1 conv b")));
      EXPECT_TRUE(after.contains(QStringLiteral("native answer their-1")));
      EXPECT_TRUE(after.contains(QStringLiteral("camera stop call-1")));
      EXPECT_TRUE(after.contains(QStringLiteral("camera start their-1"))) << "the camera moves to the winning call";
      EXPECT_TRUE(after.contains(QStringLiteral("key their-1 to b:7")));
    }
    EXPECT_TRUE(after.contains(QStringLiteral("join %1").arg(winning)));
  }
}

TEST_F(CallFlowTest, AThirdPartysInviteIsAnsweredBusyWithItsOwnCallId) {
  activeWithPeer();
  const qsizetype mark = log.size();
  signaling.invite(QStringLiteral("c"), 3, QStringLiteral("conv-c"), QStringLiteral("their-c"));
  EXPECT_EQ(now(), CallState::active);
  EXPECT_EQ(state().session.callId, QStringLiteral("call-1"));
  // One line is the whole reaction. The busy answer carries the third party's own call and
  // conversation ids, so it cannot be taken for a message about the running call, and the native
  // side is not rung.
  EXPECT_EQ(since(mark), QStringList{QStringLiteral("call_busy their-c conv-c c")});
}

TEST_F(CallFlowTest, ARepeatedInviteIsIgnoredWhileTheCallRunsAndRingsAgainOnceItEnded) {
  ringIn(QStringLiteral("their-1"));
  const CallBlocState ringing = state();
  ringIn(QStringLiteral("their-1"));
  // Comparing the whole state shows that the repeat neither restarts the ring nor changes the
  // session.
  EXPECT_EQ(state(), ringing);
  bloc->add(CallDeclineIncoming{});
  ASSERT_EQ(now(), CallState::ended);
  ringIn(QStringLiteral("their-1"));
  // A repeat is recognised by the call now running and not by a memory of past ids, so the same id
  // may ring once more after the decline.
  EXPECT_EQ(now(), CallState::incomingRinging);
}

TEST_F(CallFlowTest, ACancelForAnotherCallLeavesTheCallAlone) {
  ringIn(QStringLiteral("their-1"));
  // Same peer, other call id: the id alone has to keep this cancel away from the ringing call.
  peer(CallControlType::cancel, QStringLiteral("their-0"));
  EXPECT_EQ(now(), CallState::incomingRinging);
  peer(CallControlType::cancel, QStringLiteral("their-1"));
  EXPECT_EQ(now(), CallState::ended);
  EXPECT_EQ(endReason(), CallEndReason::hungUp);
  EXPECT_TRUE(log.contains(QStringLiteral("native end their-1 canceled")));
}

TEST_F(CallFlowTest, AnotherDeviceOfTheOwnUserSettlingTheRingEndsItQuietly) {
  for (CallControlType answer : {CallControlType::accept, CallControlType::decline, CallControlType::busy}) {
    // Clears the lines of the round before, since every round uses the same call id and an old
    // line could satisfy or spoil the checks below.
    log.clear();
    make();
    ringIn();
    // The sender "a" is the signed-in user's own id, so the message comes from another of their
    // devices. The call then ends with reason none and the native side hears "other".
    signaling.control(answer, QStringLiteral("conv"), QStringLiteral("their-1"), QStringLiteral("a"));
    EXPECT_EQ(now(), CallState::ended);
    EXPECT_EQ(endReason(), CallEndReason::none);
    EXPECT_TRUE(log.contains(QStringLiteral("native end their-1 other")));
    EXPECT_FALSE(log.filter(QStringLiteral("native missed")).size()) << "no missed-call notice";
  }
}

TEST_F(CallFlowTest, AnUnansweredRingInLeavesAMissedCallNotice) {
  ringIn();
  clock.advance(Millis(45'000));
  EXPECT_EQ(endReason(), CallEndReason::ringTimeout);
  EXPECT_TRUE(log.contains(QStringLiteral("native missed their-1 conv")));
  // Control frames are logged under wire names starting with "call_", while call ids use a hyphen,
  // so an empty filter means that no control frame was sent.
  EXPECT_FALSE(log.filter(QStringLiteral("call_")).size()) << "an incoming ring times out without a message";
}

TEST_F(CallFlowTest, HangingUpWithTheSocketDownEndsAtOnceAndReleasesTheRoom) {
  activeWithPeer();
  // The socket drops only after the call is active, so the hang-up message is the first thing that
  // fails. The call must still end and release its room exactly once, with the unsent message
  // reported as a failure.
  signaling.socketDown = true;
  bloc->add(CallHangup{});
  EXPECT_EQ(now(), CallState::ended);
  EXPECT_EQ(endReason(), CallEndReason::hungUp);
  EXPECT_EQ(state().failure, CallFailure::endingUnsent);
  EXPECT_EQ(media.last().releases, 1);
  EXPECT_FALSE(bloc->lease());
}

TEST_F(CallFlowTest, DecliningOrCancellingUnsentSaysSo) {
  signaling.socketDown = true;
  ringIn();
  bloc->add(CallDeclineIncoming{});
  EXPECT_EQ(state().failure, CallFailure::endingUnsent);
  // Forgets the first call together with its failure, so the later check speaks for the second
  // decline alone.
  bloc->add(CallReset{});
  ringIn(QStringLiteral("their-2"));
  // The flag marks a decline that the native side made. The socket is still down, yet nothing had
  // to be sent from here, so there is no failure to report.
  bloc->add(CallDeclineIncoming{true});
  EXPECT_FALSE(state().failure) << "the native side sent its decline itself";
}

TEST_F(CallFlowTest, ThePeerLeavingAfterBeingSeenEndsTheCallAsTheirHangUp) {
  activeWithPeer();
  // The room view becomes empty after the peer was in it, which counts as their hang-up. They are
  // already gone, so no call_hangup is sent to them.
  media.viewOf(QStringLiteral("call-1")).showSpeaking({});
  EXPECT_EQ(now(), CallState::ended);
  EXPECT_EQ(endReason(), CallEndReason::hungUp);
  EXPECT_TRUE(log.contains(QStringLiteral("native end call-1 remote")));
  EXPECT_FALSE(log.contains(QStringLiteral("call_hangup call-1 conv b")));
}

TEST_F(CallFlowTest, AnEmptyRoomWaitsForTheConnectTimerAndThenSaysThePeerNeverJoined) {
  connectOutgoing();
  ASSERT_EQ(now(), CallState::active);
  // The same empty view as in the test above, but here the peer was never seen, so it must not
  // count as a departure. The call stays active until 30,000 ms have passed and then ends with a
  // hang-up message.
  media.viewOf(QStringLiteral("call-1")).showSpeaking({});
  EXPECT_EQ(now(), CallState::active);
  clock.advance(Millis(29'999));
  EXPECT_EQ(now(), CallState::active);
  clock.advance(Millis(1));
  EXPECT_EQ(now(), CallState::ended);
  EXPECT_EQ(endReason(), CallEndReason::connectFailed);
  EXPECT_EQ(state().failure, CallFailure::peerNeverJoined);
  EXPECT_TRUE(log.contains(QStringLiteral("call_hangup call-1 conv b")));
}

TEST_F(CallFlowTest, ARoomThatNeverComesUpIsLostAfter30Seconds) {
  media.upAtOnce = false;
  connectOutgoing();
  clock.advance(Millis(30'000));
  // The same 30 seconds apply, but here the room itself never came up, so the end is networkLost
  // and not connectFailed with peerNeverJoined.
  EXPECT_EQ(endReason(), CallEndReason::networkLost);
  EXPECT_EQ(state().failure, CallFailure::networkLost);
  EXPECT_EQ(media.last().releases, 1);
}

TEST_F(CallFlowTest, TheLeasesEndDecidesHowTheCallEnds) {
  const struct {
    roommedia::LeaseEnd end;
    CallEndReason reason;
    std::optional<CallFailure> failure;
  } rows[] = {{roommedia::LeaseEnd::lost(), CallEndReason::networkLost, CallFailure::networkLost},
              {roommedia::LeaseEnd::taken(), CallEndReason::networkLost, CallFailure::networkLost},
              {roommedia::LeaseEnd::closed(calls::RoomEnding::roomDeleted), CallEndReason::networkLost,
               CallFailure::networkLost},
              {roommedia::LeaseEnd::closed(calls::RoomEnding::ejected), CallEndReason::hungUp, std::nullopt}};
  for (const auto& row : rows) {
    make();
    activeWithPeer();
    media.last().endWith(row.end);
    EXPECT_EQ(endReason(), row.reason) << row.end.toString().toStdString();
    EXPECT_EQ(state().failure, row.failure) << row.end.toString().toStdString();
  }
}

TEST_F(CallFlowTest, RingFailuresEndTheOutgoingCallWithTheirFailure) {
  // One bloc serves all the calls of this test, without make() in between, so their ids run on
  // from call-1 and each new call must start free of the failure before it.
  signaling.peerHasDevice = false;
  place();
  EXPECT_EQ(endReason(), CallEndReason::unreachable);
  EXPECT_EQ(state().failure, CallFailure::unreachable);
  EXPECT_FALSE(log.filter(QStringLiteral("call_")).size()) << "nothing is sent to a peer without devices";

  signaling.peerHasDevice = true;
  place();
  signaling.refusals.publish(QStringLiteral("call-1"));
  EXPECT_EQ(now(), CallState::outgoingRinging) << "a refusal of another call";
  signaling.refusals.publish(QStringLiteral("call-2"));
  EXPECT_EQ(endReason(), CallEndReason::refused);
  EXPECT_EQ(state().failure, CallFailure::refused);

  // A block refused the invite: over at once, as out of reach, with nothing more sent.
  place();
  // Drops the lines of earlier calls and of this invite, so the filter below sees only what the
  // block itself caused.
  log.clear();
  signaling.blocks.publish(QStringLiteral("call-2"));
  EXPECT_EQ(now(), CallState::outgoingRinging) << "a block of an earlier call";
  signaling.blocks.publish(QStringLiteral("call-3"));
  EXPECT_EQ(endReason(), CallEndReason::unreachable);
  EXPECT_EQ(state().failure, CallFailure::unreachable);
  EXPECT_TRUE(log.filter(QStringLiteral("call_")).isEmpty());

  // Kept in a variable because two exception pointers are equal only when they refer to the same
  // exception object. The state must pass on this very error and not a copy.
  const auto refusal = std::make_exception_ptr(network::ApiException::fromCode(QStringLiteral("RATE_LIMITED")));
  signaling.inviteError = refusal;
  place();
  EXPECT_EQ(endReason(), CallEndReason::connectFailed);
  EXPECT_EQ(state().failure, CallFailure::startFailed);
  EXPECT_EQ(state().failureRequest, refusal);
  // An invite that failed with an error is followed by a cancel, unlike the call to a peer without
  // devices, after which nothing is sent.
  EXPECT_TRUE(log.contains(QStringLiteral("call_cancel call-4 conv b")));

  signaling.inviteError = nullptr;
  signedIn.deviceId.reset();
  place();
  EXPECT_EQ(state().failure, CallFailure::noIdentity);
}

TEST_F(CallFlowTest, TheMicrophoneRefusedEndsTheConnectingCallWithAHangUp) {
  // The refusal comes after the user accepted, so the peer is sent a hang-up and not a decline.
  // The room must not be joined before the microphone is granted.
  mic.grants = false;
  ringIn();
  bloc->add(CallAcceptIncoming{});
  EXPECT_EQ(endReason(), CallEndReason::micDenied);
  EXPECT_EQ(state().failure, CallFailure::micDenied);
  EXPECT_TRUE(log.contains(QStringLiteral("call_hangup their-1 conv b")));
  EXPECT_FALSE(log.contains(QStringLiteral("join their-1")));
}

TEST_F(CallFlowTest, AnAcceptThatCannotBeSentEndsAsAnsweringOffline) {
  ringIn();
  // The invite is already in when the socket drops, so what fails is the sending of the accept.
  signaling.socketDown = true;
  bloc->add(CallAcceptIncoming{});
  EXPECT_EQ(now(), CallState::ended);
  EXPECT_EQ(state().failure, CallFailure::answerOffline);
}

TEST_F(CallFlowTest, AnAnswerWaitingForTheNativeSideActsOnlyWhileTheSameCallRings) {
  ringIn(QStringLiteral("their-1"));
  // Holds the native answer so that the peer's cancel arrives in the middle of accepting. Once the
  // gate opens, the resumed handler must look again at whether this call still rings, or it would
  // accept a call that is over.
  native.gate.emplace();
  bloc->add(CallAcceptIncoming{});
  peer(CallControlType::cancel, QStringLiteral("their-1"));
  ASSERT_EQ(now(), CallState::ended);
  native.gate->complete();
  EXPECT_EQ(now(), CallState::ended);
  EXPECT_FALSE(log.contains(QStringLiteral("call_accept their-1 conv b")));
}

// A late "call_key" of an earlier call, or one that is not the peer's, must not replace the
// peer's seed: the peer's media would no longer decrypt.
TEST_F(CallFlowTest, OnlyTheCurrentCallsKeyFromThePeerIsTaken) {
  activeWithPeer();
  // Each of the two wrong keys fails on one point only: 'x' has the right sender but an earlier
  // call, 'y' the right call but another sender. A check that skipped either point would let one
  // of them through.
  signaling.key(QStringLiteral("b"), 7, QStringLiteral("conv"), QStringLiteral("call-0"), 'x');
  signaling.key(QStringLiteral("c"), 3, QStringLiteral("conv"), QStringLiteral("call-1"), 'y');
  EXPECT_TRUE(media.last().remoteKeys.empty());
  signaling.key(QStringLiteral("b"), 7, QStringLiteral("conv"), QStringLiteral("call-1"), 'k');
  ASSERT_EQ(media.last().remoteKeys.size(), 1u);
  EXPECT_EQ(media.last().remoteKeys[0].seed, seedOf('k'));
}

// An invite still on its way when the call was cancelled fails late: that failure must not end
// the next call.
TEST_F(CallFlowTest, AnEarlierCallsLateStartFailureLeavesTheNextCallAlone) {
  signaling.inviteGate.emplace();
  signaling.inviteError = std::make_exception_ptr(std::runtime_error("WebSocket not connected"));
  place();
  bloc->add(CallCancelOutgoing{});
  ASSERT_EQ(now(), CallState::ended);
  // The copy keeps a handle on the first invite's wait. Resetting the gate then lets the second
  // call's invite go straight through while the first is still held.
  Completer<void> first = *signaling.inviteGate;
  signaling.inviteGate.reset();
  signaling.inviteError = nullptr;
  place();
  ASSERT_EQ(now(), CallState::outgoingRinging);
  // Only now does the invite of call-1 throw, with the error it took when it was sent, although
  // inviteError has since been cleared. By this time call-2 is ringing and must not be touched.
  first.complete();
  EXPECT_EQ(now(), CallState::outgoingRinging);
  EXPECT_EQ(state().session.callId, QStringLiteral("call-2"));
}

TEST_F(CallFlowTest, ResetForgetsTheEndedCall) {
  place();
  peer(CallControlType::decline);
  // The corner is read from the bloc and not from the state, so the comparison with an empty state
  // would not notice if a reset left it behind.
  bloc->setStackCorner(calls::CallStackCorner::topLeft);
  bloc->add(CallReset{});
  EXPECT_EQ(state(), CallBlocState{});
  EXPECT_FALSE(bloc->currentCallId());
  EXPECT_EQ(bloc->stackCorner(), calls::CallStackCorner::bottomRight);
}

}  // namespace
}  // namespace ravok::callscreens::test
