// The start roads on a recording fake of the system in virtual time: every exit code, the waits
// they take, and what reaches the running instance.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/start_roads.h"
#include "core/text_convert.h"

namespace ravok::host {
namespace {

using Open = ProcessOps::OpenResult;
using MutexError = ProcessOps::MutexError;

// The system as one start sees it. Times are virtual milliseconds; nothing sleeps for real.
class FakeSystem : public ProcessOps, public FirstInstanceOps {
 public:
  // The single clock of a test: every wait or sleep in the fake moves it forward and nothing else
  // does, so its value after RunStart is the total time the start spent waiting.
  uint64_t now = 0;
  std::vector<std::string> calls;

  // By default the mutex already exists and a handle to it was given, so a test that leaves this
  // alone describes a later start beside a running instance. First-start tests set
  // MutexError::None.
  MutexCreation creation{true, MutexError::AlreadyExists};
  // The default 0 makes the window visible on the first look. An empty value means it never
  // appears, which drives the search to its last try.
  std::optional<uint64_t> windowAt = 0;  // when the running window can be found
  std::optional<uint64_t> otherEndsAt;   // when the running instance gives up the mutex
  bool abandoned = false;
  std::optional<std::u16string> ownPath = u"C:\\Apps\\Ravok\\ravok.exe";
  Open open = Open::Opened;
  std::optional<std::u16string> image = u"c:\\apps\\ravok\\RAVOK.EXE";
  // Counted from the moment the quit command is posted, not from the start of the test.
  std::optional<uint64_t> quitTakes = 500;  // how long the instance takes to quit; empty: never
  bool killWorks = true;
  bool windowOpens = true;

  MutexCreation CreateInstanceMutex() override { return Log("create-mutex"), creation; }
  // Jumps straight to the moment the other instance lets go if that falls within the wait,
  // otherwise uses up the whole wait. With otherEndsAt at 1250, a wait of 100 ms begun at 1200
  // ends at 1250 and not at 1300. The max keeps the clock from running backwards when that moment
  // has already passed.
  WaitResult WaitForMutex(uint32_t ms) override {
    if (otherEndsAt && now + ms >= *otherEndsAt) {
      now = std::max(now, *otherEndsAt);
      Log("mutex-taken");
      return abandoned ? WaitResult::Abandoned : WaitResult::Acquired;
    }
    now += ms;
    return WaitResult::Timeout;
  }
  void Sleep(uint32_t ms) override { now += ms; }
  void ReleaseMutex() override { Log("release-mutex"); }
  void CloseMutex() override { Log("close-mutex"); }
  // Leaves no entry in calls, so the exact call lists below stay the same however many times the
  // window is looked for. Zero means no window.
  WindowId FindMainWindow() override { return windowAt && now >= *windowAt ? 0x1234 : 0; }
  std::optional<std::u16string> OwnProgramPath() override { return ownPath; }
  // The comma operator logs first and then yields the configured result, which keeps the override
  // to one line.
  OpenResult OpenWindowProcess(WindowId) override { return Log("open-process"), open; }
  std::optional<std::u16string> ProcessImagePath() override { return image; }
  bool SamePath(const std::u16string& a, const std::u16string& b) override { return EqualsIgnoringAsciiCase(a, b); }
  // Sets the end of the process relative to now. With quitTakes empty, endsAt stays unset and
  // WaitForProcess times out until TerminateProcess sets it.
  void PostQuitCommand(WindowId) override {
    Log("post-quit");
    if (quitTakes) endsAt = now + *quitTakes;
  }
  // True once the process has ended within the wait, with the clock set to that moment; false
  // after the full wait. It follows the same pattern as WaitForMutex.
  bool WaitForProcess(uint32_t ms) override {
    if (endsAt && now + ms >= *endsAt) {
      now = std::max(now, *endsAt);
      return true;
    }
    now += ms;
    return false;
  }
  // A killed process still needs 20 ms to go, so the wait after it shows up in the elapsed time:
  // 30000 + 20 = 30020 in the terminated row. With killWorks false endsAt is left as it was.
  void TerminateProcess() override {
    Log("terminate");
    if (killWorks) endsAt = now + 20;
  }
  void CloseProcess() override { Log("close-process"); }
  void SendAppLink(WindowId, const std::u16string& link) override { Log("link " + Utf16ToUtf8(link)); }
  void RestoreAndFocus(WindowId) override { Log("raise"); }

  void SetAppUserModelId() override { Log("aumid"); }
  void RegisterUrlProtocol() override { Log("url-protocol"); }
  void AttachConsole() override { Log("console"); }
  void InitializeCom() override { Log("com"); }
  void StartEndpointWatcher() override { Log("watcher-start"); }
  // Keeps the project before reporting success or failure, so a test can inspect what the window
  // would have been opened with.
  bool OpenMainWindow(const EngineProject& project, bool hidden) override {
    Log(std::string("open-window") + (hidden ? " hidden" : ""));
    project_ = project;
    return windowOpens;
  }
  void RunMessageLoop() override { Log("loop"); }
  void StopEndpointWatcher() override { Log("watcher-stop"); }
  void UninitializeCom() override { Log("com-end"); }
  void DestroyMainWindow() override { Log("destroy-window"); }

  // Compares whole entries. An entry that carries data, such as "link ..." or "open-window
  // hidden", is found only by its full text.
  bool Called(const std::string& name) const { return std::find(calls.begin(), calls.end(), name) != calls.end(); }
  EngineProject project_;

 private:
  void Log(std::string call) { calls.push_back(std::move(call)); }
  std::optional<uint64_t> endsAt;
};

// Takes UTF-8 literals and converts them to UTF-16, the form in which RunStart and
// ParseStartOptions receive the command line.
std::vector<std::u16string> Args(std::initializer_list<const char*> args) {
  std::vector<std::u16string> out;
  for (const char* a : args) out.push_back(Utf8ToUtf16(a));
  return out;
}

// One start: setUp changes the default fake, then both the exit code and the virtual time have to
// match. The time tells apart roads that share an exit code, such as a quit that succeeded at once
// and one that needed termination.
struct Row {
  const char* outcome;
  std::vector<std::u16string> args;
  std::function<void(FakeSystem&)> setUp;
  int exitCode;
  uint64_t elapsedMs;
};

TEST(StartRoads, EveryExitCodeRow) {
  const auto quit = Args({"--quit"});
  const auto plain = Args({});
  // The times follow from the waits. Fifty tries have 49 gaps of 100 ms between them and no wait
  // after the last, hence 4900. A quit gets 30000 ms before termination and 5000 ms after it,
  // hence 35000 when even the kill has no effect. A process that needs 29999 ms still ends inside
  // the first wait and is not terminated.
  const Row rows[] = {
      {"first instance: window could not be opened", plain,
       [](FakeSystem& s) {
         s.creation = {true, MutexError::None}, s.windowOpens = false;
       },
       1, 0},
      {"first instance: message loop ended", plain,
       [](FakeSystem& s) {
         s.creation = {true, MutexError::None};
       },
       0, 0},
      {"first instance: mutex could not be created at all", plain,
       [](FakeSystem& s) {
         s.creation = {false, MutexError::Other};
       },
       0, 0},
      {"hand-over: window found", Args({"ravok:invite/abc"}), [](FakeSystem& s) { s.windowAt = 300; }, 0, 300},
      {"hand-over: no window within 50 tries", plain, [](FakeSystem& s) { s.windowAt.reset(); }, 0, 4900},
      {"hand-over: mutex denied, no window", plain,
       [](FakeSystem& s) {
         s.creation = {false, MutexError::AccessDenied}, s.windowAt.reset();
       },
       0, 4900},
      {"quit: no other instance", quit,
       [](FakeSystem& s) {
         s.creation = {true, MutexError::None};
       },
       0, 0},
      {"quit: the other ended during the search", quit,
       [](FakeSystem& s) { s.windowAt.reset(), s.otherEndsAt = 700, s.abandoned = true; }, 0, 700},
      {"quit: no window within 50 tries", quit, [](FakeSystem& s) { s.windowAt.reset(); }, 1, 4900},
      {"quit: own path unavailable", quit, [](FakeSystem& s) { s.ownPath.reset(); }, 1, 0},
      {"quit: process ended before it was opened", quit, [](FakeSystem& s) { s.open = Open::Ended; }, 0, 0},
      {"quit: process cannot be opened", quit, [](FakeSystem& s) { s.open = Open::Refused; }, 1, 0},
      {"quit: image path unavailable", quit, [](FakeSystem& s) { s.image.reset(); }, 1, 0},
      {"quit: window of another program", quit, [](FakeSystem& s) { s.image = u"C:\\Other\\ravok.exe"; }, 0, 0},
      {"quit: ended within 30 s", quit, [](FakeSystem& s) { s.quitTakes = 29999; }, 0, 29999},
      {"quit: terminated, ended within 5 s", quit, [](FakeSystem& s) { s.quitTakes.reset(); }, 0, 30020},
      {"quit: still running 5 s after termination", quit,
       [](FakeSystem& s) { s.quitTakes.reset(), s.killWorks = false; }, 1, 35000},
  };
  for (const Row& row : rows) {
    // A fresh fake for each row, since the clock, the call list and the end of the process would
    // otherwise carry over to the next.
    FakeSystem system;
    row.setUp(system);
    // The same object is passed twice because it plays both the process operations and those of
    // the first instance; one list then records the order across the two.
    EXPECT_EQ(RunStart(row.args, system, system), row.exitCode) << row.outcome;
    EXPECT_EQ(system.now, row.elapsedMs) << row.outcome;
    // A mutex handle that was given is always closed, and released only when this start owned it.
    if (system.creation.hasHandle && row.exitCode != 1) {
      // Rows that exit with 1 are left out because a first start whose window fails ends without
      // closing its mutex, as FailedWindowLeavesTheRestToTheEndOfTheProcess pins down.
      EXPECT_TRUE(system.Called("close-mutex")) << row.outcome;
    }
  }
}

// Four quits with different neighbours. A window of the same program gets the quit command; one of
// another program is opened for the check, closed again and otherwise left alone, and the start
// still succeeds because there is nothing of its own to end.
TEST(StartRoads, QuitPostsOnlyToTheSameProgramAndClosesWhatItOpened) {
  FakeSystem same;
  // The quit switch wins over the other two arguments: no link is sent, nothing is raised and no
  // window is opened.
  EXPECT_EQ(RunStart(Args({"--quit", "--hidden", "ravok:x"}), same, same), 0);
  // The list has no release-mutex, because the running instance owns the mutex and this start only
  // holds a handle to it.
  EXPECT_EQ(same.calls,
            (std::vector<std::string>{"create-mutex", "open-process", "post-quit", "close-process", "close-mutex"}));

  FakeSystem stubborn;
  // An instance that never reacts to the quit command has to be terminated after the wait. The
  // upper-case switch also shows that case does not matter.
  stubborn.quitTakes.reset();
  EXPECT_EQ(RunStart(Args({"--QUIT"}), stubborn, stubborn), 0);
  EXPECT_TRUE(stubborn.Called("terminate"));

  FakeSystem stranger;
  stranger.image = u"C:\\Stranger\\ravok.exe";
  EXPECT_EQ(RunStart(Args({"--quit"}), stranger, stranger), 0);
  EXPECT_FALSE(stranger.Called("post-quit"));
  EXPECT_TRUE(stranger.Called("close-process"));

  FakeSystem nothing;
  // A newly created mutex belongs to this start, so it has to be released before its handle is
  // closed.
  nothing.creation = {true, MutexError::None};
  EXPECT_EQ(RunStart(Args({"--quit"}), nothing, nothing), 0);
  EXPECT_EQ(nothing.calls, (std::vector<std::string>{"create-mutex", "release-mutex", "close-mutex"}))
      << "nothing running: the mutex is given back at once";
}

// A hand-over ends with 0 even when nothing could be passed on. The link and the raise go out only
// after the image path of the window's process has matched this program's own path; if either path
// cannot be read, that counts as no match and the link stays here.
TEST(StartRoads, HandOverReachesOnlyTheSameProgram) {
  struct Case {
    const char* name;
    std::vector<std::u16string> args;
    std::function<void(FakeSystem&)> setUp;
    std::vector<std::string> expected;  // what reached the running instance
  };
  const Case cases[] = {
      {"link and raise", Args({"RAVOK:invite/abc"}), nullptr, {"link RAVOK:invite/abc", "raise"}},
      {"hidden: nothing is raised", Args({"--hidden"}), nullptr, {}},
      {"link with a second argument is no link", Args({"ravok:invite/abc", "x"}), nullptr, {"raise"}},
      {"another program's window",
       Args({"ravok:invite/abc"}),
       [](FakeSystem& s) { s.image = u"C:\\Users\\me\\Downloads\\ravok.exe"; },
       {}},
      {"process unreadable", Args({"ravok:invite/abc"}), [](FakeSystem& s) { s.image.reset(); }, {}},
      {"own path unavailable", Args({"ravok:invite/abc"}), [](FakeSystem& s) { s.ownPath.reset(); }, {}},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    // Cases that keep the defaults pass nullptr, which makes an empty std::function; calling that
    // would throw std::bad_function_call.
    if (c.setUp) c.setUp(system);
    EXPECT_EQ(RunStart(c.args, system, system), 0) << c.name;
    // Keeps just the two calls that act on the other instance, so the expectations do not depend
    // on the mutex and process bookkeeping around them.
    std::vector<std::string> reached;
    for (const auto& call : system.calls) {
      if (call.starts_with("link ") || call == "raise") reached.push_back(call);
    }
    EXPECT_EQ(reached, c.expected) << c.name;
    EXPECT_FALSE(system.Called("open-window")) << c.name;
  }
}

// Without a window to find, the search goes on until the mutex falls to this start, which then
// runs the full life of a first instance.
TEST(StartRoads, LaterStartBecomesFirstWhenTheRunningOneEndsDuringTheSearch) {
  FakeSystem system;
  system.windowAt.reset();
  system.otherEndsAt = 1250;
  EXPECT_EQ(RunStart(Args({"ravok:invite/abc"}), system, system), 0);
  // 1250 lies between two tries on purpose: the exact value shows that the start was waiting on
  // the mutex and woke when it was freed, instead of sleeping out the interval to 1300.
  EXPECT_EQ(system.now, 1250u);
  // Shutdown mirrors start-up: the endpoint watcher stops before COM is uninitialized. The mutex
  // is given back before the window is destroyed.
  EXPECT_EQ(system.calls, (std::vector<std::string>{"create-mutex", "mutex-taken", "aumid", "url-protocol", "console",
                                                    "com", "watcher-start", "open-window", "loop", "watcher-stop",
                                                    "com-end", "release-mutex", "close-mutex", "destroy-window"}));
  // A first start's link reaches the app among the entry arguments.
  EXPECT_EQ(system.project_.entryArguments, (std::vector<std::string>{"ravok:invite/abc"}));
}

// When the window cannot be opened there is no message loop, and the watcher, COM and the mutex
// are not wound down. Only destroy-window is still called, and the exit code is 1.
TEST(StartRoads, FailedWindowLeavesTheRestToTheEndOfTheProcess) {
  FakeSystem system;
  system.creation = {true, MutexError::None};
  system.windowOpens = false;
  EXPECT_EQ(RunStart(Args({"--hidden"}), system, system), 1);
  EXPECT_EQ(system.calls, (std::vector<std::string>{"create-mutex", "aumid", "url-protocol", "console", "com",
                                                    "watcher-start", "open-window hidden", "destroy-window"}));
}

// A switch must match a whole argument, ignoring ASCII case, and may stand anywhere, so
// "--hiddenx" and "--quit=1" are neither. A link counts only as the sole argument and keeps the
// spelling it was typed with; the bare scheme "ravok:" is accepted too.
TEST(StartOptions, SwitchesAndLinks) {
  struct Case {
    std::vector<std::u16string> args;
    bool quit, hidden;
    const char* link;
  };
  const Case cases[] = {
      {Args({}), false, false, nullptr},
      {Args({"--Hidden"}), false, true, nullptr},
      {Args({"x", "--HIDDEN", "y"}), false, true, nullptr},
      {Args({"--hiddenx", "--quit=1"}), false, false, nullptr},
      {Args({"--quit", "--hidden"}), true, true, nullptr},
      {Args({"ravok:invite/abc"}), false, false, "ravok:invite/abc"},
      {Args({"RaVoK:bot/helper"}), false, false, "RaVoK:bot/helper"},
      {Args({"ravok:invite/abc", "--hidden"}), false, true, nullptr},
      {Args({"ravokinvite/abc"}), false, false, nullptr},
      {Args({"https://ravok.app/i/abc"}), false, false, nullptr},
      {Args({"ravok:"}), false, false, "ravok:"},
  };
  for (const Case& c : cases) {
    const auto options = ParseStartOptions(c.args);
    // Names the case in failure messages by its first argument; the empty case needs its own
    // label, as there is no element 0 to read.
    const std::string line = c.args.empty() ? "(none)" : Utf16ToUtf8(c.args[0]);
    EXPECT_EQ(options.quit, c.quit) << line;
    EXPECT_EQ(options.hidden, c.hidden) << line;
    EXPECT_EQ(options.link.has_value(), c.link != nullptr) << line;
    // Both sides are checked so that a missing link is reported by the expectation above instead
    // of dereferencing an empty optional here.
    if (c.link && options.link) {
      EXPECT_EQ(Utf16ToUtf8(*options.link), c.link);
    }
  }
}

TEST(StartOptions, EngineProjectCarriesEveryArgumentAsUtf8) {
  // The third argument is a lone high surrogate, which has no UTF-8 form. It becomes an empty
  // string instead of being dropped, so the arguments after it would keep their positions. U+00E7
  // becomes the two bytes C3 A7.
  const auto project = MakeEngineProject({u"--hidden", u"ravok:invite/\u00E7", std::u16string(1, char16_t(0xD800))});
  EXPECT_EQ(project.assetsPath, u"data\\app_assets");
  EXPECT_EQ(project.icuDataPath, u"data\\icudtl.dat");
  EXPECT_EQ(project.appLibraryPath, u"data\\app.so");
  EXPECT_EQ(project.entryArguments, (std::vector<std::string>{"--hidden", "ravok:invite/\xC3\xA7", ""}));
}

}  // namespace
}  // namespace ravok::host
