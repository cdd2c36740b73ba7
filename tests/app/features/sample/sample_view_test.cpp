#include <gtest/gtest.h>
#include <QQuickItem>
#include <QTest>

#include "sample_view_model.h"
#include "support/qml_harness.h"
#include "support/view_stage.h"

using ravok::test::QmlHarness;
using ravok::test::SampleViewModel;
using ravok::test::ViewStage;

namespace {

// A screen's view test as every screen has one: the stage, then the view model, then the harness,
// so that the view goes first.
struct SampleViewTest : ::testing::Test {
  ViewStage stage;
  SampleViewModel model{QStringLiteral("Send it")};
  QmlHarness harness;

  QObject* show() {
    return harness.load(QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Sample/SampleView.qml")),
                        {{QStringLiteral("viewModel"), QVariant::fromValue(&model)}}, QSize(480, 240));
  }
};

// The view binds to the view model it is given before it completes, follows its changes and drives
// it through a design control; the harness fails the test on any QML warning.
TEST_F(SampleViewTest, BindsToTheViewModelGivenAsItsInitialProperty) {
  model.setTitle(QStringLiteral("First"));
  ASSERT_NE(show(), nullptr);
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

// The pictures of the view (build/<preset>/view-shots/sample-*.png), taken by the
// features_sample_view_test_shots run; a no-op otherwise.
TEST_F(SampleViewTest, Shots) {
  model.setTitle(QStringLiteral("Çağrı ve şifreli sohbet"));
  ASSERT_NE(show(), nullptr);
  stage.shoot(harness, QStringLiteral("sample"));
}

}  // namespace
