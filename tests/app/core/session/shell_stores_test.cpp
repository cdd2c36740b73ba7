// The small stores and watches of the session: suspension, device tab, maker approval, the
// session signals and the desktop's call-push token.

#include <gtest/gtest.h>
#include <QSignalSpy>

#include "core/base/completer.h"
#include "core/session/account_suspension.h"
#include "core/session/device_tab.h"
#include "core/session/maker_approval_store.h"
#include "core/session/session_signals.h"
#include "core/storage/store_keys.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"

namespace ravok::session {
namespace {

using ravok::test::await;

// The second field stays empty, which describeSuspension() prints as null.
AccountSuspension suspension(const QString& reason) { return AccountSuspension{reason, std::nullopt}; }

// recheckSuspension() asks the probe only while the store holds a suspension. An answer of false
// keeps it held; true lifts it and runs start once.
TEST(AccountSuspension, RecheckLiftsOnlyWhenTheServiceAnswersAndStillHeld) {
  AccountSuspensionStore store;
  int probes = 0, starts = 0;
  bool answer = false;
  auto probe = [&]() -> QCoro::Task<bool> {
    ++probes;
    co_return answer;
  };
  auto start = [&]() -> QCoro::Task<void> {
    ++starts;
    co_return;
  };
  await(recheckSuspension(store, probe, start));
  EXPECT_EQ(probes, 0);  // none held: no request

  store.suspend(suspension("spam"));
  await(recheckSuspension(store, probe, start));
  EXPECT_TRUE(store.value());  // still refused
  answer = true;
  await(recheckSuspension(store, probe, start));
  EXPECT_FALSE(store.value());
  EXPECT_EQ(starts, 1);

  // Signed out (the root view lifts) while the probe is out: nothing lifted, no socket.
  store.suspend(suspension("spam"));
  // The open Completer parks the recheck inside its probe, so the lift falls between question and
  // answer. The recheck has to look at the store again once the probe returns: going by the true
  // alone would start the socket after a sign-out and bring starts to 2.
  Completer<bool> pending;
  auto slowProbe = [&]() -> QCoro::Task<bool> { co_return co_await pending.wait(); };
  auto recheck = recheckSuspension(store, slowProbe, start);
  store.lift();
  pending.complete(true);
  // Ready without an await, because completing the probe resumes the recheck before complete()
  // returns.
  EXPECT_TRUE(recheck.isReady());
  EXPECT_EQ(starts, 1);
}

TEST(AccountSuspension, WatchStopsTheSocketAndLeavesRoomsOnceASuspensionIsKnown) {
  AccountSuspensionStore store;
  QStringList done;
  SuspensionWatchHooks hooks;
  hooks.probe = [&]() -> QCoro::Task<bool> {
    done << "probe";
    store.suspend(suspension("spam"));  // the client's 403 fills the store on the way
    co_return false;
  };
  hooks.stopSocket = [&]() -> QCoro::Task<void> {
    done << "stop";
    co_return;
  };
  hooks.leaveRooms = [&]() -> QCoro::Task<void> {
    done << "leave";
    co_return;
  };
  QObject owner;
  AccountSuspensionWatch* watch = watchAccountSuspension(store, hooks, &owner);
  watch->onClosedAsSuspended();
  // The suspension set inside the probe brings the first stop and the leave, and the close then
  // ends with a stop of its own. A stopSocket hook must therefore bear being called twice.
  EXPECT_EQ(done, QStringList({"probe", "stop", "leave", "stop"}));

  // Another suspension replacing the first leaves no rooms again; a close while held only stops.
  done.clear();
  store.suspend(suspension("abuse"));
  watch->onClosedAsSuspended();
  // No probe either: with a suspension already held, the close needs no answer from the service.
  EXPECT_EQ(done, QStringList({"stop"}));
  EXPECT_EQ(describeSuspension(suspension("abuse")), "AccountSuspension(abuse, null)");
}

// A lock whose answers the test sets through its fields. By default claim() is refused, so a tab
// has to take over to hold it.
class HeldLock final : public TabLock {
 public:
  QCoro::Task<bool> claim() override { co_return granted; }
  QCoro::Task<std::optional<bool>> holderInCall() override { co_return inCall; }
  QCoro::Task<void> takeOver() override {
    if (!takeOverWorks) throw std::runtime_error("refused");
    co_return;
  }
  // Stays pending until the test completes loss, which stands for losing the lock.
  QCoro::Task<void> lost() override { return loss.wait(); }

  bool granted = false;
  // True makes useHere() stop at warningCall; empty, the default, lets it go straight on to
  // takeOver().
  std::optional<bool> inCall;
  bool takeOverWorks = true;
  Completer<void> loss;
};

// Even over a lock that is always held, the state is elsewhere until start() has claimed it. From
// holding, the three take-over calls change nothing.
TEST(DeviceTab, TheDesktopHoldsFromTheStartAndIgnoresTakeOverRequests) {
  AlwaysHeldTabLock lock;
  DeviceTab tab(lock);
  EXPECT_EQ(tab.state(), DeviceTabState::elsewhere);
  EXPECT_TRUE(await(tab.start()));
  EXPECT_EQ(tab.state(), DeviceTabState::holding);
  EXPECT_TRUE(tab.held().isReady());
  await(tab.useHere());
  await(tab.confirmUseHere());
  tab.cancelUseHere();
  EXPECT_EQ(tab.state(), DeviceTabState::holding);
}

// useHere() looks at holderInCall() before taking over. Cancelling the warning goes back to
// elsewhere, so the warning is raised a second time before confirmUseHere() takes the lock.
TEST(DeviceTab, TakingOverFromATabInACallWaitsForTheUser) {
  HeldLock lock;
  lock.inCall = true;
  DeviceTab tab(lock);
  EXPECT_FALSE(await(tab.start()));
  await(tab.useHere());
  EXPECT_EQ(tab.state(), DeviceTabState::warningCall);
  tab.cancelUseHere();
  EXPECT_EQ(tab.state(), DeviceTabState::elsewhere);
  await(tab.useHere());
  await(tab.confirmUseHere());
  EXPECT_EQ(tab.state(), DeviceTabState::holding);

  HeldLock refusing;
  refusing.takeOverWorks = false;  // holder in a call unknown: taken over at once
  DeviceTab other(refusing);
  await(other.useHere());
  // The exception from takeOver() ends inside useHere(). The tab stays elsewhere and held() stays
  // pending, so nothing that waits for it begins.
  EXPECT_EQ(other.state(), DeviceTabState::elsewhere);
  EXPECT_FALSE(other.held().isReady());
}

TEST(DeviceTab, LosingTheLockStopsTheSocketOnceAndLeavesRoomsAtMostFiveSeconds) {
  test::FakeClock clock;
  HeldLock lock;
  QStringList done;
  // Never completed, so only the time limit can get past leaveRooms to last.
  Completer<void> leaving;
  TabLossHooks hooks;
  hooks.stopSocket = [&]() -> QCoro::Task<void> {
    done << "stop";
    co_return;
  };
  hooks.leaveRooms = [&]() -> QCoro::Task<void> {
    done << "leave";
    co_await leaving.wait();
  };
  hooks.last = [&] { done << "last"; };
  hooks.clock = &clock;
  holdUntilLost(lock, hooks);
  EXPECT_TRUE(done.isEmpty());
  lock.loss.complete();
  EXPECT_EQ(done, QStringList({"stop", "leave"}));
  clock.advance(Millis(4999));
  // At 4999 ms the leave is still being waited for; one more millisecond makes 5000, and last runs
  // although leaveRooms has not finished.
  EXPECT_EQ(done.size(), 2);
  clock.advance(Millis(1));
  EXPECT_EQ(done, QStringList({"stop", "leave", "last"}));

  BrowserDevice browser;
  EXPECT_FALSE(browser.safariNote());
  browser.closeSafariNote();
  EXPECT_FALSE(browser.safariNote());
}

// The approval is kept with the userId of the fetched profile, and approvalFor() gives it out only
// when the ids match. After a change of account the old approval is thus not taken for the new
// one's.
TEST(MakerApprovalStore, AnswersOnlyForTheAccountItWasFetchedFor) {
  bool fail = false;
  MakerApprovalStore store([&]() -> QCoro::Task<network::UserProfile> {
    if (fail) throw std::runtime_error("offline");
    network::UserProfile me;
    me.userId = QStringLiteral("u1");
    me.maker = network::MakerApproval{3, false};
    co_return me;
  });
  store.heard(network::MakerApproval{9, true});  // never filled: nothing changes
  EXPECT_FALSE(store.value());
  await(store.refresh());
  EXPECT_EQ(store.approvalFor(QStringLiteral("u1")), (network::MakerApproval{3, false}));
  EXPECT_FALSE(store.approvalFor(QStringLiteral("u2")));
  EXPECT_FALSE(store.approvalFor(std::nullopt));
  // heard() replaces the approval inside the held profile and keeps its userId, so the lookup for
  // u1 still matches.
  store.heard(network::MakerApproval{5, true});
  EXPECT_EQ(store.approvalFor(QStringLiteral("u1")), (network::MakerApproval{5, true}));
  fail = true;
  // refresh() swallows the failed fetch and keeps the last profile, so being offline does not take
  // the approval away.
  await(store.refresh());
  EXPECT_EQ(store.value()->userId, "u1");
}

TEST(SessionSignals, ARefusalReachesTheHandlerOnceOneIsInstalled) {
  SessionSignals slot;
  await(slot.dispatchRefreshDenied(QStringLiteral("SESSION_EXPIRED")));  // nobody yet: nothing
  QList<std::optional<QString>> heard;
  slot.setRefreshDeniedHandler([&heard](std::optional<QString> code) -> QCoro::Task<void> {
    heard << code;
    co_return;
  });
  await(slot.dispatchRefreshDenied(std::nullopt));
  await(slot.dispatchRefreshDenied(QStringLiteral("DEVICE_REVOKED")));
  // Three dispatches leave two entries: a refusal that comes before any handler is dropped, not
  // kept for a later one. An empty code is passed on as it is.
  EXPECT_EQ(heard, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("DEVICE_REVOKED")}));
}

}  // namespace
}  // namespace ravok::session
