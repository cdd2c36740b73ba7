// The router's own pages on the offscreen platform: the launch page's mark, and the not-found page
// in both languages with the requested address and the way home.

#include <gtest/gtest.h>
#include <QQuickItem>
#include <QTest>

#include "features/router/not_found_view_model.h"
#include "support/qml_harness.h"
#include "support/view_stage.h"

namespace ravok::router {
namespace {

using ravok::test::QmlHarness;
using ravok::test::ViewStage;

// Loads each page by its resource URL into a window of a chosen size, then checks it through
// object names and properties. The not-found page gets its view model as an initial property, and
// its way home ends in a counter in the fixture, so a click can be followed from the window to the
// callback.
const QUrl kLaunchPage(QStringLiteral("qrc:/qt/qml/Ravok/Features/Router/LaunchPage.qml"));
const QUrl kNotFoundPage(QStringLiteral("qrc:/qt/qml/Ravok/Features/Router/NotFoundPage.qml"));

// Members are destroyed in reverse order, so the harness and its loaded page go before the view
// model the page points to, and the counter outlives the callback that raises it.
struct RouterPagesTest : ::testing::Test {
  ViewStage stage;
  int wentHome = 0;
  NotFoundViewModel notFound{QStringLiteral("/somewhere/that/is/not/a/route/of/the/app/at/all?with=a&long=query"),
                             [this] { ++wentHome; }};
  QmlHarness harness;

  QObject* showNotFound(QSize size = QSize(480, 360)) {
    return harness.load(kNotFoundPage, {{QStringLiteral("viewModel"), QVariant::fromValue(&notFound)}}, size);
  }
  // A missing item gives a marker text, so the comparison fails with a readable value instead of
  // dereferencing null.
  QString text(const char* objectName) const {
    QObject* item = harness.find(QString::fromLatin1(objectName));
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
  }
};

TEST_F(RouterPagesTest, TheLaunchPageShowsTheMarkAloneCentred) {
  ASSERT_NE(harness.load(kLaunchPage, QSize(480, 360)), nullptr);
  auto* mark = harness.find<QQuickItem>(QStringLiteral("launch-mark"));
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->property("size").toReal(), 48);
  EXPECT_FALSE(mark->property("withName").toBool());
  // The item's middle is mapped to scene coordinates, so the check holds however deeply the mark
  // is nested; in a 480 by 360 window it must land on 240, 180.
  const QPointF centre = mark->mapToScene(QPointF(mark->width() / 2, mark->height() / 2));
  EXPECT_EQ(centre, QPointF(240, 180));
}

TEST_F(RouterPagesTest, TheNotFoundPageNamesTheAddressInBothLanguagesAndGoesHome) {
  // Narrower than the default 480, so that the long address has to be cut.
  ASSERT_NE(showNotFound(QSize(320, 360)), nullptr);
  EXPECT_EQ(text("not-found-title"), "Not found");
  EXPECT_EQ(text("not-found-body"), "That page doesn't exist.");
  EXPECT_EQ(text("not-found-home"), "Go home");
  auto* address = harness.find<QQuickItem>(QStringLiteral("not-found-address"));
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(address->property("text").toString(), notFound.address());
  EXPECT_TRUE(address->property("truncated").toBool()) << "a long address stays on one line, cut";
  EXPECT_EQ(address->property("lineCount").toInt(), 1);

  // The page stays loaded across the switch, so its texts must change in place.
  stage.language(QStringLiteral("tr"), harness.engine());
  EXPECT_EQ(text("not-found-title"), "Bulunamadı");
  EXPECT_EQ(text("not-found-body"), "Böyle bir sayfa yok.");
  EXPECT_EQ(text("not-found-home"), "Ana sayfaya dön");

  auto* home = harness.find<QQuickItem>(QStringLiteral("not-found-home"));
  // The click goes through the window, which must be exposed first to receive it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(harness.window()));
  QTest::mouseClick(harness.window(), Qt::LeftButton, {},
                    home->mapToScene(QPointF(home->width() / 2, home->height() / 2)).toPoint());
  EXPECT_EQ(wentHome, 1);
}

// build/<preset>/view-shots/router-*.png, taken by the features_router_test_shots run.
TEST_F(RouterPagesTest, Shots) {
  ASSERT_NE(harness.load(kLaunchPage, QSize(480, 360)), nullptr);
  stage.shoot(harness, QStringLiteral("router-launch"));
  ASSERT_NE(showNotFound(), nullptr);
  stage.shoot(harness, QStringLiteral("router-not-found"));
}

}  // namespace
}  // namespace ravok::router
