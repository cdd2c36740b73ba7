// The notification session with a fake push provider on the fake clock: the local layer alone as on
// this desktop, then the push layer's token sync, refreshes, stops and sign-out clean-up.
#include <gtest/gtest.h>

#include "core/base/completer.h"
#include "features/notifications/notification_service.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/task_helpers.h"

namespace ravok::notifications {
namespace {

using test::await;

// Writes each call into one list with a word for its kind, so a test can check in a single
// comparison what was handled, in which order and how often.
class FakeResponses final : public NotificationResponses {
 public:
  void initialize() override { ++initialized; }
  std::optional<ToastActivation> launchResponse() override { return launch; }
  QCoro::Task<void> handleNotificationResponse(ToastActivation activation) override {
    handled << "toast " + activation.payload;
    co_return;
  }
  QCoro::Task<void> handleForeground(PushData push) override {
    handled << "foreground " + push.value("conv_id");
    co_return;
  }
  QCoro::Task<void> handleMessageOpen(PushData push) override {
    handled << "opened " + push.value("conv_id");
    co_return;
  }
  int initialized = 0;
  std::optional<ToastActivation> launch;
  QStringList handled;
};

// Stands in for the push service. Each counter goes up before the call can be held, so a test can
// see that a call has begun while it is still waiting.
class FakeProvider final : public PushProvider {
 public:
  QCoro::Task<std::optional<QString>> token() override {
    ++fetches;
    // While a hold is set, the token is whatever the test completes it with, not the current one.
    if (holdFetch) co_return co_await holdFetch->wait();
    co_return std::optional<QString>(current);
  }
  QCoro::Task<void> deleteToken() override {
    ++deletions;
    if (holdDeletion) co_await holdDeletion->wait();
  }
  QCoro::Task<void> requestPermission() override {
    ++permissions;
    co_return;
  }
  QCoro::Task<std::optional<PushData>> initialMessage() override { co_return initial; }
  Subscription onTokenRefresh(std::function<void(const QString&)> l) override { return refreshes.listen(std::move(l)); }
  Subscription onForegroundMessage(std::function<void(const PushData&)> l) override {
    return foreground.listen(std::move(l));
  }
  Subscription onMessageOpened(std::function<void(const PushData&)> l) override { return opened.listen(std::move(l)); }

  QString current = "tok-1";
  std::optional<PushData> initial;
  std::shared_ptr<Completer<std::optional<QString>>> holdFetch;
  std::shared_ptr<Completer<void>> holdDeletion;
  int fetches = 0, deletions = 0, permissions = 0;
  Broadcast<QString> refreshes;
  Broadcast<PushData> foreground, opened;
};

class NotificationServiceTest : public ::testing::Test {
 protected:
  // The parts point at the fixture's members and their callbacks capture it, so the service must
  // not outlive the test; each test keeps it in a local variable. The flag decides whether the
  // push layer runs at all.
  std::unique_ptr<NotificationService> make(bool mobile) {
    NotificationService::Parts parts;
    parts.handler = &handler;
    parts.registerToken = [this](QString token, std::optional<QString> key) -> QCoro::Task<void> {
      registered << token + "|" + key.value_or("none");
      co_return;
    };
    // Counted before the wait, so a removal still under way already shows.
    parts.clearToken = [this]() -> QCoro::Task<void> {
      ++serverDeletes;
      if (holdRemoval) co_await holdRemoval->wait();
    };
    parts.pushKey = [this]() -> QCoro::Task<QString> {
      if (!keyWorks) throw std::runtime_error("store locked");
      co_return QString("pk");
    };
    parts.mobilePush = mobile;
    // Counts how often the provider is asked for, which lets the desktop test prove that it never
    // is.
    parts.provider = [this]() -> PushProvider* {
      ++resolutions;
      return &provider;
    };
    parts.clock = &clock;
    parts.timing.clock = &clock;
    parts.timing.sink = [this](const QString& line) { steps << line; };
    return std::make_unique<NotificationService>(std::move(parts));
  }
  // The condition is never true, so this waits the full 30 ms of real time for background work to
  // run. The fake clock does not move meanwhile.
  void settle() {
    test::sleepUntil([] { return false; }, 30);
  }

  test::FakeClock clock;
  FakeResponses handler;
  FakeProvider provider;
  QStringList registered, steps;
  int serverDeletes = 0, resolutions = 0;
  bool keyWorks = true;
  std::shared_ptr<Completer<void>> holdRemoval;
};

TEST_F(NotificationServiceTest, OnThisDesktopOnlyTheLocalLayerRuns) {
  handler.launch = ToastActivation{"msg:c1", false, {}, {}};
  auto service = make(false);
  await(service->initialize());
  await(service->startSession());
  await(service->startSession());
  EXPECT_EQ(handler.initialized, 1) << "set up once, whoever asks first";
  EXPECT_EQ(resolutions, 0) << "the push provider is never asked for";
  await(service->clearTokenForLogout(true));
  EXPECT_EQ(serverDeletes, 0);
  EXPECT_FALSE(service->sessionStarted());
  await(service->openLaunchNotification());
  await(service->openLaunchNotification());
  EXPECT_EQ(handler.handled, QStringList{"toast msg:c1"}) << "opened once";
}

TEST_F(NotificationServiceTest, ThePushLayerRegistersTheTokenAndItsRefreshes) {
  handler.launch = ToastActivation{"msg:c1", false, {}, {}};
  // Both a launch toast and a launching push are set, so that the test can tell which of the two
  // is opened.
  provider.initial = PushData{{"conv_id", "c2"}};
  auto service = make(true);
  await(service->startSession());
  settle();
  EXPECT_EQ(provider.permissions, 1);
  EXPECT_EQ(registered, QStringList{"tok-1|pk"});
  // The whole token sync gives one timing line, which names its steps but must not contain the
  // token itself.
  ASSERT_EQ(steps.size(), 1);
  EXPECT_TRUE(steps[0].startsWith("push token: ")) << steps[0].toStdString();
  EXPECT_TRUE(steps[0].contains("fetch") && steps[0].contains("register"));
  EXPECT_FALSE(steps[0].contains("tok-1"));
  provider.refreshes.publish("");
  provider.refreshes.publish("tok-2");
  settle();
  EXPECT_EQ(registered, (QStringList{"tok-1|pk", "tok-2|pk"})) << "an empty refresh is not sent";
  // A push key that cannot be had: one line, and the token without it.
  keyWorks = false;
  // Starts capturing only now, so that the single expected line belongs to the refresh with the
  // failing key.
  test::LogCapture log;
  provider.refreshes.publish("tok-3");
  settle();
  EXPECT_EQ(registered.last(), "tok-3|none");
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].contains("push key unavailable: ")) << log.lines[0].toStdString();
  // The push that launched the app takes the place of the launch toast, and opens once.
  await(service->openLaunchNotification());
  await(service->openLaunchNotification());
  EXPECT_EQ(handler.handled, QStringList{"opened c2"});
  provider.foreground.publish(PushData{{"conv_id", "c3"}});
  settle();
  EXPECT_EQ(handler.handled.last(), "foreground c3");
}

TEST_F(NotificationServiceTest, AStopDuringAFetchRegistersNothing) {
  auto service = make(true);
  // Set before the session starts, so the first fetch hangs. Starting still returns, which means
  // the token sync runs on behind it.
  provider.holdFetch = std::make_shared<Completer<std::optional<QString>>>();
  await(service->startSession());
  EXPECT_EQ(provider.fetches, 1);
  await(service->stopSession());
  // The token arrives for a session that has already been stopped, and the result must be dropped
  // instead of registered.
  provider.holdFetch->complete(QString("late"));
  settle();
  EXPECT_TRUE(registered.isEmpty());
  // Refreshes after the stop are not heard either.
  provider.refreshes.publish("tok-9");
  settle();
  EXPECT_TRUE(registered.isEmpty());
}

TEST_F(NotificationServiceTest, ANewSignInWaitsForTheTokensDeletionWhichSignOutWaitsForFiveSecondsAtMost) {
  auto service = make(true);
  await(service->startSession());
  settle();
  ASSERT_EQ(registered.size(), 1);
  provider.holdDeletion = std::make_shared<Completer<void>>();
  holdRemoval = std::make_shared<Completer<void>>();
  // Not awaited, so the test can look at it halfway. Both deletions have begun by the time the
  // call returns, neither waiting for the other.
  auto signOut = service->clearTokenForLogout(true);
  EXPECT_EQ(serverDeletes, 1);
  EXPECT_EQ(provider.deletions, 1);
  // One millisecond short of the limit sign-out must still be waiting; the next step makes it
  // exactly 5000 and lets it go, with both deletions unfinished.
  clock.advance(Millis(4999));
  EXPECT_FALSE(signOut.isReady());
  clock.advance(Millis(1));
  ASSERT_TRUE(signOut.isReady()) << "neither the service nor the provider held it past 5 s";
  // The next session's sync waits for the deletion still going on, then fetches the new token.
  provider.current = "tok-new";
  await(service->startSession());
  settle();
  // Still the first session's fetch. The new session has started but asks for no token until the
  // old one's deletion is done.
  EXPECT_EQ(provider.fetches, 1);
  provider.holdDeletion->complete();
  settle();
  EXPECT_EQ(provider.fetches, 2);
  EXPECT_EQ(registered.last(), "tok-new|pk");
  // The server's removal has been pending since sign-out, so the new token was registered without
  // waiting for it. Completing it lets that call end before the fixture goes.
  holdRemoval->complete();
}

}  // namespace
}  // namespace ravok::notifications
