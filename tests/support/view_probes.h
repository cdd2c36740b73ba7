#pragma once
// What view tests ask of a loaded view by objectName: whether an item shows, a property's text, and
// a click in its middle.

#include <gtest/gtest.h>
#include <QQuickItem>
#include <QTest>

#include "support/qml_harness.h"
#include "support/task_helpers.h"

namespace ravok::test {

inline bool shown(QmlHarness& harness, const QString& name) {
  auto* item = harness.find<QQuickItem>(name);
  return item && item->isVisible();
}
inline QString textOf(QmlHarness& harness, const QString& name, const char* property = "text") {
  QObject* item = harness.find(name);
  return item ? item->property(property).toString() : QStringLiteral("<missing>");
}
// The item once it shows with its middle in the window, still over a short pause (nothing after 3 s):
// a panel or sheet that slides in is still moving when a loaded machine gets here.
inline QQuickItem* awaitStill(QmlHarness& harness, const QString& name) {
  const auto middle = [](QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  };
  QPoint seen(-1, -1);
  const bool still = waitUntil(
      [&] {
        auto* item = harness.find<QQuickItem>(name);
        if (!item || !item->isVisible()) return false;
        const QPoint at = middle(item);
        const bool settled = at == seen && QRect(QPoint(), harness.window()->size()).contains(at);
        seen = at;
        if (!settled) QTest::qWait(5);
        return settled;
      },
      3000);
  return still ? harness.find<QQuickItem>(name) : nullptr;
}
inline void click(QmlHarness& harness, const QString& name, Qt::MouseButton button = Qt::LeftButton) {
  QQuickItem* item = awaitStill(harness, name);
  ASSERT_NE(item, nullptr) << name.toStdString() << " never showed still in the window";
  QTest::mouseClick(harness.window(), button, {},
                    item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}
// Whether the keyboard is in the item named `name` or in one of its descendants.
inline bool focusWithin(QmlHarness& harness, const QString& name) {
  for (QQuickItem* item = harness.window()->activeFocusItem(); item; item = item->parentItem())
    if (item->objectName() == name) return true;
  return false;
}

}  // namespace ravok::test
