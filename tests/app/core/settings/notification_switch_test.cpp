// The browser notices' switch in this native build and over a fake browser interface.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/settings/notification_switch.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"

namespace ravok::settings {
namespace {

using test::await;

// Reads the permission through pointers to the test's own strings, so a test can change what the
// browser says between two calls. Those strings must outlive the fake. Asking copies the prepared
// answer into the permission, as a browser would remember it.
class FakeBrowser final : public BrowserNotificationApi {
 public:
  explicit FakeBrowser(QString* permission, QString* answer) : permission_(permission), answer_(answer) {}
  QString permission() const override { return *permission_; }
  QCoro::Task<QString> requestPermission() override {
    ++asked;
    *permission_ = *answer_;
    co_return *answer_;
  }
  int asked = 0;

 private:
  QString* permission_;
  QString* answer_;
};

TEST(NotificationSwitchTest, NativeBuildsSupportNothingAndNotifyNobody) {
  test::FakeSecureStore store;
  // With a granted permission this stored value would mean on; without browser support it has no
  // effect.
  store.set(NotificationSwitch::kSwitchedOff, "false");
  BrowserNotices native;
  NotificationSwitch notices(store, native);
  QSignalSpy changes(&notices, &NotificationSwitch::changed);
  await(notices.load());
  EXPECT_FALSE(notices.supported());
  EXPECT_FALSE(notices.isOn());
  EXPECT_FALSE(notices.blockedByBrowser());
  EXPECT_FALSE(notices.asks());
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(await(native.requestPermission()), BrowserPermission::unsupported);
  EXPECT_FALSE(BrowserNotices::instance().permission() != BrowserPermission::unsupported);
}

// Three things decide together: the browser's permission, whether the ask was answered, and the
// stored switch. Being on needs a granted permission and a switch that is not off.
TEST(NotificationSwitchTest, TheAskTheBrowserAndTheStoredSwitch) {
  EXPECT_EQ(browserPermissionFrom("granted"), BrowserPermission::granted);
  EXPECT_EQ(browserPermissionFrom("denied"), BrowserPermission::denied);
  EXPECT_EQ(browserPermissionFrom("default"), BrowserPermission::ask);
  // A word outside the three known ones counts as no support, not as a reason to ask.
  EXPECT_EQ(browserPermissionFrom("prompt"), BrowserPermission::unsupported);

  test::FakeSecureStore store;
  store.set(NotificationSwitch::kAskAnswered, "yes");  // not "true": false
  QString permission = "default", answer = "denied";
  // The notices take ownership of the fake; the raw pointer is kept only to read asked and is
  // valid as long as they live.
  auto* browser = new FakeBrowser(&permission, &answer);
  BrowserNotices notices{std::unique_ptr<BrowserNotificationApi>(browser)};
  NotificationSwitch toggle(store, notices);
  // Until load() has read the store, an ask answered earlier could not be known, so none is shown.
  EXPECT_FALSE(toggle.asks()) << "not before it is loaded";
  await(toggle.load());
  EXPECT_TRUE(toggle.supported());
  EXPECT_TRUE(toggle.asks());
  // On while the browser would ask: the ask counts as answered and a refusal leaves it off.
  await(toggle.setOn(true));
  EXPECT_EQ(browser->asked, 1);
  EXPECT_FALSE(toggle.asks());
  EXPECT_FALSE(toggle.isOn());
  EXPECT_TRUE(toggle.blockedByBrowser());
  EXPECT_EQ(store.value(NotificationSwitch::kAskAnswered), QString("true"));

  // Granted, then switched off: off stays off after a restart.
  permission = "granted";
  // The permission is now granted, so the earlier refusal no longer holds the switch off.
  await(toggle.setOn(true));
  EXPECT_TRUE(toggle.isOn());
  await(toggle.setOn(false));
  EXPECT_FALSE(toggle.isOn());
  BrowserNotices again(std::make_unique<FakeBrowser>(&permission, &answer));
  NotificationSwitch restarted(store, again);
  // The permission is still granted and the switch object is new, so the off can only come from
  // the store.
  await(restarted.load());
  EXPECT_FALSE(restarted.isOn());
  EXPECT_FALSE(restarted.asks());

  // "Not now" answers the ask for good.
  test::FakeSecureStore fresh;
  permission = "default";
  BrowserNotices third(std::make_unique<FakeBrowser>(&permission, &answer));
  NotificationSwitch later(fresh, third);
  await(later.load());
  ASSERT_TRUE(later.asks());
  // Created after load(), so that the count covers notNow() alone.
  QSignalSpy changes(&later, &NotificationSwitch::changed);
  await(later.notNow());
  EXPECT_FALSE(later.asks());
  EXPECT_EQ(changes.count(), 1);
  // "Turn on" with a grant switches it on.
  answer = "granted";
  // Saying not now ends only the ask: turnOn() can still request the permission, which goes from
  // default to granted here, and the switch is stored as not off.
  await(later.turnOn());
  EXPECT_TRUE(later.isOn());
  EXPECT_EQ(fresh.value(NotificationSwitch::kSwitchedOff), QString("false"));
}

}  // namespace
}  // namespace ravok::settings
