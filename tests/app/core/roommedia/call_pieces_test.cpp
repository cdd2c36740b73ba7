// The native call pieces and the call sounds on the fake clock: held presses, session texts, the
// ringing title, the tone table and the asset players' queue.

#include <gtest/gtest.h>

#include <QTimer>

#include "core/base/completer.h"
#include "core/roommedia/call_tones.h"
#include "core/roommedia/native_call_pieces.h"
#include "support/fake_clock.h"
#include "support/task_helpers.h"

namespace ravok::roommedia {
namespace {

using calls::CallEndReason;
using calls::CallSession;
using calls::CallState;
using ravok::test::await;

// One turn of the event loop.
QCoro::Task<void> turn() {
  // The timer callback holds a copy of the completer, and completing that copy wakes the wait
  // below, since copies share one state. A zero timeout fires once control is back in the event
  // loop, so work already queued there gets a chance to run first.
  Completer<void> done;
  QTimer::singleShot(0, [done]() mutable { done.complete(); });
  co_await done.wait();
}

l10n::AppLocalizations english() { return l10n::AppLocalizations::lookup("en"); }
l10n::AppLocalizations turkish() { return l10n::AppLocalizations::lookup("tr"); }

// The buffer holds one press at a time. Taking it empties the buffer whether or not the call id
// matches, so a press meant for one call cannot surface later for another.
TEST(NativePressBufferTest, APressIsTakenOnlyForItsCallAndOnlyOnce) {
  ravok::test::FakeClock clock;
  NativePressBuffer buffer(clock);
  buffer.hold("A", NativePress::decline);
  EXPECT_EQ(buffer.takeFor("B"), std::nullopt);
  EXPECT_EQ(buffer.takeFor("A"), std::nullopt);  // gone with the wrong take
  buffer.hold("A", NativePress::answer);
  // The empty id must not overwrite the press already held for A, which the next take still finds.
  buffer.hold("", NativePress::decline);  // ignored
  EXPECT_EQ(buffer.takeFor("A"), NativePress::answer);
  buffer.hold("A", NativePress::answer);
  // The press is gone at exactly 45 seconds, so the limit itself already counts as expired.
  clock.advance(Millis(45'000));
  EXPECT_EQ(buffer.takeFor("A"), std::nullopt);  // expired
}

// Ending a call drops its held press and leaves a mark that makes the buffer refuse later presses
// for the same id until the mark expires.
TEST(NativePressBufferTest, PressesForAnEndedCallAreIgnoredFor45Seconds) {
  ravok::test::FakeClock clock;
  NativePressBuffer buffer(clock);
  buffer.hold("A", NativePress::answer);
  buffer.callOver("A");
  EXPECT_EQ(buffer.takeFor("A"), std::nullopt);  // the held press went with the call
  clock.advance(Millis(30'000));
  buffer.hold("A", NativePress::answer);
  EXPECT_EQ(buffer.takeFor("A"), std::nullopt);
  // This is 46 seconds after the call ended but 16 after the refused press. The press is accepted
  // now, so a refused press does not renew the mark.
  clock.advance(Millis(16'000));
  buffer.hold("A", NativePress::answer);
  EXPECT_EQ(buffer.takeFor("A"), NativePress::answer);

  // At most 16 marks are kept. Seventeen ended calls push out the oldest, c0, whose presses are
  // accepted again, while c16 stays blocked.
  for (int i = 0; i < 17; ++i) buffer.callOver(QStringLiteral("c%1").arg(i));
  EXPECT_EQ(buffer.endedCount(), 16);
  buffer.hold("c0", NativePress::decline);  // its mark was the oldest and went
  EXPECT_EQ(buffer.takeFor("c0"), NativePress::decline);
  buffer.hold("c16", NativePress::decline);
  EXPECT_EQ(buffer.takeFor("c16"), std::nullopt);
  // Marks are still pending at this point, so the check shows that dispose cancels their timers
  // and leaves nothing to fire on a buffer that is gone.
  buffer.dispose();
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(SessionActionTest, WireNamesMatchExactly) {
  EXPECT_EQ(sessionActionFromWire("stop_sharing"), SessionAction::stopSharing);
  EXPECT_EQ(sessionActionFromWire("end_call"), SessionAction::endCall);
  EXPECT_EQ(sessionActionFromWire("open"), SessionAction::open);
  // Text that matches no wire name, the empty string included, gives nullopt and not some default
  // action.
  EXPECT_EQ(sessionActionFromWire("Leave"), std::nullopt);
  EXPECT_EQ(sessionActionFromWire(""), std::nullopt);
}

TEST(SessionNotificationTest, TitleLineAndActions) {
  const auto en = english();
  // The first flag decides whether there is a notification at all; without it the names and other
  // flags do not matter.
  EXPECT_EQ(sessionNotificationFor(en, "General", false, false, false, "S"), std::nullopt);
  // Both names are trimmed, and a missing one is left out together with the separator, so a lone
  // name stands without a dangling dot.
  const auto alone = sessionNotificationFor(en, "  General ", true, false, false, std::nullopt);
  EXPECT_EQ(alone->title, "General");
  EXPECT_EQ(alone->line, "In voice");
  EXPECT_EQ(alone->actions, QList<SessionNotificationAction>({SessionNotificationAction::leave}));
  const auto both = sessionNotificationFor(en, " General", true, true, true, " Home ");
  EXPECT_EQ(both->title, "General · Home");
  // Reconnecting takes precedence over sharing in the line, yet the stop_sharing action remains,
  // so a share can still be ended while the connection is being restored.
  EXPECT_EQ(both->line, "Reconnecting…");
  EXPECT_EQ(both->toMap().value("actions").toStringList(), QStringList({"stop_sharing", "leave"}));
  EXPECT_EQ(sessionNotificationFor(en, std::nullopt, true, false, true, " Home")->title, "Home");
  const auto tr = sessionNotificationFor(turkish(), "Genel", true, false, true, std::nullopt);
  EXPECT_EQ(tr->line, "Ekranını paylaşıyorsun");
}

TEST(NativeCallTitlesTest, RingAndMissedTitles) {
  EXPECT_EQ(incomingRingTitle(english(), false), "Incoming voice call");
  EXPECT_EQ(incomingRingTitle(english(), true), "Incoming video call");
  EXPECT_EQ(missedCallTitle(turkish(), false), "Cevapsız arama");
  EXPECT_EQ(missedCallTitle(turkish(), true), "Cevapsız görüntülü arama");
  NoCallAudioRouter router;
  EXPECT_EQ(router.setRoute(CallAudioRoute::bluetooth), CallAudioRoute::bluetooth);
  EXPECT_EQ(router.read(), std::nullopt);
}

// A session stream the test publishes to.
struct Sessions {
  // The returned function captures this, so the Sessions object has to outlive whatever is bound
  // to its stream. The tests declare it before the object under test for that reason.
  CallSessionStream stream() {
    return [this](std::function<void(const CallSession&)> l) { return sessions.listen(std::move(l)); };
  }
  // Publishes a fresh session on each call, so nothing carries over from the previous step. An
  // empty id leaves callId unset. The tests check results right after this returns, so they rely
  // on listeners running inside publish.
  void go(CallState state, QString callId = QStringLiteral("k1"), CallEndReason reason = CallEndReason::none,
          bool video = false) {
    CallSession s;
    s.state = state;
    if (!callId.isEmpty()) s.callId = callId;
    s.endReason = reason;
    s.video = video;
    sessions.publish(s);
  }
  Broadcast<CallSession> sessions;
};

class RecordedTitle final : public PageTitle {
 public:
  QString read() const override { return title; }
  void write(const QString& t) override { title = t; }
  QString title = QStringLiteral("Ravok");
};

TEST(RingingTitleTest, TheTitleRingsAndComesBack) {
  RecordedTitle page;
  Sessions sessions;
  RingingTitle ringing(page, [] { return english().text("callRingingPageTitle"); });
  CallSession current;
  current.state = CallState::incomingRinging;
  // Binding applies the current session at once: a call that is already ringing changes the title
  // without waiting for the next event.
  ringing.bind(sessions.stream(), current);
  EXPECT_EQ(page.title, "Incoming call · Ravok");
  // A second ring arrives while the title is already changed. The original must not be saved again
  // here, or the title restored on connecting would be the ringing one.
  sessions.go(CallState::incomingRinging, "k2");
  sessions.go(CallState::connecting);
  EXPECT_EQ(page.title, "Ravok");
  sessions.go(CallState::incomingRinging);
  // Disposing in the middle of a ring has to restore the title too, since no later session event
  // will do it.
  ringing.dispose();
  EXPECT_EQ(page.title, "Ravok");
  NoPageTitle none;
  none.write("x");
  EXPECT_EQ(none.read(), "");
}

// The tone depends on the state left, the state entered and the end reason. Refusals of an
// outgoing call sound busy, a ring timeout sounds ended, and a cancelled outgoing call or a
// declined incoming one stays silent. Staying in active gives no tone, so repeated session updates
// do not replay the connected sound.
TEST(CallToneTest, ToneTable) {
  const struct {
    CallState from, to;
    CallEndReason reason;
    std::optional<CallTone> tone;
  } cases[] = {
      {CallState::connecting, CallState::active, CallEndReason::none, CallTone::connected},
      {CallState::active, CallState::active, CallEndReason::none, std::nullopt},
      {CallState::outgoingRinging, CallState::ended, CallEndReason::declined, CallTone::busy},
      {CallState::outgoingRinging, CallState::ended, CallEndReason::busy, CallTone::busy},
      {CallState::outgoingRinging, CallState::ended, CallEndReason::unreachable, CallTone::busy},
      {CallState::outgoingRinging, CallState::ended, CallEndReason::refused, CallTone::busy},
      {CallState::outgoingRinging, CallState::ended, CallEndReason::ringTimeout, CallTone::ended},
      {CallState::outgoingRinging, CallState::ended, CallEndReason::cancelled, std::nullopt},
      {CallState::connecting, CallState::ended, CallEndReason::connectFailed, CallTone::ended},
      {CallState::active, CallState::ended, CallEndReason::hungUp, CallTone::ended},
      {CallState::incomingRinging, CallState::ended, CallEndReason::declined, std::nullopt},
  };
  for (const auto& c : cases) {
    CallSession s;
    s.state = c.to;
    s.endReason = c.reason;
    // The states and the reason are printed as numbers because the rows carry no name; the three
    // together identify the failing row.
    EXPECT_EQ(toneFor(c.from, s), c.tone) << int(c.from) << "->" << int(c.to) << " " << int(c.reason);
  }
  EXPECT_EQ(assetOf(CallTone::busy), "audio/call_busy.wav");
}

// Records what the sounds asked of the tones.
class RecordedTones final : public CallTones {
 public:
  QCoro::Task<void> ring(QString id) override { return note("ring " + id); }
  QCoro::Task<void> stopRing(QString id) override { return note("stopRing " + id); }
  QCoro::Task<void> ringback(bool video) override { return note(video ? "ringback video" : "ringback"); }
  QCoro::Task<void> stopRingback() override { return note("stopRingback"); }
  QCoro::Task<void> play(CallTone tone) override { return note("play " + wireNameOf(tone)); }
  QCoro::Task<void> settle() override { return note("settle"); }
  QCoro::Task<void> release() override { return note("release"); }
  QStringList calls;
  bool fail = false;

 private:
  // A QCoro task starts running when it is called, so the entry is recorded at once and in call
  // order, even if nobody awaits the task. The failure comes after the entry, which lets a test
  // see which calls were attempted while each of them throws.
  QCoro::Task<void> note(QString what) {
    calls.append(what);
    if (fail) throw std::runtime_error("no player");
    co_return;
  }
};

// Each row replays a list of sessions and compares the full call log, so an extra or misplaced
// call fails as well. A loop is stopped before the next sound starts: with a second ring, k1 is
// stopped before k2 rings. In these rows settle follows when a call ends while still ringing, but
// not after an active call is hung up.
TEST(CallSoundsTest, RingsRingbacksAndTonesFollowTheSession) {
  const struct {
    const char* name;
    QList<std::tuple<CallState, QString, CallEndReason>> steps;
    QStringList calls;
  } cases[] = {
      {"incoming declined",
       {{CallState::incomingRinging, "k1", CallEndReason::none}, {CallState::ended, "k1", CallEndReason::declined}},
       {"ring k1", "stopRing k1", "settle"}},
      {"incoming answered",
       {{CallState::incomingRinging, "k1", CallEndReason::none},
        {CallState::connecting, "k1", CallEndReason::none},
        {CallState::active, "k1", CallEndReason::none}},
       {"ring k1", "stopRing k1", "play connected"}},
      {"own call declined",
       {{CallState::outgoingRinging, "k1", CallEndReason::none}, {CallState::ended, "k1", CallEndReason::declined}},
       {"ringback", "stopRingback", "play busy", "settle"}},
      {"own call unanswered",
       {{CallState::outgoingRinging, "k1", CallEndReason::none}, {CallState::ended, "k1", CallEndReason::ringTimeout}},
       {"ringback", "stopRingback", "play ended", "settle"}},
      {"hung up",
       {{CallState::active, "k1", CallEndReason::none}, {CallState::ended, "k1", CallEndReason::hungUp}},
       {"play connected", "play ended"}},
      {"a second ring",
       {{CallState::incomingRinging, "k1", CallEndReason::none},
        {CallState::incomingRinging, "k2", CallEndReason::none}},
       {"ring k1", "stopRing k1", "ring k2"}},
  };
  for (const auto& c : cases) {
    RecordedTones tones;
    Sessions sessions;
    {
      // The inner scope destroys the sounds before the log is read, which is where the final
      // release entry comes from. The tones and the sessions outlive it because it uses both.
      CallSounds sounds(tones);
      sounds.bind(sessions.stream(), CallSession{});
      for (const auto& [state, id, reason] : c.steps) sessions.go(state, id, reason);
    }
    QStringList expected = c.calls;
    expected.append("release");
    EXPECT_EQ(tones.calls, expected) << c.name;
  }
}

TEST(CallSoundsTest, BindingARunningCallStartsItsLoopButNoToneAndFailuresStayInside) {
  RecordedTones tones;
  Sessions sessions;
  CallSounds sounds(tones);
  CallSession active;
  active.state = CallState::active;
  active.callId = QStringLiteral("k1");
  sounds.bind(sessions.stream(), active);
  // The connected tone belongs to the change into active. A call that was active before binding
  // has made no such change, so nothing is played.
  EXPECT_TRUE(tones.calls.isEmpty());
  CallSession ringing;
  ringing.state = CallState::outgoingRinging;
  ringing.video = true;
  RecordedTones other;
  other.fail = true;
  CallSounds failing(other);
  failing.bind(sessions.stream(), ringing);
  // The empty id matches the ringing session above, which has no id either, so the end belongs to
  // the same call. Every call on the failing tones throws, and the whole sequence still has to be
  // attempted in order.
  sessions.go(CallState::ended, "", CallEndReason::busy);
  EXPECT_EQ(other.calls, QStringList({"ringback video", "stopRingback", "play busy", "settle"}));
}

// An asset player that records its steps; each step takes a turn of the event loop.
class RecordedPlayer final : public AssetPlayer {
 public:
  // Both players write to one log owned by the test, with their name in front, so the order of
  // steps across the two players can be checked.
  explicit RecordedPlayer(QStringList& log, QString name) : log_(log), name_(std::move(name)) {}
  QCoro::Task<void> setLooping(bool on) override { return step(on ? "loop" : "once"); }
  QCoro::Task<void> setSource(QString path) override { return step("source " + path); }
  QCoro::Task<void> setVolume(double v) override { return step("volume " + QString::number(v)); }
  QCoro::Task<void> resume() override { return step("resume"); }
  QCoro::Task<void> play(QString path) override { return step("play " + path); }
  QCoro::Task<void> stop() override { return step("stop"); }
  QCoro::Task<void> release() override { return step("release"); }
  bool fail = false;

 private:
  // Logs first, then gives up a turn, then fails if asked to. The pause lets another request
  // arrive while a step is under way, and a failing step still leaves its entry.
  QCoro::Task<void> step(QString what) {
    log_.append(name_ + ": " + what);
    co_await turn();
    if (fail) throw std::runtime_error("player failed");
  }
  QStringList& log_;
  QString name_;
};

TEST(AssetCallTonesTest, AStopQueuedAfterAStartWins) {
  QStringList log;
  AssetCallTones tones(std::make_unique<RecordedPlayer>(log, "loop"), std::make_unique<RecordedPlayer>(log, "tones"));
  // Awaiting ring does not wait for the player to finish starting, which is why the stop below can
  // overtake it. Waiting for the queued player steps is what drained is for.
  await(tones.ring("k1"));
  await(tones.stopRing("k1"));
  await(tones.drained());
  // The start never turned its volume up or resumed: the stop had been asked for meanwhile.
  EXPECT_EQ(log, QStringList({"loop: loop", "loop: source audio/ring.wav", "loop: stop"}));
  EXPECT_EQ(tones.wantedLoop(), std::nullopt);

  log.clear();
  await(tones.ringback(false));
  // A late stop for a ring must not silence the ringback that has replaced it, so the log below
  // shows a complete start and no stop.
  await(tones.stopRing("k1"));  // the ring is not the wanted loop: nothing
  await(tones.drained());
  EXPECT_EQ(log, QStringList({"loop: loop", "loop: source audio/ringback.wav", "loop: volume 0.3", "loop: resume"}));
  log.clear();
  await(tones.play(CallTone::connected));
  // Releases both players, the loop first. The log is checked without draining, so release has to
  // have reached both of them by the time it completes.
  await(tones.release());
  EXPECT_EQ(log, QStringList({"tones: once", "tones: volume 0.3", "tones: play audio/call_connected.wav",
                              "loop: release", "tones: release"}));
}

TEST(AssetCallTonesTest, ARingbackReplacesTheRingAndFailuresAreSwallowed) {
  QStringList log;
  auto loop = std::make_unique<RecordedPlayer>(log, "loop");
  // Set before the player is moved into the tones, which own it from then on.
  loop->fail = true;
  AssetCallTones tones(std::move(loop), std::make_unique<RecordedPlayer>(log, "tones"));
  await(tones.ring("k1"));
  await(tones.ringback(true));
  await(tones.drained());
  // The ring gives up after its source step because the ringback is wanted by then, so it adds no
  // volume or resume. Each loop step throws, yet the next one still runs, which shows that
  // failures are caught step by step and do not end the whole start.
  EXPECT_EQ(log, QStringList({"loop: loop", "loop: source audio/ring.wav", "loop: loop",
                              "loop: source audio/ringback.wav", "loop: volume 0.3", "loop: resume"}));
  // The wanted loop records what was asked for, not what the player managed to do, so it names the
  // ringback even though each step of it failed.
  EXPECT_EQ(tones.wantedLoop(), kRingbackAsset);
}

}  // namespace
}  // namespace ravok::roommedia
