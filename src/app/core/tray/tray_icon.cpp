/*
 * Bridges the tray's method channel and Qt. A call from the host is looked up by name and emitted
 * as trayEvent; the app's requests each pack their arguments into a map and go through invoke(),
 * the one place that decides which channel failures end here and which travel on to the awaiting
 * caller.
 */
#include "core/tray/tray_icon.h"

#include <QPointer>
#include <optional>

#include "core/base/log.h"
#include "core/tray/tray_log.h"

namespace ravok::tray {
namespace {

// Exact, case-sensitive match. An unknown name gives nullopt, which the handler drops while still
// answering the host with an empty value.
std::optional<TrayEvent> eventNamed(const QString& name) {
  if (name == QLatin1String("quitPressed")) return TrayEvent::quitPressed;
  if (name == QLatin1String("sessionEnding")) return TrayEvent::sessionEnding;
  if (name == QLatin1String("sessionContinues")) return TrayEvent::sessionContinues;
  if (name == QLatin1String("sessionEnds")) return TrayEvent::sessionEnds;
  return std::nullopt;
}

}  // namespace

MethodChannelTrayIcon::MethodChannelTrayIcon(MethodChannel channel, QObject* parent)
    : QObject(parent), channel_(std::move(channel)) {
  // The handler captures a guarded pointer instead of this, so a call that runs once the object is
  // gone finds null and emits nothing.
  QPointer<MethodChannelTrayIcon> self(this);
  channel_.setMethodCallHandler([self](const MethodCall& call) -> QCoro::Task<QVariant> {
    const std::optional<TrayEvent> event = eventNamed(call.method);
    if (self && event) emit self->trayEvent(*event);
    co_return QVariant();
  });
}

MethodChannelTrayIcon::~MethodChannelTrayIcon() { channel_.setMethodCallHandler({}); }

QCoro::Task<void> MethodChannelTrayIcon::show(QString openLabel, QString quitLabel) {
  // Named locals: g++ 12 destroys a braced temporary twice beside a co_await.
  QVariantMap arguments{{QStringLiteral("tooltip"), QStringLiteral("Ravok")},
                        {QStringLiteral("open"), openLabel},
                        {QStringLiteral("quit"), quitLabel}};
  co_await invoke(QStringLiteral("show"), std::move(arguments));
}

QCoro::Task<void> MethodChannelTrayIcon::startWithWindows(bool on) {
  QVariantMap arguments{{QStringLiteral("on"), on}};
  co_await invoke(QStringLiteral("startWithWindows"), std::move(arguments));
}

QCoro::Task<void> MethodChannelTrayIcon::remove() {
  QVariantMap arguments;
  co_await invoke(QStringLiteral("remove"), std::move(arguments));
}

QCoro::Task<void> MethodChannelTrayIcon::invoke(QString method, QVariantMap arguments) {
  // Copied because method is moved into the call below, and the log line in the catch still needs
  // the name.
  const QString name = method;
  try {
    co_await channel_.invokeMethod(std::move(method), std::move(arguments));
  } catch (const MissingPluginException&) {
    // A host without a tray: the app runs on without one.
  } catch (const PlatformException& e) {
    log::debug(logCategory(), QStringLiteral("tray %1 failed: %2").arg(name, e.message()));
  }
}

}  // namespace ravok::tray
