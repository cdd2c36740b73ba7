#pragma once
// What view tests ask of a loaded view by objectName: whether an item shows, a property's text, and
// a click in its middle.

#include <gtest/gtest.h>
#include <QQuickItem>
#include <QTest>

#include "support/qml_harness.h"

namespace ravok::test {

inline bool shown(QmlHarness& harness, const QString& name) {
  auto* item = harness.find<QQuickItem>(name);
  return item && item->isVisible();
}
inline QString textOf(QmlHarness& harness, const QString& name, const char* property = "text") {
  QObject* item = harness.find(name);
  return item ? item->property(property).toString() : QStringLiteral("<missing>");
}
inline void click(QmlHarness& harness, const QString& name) {
  auto* item = harness.find<QQuickItem>(name);
  ASSERT_NE(item, nullptr) << name.toStdString();
  ASSERT_TRUE(item->isVisible()) << name.toStdString();
  QTest::mouseClick(harness.window(), Qt::LeftButton, {},
                    item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

}  // namespace ravok::test
