// The call screens' rules and view models without their views: layout figures, the duration and
// level lines, the ring screens' names, hand-over and ends, the active screen's stage, tiles and
// fade, and the strip.

#include <cmath>

#include "call_screens_fixture.h"
#include "features/calls/active_call_view_model.h"
#include "features/calls/call_screen_rules.h"
#include "features/calls/call_strip_model.h"
#include "features/calls/ring_screens.h"

namespace ravok::callscreens::test {
namespace {

using calls::CallPicture;
using calls::CallStackCorner;

// Each limit is tried on both sides, 480 against 479 here and 360 against 359 below, so a
// comparison that moves by one fails the test.
TEST(CallScreenRulesTest, PlainScreenMetricsAndControlSizesFollowTheRoom) {
  EXPECT_EQ(callScreenMetrics(480), (CallScreenMetrics{48, 112}));
  EXPECT_EQ(callScreenMetrics(479), (CallScreenMetrics{8, 72}));
  // During an active call on the desktop: mute with its chevron, camera, share, hang-up.
  const ControlsShown active{true, false, false, true};
  EXPECT_EQ(roomyLength(active, 0), 288);
  // With the same four controls, 360 is the first length that gives the full diameters 64 and 72.
  // One less gives 52 and 62 and sets the tight flag.
  EXPECT_EQ(controlDiameters(false, 359, active), (ControlDiameters{52, 62, true}));
  EXPECT_EQ(controlDiameters(false, 360, active), (ControlDiameters{64, 72, false}));
  // The tight form has more than one size: 300 with another set of controls gives 44 and 50,
  // smaller than the 52 and 62 above.
  EXPECT_EQ(controlDiameters(false, 300, ControlsShown{true, true, false, false}), (ControlDiameters{44, 50, true}));
  // The first argument outweighs the length: 375 is more than the 360 that was roomy for these
  // controls, yet the result is tight.
  EXPECT_TRUE(controlDiameters(true, 375, active).tight);
}

TEST(CallScreenRulesTest, CornerStackSizeRestAndNearestCorner) {
  const QSizeF area(1000, 800);
  const QRectF stack = cornerStackRect({CallPicture::theirScreen, CallPicture::yourScreen, CallPicture::yourFace},
                                       CallStackCorner::bottomRight, area);
  // The stack is as wide as one tile, 256. Its height is the three tiles and the two gaps of 12
  // between them: 80 + 80 + 144 + 24 = 328.
  EXPECT_EQ(stack.size(), QSizeF(256, 80 + 80 + 144 + 2 * 12));
  // The corner is reached by subtraction: x is 1000 - 16 - 256 = 728 and y is 800 - 120 - 328 =
  // 352. The distance kept at the bottom is 120, while at the top and the sides it is 16.
  EXPECT_EQ(stack.topLeft(), QPointF(1000 - 16 - 256, 800 - 120 - 328));
  EXPECT_EQ(cornerStackRect({CallPicture::yourFace}, CallStackCorner::topLeft, area).topLeft(), QPointF(16, 16));
  // A centre on the vertical middle line goes right; on the horizontal one, down.
  EXPECT_EQ(calls::callNearestCorner(QRectF(400, 100, 200, 100), area), CallStackCorner::topRight);
  // This centre is (200, 400). 400 is exactly half of the area's height, so the tie decides for
  // the bottom, while 200 is clearly left of the middle at 500.
  EXPECT_EQ(calls::callNearestCorner(QRectF(100, 350, 200, 100), area), CallStackCorner::bottomLeft);
  EXPECT_EQ(callCornerTileKey(CallPicture::theirFace), QStringLiteral("call-corner-tile-theirFace"));
}

// The fake clock serves both as the time now and as the source of the ticks, so the durations are
// exact and nothing waits for real seconds.
TEST(CallScreenRulesTest, DurationTicksFromTheStartAndLevelsShowTheirSquareRoot) {
  ravok::test::FakeClock clock;
  CallDuration duration(clock, nullptr);
  EXPECT_EQ(duration.text(), QString());
  EXPECT_FALSE(duration.ticking());
  const struct {
    qint64 agoMs;
    const char* text;
  } rows[] = {{(61 * 60 + 5) * 1000, "1:01:05"}, {(59 * 60 + 59) * 1000, "59:59"}, {-5000, "0:00"}};
  // The first row is 3665 seconds, one hour, one minute and five seconds, so the hours appear and
  // the minutes get two digits. The second is the last value without hours. The third puts the
  // start five seconds in the future, which must show as zero and not as a negative time.
  for (const auto& row : rows) {
    duration.set(clock.nowMs() - row.agoMs, false);
    EXPECT_EQ(duration.text(), QString::fromUtf8(row.text));
  }
  duration.set(clock.nowMs(), false);
  clock.advance(Millis(3000));
  EXPECT_EQ(duration.text(), QStringLiteral("0:03")) << "it ticks once a second";
  // The second argument replaces the time with the reconnecting line even though a valid start is
  // given.
  duration.set(clock.nowMs(), true);
  EXPECT_EQ(duration.text(), QStringLiteral("Reconnecting…"));
  // Without a start there is nothing to count, so the ticking must stop as well.
  duration.set(std::nullopt, false);
  EXPECT_FALSE(duration.ticking());

  EXPECT_DOUBLE_EQ(micLevelShown(0.25), 0.5);
  // The root of 0.0004 is 0.02, so a very quiet level is still drawn and is not rounded away to
  // nothing. The rows after it keep the result between 0 and 1: 1.5 is cut to 1, while a negative
  // number and one that is not a number give 0.
  EXPECT_DOUBLE_EQ(micLevelShown(0.0004), 0.02);
  EXPECT_DOUBLE_EQ(micLevelShown(1.5), 1);
  EXPECT_DOUBLE_EQ(micLevelShown(std::nan("")), 0);
  EXPECT_DOUBLE_EQ(micLevelShown(-1), 0);
}

// settlePick takes the pick, the pictures live before and the pictures live now. It returns the
// pick if it still holds, or nothing, which leaves the choice of the stage to layoutOf.
TEST(CallScreenRulesTest, AStagePickSettlesWithTheLivePictures) {
  // The first flag is the peer's share, the second the peer's face and the last the own face. The
  // rows below switch one of them at a time.
  const LivePictures faceAndShare{true, true, false, true};
  // The peer restarts the share: it takes the stage from the pick.
  EXPECT_EQ(settlePick(CallPicture::theirFace, LivePictures{false, true, false, true}, faceAndShare), std::nullopt);
  EXPECT_EQ(settlePick(CallPicture::theirFace, faceAndShare, faceAndShare), CallPicture::theirFace);
  // The own camera went off: the pick goes and the stage falls back.
  EXPECT_EQ(settlePick(CallPicture::yourFace, faceAndShare, LivePictures{true, true, false, false}), std::nullopt);
  // With no pick the peer's share goes on the stage, and the other live pictures become the tiles,
  // the peer's face before the own one.
  const calls::CallPictureLayout layout = layoutOf(faceAndShare, std::nullopt);
  EXPECT_EQ(layout.stage, CallPicture::theirScreen);
  EXPECT_EQ(layout.tiles, (QList<CallPicture>{CallPicture::theirFace, CallPicture::yourFace}));
}

class RingScreensTest : public CallScreensFixture {};

TEST_F(RingScreensTest, TheCallersNameComesFromTheFacesThenTheConversationThenTheId) {
  const struct {
    std::optional<QString> face;
    std::optional<QString> conversation;
    QString shown;
  } rows[] = {{QStringLiteral("Bea"), QStringLiteral("Beatrice"), QStringLiteral("Bea")},
              {std::nullopt, QStringLiteral("  Beatrice "), QStringLiteral("Beatrice")},
              {std::nullopt, std::nullopt, QStringLiteral("user b")}};
  for (const auto& row : rows) {
    // env() copies the raw pointer out of bloc, so the screen is built inside the row, after
    // make(), and is gone again before the next row calls it.
    make();
    names.face = row.face;
    names.conversation = row.conversation;
    ringIn();
    IncomingCallViewModel screen(env());
    EXPECT_EQ(screen.title(), QStringLiteral("Incoming voice call"));
    // The name lookups are coroutines, so the name is read after a turn of the loop. The title
    // depends on the call alone and is right at once.
    turn();
    // The second row also shows that the spaces round a conversation's name are trimmed. In the
    // last row both lookups give nothing, and the id b becomes "user b".
    EXPECT_EQ(screen.name(), row.shown);
  }
}

TEST_F(RingScreensTest, AnAnsweredCallIsHandedOverToTheActiveScreen) {
  ringIn(QStringLiteral("their-1"), true);
  IncomingCallViewModel screen(env());
  EXPECT_EQ(screen.title(), QStringLiteral("Incoming video call"));
  screen.accept();
  turn();
  // The move is a replace and not a push, so the finished ring screen does not stay in the history
  // under the active one.
  EXPECT_EQ(router.done, QStringList{QStringLiteral("replace /calls/active")});
}

// An answer that cannot be sent connects and ends in one turn: the screen must not hand over to a
// call that is already over, nor stay.
TEST_F(RingScreensTest, AnAnswerSentOfflineLeavesInsteadOfHandingOver) {
  ringIn();
  IncomingCallViewModel screen(env());
  // The socket goes down after the ring has come in and the screen is up, so it is the answer that
  // fails to go out.
  signaling.socketDown = true;
  screen.accept();
  // The call is over before the loop has turned even once. The hand-over waits for a turn, so by
  // then it has to look at the state again. The second turn below would bring out a late move
  // beside the single pop.
  ASSERT_EQ(now(), CallState::ended);
  turn();
  turn();
  EXPECT_EQ(router.done, QStringList{QStringLiteral("pop")});
  EXPECT_EQ(toasts(), QStringList{QStringLiteral("toast Couldn't answer — you appear to be offline. failure")});
  EXPECT_EQ(now(), CallState::idle) << "the holder was reset";
}

// A call that ends while a dialog covers its screen leaves once the dialog has gone.
TEST_F(RingScreensTest, AScreenCoveredWhenTheCallEndsLeavesOnceUncovered) {
  place();
  OutgoingCallViewModel screen(env());
  // The fake router answers onTop with this flag. While it is false the screen has to hold back
  // its move, its toast and the reset of the holder.
  router.top = false;
  peer(CallControlType::decline);
  turn();
  EXPECT_TRUE(router.done.isEmpty());
  EXPECT_EQ(now(), CallState::ended) << "the holder keeps the ended call meanwhile";
  // uncover() sets the flag before it publishes, so the screen finds itself on top when it hears
  // of the change. It leaves inside that call, with no further turn.
  router.uncover();
  EXPECT_EQ(router.done, QStringList{QStringLiteral("pop")});
  EXPECT_EQ(now(), CallState::idle);
  EXPECT_EQ(toasts(), QStringList{QStringLiteral("toast Call declined failure")});
}

TEST_F(RingScreensTest, AnOutgoingCallLeavesWithTheToastOfItsEnd) {
  const struct {
    std::function<void(RingScreensTest&)> end;
    QStringList toasts;
  } rows[] = {
      {[](RingScreensTest& t) { t.peer(CallControlType::busy); }, {QStringLiteral("toast Busy failure")}},
      {[](RingScreensTest& t) { t.clock.advance(Millis(45'000)); }, {QStringLiteral("toast No answer failure")}},
      {[](RingScreensTest& t) { t.bloc->add(CallCancelOutgoing{}); }, {}},
      {[](RingScreensTest& t) {
         // This is the cancel of the row before with the socket down. A cancel by the user is
         // silent by itself and gets a toast only when the peer could not be told.
         t.signaling.socketDown = true;
         t.bloc->add(CallCancelOutgoing{});
       },
       {QStringLiteral("toast You're offline — the other side may not know yet. failure")}},
  };
  for (const auto& row : rows) {
    make();
    // The rows share the fixture's overlays, router and signaling. What one row leaves there has
    // to be cleared, or the exact lists compared below would carry it along.
    overlays.calls.clear();
    router.done.clear();
    signaling.socketDown = false;
    place();
    OutgoingCallViewModel screen(env());
    row.end(*this);
    turn();
    EXPECT_EQ(toasts(), row.toasts);
    EXPECT_EQ(router.done, QStringList{QStringLiteral("pop")});
  }
}

TEST_F(RingScreensTest, ARefusedMicrophoneShowsTheNoticeFirst) {
  mic.grants = false;
  // The fake presenter answers the dialog with its confirm button, here "Open settings". That is
  // why the settings are counted as opened once further down.
  overlays.confirmAnswer = true;
  ringIn();
  IncomingCallViewModel screen(env());
  screen.accept();
  turn();
  // value(0) gives an empty string for an empty list, so a notice that never came fails the check
  // instead of reading past the end.
  ASSERT_EQ(overlays.calls.value(0), QStringLiteral("confirm Microphone blocked"));
  EXPECT_FALSE(overlays.lastConfirm.destructive);
  EXPECT_EQ(overlays.lastConfirm.confirmLabel, QStringLiteral("Open settings"));
  EXPECT_EQ(overlays.lastConfirm.cancelLabel, QStringLiteral("Not now"));
  EXPECT_EQ(mic.settingsOpened, 1);
  EXPECT_EQ(router.done, QStringList{QStringLiteral("pop")});
}

TEST_F(RingScreensTest, TheOutgoingScreenShowsTheOwnCameraAsAnUntappableTile) {
  place(/*video=*/true);
  OutgoingCallViewModel screen(env());
  ASSERT_EQ(screen.tiles().size(), 1);
  const QVariantMap tile = screen.tiles().value(0).toMap();
  EXPECT_EQ(tile.value("key").toString(), QStringLiteral("call-corner-tile-yourFace"));
  EXPECT_FALSE(tile.value("tappable").toBool());
  EXPECT_TRUE(tile.value("mirrored").toBool());
  // The corner is passed as a plain int and stored in the call holder, not in this screen's model,
  // so it outlives the change from the outgoing screen to the active one.
  screen.setStackCorner(int(CallStackCorner::topLeft));
  EXPECT_EQ(bloc->stackCorner(), CallStackCorner::topLeft) << "the active screen keeps the corner";
}

using ActiveCallScreenTest = CallScreensFixture;

TEST_F(ActiveCallScreenTest, TheStageTakesThePeersShareThenWhatTheUserPicks) {
  activeWithPeer();
  ActiveCallViewModel screen(env());
  EXPECT_FALSE(screen.pictureOnStage());
  peerCamera(true);
  EXPECT_EQ(screen.stage(), QStringLiteral("theirFace"));
  EXPECT_EQ(screen.stageKey(), QStringLiteral("call-stage-face"));
  peerShares();
  EXPECT_EQ(screen.stage(), QStringLiteral("theirScreen"));
  EXPECT_EQ(screen.tileKinds(), QStringList{QStringLiteral("theirFace")});
  EXPECT_TRUE(screen.live());
  // A pick swaps the two pictures: the face goes up to the stage, and the share that stood there
  // becomes the tile.
  screen.pick(QStringLiteral("theirFace"));
  EXPECT_EQ(screen.stage(), QStringLiteral("theirFace"));
  EXPECT_EQ(screen.tileKinds(), QStringList{QStringLiteral("theirScreen")});
  // The end of a share takes two steps, emptying the room's list and publishing it. peerShares()
  // then goes from no share to one, and that step from off to on is what cancels the pick of the
  // face.
  room().shares.clear();
  room().shareChanges.publish(room().shares);
  peerShares();
  EXPECT_EQ(screen.stage(), QStringLiteral("theirScreen")) << "a share the peer starts again takes the stage";

  bloc->add(CallCameraToggled{});
  screen.pick(QStringLiteral("yourFace"));
  EXPECT_EQ(screen.stageKey(), QStringLiteral("call-stage-self-face"));
  EXPECT_TRUE(screen.stageMirrored());
  // Switching the camera off removes the picked picture. The peer's share is still live, so the
  // stage falls back to it and is not left empty.
  bloc->add(CallCameraToggled{});
  EXPECT_EQ(screen.stage(), QStringLiteral("theirScreen")) << "the pick went with the camera";
}

TEST_F(ActiveCallScreenTest, ThePeersShareIsHeardWhileOnStageWithSound) {
  activeWithPeer();
  ActiveCallViewModel screen(env());
  peerCamera(true);
  peerShares(false);
  // The room's fake writes down the orders it is given, so an empty list means that no order to
  // play the share was sent at all.
  EXPECT_TRUE(room().calls.isEmpty()) << "a share without sound stays silent";
  EXPECT_DOUBLE_EQ(screen.stageAspect(), 1920.0 / 1080.0);
  peerShares(true);
  EXPECT_EQ(room().calls, QStringList{QStringLiteral("heard b:7 1")});
  screen.pick(QStringLiteral("theirFace"));
  EXPECT_EQ(room().calls.last(), QStringLiteral("heard b:7 0")) << "leaving the stage silences it";
  EXPECT_DOUBLE_EQ(screen.stageAspect(), 0);
  screen.pick(QStringLiteral("theirScreen"));
  EXPECT_TRUE(screen.shareHeard());
  room().shares.clear();
  room().shareChanges.publish(room().shares);
  EXPECT_EQ(room().calls.last(), QStringLiteral("heard b:7 0")) << "the share's end silences it";
  // The four orders are on with sound, off by the pick, on by the pick back and off at the end. A
  // repeated order, harmless to the ear, would fail here.
  EXPECT_EQ(room().calls.size(), 4);
}

TEST_F(ActiveCallScreenTest, TheStagedSharesSoundControlGivesItsLoudnessBackWhenTheShareLeavesTheStage) {
  activeWithPeer();
  const auto volumes = [&] { return room().calls.filter(QStringLiteral("volume ")); };
  {
    // The inner scope ends the screen before the final check, because its closing is what sends
    // the last volume in the expected list.
    ActiveCallViewModel screen(env());
    peerCamera(true);
    peerShares(false);
    EXPECT_FALSE(screen.stageHasSound()) << "a share without sound has no control";
    peerShares(true);
    ASSERT_TRUE(screen.stageHasSound());
    voice::ShareSoundVolume* sound = screen.stageSound();
    EXPECT_EQ(sound->identity(), QStringLiteral("b:7"));
    EXPECT_TRUE(sound->largeTargets());
    sound->setVolume(1.5);
    screen.pick(QStringLiteral("theirFace"));
    EXPECT_FALSE(screen.stageHasSound());
    screen.pick(QStringLiteral("theirScreen"));
    // The pointer taken earlier is used again: the sound control stays the same object while the
    // share leaves the stage and returns, and only its volume starts anew.
    EXPECT_EQ(sound->volume(), 1.0) << "back on stage it starts again at full loudness";
    sound->toggleMute();
  }
  // In order, these are the 1.5 set by hand, the 1 given back when the face is picked, the 0 of
  // the mute and the 1 given back as the screen closes. The return to the stage sends nothing.
  EXPECT_EQ(volumes(), (QStringList{"volume b:7 1.5", "volume b:7 1", "volume b:7 0", "volume b:7 1"}))
      << "picked off the stage and the screen closing each give back full loudness";
}

TEST_F(ActiveCallScreenTest, ThePeersRingLightsWhileThePeerIsHeard) {
  activeWithPeer();
  ActiveCallViewModel screen(env());
  EXPECT_FALSE(screen.ring()->lit());
  // peerCamera() also puts the peer into the participant list, which the lines below index at 0.
  // Speaking stays true to the end of the test, so the mute alone puts the ring out.
  peerCamera(false);
  room().presence.participants[0].speaking = true;
  room().presences.publish(room().presence);
  EXPECT_TRUE(screen.ring()->lit());
  room().presence.participants[0].muted = true;
  room().presences.publish(room().presence);
  EXPECT_FALSE(screen.ring()->lit()) << "a muted microphone is not heard";
}

TEST_F(ActiveCallScreenTest, TheChromeFadesOnlyWithAPictureOnStageAndEachChangeRestartsIt) {
  activeWithPeer();
  ActiveCallViewModel screen(env());
  clock.advance(Millis(10'000));
  EXPECT_TRUE(screen.chromeShown()) << "nothing on stage: it never fades";
  peerCamera(true);
  // Two seconds, a mute and two more make four seconds since the picture came but two since the
  // mute, so the chrome is still there. One more second completes the three.
  clock.advance(Millis(2'000));
  bloc->add(CallToggleMute{});
  clock.advance(Millis(2'000));
  EXPECT_TRUE(screen.chromeShown()) << "the mute restarted the 3 seconds";
  clock.advance(Millis(1'000));
  EXPECT_FALSE(screen.chromeShown());
  screen.showChrome();
  EXPECT_TRUE(screen.chromeShown());
  peerCamera(false);
  clock.advance(Millis(10'000));
  EXPECT_TRUE(screen.chromeShown()) << "the stage emptied";
}

TEST_F(ActiveCallScreenTest, ControlsAndTheirLabelsFollowTheCall) {
  // This has to be set before the call connects. It holds the call in its connecting state until
  // comeUp(), so both sets of labels can be read.
  media.upAtOnce = false;
  connectOutgoing();
  ActiveCallViewModel screen(env());
  EXPECT_EQ(screen.title(), QStringLiteral("Connecting…"));
  EXPECT_FALSE(screen.shareEnabled()) << "the share shows but waits for the call to be active";
  EXPECT_FALSE(screen.devicesShown());
  media.last().comeUp();
  EXPECT_EQ(screen.title(), QStringLiteral("In call"));
  EXPECT_TRUE(screen.shareEnabled());
  EXPECT_TRUE(screen.devicesShown());
  screen.toggleMute();
  EXPECT_EQ(screen.muteLabel(), QStringLiteral("Unmute"));
  media.cameraOf(QStringLiteral("call-1")).failure = QStringLiteral("camera busy");
  screen.toggleCamera();
  EXPECT_TRUE(screen.cameraLineShown());
  EXPECT_FALSE(screen.cameraLine().isEmpty());
}

// A dropped call, or a hang-up that could not be sent, used to leave without a word.
TEST_F(ActiveCallScreenTest, TheScreenLeavingAnEndedCallSaysWhy) {
  const struct {
    std::function<void(ActiveCallScreenTest&)> end;
    QStringList toasts;
  } rows[] = {
      {[](ActiveCallScreenTest& t) { t.media.last().endWith(roommedia::LeaseEnd::lost()); },
       {QStringLiteral("toast Call dropped: network lost failure")}},
      {[](ActiveCallScreenTest& t) {
         t.signaling.socketDown = true;
         t.bloc->add(CallHangup{});
       },
       {QStringLiteral("toast You're offline — the other side may not know yet. failure")}},
      {[](ActiveCallScreenTest& t) {
         // Nobody hangs up in this row: moving the clock on by 30 seconds is enough to end the
         // call, with a reason of its own.
         t.room().showSpeaking({});
         t.clock.advance(Millis(30'000));
       },
       {QStringLiteral("toast Couldn't connect — they never joined the call. failure")}},
      {[](ActiveCallScreenTest& t) { t.bloc->add(CallHangup{}); }, {}},
  };
  for (const auto& row : rows) {
    make();
    overlays.calls.clear();
    router.done.clear();
    signaling.socketDown = false;
    connectOutgoing();
    ActiveCallViewModel screen(env());
    row.end(*this);
    turn();
    EXPECT_EQ(toasts(), row.toasts);
    EXPECT_EQ(router.done, QStringList{QStringLiteral("pop")});
    // The holder is back to idle only because the screen has left and reset it.
    EXPECT_EQ(now(), CallState::idle);
  }
}

TEST_F(ActiveCallScreenTest, AScreenOpenedOnAnEndedCallLeavesAtOnceAndANewCallIsNotReset) {
  activeWithPeer();
  peer(CallControlType::hangup);
  // With nothing to pop, the screen cannot go back and has to go to /home. The flag stays false
  // for the second half too.
  router.poppable = false;
  {
    ActiveCallViewModel late(env());
    turn();
    EXPECT_EQ(router.done, QStringList{QStringLiteral("go /home")});
    EXPECT_EQ(now(), CallState::idle);
  }
  router.done.clear();
  place();
  peer(CallControlType::accept, QStringLiteral("call-2"));
  ActiveCallViewModel screen(env());
  router.top = false;
  peer(CallControlType::hangup, QStringLiteral("call-2"));
  turn();
  // A new ring arrives while the ended call's screen is still covered. Leaving normally resets the
  // holder, and doing so here without checking which call it now holds would throw the new ring
  // away.
  ringIn(QStringLiteral("their-9"));
  router.uncover();
  EXPECT_EQ(router.done, QStringList{QStringLiteral("go /home")});
  EXPECT_EQ(now(), CallState::incomingRinging) << "the ring that came meanwhile is kept";
}

TEST_F(ActiveCallScreenTest, MinimizingLeavesTheCallRunning) {
  activeWithPeer();
  ActiveCallViewModel screen(env());
  // The same move as after an end, a pop, but made at once and without a reset, so the call goes
  // on with no screen of its own.
  screen.minimize();
  EXPECT_EQ(router.done, QStringList{QStringLiteral("pop")});
  EXPECT_EQ(now(), CallState::active);
}

class CallStripTest : public CallScreensFixture {};

TEST_F(CallStripTest, TheStripShowsWhileTheCallConnectsOrRunsAndNoCallScreenIsOpen) {
  // These three are declared before the strip because its functions refer to them. They are
  // destroyed in reverse order, so they outlive it.
  QString top = QStringLiteral("/home");
  Broadcast<std::monostate> moved;
  QStringList pushed;
  CallStripModel strip(*bloc, clock, &translations,
                       CallStripMoves{[&top] { return top; },
                                      [&moved](std::function<void()> changed) {
                                        return moved.listen([changed](const std::monostate&) { changed(); });
                                      },
                                      [&pushed](const QString& to) { pushed << to; }});
  media.upAtOnce = false;
  place();
  EXPECT_FALSE(strip.shown()) << "ringing";
  peer(CallControlType::accept);
  EXPECT_TRUE(strip.shown());
  EXPECT_FALSE(strip.durationShown()) << "Connecting… until the media is up";
  // Changing the variable tells the strip nothing. It asks for the location again when the
  // broadcast reports a move, as a router would.
  top = QStringLiteral("/calls/active");
  moved.publish(std::monostate{});
  EXPECT_FALSE(strip.shown());
  top = QStringLiteral("/friends");
  moved.publish(std::monostate{});
  EXPECT_TRUE(strip.shown());
  media.last().comeUp();
  EXPECT_TRUE(strip.durationShown());
  EXPECT_EQ(strip.name(), QStringLiteral("b"));
  strip.open();
  EXPECT_EQ(pushed, QStringList{QStringLiteral("/calls/active")});
  strip.hangUp();
  // There is no turn of the loop between the hang-up and this check, so the strip has to go with
  // the state change itself.
  EXPECT_FALSE(strip.shown()) << "gone at once after the end";
}

}  // namespace
}  // namespace ravok::callscreens::test
