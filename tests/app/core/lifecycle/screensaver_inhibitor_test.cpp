// Keeping the screen awake over a private D-Bus session with a stand-in screen-saver service.

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QTest>

#include "core/lifecycle/linux/screensaver_inhibitor.h"
#include "support/fake_screen_saver.h"
#include "support/log_capture.h"
#include "support/private_bus.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok::lifecycle;
using ravok::test::FakeScreenSaver;
using ravok::test::waitUntil;

namespace {

class ScreenSaverInhibitorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()); }
  QDBusConnection client() { return bus.connect(QStringLiteral("awake-client")); }
  void serve(FakeScreenSaver& service) {
    ASSERT_TRUE(bus.serve(QStringLiteral("awake-service"), kScreenSaverService, kScreenSaverPath, &service));
  }

  ravok::test::PrivateBus bus;
};

// A hold inhibits with the app's name and reason and its release un-inhibits that cookie; one
// released before its cookie came is un-inhibited when it comes; the inhibitor's end releases the
// rest.
TEST_F(ScreenSaverInhibitorTest, HoldsAreInhibitedAndReleased) {
  FakeScreenSaver service;
  serve(service);
  auto inhibitor = std::make_unique<ScreenSaverInhibitor>(client());

  const quint64 video = inhibitor->inhibit(QStringLiteral("Playing a video"));
  ASSERT_TRUE(waitUntil([&] { return service.inhibited.size() == 1; }, 5000));
  EXPECT_EQ(service.inhibited.first(), QStringLiteral("Ravok: Playing a video"));

  const quint64 quick = inhibitor->inhibit(QStringLiteral("brief"));
  inhibitor->release(quick);  // before the service answered
  inhibitor->release(quick);
  ASSERT_TRUE(waitUntil([&] { return service.next == 42; }, 5000));
  ASSERT_TRUE(waitUntil([&] { return service.inhibited.size() == 1; }, 5000));

  inhibitor->release(video);
  ASSERT_TRUE(waitUntil([&] { return service.inhibited.isEmpty(); }, 5000));

  inhibitor->inhibit(QStringLiteral("left open"));
  ASSERT_TRUE(waitUntil([&] { return service.inhibited.size() == 1; }, 5000));
  QTest::qWait(50);  // its cookie reaches the inhibitor
  inhibitor.reset();
  EXPECT_TRUE(waitUntil([&] { return service.inhibited.isEmpty(); }, 5000));
}

TEST_F(ScreenSaverInhibitorTest, WithoutTheServiceAHoldIsLoggedAndHarmless) {
  ravok::test::LogCapture log;
  ScreenSaverInhibitor inhibitor(client());
  const quint64 id = inhibitor.inhibit(QStringLiteral("Playing a video"));
  ASSERT_TRUE(waitUntil(
      [&] { return log.lines.join(u'\n').contains(QStringLiteral("keeping the screen awake failed")); }, 5000));
  inhibitor.release(id);
}

// The view's hold asks once however often it is switched on, and releases once.
TEST(AwakeHoldTest, SwitchingAsksOnceEachWay) {
  struct Counting final : IdleInhibitor {
    int inhibits = 0, releases = 0;
    quint64 inhibit(const QString&) override { return ++inhibits; }
    void release(quint64) override { ++releases; }
  } counting;
  {
    AwakeHold hold(&counting, QStringLiteral("video"));
    hold.set(true);
    hold.set(true);
    EXPECT_TRUE(hold.held());
    hold.set(false);
    hold.set(false);
    hold.set(true);
  }
  EXPECT_EQ(counting.inhibits, 2);
  EXPECT_EQ(counting.releases, 2);
  AwakeHold none(nullptr, QStringLiteral("video"));
  none.set(true);
  EXPECT_FALSE(none.held());
}

}  // namespace
