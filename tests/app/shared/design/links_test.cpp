/*
 * Checks the legal page links, the support mail and the wait for a refresh to settle. The link
 * tests hand a recording launcher to the code under test and compare the addresses it was asked to
 * open, also when opening fails. The refresh tests use two small state holders on a fake clock, so
 * that each step of a refresh, and a holder closed or destroyed halfway, can be placed at an exact
 * time.
 */
#include <gtest/gtest.h>

#include "core/base/state_holder.h"
#include "shared/design/links/legal_pages.h"
#include "shared/design/links/settled_refresh.h"
#include "shared/design/links/support_line.h"
#include "support/fake_clock.h"
#include "support/task_helpers.h"

using namespace ravok::design;
using ravok::Millis;
using ravok::test::FakeClock;

namespace {

struct RecordingLauncher final : UrlLauncher {
  QList<QUrl> opened;
  bool answer = true;
  bool fail = false;
  bool launch(const QUrl& url) override {
    // Recorded before the failure is raised, so an attempt that throws is still counted.
    opened << url;
    if (fail) throw std::runtime_error("no handler");
    return answer;
  }
};

TEST(LegalPages, TurkishUnderTrEveryOtherLanguageAtTheRoot) {
  EXPECT_EQ(legalPageUri(LegalPage::terms, "tr").toString(), "https://" RAVOK_TEST_WEB_HOST "/tr/terms");
  // A locale with a region counts as Turkish too.
  EXPECT_EQ(legalPageUri(LegalPage::privacy, "tr_TR").path(), "/tr/privacy");
  EXPECT_EQ(legalPageUri(LegalPage::support, "en").path(), "/support");
  EXPECT_EQ(legalPageUri(LegalPage::terms, "de").path(), "/terms");
  RecordingLauncher launcher;
  launcher.answer = false;  // no browser: the failure comes back as it is, nothing else happens
  EXPECT_FALSE(openLegalPage(launcher, LegalPage::terms, "en"));
  // Exactly one entry: a refused launch is not tried again.
  EXPECT_EQ(launcher.opened, QList<QUrl>({legalPageUri(LegalPage::terms, "en")}));
}

TEST(SupportLine, WritesAMailToTheAddressAndNeverFails) {
  EXPECT_FALSE(supportMailAddress().isEmpty());
  EXPECT_EQ(supportMailUri(QStringLiteral("help@example.com")).toString(), "mailto:help@example.com");
  RecordingLauncher launcher;
  launcher.answer = false;  // no mail program: nothing changes and nothing is raised
  writeToSupport(launcher, QStringLiteral("help@example.com"));
  launcher.fail = true;
  EXPECT_NO_THROW(writeToSupport(launcher));
  // Both attempts are listed, and the call without an address used the default one.
  EXPECT_EQ(launcher.opened, QList<QUrl>({QUrl("mailto:help@example.com"), supportMailUri()}));
}

struct ListState {
  int generation = 0;
  bool ready = true;
  bool operator==(const ListState&) const = default;
};
struct Refresh {};

// Refreshes in two steps: not ready at once, then 100 ms later ready with the next generation, so
// a test can tell a new result from the old one.
class ListBloc final : public ravok::Bloc<ListState, Refresh> {
 public:
  explicit ListBloc(FakeClock& clock) : Bloc(QStringLiteral("list"), ListState{}), clock_(clock) {}

 protected:
  QCoro::Task<void> handle(Refresh) override {
    // The holder may be destroyed during the delay. The coroutine then resumes with a null pointer
    // and must not touch any member.
    QPointer<ListBloc> self(this);
    setState({state().generation, false});
    co_await clock_.delay(Millis(100));
    if (self) setState({state().generation + 1, true});
  }

 private:
  FakeClock& clock_;
};

const auto isReady = [](const ListState& s) { return s.ready; };

// A holder whose states compare by identity: its refresh reads the same list again.
class RereadingBloc final : public ravok::Bloc<ListState, Refresh> {
 public:
  explicit RereadingBloc(FakeClock& clock) : Bloc(QStringLiteral("rereading"), ListState{}), clock_(clock) {}

 protected:
  QCoro::Task<void> handle(Refresh) override {
    QPointer<RereadingBloc> self(this);
    co_await clock_.delay(Millis(100));
    // Publishes the state it already has. Listeners are told although the value is equal, and that
    // is what ends the wait.
    if (self) publishState(state());
  }

 private:
  FakeClock& clock_;
};

TEST(RefreshUntilSettled, WaitsForTheNextReadyStateAfterTheEvent) {
  FakeClock clock;
  ListBloc bloc(clock);
  ASSERT_TRUE(bloc.state().ready);  // already ready: still waits for the refresh's own result
  auto wait = refreshUntilSettled(bloc, Refresh{}, isReady);
  clock.advance(Millis(50));
  // The state was ready when the wait began, yet neither that nor the unready step ends it; only
  // the result at 100 ms does.
  EXPECT_FALSE(wait.isReady());
  clock.advance(Millis(50));
  ASSERT_TRUE(wait.isReady());
  EXPECT_EQ(ravok::test::resultOf(wait), (ListState{1, true}));
}

TEST(RefreshUntilSettled, ARefreshThatChangedNothingStillEndsTheWaitOfAHolderThatPublishes) {
  FakeClock clock;
  RereadingBloc bloc(clock);
  int published = 0;
  // Connected before the refresh starts, so that every publication is counted.
  QObject::connect(&bloc, &ravok::StateHolderBase::stateChanged, [&] { ++published; });
  auto wait = refreshUntilSettled(bloc, Refresh{}, isReady);
  clock.advance(Millis(100));
  ASSERT_TRUE(wait.isReady());
  EXPECT_EQ(ravok::test::resultOf(wait), ListState{});
  EXPECT_EQ(published, 1);
}

TEST(RefreshUntilSettled, AClosedHolderEndsTheWaitWithItsCurrentState) {
  FakeClock clock;
  ListBloc bloc(clock);
  auto wait = refreshUntilSettled(bloc, Refresh{}, isReady);
  clock.advance(Millis(10));
  bloc.close();
  ASSERT_TRUE(wait.isReady());
  // Closed at 10 ms, between the two steps, so the result does not satisfy isReady. A caller
  // cannot take a finished wait to mean a ready state.
  EXPECT_EQ(ravok::test::resultOf(wait), (ListState{0, false}));
  clock.advance(Millis(100));

  auto gone = std::make_unique<ListBloc>(clock);
  auto wait2 = refreshUntilSettled(*gone, Refresh{}, isReady);
  // Destroying the holder without closing it ends the wait as well, and the last state must still
  // be readable once the holder is gone.
  gone.reset();
  ASSERT_TRUE(wait2.isReady());
  EXPECT_EQ(ravok::test::resultOf(wait2), (ListState{0, false}));
  // Runs the pending delay out after the holder's end, the case the QPointer check in handle is
  // there for.
  clock.advance(Millis(200));
}

}  // namespace
