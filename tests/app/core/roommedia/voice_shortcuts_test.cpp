// The voice shortcuts on fake channels and a fake clock: the global shortcut watcher's requests
// to the host, push-to-talk's gate with its tail, the mic hold rule, the mute and deafen toggles
// with their tones, and the keyboard as the application event filter reads it.

#include <gtest/gtest.h>
#include <QKeyEvent>
#include <QWindow>

#include "core/roommedia/global_shortcut.h"
#include "core/roommedia/push_to_talk.h"
#include "core/roommedia/room_view.h"
#include "core/roommedia/toggle_shortcuts.h"
#include "core/settings/key_codes.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/played_assets.h"
#include "support/task_helpers.h"

namespace ravok::roommedia::test {
namespace {

using settings::KeyShortcut;
using settings::MouseShortcut;
using settings::MouseSideButton;
using settings::ShortcutModifier;
using settings::VoiceShortcut;
namespace hid = settings::hid;

// Feeds key, pointer and focus events through VoiceInput and host calls through a
// ChannelMessenger, then checks the gates, toggle counts, tones and requests that the fakes
// record. GlobalShortcut sends its bindings to the host. While the host hears an action,
// PushToTalk and ToggleShortcuts leave the window's own press of it without effect. The fixtures
// load the settings before they start the object under test. Traffic on the channel needs settle()
// before it is checked, and the push-to-talk tail passes only when a test advances the clock.
constexpr quint32 kSpace = 0x7002C;
constexpr quint32 kShiftLeft = 0x700E1;
constexpr quint32 kAltLeft = 0x700E2;
constexpr quint32 kControlRight = 0x700E4;
constexpr quint32 kLang1 = 0x70090;  // a key without a Windows scan code

// Work queued by one round can run in a later one, so a request, its reply and what follows all
// get their turn. The fixed count means a reply that is still held back cannot hang the test.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The room media as the shortcuts see it: its in-use flag and the talk gate.
class GateRoomMedia final : public RoomMedia {
 public:
  std::shared_ptr<RoomLease> joinChannel(QString, qint64, calls::OccupantKinds, crypto::SecretBytes) override {
    return nullptr;
  }
  std::shared_ptr<RoomLease> joinCall(QString, QString, crypto::SecretBytes) override { return nullptr; }
  Broadcast<std::shared_ptr<RoomLease>>& leases() override { return leases_; }
  bool inUse() const override { return inUse_; }
  Broadcast<bool>& inUseChanges() override { return inUseChanges_; }
  RoomView& view(std::optional<QString>) override { return NoRoomView::instance(); }
  QCoro::Task<ChoiceOutcome> choose(DeviceChoice) override { co_return ChoiceOutcome::onlyRemembered; }
  // Keeps the full sequence of calls, so comparing the list proves both the order and that no
  // extra open or close came in between.
  void setTalkGate(bool open) override { gates.append(open); }
  std::shared_ptr<calls::MicrophoneLevels> microphoneLevels() override { return nullptr; }
  std::shared_ptr<CameraVerbs> callCamera(QString) override { return nullptr; }

  void setInUse(bool inUse) {
    // The flag changes before the publish, so a listener that asks inUse() from its callback
    // already sees the new value.
    inUse_ = inUse;
    inUseChanges_.publish(inUse);
  }
  QList<bool> gates;

 private:
  bool inUse_ = false;
  Broadcast<std::shared_ptr<RoomLease>> leases_;
  Broadcast<bool> inUseChanges_;
};

// The host's end of "chat_app/push_to_talk": records requests and answers each "watch" with
// `answer`, at once or when the test lets it go.
class FakeHost {
 public:
  explicit FakeHost(ChannelMessenger& messenger) : messenger_(messenger) {
    messenger_.setHandler(QString::fromLatin1(pushToTalkChannel), ChannelSide::Native,
                          [this](const MethodCall& call) -> QCoro::Task<QVariant> {
                            // Recorded before any waiting, so a test can count a request whose
                            // reply is still held back.
                            requests.append(call);
                            if (call.method != QLatin1String("watch")) co_return QVariant();
                            if (holding) {
                              Completer<void> gate;
                              // The list gets a copy of the completer while the coroutine waits on
                              // its own. letOneGo() completes the copy, which relies on the two
                              // sharing one state.
                              held.append(gate);
                              co_await gate.wait();
                            }
                            // `answer` is read only here, after the wait, so a held request
                            // replies with the value set at the time it is let go.
                            co_return QVariant(answer);
                          });
  }
  // Releases the oldest held "watch" first. One must be waiting, as takeFirst() needs a non-empty
  // list, so tests call settle() beforehand.
  void letOneGo() { held.takeFirst().complete(); }
  // A call from the host, as its hooks make them.
  void call(const QString& method, const QString& name) {
    // Sends from the Native side, so the app's handler receives it. The await lets a test check
    // the effect right after the call, without settle().
    ravok::test::await(MethodChannel(QString::fromLatin1(pushToTalkChannel), ChannelSide::Native, &messenger_)
                           .invokeMethod(method, name));
  }
  QStringList methods() const {
    QStringList out;
    for (const MethodCall& c : requests) out.append(c.method);
    return out;
  }
  QVariantList bindingsOf(int request) const {
    // An index past the end gives a default call and so an empty list; a missing request then
    // shows up as a failed comparison, not a crash.
    return requests.value(request).arguments.toMap().value("bindings").toList();
  }

  QList<MethodCall> requests;
  QString answer = QStringLiteral("watching");
  bool holding = false;
  QList<Completer<void>> held;

 private:
  ChannelMessenger& messenger_;
};

KeyShortcut key(quint32 usage, settings::ShortcutModifiers modifiers = {}) { return KeyShortcut{usage, modifiers, {}}; }
const KeyShortcut ctrlSpace = key(kSpace, ShortcutModifier::control);

// The messenger is declared first because both the host and the shortcut use it, and members are
// destroyed in reverse order. The host registers its handler before the shortcut exists, so no
// request can come too early.
struct Watcher {
  ChannelMessenger messenger;
  FakeHost host{messenger};
  GlobalShortcut shortcut{MethodChannel(QString::fromLatin1(pushToTalkChannel), ChannelSide::App, &messenger)};
  QList<QSet<GlobalAction>> heard;
  Watcher() {
    // Stores a snapshot of the whole set at each change, so the length of `heard` tells how often
    // listeners were told.
    QObject::connect(&shortcut, &GlobalShortcut::hearingChanged, [this] { heard.append(shortcut.hearing()); });
  }
};

// --- the global shortcut watcher ---

TEST(GlobalShortcutTest, TheSecondBindWaitsForTheFirstRequestAndIsHeardOnlyAfterItsReply) {
  Watcher w;
  // Held replies keep the first request open while the second bind arrives.
  w.host.holding = true;
  w.shortcut.bind(GlobalAction::pushToTalk, ctrlSpace);
  w.shortcut.bind(GlobalAction::mute, key(kControlRight, ShortcutModifier::shift));
  settle();
  ASSERT_EQ(w.host.requests.size(), 1) << "one request at a time";
  w.host.letOneGo();
  settle();
  ASSERT_EQ(w.host.requests.size(), 2);
  EXPECT_TRUE(w.shortcut.hearing().isEmpty()) << "nothing is heard while the second request flies";
  // The second request carries the full list of bindings, not just the new one. Push-to-talk is
  // sent with exact false and mute with exact true, in line with the window, where extra modifiers
  // leave push-to-talk held but stop a toggle. Control travels as modifier 1 and Shift as 4; right
  // Control becomes the extended code 0xE01D.
  EXPECT_EQ(
      w.host.bindingsOf(1),
      (QVariantList{
          QVariantMap{{"name", "pushToTalk"}, {"exact", false}, {"kind", "key"}, {"code", 0x39}, {"modifiers", 1}},
          QVariantMap{{"name", "mute"}, {"exact", true}, {"kind", "key"}, {"code", 0xE01D}, {"modifiers", 4}}}));
  w.host.letOneGo();
  settle();
  EXPECT_EQ(w.shortcut.hearing(), (QSet<GlobalAction>{GlobalAction::pushToTalk, GlobalAction::mute}));
  EXPECT_EQ(w.heard.size(), 1) << "told once, after the second reply";

  w.shortcut.bind(GlobalAction::mute, key(kControlRight, ShortcutModifier::shift));
  settle();
  EXPECT_EQ(w.host.requests.size(), 2) << "the same shortcut again sends nothing";
  w.host.holding = false;
  // A mouse binding names its button and has neither code nor modifiers.
  w.shortcut.bind(GlobalAction::deafen, MouseShortcut{MouseSideButton::forward});
  settle();
  EXPECT_EQ(w.host.bindingsOf(2).last(),
            (QVariantMap{{"name", "deafen"}, {"exact", true}, {"kind", "mouse"}, {"button", "forward"}}));
}

TEST(GlobalShortcutTest, AKeyWithoutAScanCodeIsNotSentAndAloneUnwatches) {
  Watcher w;
  w.shortcut.bind(GlobalAction::pushToTalk, ctrlSpace);
  settle();
  // kLang1 has no set 1 code, so no binding is left to send. The watcher then sends "unwatch"
  // rather than a "watch" with an empty list, and the action drops out of hearing().
  w.shortcut.bind(GlobalAction::pushToTalk, key(kLang1));
  settle();
  EXPECT_EQ(w.host.methods(), (QStringList{"watch", "unwatch"}));
  EXPECT_TRUE(w.shortcut.hearing().isEmpty()) << "the window keeps handling it";
  // Push-to-talk was still bound to kLang1, so clearing it is a change and sends the third
  // request. Mute was never bound, so clearing it sends nothing.
  w.shortcut.bind(GlobalAction::pushToTalk, std::nullopt);
  w.shortcut.bind(GlobalAction::mute, std::nullopt);
  settle();
  EXPECT_EQ(w.host.methods(), (QStringList{"watch", "unwatch", "unwatch"})) << "nothing more for an unbound action";
}

TEST(GlobalShortcutTest, ResumingSendsTheBindingsAgainOnlyAfterTheHostFailed) {
  Watcher w;
  w.host.answer = QStringLiteral("failed");
  // Nothing is bound and nothing has failed yet, so this resume must stay silent. The count of two
  // requests further down covers it: one from the bind and one from the resume after the failure.
  w.shortcut.appResumed();
  w.shortcut.bind(GlobalAction::pushToTalk, ctrlSpace);
  settle();
  EXPECT_EQ(w.shortcut.lastWatch(), ShortcutWatch::failed);
  EXPECT_TRUE(w.shortcut.hearing().isEmpty());
  w.host.answer = QStringLiteral("watching");
  w.shortcut.appResumed();
  settle();
  ASSERT_EQ(w.host.requests.size(), 2);
  EXPECT_EQ(w.host.bindingsOf(1), w.host.bindingsOf(0));
  EXPECT_TRUE(w.shortcut.hears(GlobalAction::pushToTalk));
  // The last watch succeeded, so another resume adds no request.
  w.shortcut.appResumed();
  settle();
  EXPECT_EQ(w.host.requests.size(), 2);

  // A host without a handler counts as failed.
  ChannelMessenger empty;
  GlobalShortcut alone(MethodChannel(QString::fromLatin1(pushToTalkChannel), ChannelSide::App, &empty));
  alone.bind(GlobalAction::mute, ctrlSpace);
  settle();
  EXPECT_EQ(alone.lastWatch(), ShortcutWatch::failed);
}

TEST(GlobalShortcutTest, TheHostsCallsBecomePressesAndStrangersAreIgnored) {
  Watcher w;
  QList<GlobalPress> presses;
  Subscription s = w.shortcut.presses().listen([&](const GlobalPress& p) { presses.append(p); });
  w.host.call("pressed", "deafen");
  w.host.call("released", "deafen");
  // "shout" is no known action and "held" is no known method. Both are dropped without a press,
  // while the two valid calls arrive in order although no shortcut is bound.
  w.host.call("pressed", "shout");
  w.host.call("held", "mute");
  EXPECT_EQ(presses, (QList<GlobalPress>{{GlobalAction::deafen, true}, {GlobalAction::deafen, false}}));
}

// --- push-to-talk ---

class PushToTalkTest : public ::testing::Test {
 protected:
  void SetUp() override { ravok::test::await(setting.load()); }
  // The shortcut is chosen before start(), so the gate's first value already follows push-to-talk:
  // with nothing held it is a single false.
  void startWith(VoiceShortcut shortcut) {
    ravok::test::await(setting.choosePushToTalk(shortcut));
    talk.start();
    settle();
  }
  // The Qt key is left at 0 because push-to-talk matches on the usage alone.
  void down(quint32 usage) { input.key(ShortcutKeyEvent{ShortcutKeyEvent::Kind::down, usage, 0, false}); }
  void up(quint32 usage) { input.key(ShortcutKeyEvent{ShortcutKeyEvent::Kind::up, usage, 0, false}); }
  // `buttons` is the full mask of buttons held at that moment, not the one that changed. The
  // `true` marks the pointer as a mouse.
  void mouse(int buttons, VoicePointerEvent::Kind kind = VoicePointerEvent::Kind::move) {
    input.pointer(VoicePointerEvent{kind, true, 1, buttons});
  }
  void wait(int ms) { clock.advance(Millis(ms)); }

  ravok::test::FakeClock clock;
  ravok::test::FakeSecureStore store;
  settings::PushToTalkService setting{store};
  GateRoomMedia media;
  Watcher watcher;
  VoiceInput input;
  // Declared last because it takes references to the members above; it is therefore destroyed
  // before them.
  PushToTalk talk{setting, media, watcher.shortcut, input, clock};
};

TEST_F(PushToTalkTest, TheGateOpensWhileHeldAndClosesAfterTheTail) {
  startWith(ctrlSpace);
  EXPECT_EQ(media.gates, QList<bool>{false});
  down(hid::controlLeft);
  down(kSpace);
  up(kSpace);
  // The tail is 200 ms, so at 199 the gate is still open. The press and release that follow start
  // the tail afresh: another 199 ms pass without a close, and the gate shuts one millisecond
  // later, 200 after the second release.
  wait(199);
  down(kSpace);  // within the tail: no close in between
  up(kSpace);
  wait(199);
  EXPECT_EQ(media.gates, (QList<bool>{false, true}));
  wait(1);
  EXPECT_EQ(media.gates, (QList<bool>{false, true, false}));
  EXPECT_TRUE(watcher.host.requests.isEmpty()) << "no room: the host is not asked";
}

TEST_F(PushToTalkTest, ExtraModifiersDoNotMatterButTheShortcutsOwnDo) {
  startWith(ctrlSpace);
  down(kShiftLeft);
  // The shortcut asks for Control without naming a side, so the right key satisfies it as well as
  // the left one does in other tests.
  down(kControlRight);
  down(kSpace);
  EXPECT_TRUE(talk.held());
  up(kShiftLeft);
  EXPECT_TRUE(talk.held());
  // Space is still down here; losing the shortcut's own modifier is enough to end the hold, and
  // the tail runs as after any release.
  up(kControlRight);
  EXPECT_FALSE(talk.held());
  wait(200);
  EXPECT_EQ(media.gates, (QList<bool>{false, true, false}));
}

TEST_F(PushToTalkTest, ChangingTheShortcutWhileHeldClosesAtOnce) {
  startWith(ctrlSpace);
  down(hid::controlLeft);
  down(kSpace);
  // No time is advanced before the check, so this close skips the tail. A tail would keep the mic
  // open for a shortcut that no longer applies.
  ravok::test::await(setting.choosePushToTalk(key(kAltLeft)));
  EXPECT_EQ(media.gates, (QList<bool>{false, true, false}));
  EXPECT_FALSE(talk.held());
  // Open mic opens the gate for good.
  ravok::test::await(setting.chooseOpenMic());
  EXPECT_EQ(media.gates.last(), true);
}

TEST_F(PushToTalkTest, TheRecorderReleasesAfterTheTailAndIgnoresKeysUntilItCloses) {
  startWith(ctrlSpace);
  down(hid::controlLeft);
  down(kSpace);
  // Recording ends the hold although both keys are still down, and the gate closes only after the
  // 200 ms tail.
  talk.beginRecording();
  wait(200);
  EXPECT_EQ(media.gates, (QList<bool>{false, true, false}));
  up(kSpace);
  down(kSpace);
  EXPECT_FALSE(talk.held());
  talk.endRecording();
  // Space is still down from the press made during recording, so it has to go up before a fresh
  // press can start a hold. Control has stayed down throughout.
  up(kSpace);
  down(kSpace);
  EXPECT_TRUE(talk.held());
}

TEST_F(PushToTalkTest, TheForwardButtonFollowsItsBitInEveryMove) {
  startWith(MouseShortcut{MouseSideButton::forward});
  mouse(kForwardButtonBit | Qt::LeftButton, VoicePointerEvent::Kind::down);
  // The hold follows the forward bit in the mask. Letting go of the left button arrives as a move
  // whose mask still has that bit, so talking continues; a mask without it ends the hold whatever
  // the event kind.
  mouse(kForwardButtonBit | Qt::LeftButton);
  mouse(kForwardButtonBit);
  EXPECT_TRUE(talk.held()) << "a drag with the button held keeps talking";
  mouse(kBackButtonBit);
  EXPECT_FALSE(talk.held());
  mouse(kForwardButtonBit);
  EXPECT_TRUE(talk.held());
  // The mask is 0, which would end the hold if it came from a mouse. Other pointer kinds must not
  // touch the state of the mouse buttons.
  input.pointer(VoicePointerEvent{VoicePointerEvent::Kind::move, false, 2, 0});
  EXPECT_TRUE(talk.held()) << "a pen is not a mouse";
  mouse(0, VoicePointerEvent::Kind::cancelled);
  EXPECT_FALSE(talk.held());
}

TEST_F(PushToTalkTest, WhileTheHostHearsItOnlyItsPressesCount) {
  startWith(ctrlSpace);
  // Being in use is what makes the watcher ask the host. Once the reply arrives, the host owns
  // push-to-talk and the window's keys no longer start a hold.
  media.setInUse(true);
  settle();
  ASSERT_EQ(watcher.host.methods(), QStringList{"watch"});
  EXPECT_TRUE(watcher.shortcut.hears(GlobalAction::pushToTalk));
  down(hid::controlLeft);
  down(kSpace);
  EXPECT_FALSE(talk.held()) << "the window stands back";
  watcher.host.call("pressed", "pushToTalk");
  EXPECT_TRUE(talk.held());
  // Compare the hold owned by the window, which ends when the app leaves the foreground. The host
  // still hears the release while the window is hidden, so here only its "released" ends the hold.
  talk.appStateChanged(false);
  EXPECT_TRUE(talk.held()) << "hiding the window does not end a hold the host owns";
  watcher.host.call("released", "pushToTalk");
  wait(200);
  EXPECT_EQ(media.gates, (QList<bool>{false, true, false}));

  // Leaving the room withdraws the binding, which hands the shortcut back to the window.
  media.setInUse(false);
  settle();
  EXPECT_EQ(watcher.host.methods(), (QStringList{"watch", "unwatch"}));
  EXPECT_FALSE(watcher.shortcut.hears(GlobalAction::pushToTalk));
}

TEST_F(PushToTalkTest, AKeyLetGoWhileTheWindowHadNoKeyboardHoldsNothingOpen) {
  startWith(ctrlSpace);
  down(hid::controlLeft);
  down(kSpace);
  ASSERT_TRUE(talk.held());
  // With the keyboard gone the release would never arrive, so all pressed keys are dropped at
  // once. The gate still closes by way of the tail.
  input.keyboardLost();
  EXPECT_TRUE(input.pressed().isEmpty());
  EXPECT_FALSE(talk.held());
  wait(200);
  EXPECT_EQ(media.gates.last(), false);
  // Leaving the foreground also lets go of a hold the window owns.
  down(hid::controlLeft);
  down(kSpace);
  talk.appStateChanged(false);
  EXPECT_FALSE(talk.held());
}

// The first loss of focus stores the mute state of that moment, so an unmuted mic gives
// MicHold{false}. A second loss keeps that hold instead of overwriting it, and the return of focus
// clears it. Without a hold, the return changes nothing.
TEST(MicHoldTest, FocusTable) {
  const MicHold holdMuted{true};
  struct Case {
    bool lost;
    std::optional<MicHold> hold;
    bool muted;
    MicHoldOutcome outcome;
  };
  const std::vector<Case> cases = {
      {true, std::nullopt, false, {MicHold{false}, true, true}},
      {true, holdMuted, false, {holdMuted, true, false}},  // lost twice: the first state stays
      {false, std::nullopt, true, {std::nullopt, true, false}},
      {false, holdMuted, false, {std::nullopt, true, true}},
  };
  // The function takes hold, muted, lost, which is not the order of the fields in Case. A failure
  // prints only `lost`, so two rows share each label.
  for (const Case& c : cases) EXPECT_EQ(micHoldOnFocus(c.hold, c.muted, c.lost), c.outcome) << c.lost;
  EXPECT_EQ(holdMuted.toggled(), MicHold{false});
  EXPECT_EQ(holdMuted.toString(), "MicHold(restoreMuted: true)");
}

// --- the toggles ---

class FakeVoiceHolder final : public VoiceToggleHolder {
 public:
  VoiceToggleState toggleState() const override { return state; }
  Broadcast<VoiceToggleState>& toggleStates() override { return states; }
  // Counts every call but changes and publishes nothing under a server mute. Tests can thus tell a
  // toggle that was dispatched from one that took effect.
  void toggleMute() override {
    ++muteToggles;
    if (!state.serverMuted) move([](VoiceToggleState& s) { s.muted = !s.muted; });
  }
  void toggleDeafen() override {
    ++deafenToggles;
    move([](VoiceToggleState& s) { s.deafened = !s.deafened; });
  }
  // Updates `state` before publishing it, so toggleState() and the published value agree. Tests
  // that write `state` directly publish nothing.
  void move(const std::function<void(VoiceToggleState&)>& change) {
    change(state);
    states.publish(state);
  }
  VoiceToggleState state;
  Broadcast<VoiceToggleState> states;
  int muteToggles = 0;
  int deafenToggles = 0;
};

class FakeCallHolder final : public CallToggleHolder {
 public:
  CallToggleState toggleState() const override { return state; }
  Broadcast<CallToggleState>& toggleStates() override { return states; }
  void toggleMute() override {
    ++muteToggles;
    state.muted = !state.muted;
    states.publish(state);
  }
  CallToggleState state;
  Broadcast<CallToggleState> states;
  int muteToggles = 0;
};

class ToggleShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ravok::test::await(setting.load());
    // The holders are passed as functions that return them.
    toggles.start([this] { return &call; }, [this] { return &voice; });
    // Set after start() and without a publish, so a press sees it only by asking toggleState().
    voice.state.status = VoiceToggleStatus::inChannel;
  }
  // Ctrl+Shift and a letter; whether the letter's press was taken.
  bool chord(quint32 usage, int letter, QList<quint32> extra = {}) {
    input.key({ShortcutKeyEvent::Kind::down, hid::controlLeft, Qt::Key_Control, false});
    input.key({ShortcutKeyEvent::Kind::down, kShiftLeft, Qt::Key_Shift, false});
    for (quint32 e : extra) input.key({ShortcutKeyEvent::Kind::down, e, 0, false});
    const bool taken = input.key({ShortcutKeyEvent::Kind::down, usage, letter, false});
    letGo();
    return taken;
  }
  // Leaves no key down for the next chord; a leftover modifier would spoil its exact match.
  void letGo() {
    for (const quint32 held : input.pressed()) input.key({ShortcutKeyEvent::Kind::up, held, 0, false});
    settle();
  }

  ravok::test::FakeClock clock;
  ravok::test::FakeSecureStore store;
  settings::ToggleShortcutService setting{store};
  GateRoomMedia media;
  Watcher watcher;
  VoiceInput input;
  QStringList played;
  // The player writes each asset it plays into `played`, which is declared earlier so that it
  // outlives the tones.
  ShortcutTones tones{[this] { return std::make_unique<ravok::test::PlayedAssets>(played); }};
  FakeVoiceHolder voice;
  FakeCallHolder call;
  ToggleShortcuts toggles{setting, watcher.shortcut, media, tones, input, clock};
};

TEST_F(ToggleShortcutsTest, CtrlShiftMMutesWithAToneAndNoOtherHandlerSeesTheKey) {
  input.key({ShortcutKeyEvent::Kind::down, hid::controlLeft, Qt::Key_Control, false});
  input.key({ShortcutKeyEvent::Kind::down, kShiftLeft, Qt::Key_Shift, false});
  EXPECT_TRUE(input.key({ShortcutKeyEvent::Kind::down, hid::keyM, Qt::Key_M, false}));
  // Once the press is taken, its repeats and its release are taken too, so no other handler sees
  // half a key press. Shift was not taken, so its release passes on.
  EXPECT_TRUE(input.key({ShortcutKeyEvent::Kind::repeat, hid::keyM, Qt::Key_M, false}));
  EXPECT_TRUE(input.key({ShortcutKeyEvent::Kind::up, hid::keyM, Qt::Key_M, false}));
  EXPECT_FALSE(input.key({ShortcutKeyEvent::Kind::up, kShiftLeft, Qt::Key_Shift, false}));
  settle();
  EXPECT_EQ(voice.muteToggles, 1) << "repeats toggle nothing";
  EXPECT_TRUE(voice.state.muted);
  EXPECT_EQ(played, QStringList{"audio/shortcut_off.wav"});
}

TEST_F(ToggleShortcutsTest, OutsideARoomAndACallNothingHappensButTheKeyIsStillTaken) {
  voice.state.status = VoiceToggleStatus::out;
  EXPECT_TRUE(chord(hid::keyM, Qt::Key_M));
  EXPECT_TRUE(chord(hid::keyD, Qt::Key_D));
  EXPECT_EQ(voice.muteToggles + voice.deafenToggles + call.muteToggles, 0);
  // A call mutes, but has no deafen.
  call.state.status = CallToggleStatus::active;
  // The call is now active but offers no deafen, so the chord is swallowed without effect or tone.
  // Mute then goes to the call, as voice is still out of a channel.
  EXPECT_TRUE(chord(hid::keyD, Qt::Key_D));
  EXPECT_EQ(call.muteToggles, 0);
  EXPECT_TRUE(chord(hid::keyM, Qt::Key_M));
  EXPECT_EQ(call.muteToggles, 1);
  EXPECT_EQ(played, QStringList{"audio/shortcut_off.wav"});
}

TEST_F(ToggleShortcutsTest, TwoQuickPressesSoundTwoTonesAndAServerMutePressSoundsNone) {
  chord(hid::keyM, Qt::Key_M);
  // The clock does not move between the two presses, so the second tone must neither replace nor
  // wait for the first: muting plays off, unmuting plays on.
  chord(hid::keyM, Qt::Key_M);
  EXPECT_EQ(played, (QStringList{"audio/shortcut_off.wav", "audio/shortcut_on.wav"}));
  voice.state.serverMuted = true;
  chord(hid::keyM, Qt::Key_M);
  // Tones follow a real change of state, and a server mute prevents one. The three seconds give a
  // late tone time to show itself.
  clock.advance(Millis(3000));
  EXPECT_EQ(voice.muteToggles, 3) << "the toggle is dispatched";
  EXPECT_EQ(played.size(), 2);
  // Extra modifiers do not match.
  voice.state.serverMuted = false;
  // Toggles need the exact modifiers. With Alt added the chord is not taken, and the key is left
  // for others.
  EXPECT_FALSE(chord(hid::keyM, Qt::Key_M, {kAltLeft}));
  EXPECT_EQ(voice.muteToggles, 3);
}

TEST_F(ToggleShortcutsTest, AForwardButtonTogglesOncePerPressAndNotWhileRecording) {
  ravok::test::await(setting.record(settings::ToggleAction::deafen, MouseShortcut{MouseSideButton::forward}));
  input.pointer({VoicePointerEvent::Kind::down, true, 1, kForwardButtonBit});
  // The bit was already set by the press before, so these moves toggle nothing. Only a change from
  // clear to set counts, which is why the mask must return to 0 before the next press toggles
  // again.
  input.pointer({VoicePointerEvent::Kind::move, true, 1, kForwardButtonBit});
  input.pointer({VoicePointerEvent::Kind::move, true, 1, kForwardButtonBit | Qt::LeftButton});
  input.pointer({VoicePointerEvent::Kind::up, true, 1, 0});
  EXPECT_EQ(voice.deafenToggles, 1);
  input.pointer({VoicePointerEvent::Kind::down, true, 1, kForwardButtonBit});
  EXPECT_EQ(voice.deafenToggles, 2);
  input.pointer({VoicePointerEvent::Kind::up, true, 1, 0});

  EXPECT_EQ(toggles.beginRecording(), 0);
  input.pointer({VoicePointerEvent::Kind::down, true, 1, kForwardButtonBit});
  // Not taken while recording, so the built-in chord neither mutes nor keeps the key from other
  // handlers.
  EXPECT_FALSE(chord(hid::keyM, Qt::Key_M));
  EXPECT_EQ(voice.deafenToggles, 2);
  EXPECT_EQ(voice.muteToggles, 0);
  toggles.endRecording();
}

TEST_F(ToggleShortcutsTest, TheHostWatchesOnlyRecordedShortcutsAndOnlyInARoom) {
  media.setInUse(true);
  settle();
  EXPECT_TRUE(watcher.host.requests.isEmpty()) << "the built-ins stay in the window";
  const KeyShortcut f9 = key(0x70042);
  ravok::test::await(setting.record(settings::ToggleAction::mute, f9));
  settle();
  ASSERT_EQ(watcher.host.methods(), QStringList{"watch"});
  // Deafen was not recorded, so its built-in chord is missing from the list. F9 without modifiers
  // goes out as code 0x43 with modifiers 0.
  EXPECT_EQ(watcher.host.bindingsOf(0),
            (QVariantList{
                QVariantMap{{"name", "mute"}, {"exact", true}, {"kind", "key"}, {"code", 0x43}, {"modifiers", 0}}}));
  // In the background the host's press toggles once; the window's own press stands back.
  watcher.host.call("pressed", "mute");
  watcher.host.call("released", "mute");
  // The window still takes F9 but leaves the toggling to the host. The count stays at 1 after the
  // host's press, its release and this press.
  EXPECT_TRUE(input.key({ShortcutKeyEvent::Kind::down, 0x70042, Qt::Key_F9, false}));
  settle();
  EXPECT_EQ(voice.muteToggles, 1);
  media.setInUse(false);
  settle();
  EXPECT_EQ(watcher.host.methods(), (QStringList{"watch", "unwatch"}));
}

// --- the keyboard as the event filter reads it ---

TEST(VoiceInputTest, KeyCodesAndTheFilter) {
  // An X keycode is the evdev code plus 8: M is 50 and becomes 58, left Control is 29 and becomes
  // 37. The events sent below use these same numbers.
  EXPECT_EQ(keycodes::usageOfXKeycode(50 + 8), hid::keyM);
  EXPECT_EQ(keycodes::usageOfXKeycode(37), hid::controlLeft);
  EXPECT_EQ(keycodes::set1OfUsage(kControlRight), 0xE01Du);
  EXPECT_EQ(keycodes::set1OfUsage(0x70053), 0xE045u) << "Num Lock is extended";
  EXPECT_EQ(keycodes::set1OfUsage(kLang1), std::nullopt);
  // Looks every row up by its own keys. If two rows shared a usage but differed in evdev code, the
  // lookup could match only one of them and the check would fail for the other.
  for (const keycodes::KeyRow& row : keycodes::kKeyRows) {
    EXPECT_EQ(keycodes::rowOfUsage(row.usage)->evdev, row.evdev) << "one row per usage";
    EXPECT_EQ(keycodes::rowOfEvdev(row.evdev)->set1, row.set1) << "one row per key";
  }

  // Counts the key events that get past the application's event filter, which runs before the
  // window's own handlers.
  class CountingWindow final : public QWindow {
   public:
    int keys = 0;

   protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void keyReleaseEvent(QKeyEvent*) override { ++keys; }
  };
  VoiceInput input;
  input.install();
  CountingWindow window;
  bool take = true;
  QList<ShortcutKeyEvent::Kind> seen;
  Subscription handler = input.addKeyHandler([&](const ShortcutKeyEvent& e) {
    seen.append(e.kind);
    return take && e.usage == hid::keyM;
  });
  // Passes the X keycode as the native scan code, from which the usage is found, and returns
  // whether the key counts as pressed after the event.
  const auto send = [&](QEvent::Type type, int key, quint32 keycode, bool repeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, keycode, 0, 0, QString(), repeat);
    event.setAccepted(false);
    QCoreApplication::sendEvent(&window, &event);
    return input.isPressed(keycodes::usageOfXKeycode(keycode).value_or(0));
  };
  EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_M, 58));
  // X11 reports a held key as pairs of release and press, both flagged as repeats. The flagged
  // release is dropped, so these four events reach the handler as three: down, repeat, up.
  EXPECT_TRUE(send(QEvent::KeyRelease, Qt::Key_M, 58, true)) << "X11's repeat release keeps the key down";
  EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_M, 58, true));
  EXPECT_FALSE(send(QEvent::KeyRelease, Qt::Key_M, 58));
  EXPECT_EQ(seen, (QList<ShortcutKeyEvent::Kind>{ShortcutKeyEvent::Kind::down, ShortcutKeyEvent::Kind::repeat,
                                                 ShortcutKeyEvent::Kind::up}));
  EXPECT_EQ(window.keys, 0) << "a taken key, its repeats and its release reach nobody else";
  // The handler declines every key but M, so Control reaches the window and stays pressed until
  // the keyboard is lost.
  EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Control, 37));
  EXPECT_EQ(window.keys, 1);
  // Clears the pressed keys and also reports an up to the handlers for the held Control, so
  // anything that depends on the key can end.
  input.keyboardLost();
  EXPECT_TRUE(input.pressed().isEmpty());
  EXPECT_EQ(seen.last(), ShortcutKeyEvent::Kind::up);
}

}  // namespace
}  // namespace ravok::roommedia::test
