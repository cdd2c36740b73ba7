/*
 * Records the session owner's calls in the order they happen, so a test can compare a whole start
 * or stop against one list. The service fakes share one Calls by reference, so it has to outlive
 * them; the account and link fakes keep records of their own. Where a service fake can hold or
 * fail, it writes the call down first, then waits on its Hold, then throws if its flag is set, so
 * a held or failed call still shows in the record. A test arms the Hold before the call and ends
 * the wait with release().
 */
#pragma once
// Fakes of what the session owner starts and asks, all writing to one ordered list of calls, each
// able to fail or to hold its next call until the test lets it go.

#include <QStringList>
#include <optional>
#include <stdexcept>

#include "core/base/completer.h"
#include "core/deeplink/app_links.h"
#include "core/network/api_exception.h"
#include "core/session/session_services.h"

namespace ravok::auth::test {

// The tests compare these entries word for word, so changing the text a fake writes means changing
// the expected lists, such as kStartCalls, with it.
struct Calls {
  QStringList list;
  void operator<<(const QString& call) { list << call; }
};

// The session's voice room: its leave is written down.
struct FakeVoiceRoomExit final : session::VoiceRoomExit {
  explicit FakeVoiceRoomExit(Calls& calls) : calls(calls) {}
  QCoro::Task<void> leaveForSessionEnd() override {
    calls << QStringLiteral("voice room leave");
    co_return;
  }
  Calls& calls;
};

// A hold for the next call of one kind: the call waits until release().
struct Hold {
  std::optional<Completer<void>> gate;
  void arm() { gate.emplace(); }
  // Empties the gate before completing it, so a call made by whatever resumes here passes straight
  // through. Without an armed gate it does nothing.
  void release() {
    if (gate) std::exchange(gate, std::nullopt)->complete();
  }
  // Waits on its own copy of the completer, because release() empties `gate` while this call is
  // still suspended on it. Each call that arrives before release() waits.
  QCoro::Task<void> pass() {
    if (!gate) co_return;
    const Completer<void> waiting = *gate;
    co_await waiting.wait();
  }
};

class FakeAwaited final : public session::AwaitedService {
 public:
  FakeAwaited(QString name, Calls& calls) : name_(std::move(name)), calls_(calls) {}
  QCoro::Task<void> start() override {
    calls_ << name_ + " start";
    co_await holdStart.pass();
    // Read after the hold, so a test can still decide on the failure while the start is waiting.
    if (failStart) throw std::runtime_error(name_.toStdString() + " would not start");
  }
  QCoro::Task<void> stop() override {
    calls_ << name_ + " stop";
    // Thrown after the stop is written down, so the list shows that a failing stop was tried.
    if (failStop) throw std::runtime_error(name_.toStdString() + " would not stop");
    co_return;
  }
  Hold holdStart;
  bool failStart = false;
  bool failStop = false;

 private:
  QString name_;
  Calls& calls_;
};

class FakeBackground final : public session::BackgroundService {
 public:
  FakeBackground(QString name, Calls& calls) : name_(std::move(name)), calls_(calls) {}
  void start() override { calls_ << name_ + " start"; }
  QCoro::Task<void> dispose() override {
    calls_ << name_ + " dispose";
    co_return;
  }

 private:
  QString name_;
  Calls& calls_;
};

class FakeLifecycle final : public session::LifecycleFollower {
 public:
  explicit FakeLifecycle(Calls& calls) : calls_(calls) {}
  void start() override { calls_ << "lifecycle start"; }
  void stop() override { calls_ << "lifecycle stop"; }

 private:
  Calls& calls_;
};

class FakePickup final : public lifecycle::PickupBoxCollector {
 public:
  explicit FakePickup(Calls& calls) : calls_(calls) {}
  QCoro::Task<void> collect() override {
    calls_ << "pickup collect";
    co_return;
  }

 private:
  Calls& calls_;
};

class FakeNotifications final : public session::NotificationSession {
 public:
  explicit FakeNotifications(Calls& calls) : calls_(calls) {}
  QCoro::Task<void> startSession() override {
    calls_ << "notifications start";
    co_return;
  }
  QCoro::Task<void> stopSession() override {
    calls_ << "notifications stop";
    co_return;
  }
  QCoro::Task<void> clearTokenForLogout(bool tellServer) override {
    // A bool goes into the text as a number: false gives "push token tell=0", true gives "push
    // token tell=1".
    calls_ << QStringLiteral("push token tell=%1").arg(tellServer);
    co_return;
  }
  QCoro::Task<void> openLaunchNotification() override {
    calls_ << "launch open";
    co_return;
  }
  void forgetLaunchNotification() override { calls_ << "launch forget"; }

 private:
  Calls& calls_;
};

class FakeCallPush final : public session::CallPushBridge {
 public:
  explicit FakeCallPush(Calls& calls) : calls_(calls) {}
  QCoro::Task<void> registerSession() override {
    calls_ << "VoIP register";
    co_return;
  }
  QCoro::Task<void> endSession() override {
    calls_ << "ring end";
    co_return;
  }
  QCoro::Task<void> clearForLogout(bool tellServer) override {
    calls_ << QStringLiteral("VoIP token tell=%1").arg(tellServer);
    co_return;
  }

 private:
  Calls& calls_;
};

class FakePrekeys final : public session::PrekeyRefill {
 public:
  explicit FakePrekeys(Calls& calls) : calls_(calls) {}
  QCoro::Task<void> topUpIfNeeded() override {
    calls_ << "prekeys top up";
    // By now the call is in the list, so a test can wait for "prekeys top up" and know that the
    // top-up has begun but not ended.
    co_await hold.pass();
    if (fail) throw std::runtime_error("no service");
  }
  Hold hold;
  bool fail = false;

 private:
  Calls& calls_;
};

// How a revoke ends.
enum class Revoke { succeeds, refusedWithCode, answeredWithoutCode, noAnswer };

class FakeAccountApi final : public session::SessionAccountApi {
 public:
  QCoro::Task<bool> refreshSession() override {
    ++refreshes;
    // Runs before the answer is chosen, so the hook can clear tokens or dispatch a refusal while
    // the caller still waits on the refresh.
    if (duringRefresh) co_await duringRefresh();
    if (!refreshAnswers) throw network::ApiException(QStringLiteral("offline"));
    co_return *refreshAnswers;
  }
  QCoro::Task<std::optional<QString>> ownUsername() override {
    if (!username) throw network::ApiException(QStringLiteral("offline"));
    co_return std::optional<QString>(*username);
  }
  QCoro::Task<void> revokeDevice(qint64 deviceId, Millis within) override {
    // The id and the limit are kept whatever the outcome, so a failed revoke counts as tried. The
    // limit is only noted, not waited out: noAnswer throws at once.
    revoked << deviceId;
    revokeLimit = within;
    switch (revoke) {
      case Revoke::succeeds:
        co_return;
      case Revoke::refusedWithCode:
        throw network::ApiException(QStringLiteral("no"), 404, QStringLiteral("NOT_FOUND"));
      case Revoke::answeredWithoutCode:
        // A status without a code still means the service answered; noAnswer below carries
        // neither.
        throw network::ApiException(QStringLiteral("bad gateway"), 502);
      case Revoke::noAnswer:
        throw network::ApiException(QStringLiteral("timed out"));
    }
  }
  QCoro::Task<void> acceptInvite(QString token) override {
    accepted << token;
    if (failAccept) throw network::ApiException(QStringLiteral("gone"), 404, QStringLiteral("INVITE_INVALID"));
    co_return;
  }

  std::optional<bool> refreshAnswers;  // none: the service is unreachable
  std::function<QCoro::Task<void>()> duringRefresh;
  int refreshes = 0;
  std::optional<QString> username = QStringLiteral("ada");  // none: the fetch fails
  Revoke revoke = Revoke::succeeds;
  QList<qint64> revoked;
  Millis revokeLimit{0};
  QStringList accepted;
  bool failAccept = false;
};

class FakeLinkContext final : public deeplink::LinkContext {
 public:
  void push(const QString& location) override { pushed << location; }
  QCoro::Task<void> showJoinServer(std::optional<QString> code) override {
    // A missing code is kept as an empty string, so the list still counts the call.
    joins << code.value_or(QString());
    co_return;
  }
  QStringList pushed;
  QStringList joins;
};

// Keeps just the latest location, not a stack: push() replaces `top` as go() does, and `moves`
// tells the two apart.
class FakeLinkRouter final : public deeplink::LinkRouter {
 public:
  QString topLocation() const override { return top; }
  void go(const QString& location) override {
    top = location;
    moves << "go " + location;
  }
  void push(const QString& location) override {
    top = location;
    moves << "push " + location;
  }
  // Ends at once, as afterCurrentTask() does, so link handling needs no real frame under test.
  QCoro::Task<void> nextFrame() override { co_return; }
  QCoro::Task<void> afterCurrentTask() override { co_return; }
  deeplink::LinkContext* mountedContext() override { return &context; }

  QString top = QStringLiteral("/");
  QStringList moves;
  FakeLinkContext context;
};

}  // namespace ravok::auth::test
