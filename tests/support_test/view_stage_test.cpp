/*
 * Loads a small inline QML view, has one stage shoot it first without and then with an output
 * folder, and compares the pictures, which are named after the shot, the theme and the language.
 */
#include <gtest/gtest.h>
#include <QImage>

#include "support/qml_harness.h"
#include "support/temp_dir.h"
#include "support/view_stage.h"

using ravok::test::QmlHarness;
using ravok::test::TempDir;
using ravok::test::ViewStage;

namespace {

const QByteArray kView =
    "import QtQuick\nimport Ravok.Design\n"
    "Rectangle {\n"
    "  color: AppTheme.colors.canvas\n"
    "  StyledText { text: qsTrId('overlayCancel'); textStyle: AppTheme.text.title }\n"
    "}\n";

// The pictures follow the theme and the language, and the stage is left as it was; without a folder
// to write to, shoot() takes none.
TEST(ViewStage, ShootsTheViewInEachThemeAndLanguage) {
  TempDir folder;
  ViewStage stage;
  QmlHarness harness;
  ASSERT_NE(harness.loadInline(kView, {}, QSize(240, 80)), nullptr);

  stage.shoot(harness, QStringLiteral("idle"));
  EXPECT_TRUE(folder.dir().entryList(QDir::Files).isEmpty());

  qputenv("RAVOK_VIEW_SHOTS", folder.path().toUtf8());
  stage.shoot(harness, QStringLiteral("view"));
  // The variable belongs to the whole process, so it is cleared before the assertions, which could
  // end the test early and leave it set for later tests.
  qunsetenv("RAVOK_VIEW_SHOTS");

  const QImage lightEn(folder.filePath("view-light-en.png"));
  const QImage lightTr(folder.filePath("view-light-tr.png"));
  const QImage darkEn(folder.filePath("view-dark-en.png"));
  const QImage darkTr(folder.filePath("view-dark-tr.png"));
  for (const QImage* image : {&lightEn, &lightTr, &darkEn, &darkTr}) ASSERT_FALSE(image->isNull());
  // The view is 240 by 80 and its text starts at the top left, so (230, 70) near the opposite
  // corner samples the canvas colour.
  EXPECT_NE(lightEn.pixelColor(230, 70), darkEn.pixelColor(230, 70)) << "the theme did not reach the view";
  EXPECT_TRUE(lightEn != lightTr) << "the language did not reach the view";
  EXPECT_TRUE(darkEn != darkTr) << "the language did not reach the view";
  EXPECT_FALSE(stage.theme.isDark());
  EXPECT_FALSE(stage.theme.reducedMotion());
  EXPECT_EQ(stage.translations.localeName(), "en");
}

}  // namespace
