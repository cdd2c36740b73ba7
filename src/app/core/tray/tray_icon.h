#pragma once
// The app's end of "ravok/tray". Calls to the host: "show" {"tooltip": "Ravok", "open", "quit"}
// (shows or re-labels the icon and its two-entry menu), "startWithWindows" {"on"} (adds or removes
// the entry that starts the app with the desktop session), "remove" {} (removes the icon). Calls
// from the host, answered with no value: "quitPressed", "sessionEnding", "sessionContinues",
// "sessionEnds"; any other name is ignored.
//
// A missing handler on the host is ignored silently, an error reply is logged as "tray <method>
// failed: <message>", any other failure reaches the caller. Main thread only; the handler is
// installed at construction and removed at destruction.

#include <QObject>

#include <qcoro/qcorotask.h>

#include "core/base/method_channel.h"

namespace ravok::tray {

inline const QString kTrayChannel = QStringLiteral("ravok/tray");

enum class TrayEvent { quitPressed, sessionEnding, sessionContinues, sessionEnds };

class MethodChannelTrayIcon final : public QObject {
  Q_OBJECT
 public:
  explicit MethodChannelTrayIcon(MethodChannel channel = MethodChannel(kTrayChannel), QObject* parent = nullptr);
  ~MethodChannelTrayIcon() override;

  QCoro::Task<void> show(QString openLabel, QString quitLabel);
  QCoro::Task<void> startWithWindows(bool on);
  QCoro::Task<void> remove();

 signals:
  // Not named `event`: that would hide QObject::event(QEvent*).
  void trayEvent(ravok::tray::TrayEvent event);

 private:
  QCoro::Task<void> invoke(QString method, QVariantMap arguments);

  MethodChannel channel_;
};

}  // namespace ravok::tray
