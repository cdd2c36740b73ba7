#pragma once
// A stand-in for the desktop's org.freedesktop.Notifications, served on a `PrivateBus`: it records
// every call with its hints and actions, hands out its own ids, lists or withholds "inline-reply"
// and "body-markup", and emits the service's three signals on the bus when the test says so.
// Main thread.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "support/private_bus.h"

namespace ravok::test {

class FakeNotificationServer final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Call {
    QString app;
    uint replaces = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    uint id = 0;  // the id answered

    // The action keys alone.
    QStringList actionKeys() const {
      QStringList keys;
      for (qsizetype i = 0; i + 1 < actions.size(); i += 2) keys << actions.at(i);
      return keys;
    }
  };

  QList<Call> notified;
  QList<uint> closed;  // CloseNotification calls
  QSet<uint> open;     // ids shown and not closed
  bool inlineReply = true;
  bool bodyMarkup = false;
  uint next = 100;
  int capabilityCalls = 0;

  // Serves this stand-in on `bus` under the service's name; false when the bus refused it.
  bool serveOn(PrivateBus& bus) {
    const QString name = QStringLiteral("notification-server");
    if (!bus.serve(name, QStringLiteral("org.freedesktop.Notifications"),
                   QStringLiteral("/org/freedesktop/Notifications"), this)) {
      return false;
    }
    bus_ = bus.connect(name);
    return true;
  }

  void emitAction(uint id, const QString& key) { emitSignal("ActionInvoked", {id, key}); }
  void emitClosed(uint id, uint reason = 2) {
    open.remove(id);
    emitSignal("NotificationClosed", {id, reason});
  }
  void emitReplied(uint id, const QString& text) { emitSignal("NotificationReplied", {id, text}); }

  const Call& last() const { return notified.last(); }

 public slots:
  QStringList GetCapabilities() {
    ++capabilityCalls;
    QStringList caps{"actions", "body"};
    if (inlineReply) caps << "inline-reply";
    if (bodyMarkup) caps << "body-markup";
    return caps;
  }
  uint Notify(const QString& app, uint replaces, const QString&, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap& hints, int) {
    const uint id = replaces != 0 && open.contains(replaces) ? replaces : ++next;
    notified.append({app, replaces, summary, body, actions, hints, id});
    open.insert(id);
    return id;
  }
  void CloseNotification(uint id) {
    closed.append(id);
    open.remove(id);
  }

 private:
  void emitSignal(const char* name, const QVariantList& args) {
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                   QStringLiteral("org.freedesktop.Notifications"), QString::fromLatin1(name));
    signal.setArguments(args);
    bus_.send(signal);
  }
  QDBusConnection bus_{QString()};
};

}  // namespace ravok::test
