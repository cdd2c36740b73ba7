// The device list and the device picker offscreen: order and marks, the revoke dialogs and toasts,
// an inert list while busy, and one choice by radio or by row in the picker.

#include <gtest/gtest.h>

#include "features/account/device_view_models.h"
#include "shared/design/overlays/qml_overlay_presenter.h"

#include "account_view_fixture.h"

namespace ravok::account {
namespace {

using namespace account::test;
using ravok::test::FakeOverlayPresenter;
using ravok::test::QmlHarness;
using ravok::test::ViewStage;

const QUrl kListPage(QStringLiteral("qrc:/qt/qml/Ravok/Features/Account/DeviceListPage.qml"));
const QUrl kPickerBody(QStringLiteral("qrc:/qt/qml/Ravok/Features/Account/DevicePickerBody.qml"));

// The date is ISO text, and a device without a label is described by its platform and date alone.
network::DeviceRow device(qint64 id, const char* platform, const char* date, bool current = false,
                          std::optional<QString> label = std::nullopt) {
  return network::DeviceRow{id, QString::fromLatin1(platform), std::move(label),
                            QDateTime::fromString(QString::fromLatin1(date), Qt::ISODate), current};
}

// A fake device service. A delete is recorded before it waits or fails, so a test can see that it
// was sent while it is still open.
class FakeDevices final : public DeviceService {
 public:
  network::DeviceListing listing;
  QStringList calls;
  std::optional<Completer<void>> hold;
  bool failDelete = false;
  QCoro::Task<network::DeviceListing> listMyDevices() override {
    calls << "list";
    co_return network::DeviceListing(listing);
  }
  QCoro::Task<void> deleteDevice(qint64 id) override {
    calls << QStringLiteral("delete %1").arg(id);
    if (hold) {
      // The wait uses a copy because the test empties hold before completing it, which would
      // otherwise destroy the completer being waited on.
      const Completer<void> waiting = *hold;
      co_await waiting.wait();
    }
    // This is read after the wait, so a test can still choose the outcome while the delete is
    // held.
    if (failDelete) throw std::runtime_error("refused");
  }
};

// Members are destroyed in reverse order, so the order here matters: the harness comes last and
// its page goes before the view models it is bound to, and those go before the fakes and the
// environment they were built with.
struct DevicePagesTest : ::testing::Test {
  ViewStage stage;
  FakeDevices devices;
  FakeAccountService service;
  FakeSessionEntry session;
  FakeOverlayPresenter overlays;
  design::QmlOverlayPresenter layer{stage.clock};  // what the dialog's body closes itself through
  Moves moves;
  int signOuts = 0;
  AccountViewEnv env{stage.clock, stage.translations, overlays, moves.navigation(), {}};
  DeviceListViewModel list{env, devices, [this] { ++signOuts; }};
  std::unique_ptr<DevicePickerViewModel> picker;
  QmlHarness harness;

  void SetUp() override {
    design::QmlOverlayPresenter::install(&layer);
    // The limit is 3 and the rows are deliberately out of order: this device is in the middle, and
    // the last one has no platform.
    devices.listing = {3,
                       {device(9, "chromeos", "2026-03-01T10:00:00Z", false, QStringLiteral("Work")),
                        device(4, "linux", "2026-05-01T10:00:00Z", true), device(2, "", "2026-01-01T10:00:00Z")}};
  }
  // The destructor body runs before the members go, so the installed pointer is cleared while the
  // layer still exists.
  ~DevicePagesTest() override { design::QmlOverlayPresenter::install(nullptr); }
  void showList() {
    // The fake answers at once, so the rows are there before the page is loaded.
    list.load();
    ASSERT_NE(harness.load(kListPage, {{QStringLiteral("viewModel"), QVariant::fromValue(&list)}}, QSize(720, 560)),
              nullptr);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness.window()));
  }
  void showPicker(navigation::DevicePickerArgs args, bool inDialog = true) {
    // The last argument is the picker's close callback. It writes "closed" among the router's
    // moves, so tests can look for it there.
    picker = std::make_unique<DevicePickerViewModel>(env, service, session.entry(), std::move(args), inDialog,
                                                     [this] { moves.lines << "closed"; });
    ASSERT_NE(
        harness.load(kPickerBody, {{QStringLiteral("viewModel"), QVariant::fromValue(picker.get())}}, QSize(480, 420)),
        nullptr);
  }
};

TEST_F(DevicePagesTest, ThisDeviceFirstThenOldestFirstWithTheirTexts) {
  showList();
  const QVariantList rows = list.rows();
  ASSERT_EQ(rows.size(), 3);
  // Device 4 was added last, in May, but leads because it is this device. The others follow by
  // date: 2 from January, then 9 from March.
  EXPECT_EQ(rows[0].toMap()["id"].toLongLong(), 4);
  EXPECT_EQ(rows[1].toMap()["id"].toLongLong(), 2);
  EXPECT_EQ(rows[2].toMap()["id"].toLongLong(), 9);
  EXPECT_EQ(rows[1].toMap()["title"], "Unknown device");
  // A platform without a name of its own is shown with a capital first letter and a general device
  // icon.
  EXPECT_EQ(rows[2].toMap()["title"], "Chromeos");
  EXPECT_EQ(rows[2].toMap()["icon"], "devices_other");
  EXPECT_EQ(rows[2].toMap()["subtitle"], "Work · Added 1 Mar 2026");
  EXPECT_EQ(textOf(harness, "device-list-count"), "3 of 3 devices signed in.");
  EXPECT_TRUE(shown(harness, "device-row-this-device"));
  // The language changes without a new load(), so the row texts and the count line must follow by
  // themselves.
  stage.language("tr", harness.engine());
  EXPECT_EQ(list.rows()[2].toMap()["subtitle"], "Work · 1 Mar 2026 tarihinde eklendi");
  EXPECT_EQ(textOf(harness, "device-list-count"), "3 / 3 cihazda oturum açık.");
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST_F(DevicePagesTest, RevokingAnotherDeviceAsksTellsAndReloads) {
  showList();
  overlays.confirmAnswer = false;
  click(harness, "device_row_9");
  EXPECT_EQ(overlays.calls.last(), "confirm Sign out this device?");
  EXPECT_TRUE(overlays.lastConfirm.message.startsWith("This signs out the Chromeos added 1 Mar 2026"));
  EXPECT_EQ(devices.calls, QStringList{"list"});  // cancelled: nothing sent

  overlays.confirmAnswer = true;
  // Holding the delete keeps the list busy long enough to look at it.
  devices.hold.emplace();
  click(harness, "device_row_9");
  EXPECT_TRUE(list.busy());
  EXPECT_TRUE(shown(harness, "device-list-busy"));
  // While busy every row is inert: no tap, no menu.
  click(harness, "device_row_2");
  // Calling the view model directly shows that it refuses the tap itself and doesn't depend on the
  // disabled row.
  list.tapDevice(2);
  EXPECT_EQ(devices.calls, (QStringList{"list", "delete 9"}));
  EXPECT_FALSE(harness.find<QQuickItem>("device_row_2")->isEnabled());
  // Emptying hold first means that the next delete in this test doesn't wait.
  std::exchange(devices.hold, std::nullopt)->complete();
  EXPECT_EQ(overlays.calls.last(), "toast Signed out the Chromeos added 1 Mar 2026.");
  // The last call is a list again, so the rows are fetched anew after the delete.
  EXPECT_EQ(devices.calls.last(), "list");
  EXPECT_FALSE(list.busy());

  devices.failDelete = true;
  click(harness, "device_row_2");
  EXPECT_TRUE(overlays.calls.contains("toast Couldn't sign that device out. failure"));
  // A failed delete reloads the list too, since "delete 2" would otherwise be the last call.
  EXPECT_EQ(devices.calls.last(), "list");
}

TEST_F(DevicePagesTest, ThisDevicesRowAsksToEraseAndSignsOut) {
  showList();
  overlays.confirmAnswer = true;
  click(harness, "device_row_4");
  EXPECT_EQ(overlays.calls.last(), "confirm Erase and revoke");
  // The row of this device reaches the sign-out callback given to the view model, after a confirm
  // with a different title.
  EXPECT_EQ(signOuts, 1);
  // Signing out makes the list busy in the same way as a running delete.
  list.setSigningOut(true);
  EXPECT_TRUE(list.busy());
}

TEST_F(DevicePagesTest, ThePickerTakesOneChoiceByRadioOrRow) {
  showPicker({"ada@example.com",
              "pw",
              2,
              {device(7, "ios", "2026-04-01T10:00:00Z", true), device(5, "windows", "2026-02-01T10:00:00Z")}});
  EXPECT_EQ(textOf(harness, "device-picker-intro"),
            "This account already has its limit of 2 devices signed in. Choose one to sign out so this device can "
            "take its place.");
  // Nothing is chosen yet, so there is nothing to sign out.
  EXPECT_FALSE(harness.find<QQuickItem>("device-picker-sign-out")->isEnabled());
  // Device 7 is passed as the current one, yet the picker doesn't mark it.
  EXPECT_FALSE(shown(harness, "device-row-this-device"));
  click(harness, "device-picker-radio-7");
  EXPECT_EQ(picker->chosenId(), 7);
  click(harness, "device_row_5");
  EXPECT_EQ(picker->chosenId(), 5);
  // Choosing by row moves the radio as well, so the two ways share one choice.
  EXPECT_FALSE(harness.find("device-picker-radio-7")->property("checked").toBool());
  EXPECT_TRUE(harness.find("device-picker-radio-5")->property("checked").toBool());
  EXPECT_TRUE(harness.find("device_row_5")->property("selected").toBool());

  // The refusal carries a newer limit and device list, which the picker has to take over from the
  // error's details.
  service.failNext =
      refusal("REVOKE_DEVICE_INVALID",
              {{"limit", 3},
               {"active_devices",
                QJsonArray{QJsonObject{{"id", 8}, {"platform", "web"}, {"created_at", "2026-06-01T10:00:00Z"}}}}});
  click(harness, "device-picker-sign-out");
  // The chosen id 5 goes out as the device to revoke in a repeated login.
  EXPECT_EQ(service.calls.last(), "login ada@example.com pw 5");
  EXPECT_EQ(picker->rows().size(), 1);
  // The two old rows are replaced by device 8, so the choice of 5 no longer fits. It falls back to
  // 0, which means no choice and disables the button again.
  EXPECT_EQ(picker->chosenId(), 0);
  EXPECT_FALSE(harness.find<QQuickItem>("device-picker-sign-out")->isEnabled());
  EXPECT_EQ(textOf(harness, "device-picker-error"), "That device was already signed out — pick another.");
  EXPECT_TRUE(textOf(harness, "device-picker-intro").contains("limit of 3 devices"));
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST_F(DevicePagesTest, ThePickerIgnoresCancelWhileSigningIn) {
  // A limit of 0 and no devices must still give a page that loads.
  showPicker({"ada@example.com", "pw", 0, {}});
  EXPECT_EQ(picker->rows().size(), 0);
  EXPECT_TRUE(textOf(harness, "device-picker-intro").contains("limit of 0 devices"));
  picker->choose(3);
  service.arm();
  // The picker has no rows, yet this sends a login, as the toast further down shows.
  picker->retry();
  click(harness, "device-picker-cancel");
  // Cancel is tried by the button and by a direct call, so the view model has to ignore it on its
  // own.
  picker->cancel();
  // Lets a queued close run first; otherwise the check below could pass just because it came too
  // early.
  QCoreApplication::processEvents();
  EXPECT_FALSE(moves.lines.contains("closed"));
  // The fake looks at failNext after its wait, so the held login can still be made to fail here.
  service.failNext = unreachable();
  service.release();
  EXPECT_EQ(overlays.calls.last(), "toast Couldn't reach Ravok. failure");
  // The failed login is over, so the same call now closes the picker.
  picker->cancel();
  QCoreApplication::processEvents();
  EXPECT_TRUE(moves.lines.contains("closed"));
}

TEST_F(DevicePagesTest, ThePickerIsADialogOnWideWindowsAndAPageOtherwise) {
  auto dialog = showDevicePicker(env, service, session.entry(), {"a@b.c", "pw", 1, {}}, true);
  EXPECT_EQ(overlays.calls, QStringList{"sheet"});
  // The narrow case adds no second "sheet" and pushes a route instead. The arguments travel as the
  // extra, recorded by their type name.
  auto page = showDevicePicker(env, service, session.entry(), {"a@b.c", "pw", 1, {}}, false);
  EXPECT_EQ(moves.lines, QStringList{"push /auth/devices ravok::navigation::DevicePickerArgs"});
}

// build/<preset>/view-shots/account-devices-*.png and account-picker-*.png.
TEST_F(DevicePagesTest, Shots) {
  showList();
  stage.shoot(harness, QStringLiteral("account-devices"));
  showPicker({"ada@example.com",
              "pw",
              2,
              {device(7, "ios", "2026-04-01T10:00:00Z", true), device(5, "windows", "2026-02-01T10:00:00Z")}});
  // The choice is made before the shot so that the picture shows a selected row.
  picker->choose(5);
  stage.shoot(harness, QStringLiteral("account-picker-dialog"));
}

}  // namespace
}  // namespace ravok::account
