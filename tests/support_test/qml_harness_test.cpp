#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQuickWindow>

#include "app/app_entry.h"
#include "support/qml_harness.h"

using ravok::test::QmlHarness;

TEST(QmlHarness, LoadsTheRootViewAndFindsItemsByObjectName) {
  QmlHarness harness;
  QObject* root = harness.load(ravok::app::rootViewUrl());
  ASSERT_NE(root, nullptr);
  auto* window = harness.find<QQuickWindow>("root-window");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->title(), "Ravok");
  EXPECT_GE(window->minimumWidth(), 720);
  EXPECT_GE(window->minimumHeight(), 480);
}

TEST(QmlHarness, CollectsQmlWarnings) {
  QmlHarness harness;
  QByteArray qml = "import QtQuick\nItem { objectName: 'x'; width: missingThing.width }\n";
  QQmlComponent component(&harness.engine());
  component.setData(qml, QUrl::fromLocalFile("/nonexistent/Broken.qml"));
  std::unique_ptr<QObject> item(component.create());
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(harness.warnings().isEmpty());
  harness.clearWarnings();
}
