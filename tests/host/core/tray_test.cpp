// The tray channel on a recording fake of the shell: the tooltip cut, add and modify, the retries
// of a refused add, the re-created taskbar, removal, start with Windows, the window messages it
// takes and leaves, and the end-of-session pump.

#include <gtest/gtest.h>

#include <deque>

#include "channel_fakes.h"
#include "core/tray_channel.h"

namespace ravok::host {
namespace {

using test::FakeMessenger;
using test::Map;

// Windows hands out the number of the "TaskbarCreated" message at run time through
// RegisterWindowMessage, from the range 0xC000 to 0xFFFF, so the channel takes it as a constructor
// argument and cannot rely on a constant.
constexpr uint32_t kTaskbarCreated = 0xC0DE;

// Writes each action of the channel into one log, in order. With shellUp false both the add and
// the modify are refused, as when no taskbar is there to take an icon.
class FakeTray : public TrayOps {
 public:
  std::vector<std::string> log;
  bool shellUp = true;
  bool registryWorks = true;
  // Changes only when the shell accepts a tip, so it holds what the user would see and not what
  // was last asked for.
  std::u16string lastTip;
  uint64_t now = 1000;
  struct Queued {
    Taken kind;
    int exitCode = 0;
    uint64_t at = 0;  // the time it arrives
  };
  // Only the front is ever looked at, so tests have to push messages in order of arrival.
  std::deque<Queued> queue;

  bool AddIcon(const std::u16string& tip) override {
    log.push_back("add");
    if (shellUp) lastTip = tip;
    return shellUp;
  }
  bool ModifyIcon(const std::u16string& tip) override {
    log.push_back("modify");
    if (shellUp) lastTip = tip;
    return shellUp;
  }
  void SetIconVersion4() override { log.push_back("version4"); }
  void DeleteIcon() override { log.push_back("delete"); }
  void StartRetryTimer(uint32_t ms) override { log.push_back("timer " + std::to_string(ms)); }
  void StopRetryTimer() override { log.push_back("stop-timer"); }
  // Narrows the labels unit by unit, which is right for ASCII only. A test with other letters
  // compares the coordinates here and reads the labels from the channel.
  void ShowMenu(const std::u16string& open, const std::u16string& quit, int x, int y) override {
    log.push_back("menu " + std::string(open.begin(), open.end()) + "|" + std::string(quit.begin(), quit.end()) + " " +
                  std::to_string(x) + "," + std::to_string(y));
  }
  void RestoreAndFocus() override { log.push_back("restore"); }
  bool SetStartWithWindows(bool on) override {
    log.push_back(on ? "run-on" : "run-off");
    return registryWorks;
  }
  uint64_t TickMs() override { return now; }
  void WaitForMessages(uint32_t ms) override {
    log.push_back("wait " + std::to_string(ms));
    // Sleeps until the next message arrives or the time is up.
    uint64_t until = now + ms;
    // Wakes early for a message that arrives within the wait. At time 1000 with a wait of 4000 and
    // a message due at 1500, the clock stops at 1500. The max covers a message that is already
    // due: the clock then stays where it is.
    if (!queue.empty() && queue.front().at < until) until = std::max(now, queue.front().at);
    now = until;
  }
  // Hands out a message only once the clock has reached its arrival time. With nothing due it logs
  // nothing and leaves exitCode untouched.
  Taken TakeMessage(int& exitCode) override {
    if (queue.empty() || queue.front().at > now) return Taken::Nothing;
    const Queued next = queue.front();
    queue.pop_front();
    exitCode = next.exitCode;
    log.push_back(next.kind == Taken::Quit ? "took-quit" : "dispatched");
    return next.kind;
  }
  void PostQuit(int exitCode) override { log.push_back("post-quit " + std::to_string(exitCode)); }

  // Returns the log and empties it, so each expectation covers just what happened since the last
  // one.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;

class Tray : public ::testing::Test {
 protected:
  MethodReply Show(const std::string& tooltip, const std::string& open = "Open Ravok",
                   const std::string& quit = "Quit Ravok") {
    // Goes through the messenger like a call from the app, so the channel's registered handler and
    // its argument checks are part of each test.
    return messenger.Call(kTrayChannel, "show", Map({{"tooltip", tooltip}, {"open", open}, {"quit", quit}}));
  }
  std::optional<intptr_t> Message(uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return channel->HandleWindowMessage(message, wparam, lparam);
  }

  FakeMessenger messenger;
  FakeTray ops;
  // Declared last and therefore destroyed first: the channel still uses the messenger and the tray
  // operations while it is torn down.
  std::unique_ptr<TrayChannel> channel = std::make_unique<TrayChannel>(messenger, ops, kTaskbarCreated);
};

// The shell's tooltip field holds 128 UTF-16 units including the terminator, which leaves 127.
// With 126 letters before an emoji, its pair takes units 127 and 128, so a plain cut would leave a
// lone high surrogate; the whole pair goes and 126 units remain. After 125 letters the pair ends
// exactly at 127 and stays.
TEST(TrayTooltip, CutAt127UnitsWithoutHalfAPair) {
  const std::u16string a126(126, u'a');
  const std::u16string emoji = u"\U0001F600";
  const struct {
    const char* name;
    std::u16string tip;
    std::u16string shown;
  } cases[] = {
      {"200 characters", std::u16string(200, u'x'), std::u16string(127, u'x')},
      {"127 fit", std::u16string(127, u'y'), std::u16string(127, u'y')},
      {"a pair across the cut is left out whole", a126 + emoji + u"b", a126},
      {"a pair ending at the cut stays", std::u16string(125, u'a') + emoji + u"b", std::u16string(125, u'a') + emoji},
      {"empty", u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(CutTooltip(c.tip), c.shown) << c.name;
  // The path is quoted because it may contain spaces, which would otherwise split the command
  // line; the switch follows outside the quotes.
  EXPECT_EQ(RunValueData(u"C:\\Program Files\\Ravok\\ravok.exe"), u"\"C:\\Program Files\\Ravok\\ravok.exe\" --hidden");
}

TEST_F(Tray, ShowAddsOnceThenModifiesInPlaceAndTheMenuFollows) {
  EXPECT_TRUE(test::IsSuccess(Show(std::string(200, 'x'))));
  // The version has to be set after each successful add, since it belongs to the icon; a later
  // modify does not need it again.
  EXPECT_EQ(ops.Take(), (Log{"add", "version4"}));
  EXPECT_EQ(ops.lastTip, std::u16string(127, u'x'));

  EXPECT_TRUE(test::IsSuccess(Show("Ravok", "Aç", "Çık")));
  EXPECT_EQ(ops.Take(), (Log{"modify"}));
  // Right click at a point left of the primary display: the anchor's words are signed.
  const uintptr_t anchor = (uintptr_t(uint16_t(300)) << 16) | uint16_t(int16_t(-20));
  // The anchor packs x into the low word and y into the high one. -20 is stored as 0xFFEC, and a
  // reading without the sign would put the menu at 65516.
  EXPECT_EQ(Message(kTrayCallbackMessage, anchor, kIconContextMenu), 0);
  ASSERT_EQ(ops.log.size(), 1u);
  EXPECT_TRUE(ops.log[0].ends_with(" -20,300")) << ops.log[0];
  EXPECT_EQ(channel->openLabel(), u"Aç");
  EXPECT_EQ(channel->quitLabel(), u"Çık");
}

// The shell refuses to add an icon it already has, yet accepts a change to it. The channel
// therefore tries a modify after a refused add, and if that works treats the icon as added,
// including the version call.
TEST_F(Tray, AddFallsBackToModifyForAnIconLeftOver) {
  struct Leftover : FakeTray {
    bool AddIcon(const std::u16string& tip) override {
      FakeTray::AddIcon(tip);
      return false;
    }
  } leftover;
  // This channel registers on the same messenger after the fixture's own, so it takes over the
  // handler and Show reaches it.
  TrayChannel tray(messenger, leftover, kTaskbarCreated);
  Show("Ravok");
  EXPECT_EQ(leftover.Take(), (Log{"add", "modify", "version4"}));
  EXPECT_TRUE(tray.added());
}

// An attempt is an add followed by a modify; when both fail a 2 s timer is started. The limit
// keeps the channel from asking forever when no taskbar ever turns up.
TEST_F(Tray, RefusedAddIsRetriedThirtyTimesTwoSecondsApartThenTheTaskbarBringsItBack) {
  ops.shellUp = false;
  EXPECT_TRUE(test::IsSuccess(Show("Ravok"))) << "the app gets its success however the shell answers";
  EXPECT_EQ(ops.Take(), (Log{"add", "modify", "timer 2000"}));
  // Starts at 1 for the timer that Show set. The ticks below add 29 more, and sending 40 of them
  // proves that the count stops at 30.
  int timers = 1;
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(Message(kWmTimer, kTrayRetryTimer), 0);
    for (const auto& line : ops.Take()) timers += line == "timer 2000";
  }
  EXPECT_EQ(timers, 30);
  EXPECT_EQ(channel->retryCount(), 30);
  EXPECT_FALSE(channel->added());

  // A new taskbar has none of the old icons, so the channel adds its icon at once and sets the
  // retry count back to zero, which allows a full series of retries again.
  ops.shellUp = true;
  EXPECT_EQ(Message(kTaskbarCreated), 0);
  EXPECT_EQ(ops.Take(), (Log{"add", "version4"}));
  EXPECT_EQ(channel->retryCount(), 0);
}

// The tooltip decides whether an icon is brought back: after a removal, or with an empty tooltip,
// a new taskbar causes no add and a late timer tick merely stops the timer.
TEST_F(Tray, NoIconComesBackAfterRemoveOrWithAnEmptyTooltip) {
  Show("Ravok");
  EXPECT_TRUE(test::IsSuccess(messenger.Call(kTrayChannel, "remove", Map({}))));
  EXPECT_EQ(ops.Take(), (Log{"add", "version4", "stop-timer", "delete"}));
  EXPECT_EQ(channel->openLabel(), u"Open Ravok") << "the labels stay";
  Message(kTaskbarCreated);
  Message(kWmTimer, kTrayRetryTimer);
  EXPECT_EQ(ops.Take(), (Log{"stop-timer"})) << "a removed icon is not re-added";

  // An icon shown with an empty tooltip: added once, never again.
  Show("");
  EXPECT_EQ(ops.Take(), (Log{"add", "version4"}));
  ops.shellUp = false;
  Message(kTaskbarCreated);
  Message(kWmTimer, kTrayRetryTimer);
  EXPECT_EQ(ops.Take(), (Log{"stop-timer"}));
  // "remove" with nothing added and no tooltip deletes nothing.
  messenger.Call(kTrayChannel, "remove");
  Message(kTaskbarCreated);
  EXPECT_EQ(ops.Take(), (Log{"stop-timer", "delete"})) << "the empty-tooltip icon was added, so it is deleted";
  messenger.Call(kTrayChannel, "remove");
  EXPECT_EQ(ops.Take(), (Log{"stop-timer"}));
}

// Method names are matched with their case. Arguments that are not a map get "not implemented",
// while a map without a proper bool under "on" gets an error; in both cases nothing is changed.
TEST_F(Tray, CallsAndTheirReplies) {
  const struct {
    const char* method;
    EncodableValue arguments;
    const char* reply;  // "success", "not implemented" or an error
    Log effect;
  } cases[] = {
      {"startWithWindows", Map({{"on", true}}), "success", {"run-on"}},
      {"startWithWindows", Map({{"on", false}}), "success", {"run-off"}},
      {"startWithWindows", Map({{"on", "true"}}), "arguments: startWithWindows takes on", {}},
      {"startWithWindows", Map({}), "arguments: startWithWindows takes on", {}},
      {"startWithWindows", EncodableValue(true), "not implemented", {}},
      {"show", EncodableList{}, "not implemented", {}},
      {"Show", Map({{"tooltip", "x"}}), "not implemented", {}},
      {"hide", Map({}), "not implemented", {}},
  };
  for (const auto& c : cases) {
    const MethodReply reply = messenger.Call(kTrayChannel, c.method, c.arguments);
    const std::string got = test::IsSuccess(reply)          ? "success"
                            : test::IsNotImplemented(reply) ? "not implemented"
                                                            : test::ErrorCode(reply);
    EXPECT_EQ(got, c.reply) << c.method;
    EXPECT_EQ(ops.Take(), c.effect) << c.method;
  }
  // A failed registry write is reported to the app, unlike a refused icon, which the channel keeps
  // to itself and retries.
  ops.registryWorks = false;
  EXPECT_EQ(test::ErrorCode(messenger.Call(kTrayChannel, "startWithWindows", Map({{"on", true}}))),
            "registry: the Run value could not be changed");

  // A tooltip that is no text or not UTF-8 counts as empty; so do the labels.
  messenger.Call(kTrayChannel, "show", Map({{"tooltip", int32_t(5)}, {"open", "\xC3"}}));
  EXPECT_EQ(channel->tooltip(), u"");
  EXPECT_EQ(channel->openLabel(), u"");
}

// An answer of 0 means the message is used up; an empty answer lets it travel on to the next
// handler. Session messages are reported to the app and still passed on.
TEST_F(Tray, WindowMessagesItTakesAndTheSessionEventsItLeaves) {
  EXPECT_EQ(Message(kTrayCallbackMessage, 0, kIconSelect), 0);
  EXPECT_EQ(Message(kTrayCallbackMessage, 0, kIconKeySelect), 0);
  EXPECT_EQ(Message(kTrayCallbackMessage, 0, 0x0200), 0) << "other icon events are consumed too";
  EXPECT_EQ(Message(kWmCommand, kOpenCommand), 0);
  // Three entries for four messages: the two selections and the open command each restore the
  // window, and the mouse event does nothing.
  EXPECT_EQ(ops.Take(), (Log{"restore", "restore", "restore"}));

  EXPECT_EQ(Message(kWmCommand, kQuitCommand), 0);
  EXPECT_FALSE(Message(kWmCommand, (1u << 16) | kQuitCommand)) << "an accelerator's command is not the menu's";
  EXPECT_FALSE(Message(kWmCommand, 0xE503));
  EXPECT_FALSE(Message(kWmTimer, 0xE510)) << "other timers go on";
  EXPECT_FALSE(Message(kWmQueryEndSession));
  EXPECT_FALSE(Message(kWmEndSession, 0));
  // The end-of-session message with a zero wparam says that the shutdown was called off, hence
  // "sessionContinues" after "sessionEnding".
  EXPECT_EQ(messenger.TakeEvents(), (Log{"quitPressed", "sessionEnding", "sessionContinues"}));
  for (const auto& sent : messenger.sent) EXPECT_FALSE(sent.expectsReply);

  ops.queue.push_back({TrayOps::Taken::Dispatched, 0, ops.now + 10});
  EXPECT_FALSE(Message(kWmEndSession, 1)) << "the end of the session goes on to the engine";
  EXPECT_EQ(messenger.TakeEvents(), (Log{"sessionEnds"}));
  // The second wait asks for what is left: the message came after 10 ms, so 4000 - 10 = 3990.
  EXPECT_EQ(ops.Take(), (Log{"wait 4000", "dispatched", "wait 3990"})) << "the pump serves the queue for 4 s";
}

// The pump may serve for 4000 ms from time 1000. The first message comes at 1500, which leaves
// 3500, and the quit at 2000 ends it early. Taking the quit removes it from the queue, so the pump
// posts it again with the same exit code, 3, for the outer message loop to see.
TEST(EndOfSessionPump, AQuitEndsThePumpAndIsPostedAgain) {
  FakeTray ops;
  ops.queue.push_back({TrayOps::Taken::Dispatched, 0, 1500});
  ops.queue.push_back({TrayOps::Taken::Quit, 3, 2000});
  ops.queue.push_back({TrayOps::Taken::Dispatched, 0, 2000});
  RunEndOfSessionPump(ops);
  EXPECT_EQ(ops.Take(), (Log{"wait 4000", "dispatched", "wait 3500", "took-quit", "post-quit 3"}));
  EXPECT_EQ(ops.queue.size(), 1u) << "nothing after the quit is taken";
}

// Destroying the channel is enough to take its icon off the taskbar and to unregister it from the
// messenger, so no call can arrive for a channel that is gone.
TEST_F(Tray, TeardownClearsTheHandlerBeforeRemovingTheIcon) {
  Show("Ravok");
  // Drops the entries of the add, so that the last check sees the teardown alone.
  ops.Take();
  channel.reset();
  EXPECT_EQ(messenger.handlers.count(kTrayChannel), 0u);
  EXPECT_EQ(ops.Take(), (Log{"stop-timer", "delete"}));
}

}  // namespace
}  // namespace ravok::host
