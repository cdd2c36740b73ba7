// ravok-gallery: shows the design system's widgets page by page over fake data, for looking at
// them and for screenshots (`--shot FILE` draws the page, saves it and quits; it fails when a text
// of the page is drawn outside the design faces, naming each).

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

#include "gallery_data.h"
#include "l10n/app_localizations.h"
#include "shared/design/faces/face_services.h"
#include "shared/design/fonts/bundled_fonts.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "shared/design/theme/app_theme.h"
#include "support/text_faces.h"

namespace {

struct Page {
  QString name;
  QString file;
  // The window the page is shot in: compact pages show the touch surfaces.
  QString size = QStringLiteral("1100x720");
};

// A new page is a QML file in pages/ and a line here.
const QList<Page> kPages = {
    {"tokens", "pages/TokensPage.qml"},
    {"type", "pages/TypePage.qml"},
    {"controls", "pages/ControlsPage.qml"},
    {"faces", "pages/FacesPage.qml"},
    {"names", "pages/NamesPage.qml"},
    {"badges", "pages/BadgesPage.qml"},
    {"sheet", "pages/SheetPage.qml"},
    {"confirm", "pages/ConfirmPage.qml"},
    {"notice", "pages/NoticePage.qml"},
    {"name-form", "pages/NameFormPage.qml"},
    {"popover", "pages/PopoverPage.qml"},
    {"menu", "pages/MenuPage.qml"},
    {"toasts", "pages/ToastsPage.qml"},
    {"actions-sheet", "pages/ActionsSheetPage.qml", "420x760"},
    {"submenu-sheet", "pages/SubmenuSheetPage.qml", "420x760"},
    {"compact-sheet", "pages/CompactSheetPage.qml", "420x760"},
    {"notices", "pages/NoticesPage.qml"},
    {"buttons", "pages/ButtonsPage.qml"},
    {"rows", "pages/RowsPage.qml"},
    {"headers", "pages/HeadersPage.qml"},
    {"panes", "pages/PanesPage.qml"},
    {"split", "pages/SplitPage.qml"},
    {"segments", "pages/SegmentsPage.qml"},
    {"strips", "pages/StripsPage.qml"},
    {"toolbar", "pages/ToolbarPage.qml"},
    {"composer", "pages/ComposerPage.qml", "620x640"},
    {"emoji-picker", "pages/EmojiPickerPage.qml", "1000x640"},
    {"thread", "pages/ThreadPage.qml", "1100x760"},
};

int fail(const QString& message) {
  std::fprintf(stderr, "ravok-gallery: %s\n", qPrintable(message));
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription("The design system's widgets over fake data.");
  parser.addHelpOption();
  parser.addOptions({
      {"page", "Page to show (see --list).", "name", "tokens"},
      {"theme", "light or dark.", "theme", "light"},
      {"lang", "en or tr.", "lang", "en"},
      {"size", "Window size in logical pixels, WxH (the page's own by default).", "size"},
      {"shot", "Save a screenshot to FILE and quit.", "file"},
      {"list", "Print the page names and quit."},
  });
  parser.process(app);

  if (parser.isSet("list")) {
    for (const Page& page : kPages) std::printf("%s\n", qPrintable(page.name));
    return 0;
  }
  QString pageFile;
  QString pageSize;
  for (const Page& page : kPages) {
    if (page.name == parser.value("page")) {
      pageFile = page.file;
      pageSize = page.size;
    }
  }
  if (pageFile.isEmpty()) return fail("no page " + parser.value("page") + " (see --list)");
  const QString theme = parser.value("theme");
  if (theme != "light" && theme != "dark") return fail("the theme is light or dark");
  const QString lang = parser.value("lang");
  if (!ravok::l10n::isSupported(lang)) return fail("the language is en or tr");
  const QStringList size = (parser.isSet("size") ? parser.value("size") : pageSize).split('x');
  const int width = size.value(0).toInt();
  const int height = size.value(1).toInt();
  if (size.size() != 2 || width <= 0 || height <= 0) return fail("the size is WxH, for example 1100x720");

  ravok::design::loadBundledFonts();
  ravok::l10n::Translations translations;
  translations.install(lang);

  ravok::design::AppTheme appTheme(ravok::Clock::system());
  appTheme.setReducedMotion(true);  // shots show still pictures
  appTheme.setDark(theme == "dark");
  ravok::design::AppTheme::install(&appTheme);

  auto faces = ravok::gallery::makeGalleryFaces();
  ravok::design::FaceServices services(faces.directory.get(), faces.cache.get());
  ravok::design::FaceServices::install(&services);

  ravok::design::QmlOverlayPresenter overlays(ravok::Clock::system());
  ravok::design::QmlOverlayPresenter::install(&overlays);

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine.setUiLanguage(lang);
  engine.setInitialProperties({{"pageFile", pageFile}, {"pageName", parser.value("page")}});
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Gallery.qml")));
  if (engine.rootObjects().isEmpty()) return fail("the gallery did not load");
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  window->resize(width, height);
  window->show();

  if (!parser.isSet("shot")) return app.exec();
  const QString shot = parser.value("shot");
  // Let the faces' watches report and a few frames settle, then grab: after 400 ms, or as soon
  // after as every text is in a design face (a slow build, such as a sanitizer's, takes longer to
  // apply the loaded faces), but no later than 20 s.
  int result = 1;
  QElapsedTimer waited;
  waited.start();
  QTimer check;
  check.setInterval(100);
  QObject::connect(&check, &QTimer::timeout, window, [&] {
    const QStringList faults = ravok::test::textsOutsideDesignFaces(window);
    if (waited.elapsed() < 400 || (!faults.isEmpty() && waited.elapsed() < 20000)) return;
    check.stop();
    const QImage image = window->grabWindow();
    result = image.save(shot) ? 0 : fail("cannot write " + shot);
    for (const QString& fault : faults) result = fail("text outside the design faces: " + fault);
    app.quit();
  });
  check.start();
  app.exec();
  return result;
}
