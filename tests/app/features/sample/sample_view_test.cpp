#include <gtest/gtest.h>
#include <QQuickItem>
#include <QTest>

#include "sample_view_model.h"
#include "support/qml_harness.h"

using ravok::test::QmlHarness;
using ravok::test::SampleViewModel;

namespace {

// The view binds to the view model it is given before it completes, follows its changes and drives
// it through a design control; the harness fails the test on any QML warning.
TEST(SampleView, BindsToTheViewModelGivenAsItsInitialProperty) {
  SampleViewModel model{QStringLiteral("Send it")};
  model.setTitle(QStringLiteral("First"));
  QmlHarness harness;
  QObject* root = harness.load(QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Sample/SampleView.qml")),
                               {{QStringLiteral("viewModel"), QVariant::fromValue(&model)}});
  ASSERT_NE(root, nullptr);
  QObject* title = harness.find(QStringLiteral("sample-title"));
  auto* send = harness.find<QQuickItem>(QStringLiteral("sample-send"));
  ASSERT_NE(title, nullptr);
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(title->property("text").toString(), "First");
  EXPECT_EQ(send->property("text").toString(), "Send it");

  model.setTitle(QStringLiteral("Second"));
  EXPECT_EQ(title->property("text").toString(), "Second");

  ASSERT_TRUE(QTest::qWaitForWindowExposed(harness.window()));
  QTest::mouseClick(harness.window(), Qt::LeftButton, {},
                    send->mapToScene(QPointF(send->width() / 2, send->height() / 2)).toPoint());
  EXPECT_EQ(model.sent(), 1);
}

}  // namespace
