#pragma once
// The browser build's own notices and the user's switch for them. BrowserNotices holds the
// browser's notification interface (none in native builds, this desktop included: its permission
// is always unsupported) and the off switch; NotificationSwitch is what the notification settings
// and the shell's ask banner read and change: whether notices are supported, on, blocked by the
// browser, and whether the one-time ask shows. Its answers are kept in the secure store
// ("notification_ask_answered", "notification_switched_off", each "true" or "false").
//
// Main thread. A failed read counts as false and a failed write is ignored; nothing fails.

#include <QObject>
#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/storage/secure_store.h"

namespace ravok::settings {

enum class BrowserPermission { granted, denied, ask, unsupported };
// "granted", "denied", "default" (ask); anything else is unsupported.
BrowserPermission browserPermissionFrom(const QString& text);

// The browser's notification interface.
class BrowserNotificationApi {
 public:
  virtual ~BrowserNotificationApi() = default;
  virtual QString permission() const = 0;
  // The browser's answer text.
  virtual QCoro::Task<QString> requestPermission() = 0;
};

class BrowserNotices {
 public:
  // None: the native builds' interface, which answers "unsupported".
  explicit BrowserNotices(std::unique_ptr<BrowserNotificationApi> api = nullptr);
  ~BrowserNotices();

  // The process's one, made on first use.
  static BrowserNotices& instance();

  BrowserPermission permission() const;
  bool switchedOff() const { return switchedOff_; }
  void setSwitchedOff(bool off) { switchedOff_ = off; }
  // Unsupported stays so; otherwise the browser's answer, or the current permission when it fails.
  QCoro::Task<BrowserPermission> requestPermission();

 private:
  std::unique_ptr<BrowserNotificationApi> api_;
  bool switchedOff_ = false;
};

class NotificationSwitch final : public QObject {
  Q_OBJECT
 public:
  static inline const QString kAskAnswered = QStringLiteral("notification_ask_answered");
  static inline const QString kSwitchedOff = QStringLiteral("notification_switched_off");

  explicit NotificationSwitch(storage::SecureStore& store, BrowserNotices& notices = BrowserNotices::instance(),
                              QObject* parent = nullptr)
      : QObject(parent), store_(store), notices_(notices) {}

  bool supported() const { return notices_.permission() != BrowserPermission::unsupported; }
  bool isOn() const { return notices_.permission() == BrowserPermission::granted && !notices_.switchedOff(); }
  bool blockedByBrowser() const { return notices_.permission() == BrowserPermission::denied; }
  bool asks() const { return loaded_ && !askAnswered_ && notices_.permission() == BrowserPermission::ask; }

  // Reads the stored answers, when notices are supported at all.
  QCoro::Task<void> load();
  QCoro::Task<void> setOn(bool on);
  // Answers the ask, then asks the browser.
  QCoro::Task<void> turnOn();
  // Answers the ask without asking.
  QCoro::Task<void> notNow();

 signals:
  void changed();

 private:
  QCoro::Task<bool> readFlag(QString key);
  QCoro::Task<void> writeFlag(QString key, bool value);
  QCoro::Task<void> answerAsk();
  QCoro::Task<void> askBrowser();

  storage::SecureStore& store_;
  BrowserNotices& notices_;
  bool loaded_ = false;
  bool askAnswered_ = false;
};

}  // namespace ravok::settings
