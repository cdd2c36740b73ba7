/*
 * Combines two separate states, the browser's permission and the user's own off switch, which must
 * both allow notices before isOn() is true. BrowserNotices holds the permission source and the off
 * flag; NotificationSwitch refers to it and adds the answered flag for the one-time ask. load()
 * brings the stored flags into memory. The changing calls set memory, wait for the write and emit
 * changed() last, so listeners read settled getters.
 */
#include "core/settings/notification_switch.h"

#include <QPointer>
#include <exception>

namespace ravok::settings {
namespace {

class NoNotificationApi final : public BrowserNotificationApi {
 public:
  QString permission() const override { return QStringLiteral("unsupported"); }
  QCoro::Task<QString> requestPermission() override { co_return QStringLiteral("unsupported"); }
};

}  // namespace

BrowserPermission browserPermissionFrom(const QString& text) {
  if (text == QLatin1String("granted")) return BrowserPermission::granted;
  if (text == QLatin1String("denied")) return BrowserPermission::denied;
  if (text == QLatin1String("default")) return BrowserPermission::ask;
  return BrowserPermission::unsupported;
}

BrowserNotices::BrowserNotices(std::unique_ptr<BrowserNotificationApi> api)
    : api_(api ? std::move(api) : std::make_unique<NoNotificationApi>()) {}

BrowserNotices::~BrowserNotices() = default;

BrowserNotices& BrowserNotices::instance() {
  static BrowserNotices* notices = new BrowserNotices;  // lives as long as the process
  return *notices;
}

BrowserPermission BrowserNotices::permission() const { return browserPermissionFrom(api_->permission()); }

QCoro::Task<BrowserPermission> BrowserNotices::requestPermission() {
  const BrowserPermission now = permission();
  if (now == BrowserPermission::unsupported) co_return now;
  try {
    const QString answer = co_await api_->requestPermission();
    co_return browserPermissionFrom(answer);
  } catch (const std::exception&) {
    // Read afresh, because the wait for the answer may have made `now` out of date.
    co_return permission();
  }
}

QCoro::Task<bool> NotificationSwitch::readFlag(QString key) {
  try {
    const std::optional<QString> value = co_await store_.read(std::move(key));
    // An empty optional never equals a string, so a missing key reads as false.
    co_return value == QStringLiteral("true");
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<void> NotificationSwitch::writeFlag(QString key, bool value) {
  try {
    QString text = value ? QStringLiteral("true") : QStringLiteral("false");
    co_await store_.write(std::move(key), std::move(text));
  } catch (const std::exception&) {
    // Ignored: the switch still holds the value for this run.
  }
}

QCoro::Task<void> NotificationSwitch::load() {
  if (!supported()) co_return;
  QPointer<NotificationSwitch> self(this);
  const bool answered = co_await readFlag(kAskAnswered);
  const bool off = co_await readFlag(kSwitchedOff);
  if (!self) co_return;
  askAnswered_ = answered;
  notices_.setSwitchedOff(off);
  // asks() stays false until this is set, so the ask cannot show before the stored answer is
  // known.
  loaded_ = true;
  emit changed();
}

QCoro::Task<void> NotificationSwitch::answerAsk() {
  // Set before the write, so asks() turns false at once and stays so even if the write fails.
  askAnswered_ = true;
  co_await writeFlag(kAskAnswered, true);
}

QCoro::Task<void> NotificationSwitch::askBrowser() {
  // The switch may be destroyed while a co_await is pending. QPointer then turns null, and members
  // are touched or signals sent only after checking it.
  QPointer<NotificationSwitch> self(this);
  const BrowserPermission answer = co_await notices_.requestPermission();
  if (!self) co_return;
  // A grant also clears an earlier off flag; otherwise isOn() would stay false despite the
  // permission. Any other answer leaves the flag alone.
  if (answer == BrowserPermission::granted) {
    notices_.setSwitchedOff(false);
    co_await writeFlag(kSwitchedOff, false);
    if (!self) co_return;
  }
  emit changed();
}

QCoro::Task<void> NotificationSwitch::setOn(bool on) {
  QPointer<NotificationSwitch> self(this);
  // While the browser is undecided, the off flag is left to askBrowser(), which clears it only on
  // a grant. If the browser has denied notices, the code below clears the flag, yet isOn() stays
  // false.
  if (on && notices_.permission() == BrowserPermission::ask) {
    co_await answerAsk();
    if (self) co_await askBrowser();
    co_return;
  }
  notices_.setSwitchedOff(!on);
  co_await writeFlag(kSwitchedOff, !on);
  if (self) emit changed();
}

QCoro::Task<void> NotificationSwitch::turnOn() {
  QPointer<NotificationSwitch> self(this);
  co_await answerAsk();
  if (self) co_await askBrowser();
}

QCoro::Task<void> NotificationSwitch::notNow() {
  QPointer<NotificationSwitch> self(this);
  co_await answerAsk();
  if (self) emit changed();
}

}  // namespace ravok::settings
