// The tray: its stored choices, the controller's answers to closes and host events, the notice, the
// labels and the start entry over a private channel bus, and the end of the process.

#include <gtest/gtest.h>

#include "core/base/log.h"
#include "core/settings/language.h"
#include "core/storage/store_keys.h"
#include "core/tray/app_tray.h"
#include "core/tray/tray_prefs.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fake_window_manager.h"
#include "support/log_capture.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok::tray;
using namespace ravok::test;

namespace {

// Takes for granted that the fakes answer at once: the task must have ended when it gets here,
// with no event loop run. A task that ended with an exception is ready too, so this checks only
// that it ended. A failed assertion leaves this function but not the calling test.
template <typename T>
void run(QCoro::Task<T> task) {
  ASSERT_TRUE(task.isReady());
}

// --- preferences ---

struct ReadCase {
  // nullopt means that the key is not in the store at all, which is a different case from an empty
  // text.
  std::optional<QString> keep, start, noticed;
  bool keepOn, startOn, noticedOn;
};

// The defaults are on, on and off. Only "false" turns the first two off and only "true" turns the
// third on, so a start value of "0" leaves starting on, and a noticed value of "yes" still counts
// as not noticed.
TEST(TrayPrefsTest, OnlyTheExactTextsTurnAChoiceOverFromItsDefault) {
  const ReadCase cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, true, true, false},
      {"false", "false", "true", false, false, true},
      {"False", "", "True", true, true, false},
      {"true", "0", "yes", true, true, false},
      {" false", "false ", "true ", true, true, false},
  };
  for (const ReadCase& c : cases) {
    FakeSecureStore store;
    if (c.keep) store.set(storage::shell_keys::trayKeepsRunning, *c.keep);
    if (c.start) store.set(storage::shell_keys::trayStartsWithWindows, *c.start);
    if (c.noticed) store.set(storage::shell_keys::trayCloseNoticed, *c.noticed);
    TrayPrefs prefs(store);
    run(prefs.load());
    EXPECT_EQ(prefs.keepsRunning(), c.keepOn) << c.keep.value_or("absent").toStdString();
    EXPECT_EQ(prefs.startsWithWindows(), c.startOn) << c.start.value_or("absent").toStdString();
    EXPECT_EQ(prefs.closeNoticed(), c.noticedOn) << c.noticed.value_or("absent").toStdString();
  }
}

TEST(TrayPrefsTest, AChoiceIsStoredAndWinsOverALoadThatCameLater) {
  FakeSecureStore store;
  store.set(storage::shell_keys::trayKeepsRunning, "true");
  TrayPrefs prefs(store);
  run(prefs.setKeepsRunning(false));
  EXPECT_EQ(store.value(storage::shell_keys::trayKeepsRunning), QStringLiteral("false"));
  run(prefs.load());
  EXPECT_FALSE(prefs.keepsRunning());

  // A choice made while the load reads.
  FakeSecureStore slow;
  slow.set(storage::shell_keys::trayStartsWithWindows, "true");
  TrayPrefs late(slow);
  // From here the store keeps its calls waiting, so the load is under way but has read nothing
  // when the choice is made.
  slow.hold();
  auto loading = late.load();
  auto choosing = late.setStartsWithWindows(false);  // its write queues behind the held reads
  slow.release();
  EXPECT_TRUE(loading.isReady() && choosing.isReady());
  // The read was queued ahead of the write and finds "true". A load that simply took over what it
  // read would undo the choice.
  EXPECT_FALSE(late.startsWithWindows());
  EXPECT_EQ(slow.value(storage::shell_keys::trayStartsWithWindows), QStringLiteral("false"));
}

TEST(TrayPrefsTest, AFailingStoreKeepsTheChoiceForThisRun) {
  FakeSecureStore store;
  store.failAll();
  TrayPrefs prefs(store);
  // The load has to end although its reads fail, and the default stays.
  run(prefs.load());
  EXPECT_TRUE(prefs.keepsRunning());
  run(prefs.setKeepsRunning(false));
  // The choice holds in memory even though the write failed and the store has no such key.
  EXPECT_FALSE(prefs.keepsRunning());
  EXPECT_FALSE(store.contains(storage::shell_keys::trayKeepsRunning));
}

// --- the controller ---

class TrayTest : public ::testing::Test {
 protected:
  // The handler plays the host's side of the channel and records each call as the method, a space
  // and the arguments.
  TrayTest() : choice(store), language(choice, writeThrough, [this] { return systemLocales; }) {
    bus.setHandler(kTrayChannel, ChannelSide::Native, [this](const MethodCall& call) -> QCoro::Task<QVariant> {
      hostCalls << call.method + QLatin1Char(' ') + describe(call.arguments);
      if (hostError)
        throw PlatformException(QStringLiteral("registry"), QStringLiteral("the Run value could not be changed"));
      co_return QVariant();
    });
  }

  // A QVariantMap is sorted by key, so the text does not depend on the order in which the caller
  // filled it: open, quit, tooltip. A call without arguments gives an empty text, which is why
  // "remove " ends in a space.
  static QString describe(const QVariant& arguments) {
    QStringList parts;
    const QVariantMap map = arguments.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) parts << it.key() + '=' + it.value().toString();
    return parts.join(',');
  }

  // Builds the tray at the first call and returns the same one afterwards. `trayAvailable` and
  // `noticeShown` are read at each use, so a test may change them at any time.
  AppTray& tray() {
    if (!tray_) {
      AppTrayServices services;
      services.prefs = &prefs;
      services.language = &language;
      services.window = &window;
      services.trayAvailable = [this] { return trayAvailable; };
      services.closeSocket = [this]() -> QCoro::Task<void> {
        quitSteps << QStringLiteral("socket");
        co_return;
      };
      // Chosen once, when the tray is built: a test must set `noticeAction` before the first call
      // of tray() or start(), or the counting default stays in use.
      services.noticeClose = noticeAction ? noticeAction : [this]() -> QCoro::Task<bool> {
        ++notices;
        co_return noticeShown;
      };
      services.secureStoreIdle = []() -> QCoro::Task<void> { co_return; };
      // Records the code instead of ending the test process, so the code after a quit goes on
      // running and a second exit would show up in the list.
      services.exitProcess = [this](int code) { exitCodes << code; };
      services.clock = &clock;
      services.channel = MethodChannel(kTrayChannel, ChannelSide::App, &bus);
      tray_ = appTray(std::move(services));
    }
    return *tray_;
  }

  // Clears the calls made while starting, so a test sees only what its own steps cause.
  void start() {
    run(prefs.load());
    run(tray().controller().start());
    hostCalls.clear();
  }
  // Sends from the host's side to the app. The assertion demands that the controller has dealt
  // with the event before this returns, so checks can follow directly.
  void hostSays(const QString& method) {
    auto task = bus.send(kTrayChannel, ChannelSide::Native, MethodCall{method, {}});
    ASSERT_TRUE(task.isReady());
  }
  void close() { window.report(lifecycle::WindowEvent::close); }

  FakeClock clock;
  FakeSecureStore store;
  settings::LanguageChoiceService choice;
  settings::LanguageWriteThrough writeThrough;
  QStringList systemLocales{"en-GB"};
  settings::EffectiveLanguage language;
  TrayPrefs prefs{store};
  FakeWindowManager window;
  ChannelMessenger bus;
  QStringList hostCalls;
  bool hostError = false;
  bool trayAvailable = true;
  int notices = 0;
  bool noticeShown = true;
  std::function<QCoro::Task<bool>()> noticeAction;
  QStringList quitSteps;
  QList<int> exitCodes;
  // Declared last and so destroyed first, while the preferences, window and bus it points to still
  // exist.
  std::unique_ptr<AppTray> tray_;
};

// Follows the host calls through the start, a change of the system language and a change of the
// start choice.
TEST_F(TrayTest, StartShowsTheIconInTheLanguageAndSendsTheStartEntry) {
  run(prefs.load());
  run(tray().controller().start());
  EXPECT_EQ(hostCalls, QStringList({"show open=Open Ravok,quit=Quit Ravok,tooltip=Ravok", "startWithWindows on=true"}));
  // Without this the window would close by itself and the controller could not choose between
  // hiding and quitting.
  EXPECT_TRUE(window.preventClose);

  hostCalls.clear();
  systemLocales = {"tr-TR"};
  language.didChangeLocales(systemLocales);
  // A new language sends the labels again but not the start entry, which has no text in it.
  EXPECT_EQ(hostCalls, QStringList{QString::fromUtf8("show open=Ravok'u aç,quit=Ravok'tan çık,tooltip=Ravok")});

  hostCalls.clear();
  run(prefs.setStartsWithWindows(false));
  EXPECT_EQ(hostCalls, QStringList{"startWithWindows on=false"});
}

struct CloseCase {
  const char* name;
  bool keepsRunning;
  QStringList hostEvents;  // before the close
  bool quits;
};

// Joins the tray fixture with the table's parameter, so each row gets a new store, window and bus.
class CloseMatrix : public TrayTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseMatrix, ACloseHidesOrQuits) {
  const CloseCase& c = GetParam();
  // Set before start(), whose load then reads the stored value back.
  run(prefs.setKeepsRunning(c.keepsRunning));
  start();
  for (const QString& event : c.hostEvents) hostSays(event);
  close();
  EXPECT_EQ(tray().controller().quitting(), c.quits);
  EXPECT_EQ(exitCodes, c.quits ? QList<int>{0} : QList<int>{});
  EXPECT_EQ(window.visible, false);  // hidden either way: quitting hides first
  EXPECT_EQ(quitSteps, c.quits ? QStringList{"socket"} : QStringList{});
}

// An announced session end overrules the choice to keep running: "sessionEnding" alone makes the
// close quit, and a later "sessionContinues" takes that back. The name becomes part of the test's
// name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Tray, CloseMatrix,
    ::testing::Values(CloseCase{"keepRunningHides", true, {}, false}, CloseCase{"keepRunningOffQuits", false, {}, true},
                      CloseCase{"endingSessionQuits", true, {"sessionEnding"}, true},
                      CloseCase{"continuedSessionHides", true, {"sessionEnding", "sessionContinues"}, false},
                      CloseCase{"otherHostCallsAreIgnored", true, {"somethingElse"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Three reasons to quit arrive one after another; the socket is closed, the icon removed and the
// exit asked for once.
TEST_F(TrayTest, QuitPressedAndSessionEndsQuitOnce) {
  start();
  hostSays("quitPressed");
  hostSays("sessionEnds");
  close();  // ignored while quitting
  EXPECT_EQ(quitSteps, QStringList{"socket"});
  EXPECT_EQ(exitCodes, QList<int>{0});
  EXPECT_EQ(hostCalls, QStringList{"remove "});
}

TEST_F(TrayTest, TheNoticeIsShownOnceAndRetriedUntilShown) {
  start();
  noticeShown = false;
  close();
  EXPECT_EQ(notices, 1);
  EXPECT_FALSE(prefs.closeNoticed());
  // The close hid the window, so it is shown again before the next one.
  window.show();
  noticeShown = true;
  close();
  EXPECT_EQ(notices, 2);
  EXPECT_TRUE(prefs.closeNoticed());
  EXPECT_EQ(store.value(storage::shell_keys::trayCloseNoticed), QStringLiteral("true"));
  window.show();
  close();
  // Once a notice was shown the stored mark holds further ones back, while the close still hides
  // the window.
  EXPECT_EQ(notices, 2);
  EXPECT_FALSE(window.visible);
}

TEST_F(TrayTest, ClosesDuringANoticeShareIt) {
  // A notice that is still on its way when more closes come.
  std::coroutine_handle<> waiting;
  // An awaitable that always suspends and leaves its handle in the test's variable, so the notice
  // stays open until the test resumes it.
  struct Wait {
    std::coroutine_handle<>* slot;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { *slot = h; }
    void await_resume() const noexcept {}
  };
  noticeAction = [&]() -> QCoro::Task<bool> {
    ++notices;
    Wait wait{&waiting};
    co_await std::move(wait);
    co_return true;
  };
  start();
  close();
  window.show();
  close();
  // The second close finds the first notice still open and starts none of its own. The mark is not
  // set yet, because nothing has been shown so far.
  EXPECT_EQ(notices, 1);
  EXPECT_FALSE(prefs.closeNoticed());
  // exchange empties the variable before resuming, so the same handle cannot be resumed twice. The
  // coroutine runs to its end inside this call, and the mark is set by the next line.
  std::exchange(waiting, nullptr).resume();
  EXPECT_TRUE(prefs.closeNoticed());
}

// With no tray icon there would be nothing to bring a hidden window back, so it is minimized and
// stays in reach. The notice would speak of a tray that is not there.
TEST_F(TrayTest, WithoutASystemTrayACloseMinimizesAndGivesNoNotice) {
  trayAvailable = false;
  start();
  close();
  EXPECT_TRUE(window.visible);
  EXPECT_TRUE(window.minimized);
  EXPECT_EQ(notices, 0);
  EXPECT_FALSE(tray().controller().quitting());
}

TEST_F(TrayTest, AHostWithoutTheHandlerIsIgnoredSilentlyAndErrorRepliesAreLogged) {
  LogCapture log;
  // An empty handler takes the place of the fixture's, so calls to the host find nobody to answer.
  bus.setHandler(kTrayChannel, ChannelSide::Native, {});
  start();
  EXPECT_TRUE(log.lines.isEmpty());

  bus.setHandler(kTrayChannel, ChannelSide::Native, [](const MethodCall&) -> QCoro::Task<QVariant> {
    throw PlatformException(QStringLiteral("registry"), QStringLiteral("the Run value could not be changed"));
    // Never reached, but it makes the lambda a coroutine: the throw then lands in the task and
    // becomes an error reply, not an exception out of the call itself.
    co_return QVariant();
  });
  run(prefs.setStartsWithWindows(false));
  // The line holds the method and the message; the error code "registry" is left out.
  EXPECT_EQ(log.lines, QStringList{"tray startWithWindows failed: the Run value could not be changed"});
}

TEST(EndProcessTest, RemovesTheIconWaitsAtMost5sForTheStoreAndExitsWith0) {
  FakeClock clock;
  ChannelMessenger bus;
  QStringList calls;
  bus.setHandler(kTrayChannel, ChannelSide::Native, [&](const MethodCall& call) -> QCoro::Task<QVariant> {
    calls << call.method;
    co_return QVariant();
  });
  MethodChannelTrayIcon icon(MethodChannel(kTrayChannel, ChannelSide::App, &bus));
  FakeSecureStore store;
  // The held write keeps pendingCalls above zero, so `idle` cannot end until the store is
  // released.
  store.hold();
  auto write = store.write("pending", "value");
  QList<int> codes;
  auto idle = [&]() -> QCoro::Task<void> {
    while (store.pendingCalls() > 0) co_await clock.delay(Millis(100));
  };
  auto ending = endProcess(icon, clock, idle, [&](int code) { codes << code; });
  // The icon goes at once, before any waiting for the store.
  EXPECT_EQ(calls, QStringList{"remove"});
  // 4900 ms is just short of the limit, so no exit yet; the next 100 ms make 5000 and the exit
  // comes although the write is still waiting.
  clock.advance(Millis(4900));
  EXPECT_TRUE(codes.isEmpty());
  clock.advance(Millis(100));
  EXPECT_EQ(codes, QList<int>{0});
  store.release();

  // A queue that empties sooner ends the wait sooner.
  codes.clear();
  store.hold();
  auto second = store.write("pending", "value");
  auto again = endProcess(icon, clock, idle, [&](int code) { codes << code; });
  // The store is let go at 300 ms, and the next 100 ms step lets the poll find the queue empty.
  // The exit has come by 400 ms, far short of 5000.
  clock.advance(Millis(300));
  store.release();
  clock.advance(Millis(100));
  EXPECT_EQ(codes, QList<int>{0});
}

}  // namespace
