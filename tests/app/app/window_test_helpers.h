#pragma once
// What the tests that drive the app's real window share: finding a control by objectName (one on
// screen first: rows of a list share names, and a list keeps rows it may reuse hidden), whether an
// item shows, a free port for the loopback service, and the code the service mailed to an address.
//
// Main thread.

#include <QQuickItem>
#include <QRegularExpression>
#include <QString>
#include <QTcpServer>

namespace ravok::app::test {

// Whether the item and every item it sits in are visible.
inline bool shown(QQuickItem* item) { return item && item->isVisible() && item->opacity() > 0; }

inline QQuickItem* findItem(QQuickItem* item, const QString& name, bool onScreen) {
  if (!item || (onScreen && !shown(item))) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findItem(child, name, onScreen)) return found;
  return nullptr;
}

inline QQuickItem* findItem(QQuickItem* item, const QString& name) {
  QQuickItem* found = findItem(item, name, true);
  return found ? found : findItem(item, name, false);
}

inline int freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// The last six-digit code in the service's log for `email`; empty when none was mailed yet.
inline QString mailedCodeIn(const QString& log, const QString& email) {
  const QRegularExpression line(
      QStringLiteral("mail to %1: your Ravok code is (\\d{6})").arg(QRegularExpression::escape(email)));
  QString code;
  QRegularExpressionMatchIterator it = line.globalMatch(log);
  while (it.hasNext()) code = it.next().captured(1);
  return code;
}

}  // namespace ravok::app::test
