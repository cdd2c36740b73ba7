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
// Once the item shows with its middle in the window, still over a short pause: a panel or sheet that
// slides in is still moving when a loaded machine gets here.
inline void click(QmlHarness& harness, const QString& name) {
  const auto middle = [&](QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  };
  QPoint seen(-1, -1);
  waitUntil(
      [&] {
        auto* item = harness.find<QQuickItem>(name);
        if (!item || !item->isVisible()) return false;
        const QPoint at = middle(item);
        const bool still = at == seen && QRect(QPoint(), harness.window()->size()).contains(at);
        seen = at;
        if (!still) QTest::qWait(5);
        return still;
      },
      3000);
  auto* item = harness.find<QQuickItem>(name);
  ASSERT_NE(item, nullptr) << name.toStdString();
  ASSERT_TRUE(item->isVisible()) << name.toStdString();
  QTest::mouseClick(harness.window(), Qt::LeftButton, {}, middle(item));
}

}  // namespace ravok::test
