#pragma once
// Desktop notifications over the desktop's notification service (D-Bus org.freedesktop.Notifications),
// as far as the tray needs them until the notifications of the app take over: the still-running
// notice, titled `trayStillRunningTitle` with the body `trayStillRunningBody` in the effective
// language, carrying the payload "tray:". Clicking a notice reports its payload.
//
// Main thread only. A call fails (throws) when no notification service answers within 5 s or it
// refuses the notice.

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <functional>

#include <qcoro/qcorotask.h>

#include "l10n/app_localizations.h"

namespace ravok::tray {

inline const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
inline const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
inline const QString kTrayNoticePayload = QStringLiteral("tray:");

class NotificationGateway final : public QObject {
  Q_OBJECT
 public:
  using Texts = std::function<l10n::AppLocalizations()>;

  explicit NotificationGateway(Texts texts, QDBusConnection bus = QDBusConnection::sessionBus(),
                               QObject* parent = nullptr);

  // Shows the still-running notice; completes once the service has taken it.
  QCoro::Task<void> showDesktopTrayNotice();

 signals:
  // The user clicked a notice of this gateway.
  void activated(const QString& payload);

 private slots:
  void onActionInvoked(uint id, const QString& action);
  void onClosed(uint id, uint reason);

 private:
  QCoro::Task<void> notify(QString title, QString body, QString payload);

  Texts texts_;
  QDBusConnection bus_;
  QHash<uint, QString> payloads_;
};

}  // namespace ravok::tray
