// Push-to-talk: the binding rules, the key rule table on the pure function, and the channel on a
// fake of hooks, timers and key states (delivery by generation, poll, hook refresh, releases).

#include <gtest/gtest.h>

#include <set>

#include "channel_fakes.h"
#include "core/push_to_talk.h"

namespace ravok::host {
namespace {

using test::FakeMessenger;
using test::Map;
using Log = std::vector<std::string>;

// Tests push-to-talk in three layers: parsing a binding from the app's map, deciding what one key
// or button event means, and the channel that ties hooks, timers and messages together. The
// decision functions take the bindings, the event and the key states, and report through a poster
// by binding index. In the channel tests OnKey plays the hook and its posts wait in FakeHooks
// until Deliver passes them to HandleWindowMessage, which sends the events to the messenger. Take
// and TakeEvents empty their logs, so each expectation covers only what happened since the last
// one.
constexpr uint32_t kVkX = 0x58, kVkF = 0x46, kVkSpace = 0x20;

struct Keys : KeyStateQuery {
  std::set<uint32_t> down;
  bool IsDown(uint32_t vk) const override { return down.count(vk) > 0; }
};

struct Posts : HookPoster {
  Log log;
  void Post(bool pressed, std::size_t index) override {
    // The number is the binding's position in the list, not its name, which is why the helpers
    // below can give their bindings the same name.
    log.push_back((pressed ? "pressed " : "released ") + std::to_string(index));
  }
};

PushToTalkBinding Key(uint32_t code, uint32_t modifiers, bool exact) {
  PushToTalkBinding b;
  b.name = "k";
  b.code = code;
  b.modifiers = modifiers;
  b.exact = exact;
  return b;
}

PushToTalkBinding Button(uint16_t button) {
  PushToTalkBinding b;
  b.name = "m";
  // This flag alone makes it a mouse binding; OnLowLevelKey has to pass over it, yet it still
  // takes up an index.
  b.isKey = false;
  b.button = button;
  return b;
}

TEST(PushToTalkBindings, ParseBindingRules) {
  const auto key = ParseBinding(Map({{"name", "pushToTalk"},
                                     {"kind", "key"},
                                     {"code", int64_t(0xE01D)},
                                     {"modifiers", int64_t(0x100000005)},
                                     {"exact", true}}));
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->isKey);
  EXPECT_EQ(key->code, 0xE01Du);
  EXPECT_EQ(key->modifiers, 5u) << "a 64-bit mask gives its low 32 bits";
  EXPECT_TRUE(key->exact);
  // The app names the side button and the binding keeps a number: "forward" becomes 2, the same
  // number OnLowLevelButton is given for it further down.
  const auto mouse = ParseBinding(Map({{"name", "mute"}, {"kind", "mouse"}, {"button", "forward"}}));
  ASSERT_TRUE(mouse);
  EXPECT_FALSE(mouse->isKey);
  EXPECT_EQ(mouse->button, 2);
  const auto loose =
      ParseBinding(Map({{"name", "a"}, {"kind", "key"}, {"code", int32_t(30)}, {"modifiers", "1"}, {"exact", 1}}));
  ASSERT_TRUE(loose);
  EXPECT_EQ(loose->modifiers, 0u) << "modifiers of another type give 0";
  EXPECT_FALSE(loose->exact) << "exact only when a bool and true";

  // A wrong name, kind, code or button refuses the binding, while wrong modifiers or a wrong exact
  // only fall back to 0 and false. The code has to be an integer above zero, so 0, -30 and the
  // text "30" all fail.
  const std::pair<const char*, EncodableValue> refused[] = {
      {"not a map", EncodableList{}},
      {"no name", Map({{"kind", "key"}, {"code", int32_t(30)}})},
      {"empty name", Map({{"name", ""}, {"kind", "key"}, {"code", int32_t(30)}})},
      {"no kind", Map({{"name", "a"}, {"code", int32_t(30)}})},
      {"code 0", Map({{"name", "a"}, {"kind", "key"}, {"code", int32_t(0)}})},
      {"code negative", Map({{"name", "a"}, {"kind", "key"}, {"code", int64_t(-30)}})},
      {"code as text", Map({{"name", "a"}, {"kind", "key"}, {"code", "30"}})},
      {"unknown button", Map({{"name", "a"}, {"kind", "mouse"}, {"button", "middle"}})},
      {"unknown kind", Map({{"name", "a"}, {"kind", "pedal"}})},
  };
  for (const auto& [name, value] : refused) EXPECT_FALSE(ParseBinding(value)) << name;
}

TEST(PushToTalkRules, OnLowLevelKeyTable) {
  // One event as the hook sees it. When `downBefore` already holds the event's own key and the
  // event is a press, it is an auto-repeat.
  struct Step {
    std::set<uint32_t> downBefore;  // key states as the hook reads them (this event not yet applied)
    LowLevelKey event;
    Log posts;
  };
  // The steps of a case build on each other. In the exact Ctrl+X case, X pressed with Ctrl and
  // Shift down posts nothing, X going up posts nothing because no press was taken, and X with Ctrl
  // alone then gives "pressed 0". The exact flag also decides two finer points: an exact binding
  // ignores auto-repeats as a start and outlasts the release of its modifier, whereas a loose one
  // may start on a repeat and ends as soon as the modifier goes up.
  const struct {
    const char* name;
    std::vector<PushToTalkBinding> bindings;
    std::vector<Step> steps;
  } cases[] = {
      {"held key: one press, auto-repeat nothing, one release",
       {Key(0x39, 0, false)},
       {{{}, {0x39, kVkSpace, false}, {"pressed 0"}},
        {{kVkSpace}, {0x39, kVkSpace, false}, {}},
        {{kVkSpace}, {0x39, kVkSpace, true}, {"released 0"}}}},
      {"exact Ctrl+X refuses Ctrl+Shift+X, takes Ctrl+X",
       {Key(0x2D, kModCtrl, true)},
       {{{kVkControl, kVkShift}, {0x2D, kVkX, false}, {}},
        {{kVkControl, kVkShift, kVkX}, {0x2D, kVkX, true}, {}},
        {{kVkControl}, {0x2D, kVkX, false}, {"pressed 0"}}}},
      {"not exact Ctrl+X takes Ctrl+Shift+X",
       {Key(0x2D, kModCtrl, false)},
       {{{kVkControl, kVkShift}, {0x2D, kVkX, false}, {"pressed 0"}}}},
      {"not exact Ctrl+F: letting go of Ctrl releases at once",
       {Key(0x21, kModCtrl, false)},
       {{{kVkControl, kVkLControl}, {0x21, kVkF, false}, {"pressed 0"}},
        {{kVkControl, kVkLControl, kVkRControl, kVkF}, {0x1D, kVkLControl, true}, {"released 0"}},
        {{kVkF}, {0x21, kVkF, true}, {}}}},
      {"exact Ctrl+F stays held until F goes up",
       {Key(0x21, kModCtrl, true)},
       {{{kVkControl}, {0x21, kVkF, false}, {"pressed 0"}},
        {{kVkControl, kVkF}, {0x1D, kVkLControl, true}, {}},
        {{kVkF}, {0x21, kVkF, true}, {"released 0"}}}},
      {"exact: X first, then Ctrl, X auto-repeats: nothing",
       {Key(0x2D, kModCtrl, true)},
       {{{kVkX, kVkControl}, {0x2D, kVkX, false}, {}}}},
      {"not exact: an auto-repeat of X after Ctrl went down presses",
       {Key(0x2D, kModCtrl, false)},
       {{{kVkX, kVkControl}, {0x2D, kVkX, false}, {"pressed 0"}}}},
      {"right Ctrl is 0xE01D, left Ctrl is not it",
       {Key(0xE01D, 0, false)},
       {{{}, {0x1D, kVkLControl, false}, {}},
        {{}, {0xE01D, kVkRControl, false}, {"pressed 0"}},
        {{kVkRControl}, {0xE01D, kVkRControl, true}, {"released 0"}}}},
      {"the Windows key counts on either side; other keys going down do nothing",
       {Key(0x2D, kModWin | kModShift, true)},
       {{{kVkRWin, kVkShift}, {0x1E, 0x41, false}, {}}, {{kVkRWin, kVkShift}, {0x2D, kVkX, false}, {"pressed 0"}}}},
      {"an exact binding ignores another key going up",
       {Key(0x2D, kModShift, true)},
       {{{kVkShift}, {0x2D, kVkX, false}, {"pressed 0"}}, {{kVkShift, kVkX}, {0x2A, kVkLShift, true}, {}}}},
      {"two bindings on one key go together in list order; mouse bindings are skipped",
       {Key(0x39, 0, false), Button(1), Key(0x39, 0, false)},
       {{{}, {0x39, kVkSpace, false}, {"pressed 0", "pressed 2"}},
        {{kVkSpace}, {0x39, kVkSpace, true}, {"released 0", "released 2"}}}},
  };
  for (const auto& c : cases) {
    // OnLowLevelKey remembers in the bindings which of them are held, so the const table is copied
    // once per case and the copy is carried through its steps. A copy per step would lose the
    // press that a later release depends on.
    std::vector<PushToTalkBinding> bindings = c.bindings;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      // Key states are rebuilt for each step, since the table lists them in full instead of as
      // changes.
      Keys keys;
      keys.down = c.steps[i].downBefore;
      Posts posts;
      OnLowLevelKey(bindings, c.steps[i].event, keys, posts);
      EXPECT_EQ(posts.log, c.steps[i].posts) << c.name << ", step " << i;
    }
  }
}

TEST(PushToTalkRules, SideButtonsIgnoreModifiers) {
  std::vector<PushToTalkBinding> bindings = {Button(2), Key(0x2D, 0, false), Button(1)};
  Posts posts;
  OnLowLevelButton(bindings, 2, true, posts);
  // A second press while held posts nothing, as with an auto-repeated key.
  OnLowLevelButton(bindings, 2, true, posts);
  // The press also stores the button's virtual key in the binding; Button() did not set one.
  EXPECT_EQ(bindings[0].virtualKey, kVkXButton2);
  OnLowLevelButton(bindings, 2, false, posts);
  // Button 1 was never pressed, so its release is silent, and the key binding at index 1 takes no
  // part in button events.
  OnLowLevelButton(bindings, 1, false, posts);
  EXPECT_EQ(posts.log, (Log{"pressed 0", "released 0"}));
}

// Stands in for the system: it hands out hook ids, logs each operation as a line of text and
// answers key states from a set the tests fill.
class FakeHooks : public PushToTalkOps {
 public:
  Log log;
  std::set<uint32_t> down;
  bool hooksWork = true;
  // Ids count up from 100 with each successful install, so the logs show which hook was removed. A
  // refused install uses up no id.
  HookId next = 100;
  // A post waiting for the message loop. It carries the generation it was posted under, so the
  // channel can tell a stale one after the list has been replaced.
  struct Posted {
    uint32_t message;
    uintptr_t index;
    intptr_t generation;
  };
  std::vector<Posted> posted;

  bool IsDown(uint32_t vk) const override { return down.count(vk) > 0; }
  HookId InstallHook(Hook kind) override {
    const char* name = kind == Hook::Keyboard ? "keyboard" : "mouse";
    if (!hooksWork) {
      log.push_back(std::string("refused ") + name);
      // Zero is the failure answer, which real ids starting at 100 cannot collide with.
      return 0;
    }
    log.push_back(std::string("hook ") + name + " " + std::to_string(next));
    return next++;
  }
  void RemoveHook(HookId hook) override { log.push_back("unhook " + std::to_string(hook)); }
  void StartTimer(uintptr_t id, uint32_t ms) override {
    // Any timer other than the poll is logged as the refresh timer, so a third timer would need
    // its own name here.
    log.push_back((id == kKeyPollTimer ? "poll " : "refresh ") + std::to_string(ms));
  }
  void StopTimer(uintptr_t id) override { log.push_back(id == kKeyPollTimer ? "stop-poll" : "stop-refresh"); }
  void Post(uint32_t message, uintptr_t index, intptr_t generation) override {
    posted.push_back({message, index, generation});
  }
  Log Take() { return std::exchange(log, {}); }
};

class PushToTalk : public ::testing::Test {
 protected:
  EncodableValue Bindings(EncodableList list) { return Map({{"bindings", EncodableValue(std::move(list))}}); }
  EncodableValue KeyMap(const char* name, int32_t code, int32_t modifiers = 0) {
    return Map({{"name", name}, {"kind", "key"}, {"code", code}, {"modifiers", modifiers}});
  }
  // Returns the text of a successful reply; anything else, such as an error or a success without
  // text, becomes "(other)" and cannot be mistaken for "watching" or "failed".
  std::string Watch(EncodableValue arguments) {
    const MethodReply reply = messenger.Call(kPushToTalkChannel, "watch", std::move(arguments));
    const auto* success = std::get_if<ReplySuccess>(&reply);
    return success && success->value.AsString() ? *success->value.AsString() : "(other)";
  }
  // Hands the hook's posts to the channel, as the message loop would.
  void Deliver() {
    // The queue is taken out before the loop, so a post made during handling waits for the next
    // Deliver and does not disturb the iteration.
    for (const auto& p : std::exchange(ops.posted, {})) channel->HandleWindowMessage(p.message, p.index, p.generation);
  }

  // The declaration order matters: members are destroyed in reverse, so the channel goes first,
  // and its teardown still needs both the messenger and the ops.
  FakeMessenger messenger;
  FakeHooks ops;
  std::unique_ptr<PushToTalkChannel> channel = std::make_unique<PushToTalkChannel>(messenger, ops);
};

TEST_F(PushToTalk, WatchInstallsTheHooksItsKindsNeedAndAnswers) {
  EXPECT_EQ(
      Watch(Bindings({KeyMap("pushToTalk", 0x39), Map({{"name", "mute"}, {"kind", "mouse"}, {"button", "forward"}})})),
      "watching");
  // Old timers are stopped before anything is installed, even on the first watch. One key and one
  // mouse binding need both hooks, and the poll timer is not started until something is pressed.
  EXPECT_EQ(ops.Take(), (Log{"stop-refresh", "stop-poll", "hook keyboard 100", "hook mouse 101", "refresh 30000"}));
  EXPECT_EQ(Watch(EncodableValue("no map")), "failed");
  EXPECT_TRUE(ops.Take().empty()) << "arguments that are not a map change nothing";
  EXPECT_EQ(channel->bindings().size(), 2u);

  // Unlike arguments that are not a map, a map with an unusable list clears the earlier bindings.
  // One bad entry refuses the whole list: "b" has code 0, so the good "a" is not watched either.
  const std::pair<const char*, EncodableValue> failing[] = {
      {"no bindings", Map({})},
      {"an empty list", Bindings({})},
      {"not a list", Map({{"bindings", KeyMap("a", 1)}})},
      {"one bad among good", Bindings({KeyMap("a", 0x39), KeyMap("b", 0)})},
  };
  for (const auto& [name, arguments] : failing) {
    EXPECT_EQ(Watch(arguments), "failed") << name;
    EXPECT_TRUE(channel->bindings().empty()) << name << ": nothing stays watched";
  }
  ops.Take();
  ops.hooksWork = false;
  EXPECT_EQ(Watch(Bindings({KeyMap("a", 0x39)})), "failed");
  // The stops appear twice, once before the install and once more when the refused hook makes the
  // channel give up.
  EXPECT_EQ(ops.Take(), (Log{"stop-refresh", "stop-poll", "refused keyboard", "stop-refresh", "stop-poll"}));
  // Unwatching with nothing watched still succeeds, and the call after it shows that method names
  // are case-sensitive.
  EXPECT_TRUE(test::IsSuccess(messenger.Call(kPushToTalkChannel, "unwatch")));
  EXPECT_TRUE(test::IsNotImplemented(messenger.Call(kPushToTalkChannel, "Watch", Bindings({KeyMap("a", 1)}))));
}

TEST_F(PushToTalk, DeliveryByGenerationAndIndexAndThePoll) {
  ASSERT_EQ(Watch(Bindings({KeyMap("pushToTalk", 0x39), KeyMap("mute", 0x32)})), "watching");
  ops.Take();
  // The hook sees the event before the key state changes, so the key is added to `down` only
  // afterwards. In the other order this press would look like an auto-repeat.
  channel->OnKey({0x39, kVkSpace, false});
  ops.down = {kVkSpace};
  Deliver();
  EXPECT_EQ(messenger.TakeEvents(), (Log{"pressed pushToTalk"}));
  // The first delivered press starts the 250 ms poll, which guards against a release the hook does
  // not see.
  EXPECT_EQ(ops.Take(), (Log{"poll 250"}));

  // The key-up never reaches the hook: released at the second poll that finds it up.
  channel->HandleWindowMessage(kWmTimer, kKeyPollTimer, 0);
  ops.down.clear();
  channel->HandleWindowMessage(kWmTimer, kKeyPollTimer, 0);
  EXPECT_TRUE(messenger.TakeEvents().empty()) << "one miss is not enough";
  channel->HandleWindowMessage(kWmTimer, kKeyPollTimer, 0);
  EXPECT_EQ(messenger.TakeEvents(), (Log{"released pushToTalk"}));
  EXPECT_EQ(ops.Take(), (Log{"stop-poll"}));

  // A press posted just before "watch" replaces the list is dropped: the old release goes out, no press.
  channel->OnKey({0x32, 0x4D, false});
  ops.down = {0x4D};
  Deliver();
  messenger.TakeEvents();
  // This press is marked as held but its post is still waiting when the list changes. Delivered by
  // index alone it would come out as "pressed deafen", since index 0 has a new owner; the old
  // generation is what gets it dropped. The app therefore sees a release of pushToTalk without a
  // press before it.
  channel->OnKey({0x39, kVkSpace, false});
  ASSERT_EQ(Watch(Bindings({KeyMap("deafen", 0x39), KeyMap("other", 0x10)})), "watching");
  Deliver();
  EXPECT_EQ(messenger.TakeEvents(), (Log{"released pushToTalk", "released mute"}));

  EXPECT_FALSE(channel->HandleWindowMessage(kWmTimer, 0xE503, 0)) << "other timers go on";
  // The generation is current here, so it is the index that refuses the message: 9 lies outside a
  // list of two.
  EXPECT_EQ(channel->HandleWindowMessage(kKeyPressedMessage, 9, channel->generation()), 0) << "a bad index is dropped";
  EXPECT_TRUE(messenger.TakeEvents().empty());
}

TEST_F(PushToTalk, SuspendAndLockReleaseAndTheMessageGoesOn) {
  ASSERT_EQ(Watch(Bindings({KeyMap("pushToTalk", 0x39), KeyMap("mute", 0x32)})), "watching");
  const std::pair<uint32_t, uintptr_t> releasing[] = {{kWmPowerBroadcast, kPbtApmSuspend},
                                                      {kWmWtsSessionChange, kWtsSessionLock},
                                                      {kWmWtsSessionChange, kWtsConsoleDisconnect},
                                                      {kWmWtsSessionChange, kWtsRemoteDisconnect},
                                                      {kWmWtsSessionChange, kWtsSessionLogoff}};
  // Each round presses both keys again, which also shows that the release in the round before
  // ended only the hold and left the bindings watched.
  for (const auto& [message, wparam] : releasing) {
    channel->OnKey({0x39, kVkSpace, false});
    channel->OnKey({0x32, 0x4D, false});
    Deliver();
    messenger.TakeEvents();
    EXPECT_FALSE(channel->HandleWindowMessage(message, wparam, 0));
    // The releases go out in list order straight from the window message; no Deliver is needed for
    // them.
    EXPECT_EQ(messenger.TakeEvents(), (Log{"released pushToTalk", "released mute"}));
  }
  channel->OnKey({0x39, kVkSpace, false});
  Deliver();
  messenger.TakeEvents();
  // Unlocking and resuming must not end a hold. Only pushToTalk is pressed at this point, so the
  // unwatch below releases that one and sends nothing for mute.
  EXPECT_FALSE(channel->HandleWindowMessage(kWmWtsSessionChange, 0x8 /* unlock */, 0));
  EXPECT_FALSE(channel->HandleWindowMessage(kWmPowerBroadcast, 0x12 /* resume */, 0));
  EXPECT_TRUE(messenger.TakeEvents().empty());
  EXPECT_TRUE(test::IsSuccess(messenger.Call(kPushToTalkChannel, "unwatch")));
  EXPECT_EQ(messenger.TakeEvents(), (Log{"released pushToTalk"}));
}

TEST_F(PushToTalk, HooksAreRefreshedOnlyWhileNothingIsHeldAndTeardownSendsNothing) {
  ASSERT_EQ(Watch(Bindings({KeyMap("pushToTalk", 0x39)})), "watching");
  ops.Take();
  channel->HandleWindowMessage(kWmTimer, kHookRefreshTimer, 0);
  // The new hook goes in before the old one comes out, so there is no gap in which a key event
  // could be missed.
  EXPECT_EQ(ops.Take(), (Log{"hook keyboard 101", "unhook 100"}));
  ops.hooksWork = false;
  channel->HandleWindowMessage(kWmTimer, kHookRefreshTimer, 0);
  // Because the old hook is removed only after a successful install, a refused refresh leaves hook
  // 101 working.
  EXPECT_EQ(ops.Take(), (Log{"refused keyboard"})) << "the old hook stays";
  ops.hooksWork = true;
  channel->OnKey({0x39, kVkSpace, false});
  Deliver();
  ops.Take();
  channel->HandleWindowMessage(kWmTimer, kHookRefreshTimer, 0);
  EXPECT_TRUE(ops.Take().empty()) << "not while a binding is held";

  messenger.TakeEvents();
  // Destroyed while pushToTalk is still held, which makes the missing release event at the end a
  // real check.
  channel.reset();
  // The messenger outlives the channel here, so a handler left behind would lead a later call into
  // a destroyed object.
  EXPECT_EQ(messenger.handlers.count(kPushToTalkChannel), 0u);
  // Hook 101 is the one removed, which confirms that neither the refused refresh nor the skipped
  // one replaced it.
  EXPECT_EQ(ops.Take(), (Log{"unhook 101", "stop-poll", "stop-refresh"}));
  EXPECT_TRUE(messenger.TakeEvents().empty()) << "bindings are dropped without events";
}

}  // namespace
}  // namespace ravok::host
