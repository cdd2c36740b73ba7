/*
 * Sends notices over D-Bus and maps the service's ids back to payloads. `notify` waits for the
 * reply, which carries the new id, and files the payload under it. ActionInvoked then looks the
 * payload up and emits it, and NotificationClosed forgets it.
 */
#include "core/tray/linux/notification_gateway.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

namespace ravok::tray {
namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 5000;

}  // namespace

NotificationGateway::NotificationGateway(Texts texts, QDBusConnection bus, QObject* parent)
    : QObject(parent), texts_(std::move(texts)), bus_(std::move(bus)) {
  bus_.connect(kNotificationsService, kNotificationsPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(onActionInvoked(uint, QString)));
  bus_.connect(kNotificationsService, kNotificationsPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(onClosed(uint, uint)));
}

QCoro::Task<void> NotificationGateway::showDesktopTrayNotice() {
  // The table is fetched for each notice, so a change of language shows in the next one.
  const l10n::AppLocalizations table = texts_();
  co_await notify(table.text("trayStillRunningTitle"), table.text("trayStillRunningBody"), kTrayNoticePayload);
}

QCoro::Task<void> NotificationGateway::notify(QString title, QString body, QString payload) {
  QDBusMessage message =
      QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath, kInterface, QStringLiteral("Notify"));
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("com.ravok.chatapp")}};
  // Notify's arguments in their fixed order: id 0 asks for a new notice instead of replacing one,
  // and -1 leaves the display time to the service. The "default" action is the one a click on the
  // notice itself invokes.
  message << QStringLiteral("Ravok") << uint(0) << QString() << title << body
          << QStringList{QStringLiteral("default"), title} << hints << int(-1);
  QDBusPendingCall call = bus_.asyncCall(message, kCallTimeoutMs);
  // The gateway may be destroyed during the wait, so members may be touched afterwards only if
  // this pointer is still set.
  QPointer<NotificationGateway> self(this);
  QDBusPendingCallWatcher watcher(call);
  if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
  const QDBusPendingReply<uint> reply = call;
  if (reply.isError()) throw std::runtime_error(reply.error().message().toStdString());
  if (self) payloads_.insert(reply.value(), payload);
}

void NotificationGateway::onActionInvoked(uint id, const QString& action) {
  // The service's signals can also concern notices of other applications; an id missing from the
  // hash is ignored.
  if (action != QLatin1String("default") || !payloads_.contains(id)) return;
  emit activated(payloads_.value(id));
}

void NotificationGateway::onClosed(uint id, uint) { payloads_.remove(id); }

}  // namespace ravok::tray
