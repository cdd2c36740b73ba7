// The self-update channel on fakes: the state answer, Idle/Checking/Running with both command
// lines, the busy rule, the delayed answer of a check, every refusal's "why", the retry without job
// breakaway, the signed exit code, and teardown in each state.

#include <gtest/gtest.h>

#include <set>

#include "channel_fakes.h"
#include "core/self_update.h"
#include "core/text_convert.h"

namespace ravok::host {
namespace {

using test::FakeMessenger;
using test::Map;
using Log = std::vector<std::string>;
using State = SelfUpdateChannel::State;

std::string Narrow(const std::u16string& text) { return Utf16ToUtf8(text); }

// Knows the files listed in present and writes lock and unlock lines to the fixture's shared log,
// where they can be ordered against the launcher's lines.
struct FakeFiles : FileLock {
  // Stands for the open file: it counts as locked for as long as this object lives, and the unlock
  // line is written when its owner lets it go.
  struct Held : HeldFile {
    Held(Log& log, std::string path) : log(log), path(std::move(path)) {}
    ~Held() override { log.push_back("unlock " + path); }
    Log& log;
    std::string path;
  };
  std::set<std::u16string> present;
  // Any value but 0 makes each Lock fail with that code, without a log line.
  uint32_t lockError = 0;
  Log& log;
  explicit FakeFiles(Log& log) : log(log) {}
  bool Exists(const std::u16string& path) override { return present.count(path) > 0; }
  Result Lock(const std::u16string& path) override {
    if (lockError) return {nullptr, lockError};
    log.push_back("lock " + Narrow(path));
    return {std::make_unique<Held>(log, Narrow(path)), 0};
  }
};

// Logs each launcher call before answering it, so refused starts and refused watches show up in
// the log too.
struct FakeLauncher : ProcessLauncher {
  std::vector<Started> results;  // one per Start, in order; success when they run out
  bool watchWorks = true;
  Log& log;
  explicit FakeLauncher(Log& log) : log(log) {}
  // The log line keeps the program path and the command line apart and ends with the breakaway
  // choice, so a retry can be told from the first attempt.
  Started Start(const std::u16string& app, const std::u16string& line, bool breakaway) override {
    log.push_back("start " + Narrow(app) + " | " + Narrow(line) + (breakaway ? " | breakaway" : " | in job"));
    // An empty list means success, so a test lists just the failures it wants. After {{false, 5}},
    // for instance, the first start fails and the second works.
    if (results.empty()) return {true, 0};
    const Started next = results.front();
    results.erase(results.begin());
    return next;
  }
  bool WatchExit() override {
    log.push_back(watchWorks ? "watch" : "watch-refused");
    return watchWorks;
  }
  // The two log words separate an ordinary end of the watch from one that waits for a running
  // callback, which matters at teardown.
  void UnwatchExit(bool blocking) override { log.push_back(blocking ? "unwatch-wait" : "unwatch"); }
  void CloseProcess() override { log.push_back("close-process"); }
};

struct FakeVerifier : SignatureVerifier {
  std::optional<Refusal> refusal;
  std::optional<Refusal> Verify(const std::u16string&) override { return refusal; }
};

class SelfUpdate : public ::testing::Test {
 protected:
  SelfUpdate() {
    // The non-ASCII letter is stored as UTF-16 here while setup below is UTF-8, so the file is
    // found only if the channel converts the path correctly.
    files.present = {u"C:\\Users\\ä\\setup-1.0.12.exe"};
    Make();
  }
  // Builds a channel on the same fakes and is called again by the teardown test after the first
  // channel is gone.
  void Make() {
    channel = std::make_unique<SelfUpdateChannel>(
        messenger, SelfUpdateChannel::Ports{files, launcher, verifier,
                                            [this](uint32_t message, uintptr_t w, intptr_t l) {
                                              // Posts are queued and not delivered, so a test
                                              // decides when the channel learns that a check has
                                              // ended.
                                              posts.push_back({message, w, l});
                                            },
                                            [this](std::function<void()> work) {
                                              // Returning false plays a thread that could not be
                                              // created. Otherwise the work is kept until a test
                                              // runs it, which holds the channel in Checking.
                                              if (!workersStart) return false;
                                              workers.push_back(std::move(work));
                                              return true;
                                            },
                                            [] { return std::u16string(u"C:\\Program Files\\Ravok\\ravök.exe"); }});
  }
  // The returned holder stays empty until the channel answers, so a test can look at it before and
  // after the check.
  std::shared_ptr<std::optional<MethodReply>> Install(const std::string& setup, const std::string& log = "") {
    return messenger.CallLater(kSelfUpdateChannel, "install",
                               Map({{"setup", setup}, {"releaseSigner", true}, {"log", log}}));
  }
  // Runs the waiting check workers and hands their posts to the channel, as the main window would.
  void FinishChecks() {
    // The list is emptied before the work runs, so the loop does not walk a vector that is being
    // appended to. The posts come second because the work produces them.
    for (auto& work : std::exchange(workers, {})) work();
    for (auto post : std::exchange(posts, {})) channel->HandleWindowMessage(post.message, post.w, post.l);
  }
  // Turns a reply into one comparable text: "started", the refusal's why, or a bracketed note for
  // a reply of the wrong shape. A started reply that also carries other keys gets its own note and
  // so fails the comparison.
  static std::string Why(const std::optional<MethodReply>& reply) {
    if (!reply) return "(no answer yet)";
    const auto* success = std::get_if<ReplySuccess>(&*reply);
    if (!success || !success->value.AsMap()) return "(not an answer map)";
    const EncodableMap& map = *success->value.AsMap();
    if (*FindKey(map, "started") == EncodableValue(true)) return map.size() == 1 ? "started" : "(started with why)";
    return *FindKey(map, "why")->AsString();
  }

  struct Post {
    uint32_t message;
    uintptr_t w;
    intptr_t l;
  };
  const std::string setup = "C:\\Users\\ä\\setup-1.0.12.exe";
  Log log;
  FakeFiles files{log};
  FakeLauncher launcher{log};
  std::shared_ptr<FakeVerifier> verifier = std::make_shared<FakeVerifier>();
  std::vector<Post> posts;
  std::vector<std::function<void()>> workers;
  bool workersStart = true;
  FakeMessenger messenger;
  // Declared last, so it is destroyed first. Its teardown still writes to log through files and
  // launcher and uses messenger, which all have to be alive then.
  std::unique_ptr<SelfUpdateChannel> channel;
};

TEST_F(SelfUpdate, StateAnswersVersionBuildAsTextAndPath) {
  const MethodReply reply = messenger.Call(kSelfUpdateChannel, "state");
  // The build number is expected as the text "41", not as an integer, and the ö of the path as its
  // two UTF-8 bytes.
  EXPECT_TRUE(test::IsSuccess(reply, Map({{"runningVersion", "1.0.11"},
                                          {"runningBuild", "41"},
                                          {"runningFrom", "C:\\Program Files\\Ravok\\rav\xC3\xB6k.exe"}})));
  EXPECT_TRUE(test::IsSuccess(messenger.Call(kSelfUpdateChannel, "later", Map({{"x", 1}}))));
  // Method names are matched with their letter case, so "State" is not "state".
  EXPECT_TRUE(test::IsNotImplemented(messenger.Call(kSelfUpdateChannel, "State")));
}

TEST_F(SelfUpdate, IdleCheckingRunningAndBackWithBothCommandLines) {
  auto first = Install(setup, "C:\\Users\\ä\\setup.log");
  EXPECT_FALSE(*first) << "answered only when the check ends";
  EXPECT_EQ(channel->state(), State::Checking);
  // The busy answer comes at once, without a second worker, while the first call remains open.
  EXPECT_EQ(Why(*Install(setup)), "Setup runs already");
  EXPECT_TRUE(test::IsSuccess(messenger.Call(kSelfUpdateChannel, "later")));
  EXPECT_EQ(channel->state(), State::Checking) << "neither a busy refusal nor later touches the check";

  FinishChecks();
  EXPECT_EQ(Why(*first), "started");
  EXPECT_EQ(channel->state(), State::Running);
  // The file stays locked from before the check until after the start and the watch, so unlock has
  // to be the last entry. The path is quoted in the command line but bare as the program name.
  EXPECT_EQ(log, (Log{"lock " + setup,
                      "start " + setup + " | \"" + setup +
                          "\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /LOG=\"C:\\Users\\ä\\setup.log\" | breakaway",
                      "watch", "unlock " + setup}));
  log.clear();

  EXPECT_EQ(Why(*Install(setup)), "Setup runs already");
  EXPECT_TRUE(log.empty()) << "the running installer is left alone";
  // The exit code arrives unsigned in w and is sent as a signed 32-bit number: 0xC0000005 is
  // 3221225477, and less 4294967296 that is -1073741819.
  EXPECT_EQ(channel->HandleWindowMessage(kSetupEndedMessage, 0xC0000005u, 0), 0);
  EXPECT_EQ(messenger.TakeEvents(), (Log{"setupEnded -1073741819"}));
  // The installer has already ended, so the watch is dropped without waiting, and before the
  // process is closed.
  EXPECT_EQ(log, (Log{"unwatch", "close-process"}));
  EXPECT_EQ(channel->state(), State::Idle);
  log.clear();

  // A second full round shows that the end of the first left nothing behind that blocks a new
  // install.
  auto second = Install(setup);
  FinishChecks();
  EXPECT_EQ(Why(*second), "started");
  EXPECT_EQ(log.at(1), "start " + setup + " | \"" + setup + "\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART | breakaway")
      << "an empty log path drops the log switch";
}

TEST_F(SelfUpdate, RefusalsAnswerWhyAndKeepNothing) {
  EXPECT_EQ(Why(*messenger.CallLater(kSelfUpdateChannel, "install", EncodableList{})),
            "install takes {setup, releaseSigner, log}");
  EXPECT_EQ(Why(*messenger.CallLater(kSelfUpdateChannel, "install", Map({{"releaseSigner", true}}))), "no Setup at ");
  EXPECT_EQ(Why(*Install("C:\\gone.exe")), "no Setup at C:\\gone.exe");
  // A lone 0xC3 starts a two-byte sequence that never ends, so the conversion fails and the
  // message names an empty path.
  EXPECT_EQ(Why(*Install("\xC3")), "no Setup at ") << "a path that is not UTF-8 is no path";
  files.lockError = 32;
  EXPECT_EQ(Why(*Install(setup)), "Setup could not be opened (error 32)");
  files.lockError = 0;
  EXPECT_EQ(channel->state(), State::Idle);

  // The refusal arrives only after the worker has run, so unlike the earlier ones it has to undo a
  // lock and leave Checking.
  verifier->refusal = MakeRefusal(kRefusedName, u"signed by CN=Another, not the Release signer");
  auto refused = Install(setup);
  FinishChecks();
  EXPECT_EQ(Why(*refused), "Setup is not the Release signer's (name: signed by CN=Another, not the Release signer)");
  EXPECT_EQ(log, (Log{"lock " + setup, "unlock " + setup})) << "not started, and its file is unlocked";
  EXPECT_EQ(channel->state(), State::Idle);
  verifier->refusal.reset();

  log.clear();
  // Error 2 is not the access-denied code and must not cause a retry. A second start would find
  // the list empty, succeed, and answer "started" instead.
  launcher.results = {{false, 2}};
  auto failed = Install(setup);
  FinishChecks();
  EXPECT_EQ(Why(*failed), "Setup did not start (error 2)");
  EXPECT_EQ(channel->state(), State::Idle);

  // The file is already locked when the worker is refused, so the channel has to answer and return
  // to Idle itself, as no check message will come.
  workersStart = false;
  EXPECT_EQ(Why(*Install(setup)), "Setup could not be checked (no worker thread)");
  EXPECT_EQ(channel->state(), State::Idle);
  EXPECT_TRUE(messenger.TakeEvents().empty());
}

TEST_F(SelfUpdate, AJobWithoutBreakawayStartsTheSecondTimeInsideIt) {
  // Just the first start fails. The second finds the list empty and succeeds.
  launcher.results = {{false, kErrorAccessDenied}};
  auto inJob = Install(setup);
  FinishChecks();
  EXPECT_EQ(Why(*inJob), "started");
  // Entry 0 is the lock, so entries 1 and 2 are the two attempts.
  EXPECT_TRUE(log.at(1).ends_with("| breakaway"));
  EXPECT_TRUE(log.at(2).ends_with("| in job"));
  channel->HandleWindowMessage(kSetupEndedMessage, 0, 0);
  EXPECT_EQ(messenger.TakeEvents(), (Log{"setupEnded 0"}));

  log.clear();
  // Both attempts fail with different codes, which shows which of the two is reported.
  launcher.results = {{false, kErrorAccessDenied}, {false, 1450}};
  auto neither = Install(setup);
  FinishChecks();
  EXPECT_EQ(Why(*neither), "Setup did not start (error 1450)") << "the error of the last attempt";

  log.clear();
  launcher.watchWorks = false;
  auto unwatched = Install(setup);
  FinishChecks();
  EXPECT_EQ(Why(*unwatched), "started");
  EXPECT_EQ(channel->state(), State::Idle) << "no wait: no setupEnded will follow, so the channel is free";
  // The installer was started but cannot be waited for, so its process is closed straight away.
  // The positions count from the end, and one more entry follows these two.
  EXPECT_EQ(log.at(log.size() - 3), "watch-refused");
  EXPECT_EQ(log.at(log.size() - 2), "close-process");
}

TEST_F(SelfUpdate, AStrayCheckMessageAndTeardownInEachState) {
  // No check is open, so the message is taken as handled and changes nothing. An unknown message,
  // on the next line, gives an empty result, which leaves it to the window.
  EXPECT_EQ(channel->HandleWindowMessage(kSetupCheckedMessage, 0, 0), 0);
  EXPECT_FALSE(channel->HandleWindowMessage(kSetupCheckedMessage + 10, 0, 0));

  // Closing the window mid-check: no answer, the file let go, and the worker finishes on its own.
  auto pending = Install(setup);
  channel.reset();
  EXPECT_EQ(log, (Log{"lock " + setup, "unlock " + setup}));
  EXPECT_EQ(messenger.handlers.count(kSelfUpdateChannel), 0u);
  // The channel no longer exists when this work runs, so the work may use only what it holds
  // itself and must not reach back into the channel.
  for (auto& work : std::exchange(workers, {})) work();
  EXPECT_EQ(posts.size(), 1u) << "its post goes to a window that is gone";
  EXPECT_FALSE(*pending);

  // Teardown while the installer runs waits for the exit callback, then closes the process.
  posts.clear();
  log.clear();
  Make();
  auto running = Install(setup);
  FinishChecks();
  ASSERT_EQ(channel->state(), State::Running);
  log.clear();
  channel.reset();
  // The blocking form is needed here because an exit callback could otherwise still run against a
  // channel that is being destroyed.
  EXPECT_EQ(log, (Log{"unwatch-wait", "close-process"}));
  EXPECT_TRUE(messenger.TakeEvents().empty()) << "a running installer is not ended and nothing is sent";
}

}  // namespace
}  // namespace ravok::host
