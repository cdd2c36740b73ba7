#pragma once
// A D-Bus session bus of the test's own (dbus-daemon on a private address), for desktop services
// played by stand-ins: connections made through it are named, and all of them are dropped and the
// daemon ended when it goes. Main thread.

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>

#include "support/child_process.h"
#include "support/task_helpers.h"

namespace ravok::test {

class PrivateBus {
 public:
  PrivateBus() {
    endWithTheTest(daemon_);
    daemon_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1", "--nopidfile"});
    if (daemon_.waitForStarted(5000) && waitUntil([&] { return daemon_.canReadLine(); }, 5000)) {
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
  }
  ~PrivateBus() {
    for (const QString& name : std::as_const(names_)) QDBusConnection::disconnectFromBus(name);
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Empty when the daemon did not start.
  const QString& address() const { return address_; }
  QDBusConnection connect(const QString& name) {
    names_ << name;
    return QDBusConnection::connectToBus(address_, name);
  }
  // Serves `object`'s slots at `path` under `service` on a connection of its own.
  bool serve(const QString& name, const QString& service, const QString& path, QObject* object) {
    QDBusConnection bus = connect(name);
    return bus.registerService(service) && bus.registerObject(path, object, QDBusConnection::ExportAllSlots);
  }

 private:
  QProcess daemon_;
  QString address_;
  QStringList names_;
};

}  // namespace ravok::test
