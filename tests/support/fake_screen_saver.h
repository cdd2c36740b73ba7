#pragma once
// A stand-in for the desktop's org.freedesktop.ScreenSaver service, served on a `PrivateBus`: it
// hands out cookies and keeps the holds still open. Main thread.

#include <QMap>
#include <QObject>
#include <QString>

namespace ravok::test {

class FakeScreenSaver final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
 public:
  QMap<uint, QString> inhibited;  // cookie → "application: reason"
  uint next = 40;                 // the last cookie handed out

 public slots:
  uint Inhibit(const QString& application, const QString& reason) {
    inhibited.insert(++next, application + ": " + reason);
    return next;
  }
  void UnInhibit(uint cookie) { inhibited.remove(cookie); }
};

}  // namespace ravok::test
