// The browser build's tab update and build-files flag, and their quiet desktop forms.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/update/tab_update.h"
#include "support/fake_clock.h"
#include "support/task_helpers.h"

namespace ravok::update {
namespace {

using ravok::test::await;
using ravok::test::FakeClock;

// Checks the notice that a newer build has been deployed, and the flag that the running build's
// files are gone. The fixture's lookup answers with `deployed` at each check(), so a test changes
// that field, checks again and reads announced(), while the fake clock steps the day for which
// later() hides the notice. The last test runs the desktop forms, which have nothing to report,
// beside a browser probe fed by a status code.
struct TabUpdateTest : ::testing::Test {
  FakeClock clock;
  std::optional<QString> deployed;
  TabUpdate update{QStringLiteral("1.0.11"),
                   [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(deployed); },
                   clock};
};

TEST_F(TabUpdateTest, TheRunningVersionIsNeverAnnounced) {
  deployed = QStringLiteral("1.0.11");
  await(update.check());
  EXPECT_FALSE(update.announced());
  deployed = QStringLiteral("1.0.12");
  await(update.check());
  EXPECT_EQ(update.announced(), QStringLiteral("1.0.12"));
  // Deployed again as the running one: the notice goes.
  deployed = QStringLiteral("1.0.11");
  await(update.check());
  EXPECT_FALSE(update.announced());
}

TEST_F(TabUpdateTest, LaterHidesTheNoticeForADayThenTheNextCheckShowsIt) {
  deployed = QStringLiteral("1.0.12");
  await(update.check());
  update.later();
  EXPECT_FALSE(update.announced());
  deployed = QStringLiteral("1.0.13");
  await(update.check());
  EXPECT_FALSE(update.announced()) << "a newer version seen meanwhile stays hidden";
  // A day is 86,400,000 ms. Stopping 1 ms short shows that the notice does not return early.
  clock.advance(Millis(86400LL * 1000 - 1));
  EXPECT_FALSE(update.announced());
  clock.advance(Millis(1));  // the day's timer checks again
  // The check started by the timer is asynchronous, so its result has to be waited for.
  EXPECT_TRUE(ravok::test::waitUntil([&] { return update.announced() == QStringLiteral("1.0.13"); }, 2000));
}

TEST(DesktopTabUpdateTest, NothingIsEverAnnouncedOrGone) {
  FakeClock clock;
  TabUpdate update(QStringLiteral("1.0.11"), noBuildVersion(), clock);
  QSignalSpy announced(&update, &TabUpdate::announcedChanged);
  await(update.check());
  EXPECT_FALSE(update.announced());
  EXPECT_EQ(announced.count(), 0);

  BuildFilesGone desktop(noBuildFileStatus());
  await(desktop.probe());
  EXPECT_FALSE(desktop.gone());

  // Captured by reference below, so it must be declared before `browser` and outlive it.
  int status = 200;
  BuildFilesGone browser([&status]() -> QCoro::Task<std::optional<int>> { co_return std::optional<int>(status); });
  QSignalSpy gone(&browser, &BuildFilesGone::goneChanged);
  await(browser.probe());
  EXPECT_FALSE(browser.gone());
  status = 404;
  await(browser.probe());
  // A second 404 changes nothing, so the signal count stays at one.
  await(browser.probe());
  EXPECT_TRUE(browser.gone());
  EXPECT_EQ(gone.count(), 1);
}

}  // namespace
}  // namespace ravok::update
