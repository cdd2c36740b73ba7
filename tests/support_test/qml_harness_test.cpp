#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQuickWindow>
#include <memory>

#include "app/app_entry.h"
#include "app/root_view_model.h"
#include "example_types.h"
#include "support/qml_harness.h"

using ravok::test::QmlHarness;

TEST(QmlHarness, LoadsTheRootViewAndFindsItemsByObjectName) {
  ravok::app::RootViewModel viewModel;
  QmlHarness harness;
  QObject* root = harness.load(ravok::app::rootViewUrl(), {{"viewModel", QVariant::fromValue(&viewModel)}});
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

// A typed page: its view model arrives as a required property, its tokens from a singleton that C++
// made and keeps when the engine goes.
TEST(QmlHarness, HandsAPageItsViewModelAndTheCppOwnedSingleton) {
  using namespace ravok::test;
  ExampleTokens tokens;
  ravok::QmlSingleton<ExampleTokens>::provide(&tokens);
  QPointer<ExampleTokens> kept(&tokens);
  ExampleViewModel viewModel;
  {
    QmlHarness harness;
    const QUrl page(QStringLiteral("qrc:/qt/qml/Ravok/SupportTest/ExamplePage.qml"));
    ASSERT_NE(harness.load(page, {{"viewModel", QVariant::fromValue(&viewModel)}}, QSize(200, 100)), nullptr);
    EXPECT_EQ(harness.find("example-page")->property("color").value<QColor>(), QColor("#ff5a1f"));
    EXPECT_EQ(harness.find("example-label")->property("text").toString(), "hello");
  }
  EXPECT_FALSE(kept.isNull());  // the engine did not take the singleton with it

  QmlHarness harness;  // a page without its required view model does not load
  const QUrl page(QStringLiteral("qrc:/qt/qml/Ravok/SupportTest/ExamplePage.qml"));
  EXPECT_NONFATAL_FAILURE(harness.load(page), "Required property viewModel was not initialized");
  harness.clearWarnings();
}

// Initial properties are set before any binding runs; what breaks a view's bindings is its view
// model going first, which the harness names, taking the view down before a binding can throw.
TEST(QmlHarness, NamesAViewModelDestroyedBeforeItsView) {
  EXPECT_NONFATAL_FAILURE(
      {
        using namespace ravok::test;
        ExampleTokens tokens;
        ravok::QmlSingleton<ExampleTokens>::provide(&tokens);
        QmlHarness harness;
        auto viewModel = std::make_unique<ExampleViewModel>();
        const QUrl page(QStringLiteral("qrc:/qt/qml/Ravok/SupportTest/ExamplePage.qml"));
        EXPECT_NE(harness.load(page, {{"viewModel", QVariant::fromValue(viewModel.get())}}, QSize(200, 100)), nullptr);
        viewModel.reset();
        EXPECT_EQ(harness.root(), nullptr);
      },
      "initial property viewModel was destroyed before the view");
}

// Each text drawn outside the design faces fails the test once, named: one left in the platform's
// family (also a styled text whose one font part is set beside the style's whole font), emoji alone
// in a text face, a password mask that the face lacks, a family that rich text names.
namespace {

struct FaceFault {
  const char* qml;
  const char* named;
};
const FaceFault kFaceFaults[] = {
    {"Text { objectName: 'plain'; text: 'hello' }", "Text 'plain' \"hello\""},
    {"component Whole: Text { font: AppTheme.text.body.font }\n"
     "Whole { objectName: 'whole'; font.underline: true; text: 'terms' }",
     "Whole 'whole' \"terms\""},
    {"StyledText { objectName: 'heart'; text: '\u2764\ufe0f' }", "holds only emoji but is drawn in Commissioner"},
    {"TextInput { objectName: 'secret'; font: AppTheme.text.body.font; echoMode: TextInput.Password;"
     " passwordCharacter: '\u25cf'; text: 'x' }",
     "its password mask U+25CF is not in Commissioner"},
    {"Text { objectName: 'marked'; font: AppTheme.text.body.font; textFormat: Text.RichText;"
     " text: \"<span style='font-family:DejaVu Serif'>x</span>\" }",
     "its markup names DejaVu Serif"},
};

}  // namespace

TEST(QmlHarness, FailsEachTextOutsideTheDesignFaces) {
  for (const FaceFault& fault : kFaceFaults) {
    const QByteArray qml = QByteArray("import QtQuick\nimport Ravok.Design\nItem { ") + fault.qml + " }\n";
    EXPECT_NONFATAL_FAILURE(
        {
          ravok::test::QmlHarness harness;
          harness.loadInline(qml);
        },
        fault.named);
  }
}

// The design's own texts pass: styled text with one part of its font changed, an input field (a
// password too, and one whose size is changed), an icon, emoji in the emoji face, a message's rich
// text with an emoji among its words; and a text that holds nothing, which draws nothing (a list's
// delegate made ahead of the viewport is walked before its bindings ran).
TEST(QmlHarness, PassesTextsInTheDesignFaces) {
  QmlHarness harness;
  ASSERT_NE(
      harness.loadInline("import QtQuick\nimport Ravok.Design\nColumn {\n"
                         "  StyledText { text: 'terms'; font.underline: true; font.pixelSize: 30 }\n"
                         "  InputField { label: 'Password'; text: 'secret'; field.echoMode: TextInput.Password }\n"
                         "  InputField { label: 'Code'; text: '123456'; field.font.pixelSize: 28 }\n"
                         "  Icon { name: 'visibility_outlined' }\n"
                         "  EmojiText { text: '\u2764\ufe0f'; size: 15 }\n"
                         "  LinkText { width: 300; text: 'see www.b.example \u2764\ufe0f' }\n"
                         "  Text { text: '' }\n"
                         "}\n"),
      nullptr);
}
