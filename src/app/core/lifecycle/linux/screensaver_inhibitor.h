#pragma once
// The desktop's idle inhibition over D-Bus: org.freedesktop.ScreenSaver's Inhibit (application
// name and reason, answered with a cookie) and UnInhibit (the cookie), which GNOME, KDE, Xfce and
// others serve on the session bus.
//
// Main thread. Calls are asynchronous: a hold released before its cookie arrived is un-inhibited
// as soon as the cookie comes. A bus without the service, or a refused call, is logged once per
// hold and leaves the screen to its idle timer. Holds still open when the inhibitor goes are
// released; the service also drops them itself when the app leaves the bus.

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <optional>

#include "core/lifecycle/idle_inhibitor.h"

namespace ravok::lifecycle {

inline const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
inline const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

class ScreenSaverInhibitor final : public QObject, public IdleInhibitor {
  Q_OBJECT
 public:
  explicit ScreenSaverInhibitor(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
  ~ScreenSaverInhibitor() override;

  quint64 inhibit(const QString& reason) override;
  void release(quint64 id) override;

 private:
  struct Hold {
    bool released = false;
    std::optional<uint> cookie;
  };
  void unInhibit(uint cookie);

  QDBusConnection bus_;
  quint64 next_ = 1;
  QHash<quint64, Hold> holds_;
};

}  // namespace ravok::lifecycle
