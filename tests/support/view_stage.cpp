#include "support/view_stage.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include "shared/design/fonts/bundled_fonts.h"
#include "support/qml_harness.h"

namespace ravok::test {

ViewStage::ViewStage() {
  design::loadBundledFonts();
  design::AppTheme::install(&theme);
  design::FaceServices::install(&services);
  translations.install(QStringLiteral("en"));
}

ViewStage::~ViewStage() {
  design::FaceServices::install(nullptr);
  design::AppTheme::install(nullptr);
}

void ViewStage::language(const QString& locale, QQmlEngine& engine) {
  translations.install(locale);
  engine.setUiLanguage(locale);
  engine.retranslate();
}

void ViewStage::shoot(QmlHarness& harness, const QString& name) { shoot(harness, name, {}); }

void ViewStage::shoot(QmlHarness& harness, const QString& name, const std::function<void()>& reopen) {
  // Each state worth a picture is checked in every run, pictures or none.
  harness.checkTextFaces();
  const QString folder = qEnvironmentVariable("RAVOK_VIEW_SHOTS");
  if (folder.isEmpty()) return;
  QQuickWindow* window = harness.window();
  if (!window) {
    ADD_FAILURE() << "no view to shoot for " << name.toStdString();
    return;
  }
  if (!QDir().mkpath(folder)) {
    ADD_FAILURE() << "cannot make the folder " << folder.toStdString();
    return;
  }
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  const bool wasDark = theme.isDark();
  const bool wasReduced = theme.reducedMotion();
  const QString wasLocale = translations.localeName();
  // A still picture of each theme: no blend between them.
  theme.setReducedMotion(true);
  // The harness's own window stands for the app's canvas behind an item view.
  const bool ownWindow = harness.root() != window;
  for (const bool dark : {false, true}) {
    theme.setDark(dark);
    if (ownWindow) window->setColor(theme.colors()->canvas());
    for (const char* locale : {"en", "tr"}) {
      language(locale, harness.engine());
      if (reopen) reopen();
      // Let watches answer and the scene settle on a few frames.
      QTest::qWait(150);
      const QString file = QDir(folder).filePath(
          QStringLiteral("%1-%2-%3.png").arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light"), locale));
      harness.checkTextFaces();
      const QImage image = window->grabWindow();
      if (image.isNull() || !image.save(file)) ADD_FAILURE() << "cannot take or write " << file.toStdString();
    }
  }
  language(wasLocale, harness.engine());
  if (reopen) reopen();
  theme.setDark(wasDark);
  theme.setReducedMotion(wasReduced);
}

}  // namespace ravok::test
