// The call holder's state value and its life: copies, equality, the failure's line, where each
// event acts, the native presses and the probe.

#include <QSignalSpy>

#include "call_bloc_fixture.h"
#include "core/network/api_exception.h"

namespace ravok::callscreens::test {
namespace {

using callbridge::CallAudioRoute;

// Checks the call state as a plain value first, with its copies, equality, hash and failure line,
// and then the call holder that carries it. Holder tests feed it events, the peer's signaling
// messages, native presses and fake time, and read the state right after each, since the fakes
// answer synchronously. What the holder sends goes to a log shared by the fakes, so an action that
// leaves the state alone is still seen. A room comes up at once unless media.upAtOnce is false,
// and that switch decides whether an accepted call is found active or still connecting.
TEST(CallBlocStateTest, CopyKeepsWhatIsNotGivenAndMovesTheFailureWithItsRequest) {
  CallBlocState failed;
  failed.failure = CallFailure::startFailed;
  failed.failureRequest = std::make_exception_ptr(std::runtime_error("refused"));
  failed.micHold = roommedia::MicHold{true};

  // A request left over from the earlier failure could make callFailureText show that request's
  // refusal for the new failure.
  const CallBlocState refused = failed.copyWith({.failure = CallFailure::refused});
  EXPECT_EQ(refused.failure, CallFailure::refused);
  EXPECT_FALSE(refused.failureRequest) << "a failure given alone clears the request";

  const CallBlocState muted = failed.copyWith({.isMuted = true});
  EXPECT_TRUE(muted.isMuted);
  EXPECT_EQ(muted.failure, CallFailure::startFailed);
  // Exception pointers are equal only when they refer to the same exception object, so this proves
  // the request was carried over and not rebuilt.
  EXPECT_EQ(muted.failureRequest, failed.failureRequest);

  const CallBlocState requestAlone = failed.copyWith({.failureRequest = std::exception_ptr()});
  EXPECT_EQ(requestAlone.failureRequest, failed.failureRequest) << "a request given alone is ignored";

  // The clear flag wins over a failure given in the same copy.
  const CallBlocState cleared = failed.copyWith({.failure = CallFailure::refused, .clearError = true});
  EXPECT_FALSE(cleared.failure);
  EXPECT_FALSE(cleared.failureRequest);

  // Here too the clear flag wins over the value given. Without it, a hold of false is a value of
  // its own and replaces the old one; it does not mean "no hold".
  EXPECT_FALSE(failed.copyWith({.micHold = roommedia::MicHold{false}, .clearMicHold = true}).micHold);
  EXPECT_EQ(failed.copyWith({.micHold = roommedia::MicHold{false}}).micHold, roommedia::MicHold{false});
}

TEST(CallBlocStateTest, RoutesCompareInOrderAndEqualStatesHashAlike) {
  CallBlocState one;
  one.availableAudioRoutes = QList<CallAudioRoute>{CallAudioRoute::speaker, CallAudioRoute::bluetooth};
  CallBlocState two;
  two.availableAudioRoutes = QList<CallAudioRoute>{CallAudioRoute::speaker, CallAudioRoute::bluetooth};
  EXPECT_EQ(one, two);
  EXPECT_EQ(qHash(one), qHash(two));
  // The same two routes swapped. Only equality is checked here, because unequal states may share a
  // hash.
  two.availableAudioRoutes = QList<CallAudioRoute>{CallAudioRoute::bluetooth, CallAudioRoute::speaker};
  EXPECT_NE(one, two);
}

TEST(CallBlocStateTest, FailureLineIsTheRefusalOfAFailedRequestElseTheFailuresOwn) {
  const auto en = l10n::AppLocalizations::lookup(QStringLiteral("en"));
  const auto tr = l10n::AppLocalizations::lookup(QStringLiteral("tr"));
  CallBlocState state;
  EXPECT_FALSE(callFailureText(en, state));

  state.failure = CallFailure::startFailed;
  EXPECT_EQ(callFailureText(en, state), QStringLiteral("Couldn't start the call."));
  EXPECT_EQ(callFailureText(tr, state), QStringLiteral("Arama başlatılamadı."));

  const network::ApiException refusal = network::ApiException::fromCode(QStringLiteral("RATE_LIMITED"));
  state.failureRequest = std::make_exception_ptr(refusal);
  EXPECT_EQ(callFailureText(en, state), network::refusalLine(en, refusal));
  // Keeps the check above meaningful: it would also pass if the refusal's line happened to be the
  // failure's own.
  EXPECT_NE(callFailureText(en, state), QStringLiteral("Couldn't start the call."));

  // An error that is no failed request leaves the failure's own line.
  state.failureRequest = std::make_exception_ptr(std::runtime_error("sealing failed"));
  EXPECT_EQ(callFailureText(en, state), QStringLiteral("Couldn't start the call."));

  // Starts afresh so that no request is left and the failure alone picks the line.
  state = CallBlocState{};
  state.failure = CallFailure::micDenied;
  EXPECT_EQ(callFailureText(en, state), micDeniedLine(en));
  EXPECT_EQ(callFailureText(tr, state), QStringLiteral("Arama yapmak için Ravok'un mikrofona erişmesi gerekiyor"));
  state.failure = CallFailure::endingUnsent;
  EXPECT_EQ(callFailureText(en, state), QStringLiteral("You're offline — the other side may not know yet."));
}

class CallBlocTest : public CallBlocFixture {};

TEST_F(CallBlocTest, PeerNameIsTrimmedAndBlankNamesChangeNothing) {
  ringIn();
  bloc->add(CallSetPeerDisplayName{QStringLiteral("  Bea  ")});
  EXPECT_EQ(state().peerDisplayName, QStringLiteral("Bea"));
  // Attached after the first name is set, so it counts only what the blank and the repeated name
  // announce.
  QSignalSpy changes(bloc.get(), &CallBloc::stateChanged);
  bloc->add(CallSetPeerDisplayName{QStringLiteral("   ")});
  bloc->add(CallSetPeerDisplayName{QStringLiteral("Bea")});
  EXPECT_EQ(state().peerDisplayName, QStringLiteral("Bea"));
  EXPECT_EQ(changes.count(), 0) << "an equal state is not announced";
}

// Where each event acts: in every state not named it changes nothing and sends nothing.
TEST_F(CallBlocTest, EachEventActsOnlyInItsStates) {
  enum class Start { idle, outgoing, incoming, connecting, active, ended };
  // Brings a fresh holder to the wanted state by the same events and peer messages a real call
  // would go through.
  const auto reach = [this](Start start) {
    switch (start) {
      case Start::idle:
        break;
      case Start::outgoing:
        place();
        break;
      case Start::incoming:
        ringIn();
        break;
      case Start::connecting:
        // Has to be set before the peer accepts, or the room would come up at once and the call
        // would be active.
        media.upAtOnce = false;
        connectOutgoing();
        break;
      case Start::active:
        activeWithPeer();
        break;
      case Start::ended:
        place();
        // Reaches the call just placed because make() restarts the ids, so that call is "call-1",
        // the id peer() uses by default.
        peer(CallControlType::decline);
        break;
    }
  };
  struct Row {
    const char* event;
    std::function<void(CallBloc&)> add;
    // The states in which the event must have an effect. In the others it must have none, so a
    // missing state fails the test as much as an extra one.
    QList<Start> acts;
  };
  const QList<Start> every{Start::idle,       Start::outgoing, Start::incoming,
                           Start::connecting, Start::active,   Start::ended};
  // The ring timer and media events are added by hand, which lets them arrive in states where no
  // timer or room would send them.
  const std::vector<Row> rows{
      {"place",
       [](CallBloc& b) {
         b.add(CallPlaceCall{QStringLiteral("conv2"), QStringLiteral("c"), {}, false});
       },
       {Start::idle, Start::ended}},
      {"accept", [](CallBloc& b) { b.add(CallAcceptIncoming{}); }, {Start::incoming}},
      {"decline", [](CallBloc& b) { b.add(CallDeclineIncoming{}); }, {Start::incoming}},
      {"cancel", [](CallBloc& b) { b.add(CallCancelOutgoing{}); }, {Start::outgoing, Start::connecting}},
      {"hang up",
       [](CallBloc& b) { b.add(CallHangup{}); },
       {Start::outgoing, Start::incoming, Start::connecting, Start::active}},
      {"camera", [](CallBloc& b) { b.add(CallCameraToggled{}); }, {Start::outgoing, Start::connecting, Start::active}},
      {"monitors", [](CallBloc& b) { b.add(CallMonitorsRequested{}); }, {Start::active}},
      {"ring timer", [](CallBloc& b) { b.add(internal::RingTimeoutFired{}); }, {Start::outgoing, Start::incoming}},
      {"media lost", [](CallBloc& b) { b.add(internal::MediaLost{}); }, {Start::connecting, Start::active}},
      {"connected", [](CallBloc& b) { b.add(internal::MediaConnected{}); }, {Start::connecting}},
      {"reset",
       [](CallBloc& b) { b.add(CallReset{}); },
       {Start::outgoing, Start::incoming, Start::connecting, Start::active, Start::ended}},
  };
  for (const Row& row : rows) {
    for (Start start : every) {
      log.clear();
      ids = 0;
      // A connecting start in the round before left this false, and the next active start needs
      // the room to come up at once.
      media.upAtOnce = true;
      media.cameras.clear();
      make();
      reach(start);
      const CallBlocState before = state();
      // Marked once the start state is reached, so what the setup logged is not taken for the
      // event's work.
      const qsizetype mark = log.size();
      row.add(*bloc);
      // Either sign is enough: a changed state, or a new log entry from an event that sends
      // something and leaves the state equal.
      const bool acted = !(state() == before) || log.size() != mark;
      EXPECT_EQ(acted, row.acts.contains(start))
          << row.event << " from state " << int(start) << ": " << since(mark).join(QStringLiteral("; ")).toStdString();
    }
  }
}

TEST_F(CallBlocTest, NativeAnswerBeforeItsInviteIsAppliedOnceTheCallRings) {
  // The answer names a call the holder has not heard of yet, so it can only be kept by its id
  // until the invite comes.
  signaling.nativeAccepts.publish(QStringLiteral("their-1"));
  EXPECT_EQ(now(), CallState::idle);
  ringIn(QStringLiteral("their-1"));
  EXPECT_EQ(now(), CallState::active) << "answered as soon as it rang (the room came up at once)";
  EXPECT_TRUE(log.contains(QStringLiteral("call_accept their-1 conv b")));
}

TEST_F(CallBlocTest, NativeAnswerIsForgottenAfter45SecondsAndIgnoredForACallThatIsOver) {
  signaling.nativeAccepts.publish(QStringLiteral("their-1"));
  // One second past the 45 for which an early answer is held, so the invite below rings as usual.
  clock.advance(Millis(46'000));
  ringIn(QStringLiteral("their-1"));
  EXPECT_EQ(now(), CallState::incomingRinging);
  bloc->add(CallDeclineIncoming{});

  // A cancel for another call marks it over: its native answer arriving first is not held.
  peer(CallControlType::cancel, QStringLiteral("their-2"));
  signaling.nativeAccepts.publish(QStringLiteral("their-2"));
  ringIn(QStringLiteral("their-2"));
  // Had the answer been held, the call would be active by now, as in the test before.
  EXPECT_EQ(now(), CallState::incomingRinging);
}

TEST_F(CallBlocTest, NativeEndHangsUpOnlyAConnectedCall) {
  ringIn();
  native.endCalls.publish(QStringLiteral("their-1"));
  EXPECT_EQ(now(), CallState::incomingRinging) << "a ring is not ended by the native end request";
  bloc->add(CallAcceptIncoming{});
  ASSERT_EQ(now(), CallState::active);
  native.endCalls.publish(QStringLiteral("their-1"));
  EXPECT_EQ(now(), CallState::ended);
  EXPECT_EQ(endReason(), CallEndReason::hungUp);
}

TEST_F(CallBlocTest, ProbeCountsRingingAndConnectingAsOnCallButOnlyActiveAsActive) {
  // One probe serves the whole test, so it has to read the holder's current state at each
  // question.
  CallBlocActiveCallProbe probe(*bloc);
  media.upAtOnce = false;
  EXPECT_FALSE(probe.isOnCall());
  connectOutgoing();
  EXPECT_TRUE(probe.isOnCall());
  EXPECT_FALSE(probe.isCallActive());
  // The held-back room comes up now, which takes the call from connecting to active.
  media.last().comeUp();
  EXPECT_TRUE(probe.isCallActive());
  bloc->add(CallHangup{});
  EXPECT_FALSE(probe.isOnCall());
  EXPECT_FALSE(probe.isCallActive());
}

TEST_F(CallBlocTest, AClosedHolderAnnouncesNothing) {
  place();
  bloc->close();
  QSignalSpy changes(bloc.get(), &CallBloc::stateChanged);
  peer(CallControlType::decline);
  clock.advance(Millis(60'000));
  EXPECT_EQ(changes.count(), 0);
  // In an open holder the same decline ends the call. After close the last state can still be read
  // but no longer moves.
  EXPECT_EQ(now(), CallState::outgoingRinging);
}

}  // namespace
}  // namespace ravok::callscreens::test
