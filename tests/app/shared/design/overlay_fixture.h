#pragma once
// The overlay view tests' scene: a window with the overlay layer over a page, the theme (reduced
// motion, so surfaces open and close at once) and the presenter on a fake clock, and a driver that
// the page's triggers call and that records what the awaited overlays answered.

#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>

#include "l10n/app_localizations.h"
#include "shared/design/fonts/bundled_fonts.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "shared/design/theme/app_theme.h"
#include "support/fake_clock.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_probes.h"

namespace ravok::design::test {

using ravok::test::FakeClock;
using ravok::test::QmlHarness;

// What the scenes' triggers call, and what the awaited overlays answered.
class Driver : public QObject {
  Q_OBJECT
  Q_PROPERTY(ravok::design::RowActionList* actions READ actions CONSTANT)

 public:
  std::function<void(QQuickItem*)> onOpen;
  RowActionList* actions() { return &actions_; }
  Q_INVOKABLE void open(QQuickItem* trigger) {
    if (onOpen) onOpen(trigger);
  }

  bool done = false;
  QString result;
  Q_INVOKABLE void answer(QString text) {
    result = std::move(text);
    done = true;
  }

 private:
  RowActionList actions_;
};

inline QString describe(bool value) { return value ? "true" : "false"; }
inline QString describe(const std::optional<QString>& value) { return value ? *value : "nothing"; }
inline QString describe(const std::optional<bool>& value) { return value ? describe(*value) : "nothing"; }
inline QString describe(const std::optional<QVariant>& value) { return value ? value->toString() : "nothing"; }

template <typename T>
QCoro::Task<void> record(QCoro::Task<T> task, Driver* driver) {
  const T value = co_await std::move(task);
  driver->answer(describe(value));
}

struct OverlayFixture : ::testing::Test {
  FakeClock clock;
  AppTheme theme{clock};
  QmlOverlayPresenter presenter{clock};
  ravok::l10n::Translations translations;
  std::unique_ptr<QmlHarness> harness;
  Driver driver;
  QObject counts;

  OverlayFixture() {
    loadBundledFonts();
    theme.setReducedMotion(true);
    AppTheme::install(&theme);
    QmlOverlayPresenter::install(&presenter);
    translations.install("en");
    harness = std::make_unique<QmlHarness>();
    harness->engine().setUiLanguage("en");
  }
  // The window goes first, and the calls it answered resume while the test's objects still live.
  void TearDown() override {
    harness.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  ~OverlayFixture() override {
    harness.reset();
    QmlOverlayPresenter::install(nullptr);
    AppTheme::install(nullptr);
  }
  // The page `body` with the overlay layer over it. The page reaches the driver as `driver`, and
  // `counts`, an object whose name a test's page may write to.
  QObject* scene(const QByteArray& body, QSize size = QSize(1000, 700)) {
    QObject* root = harness->loadInline(
        "import QtQuick\nimport Ravok.Design\nItem {\n  property QtObject driver\n  property QtObject counts\n" + body +
            "\n  OverlayLayer { anchors.fill: parent }\n}\n",
        {{"driver", QVariant::fromValue<QObject*>(&driver)}, {"counts", QVariant::fromValue<QObject*>(&counts)}}, size);
    if (root) {
      harness->window()->requestActivate();
      EXPECT_TRUE(QTest::qWaitForWindowActive(harness->window()));
    }
    return root;
  }
  QQuickItem* item(const char* name) { return harness->find<QQuickItem>(QString::fromLatin1(name)); }
  void settle() {
    QTest::qWait(1);
    QCoreApplication::processEvents();
  }
  // Each character as the key press a keyboard would send.
  void typeText(const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, c == ' ' ? Qt::Key_Space : 0, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(harness->window(), &press);
      QKeyEvent release(QEvent::KeyRelease, c == ' ' ? Qt::Key_Space : 0, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(harness->window(), &release);
    }
  }
  QQmlComponent* component(const QByteArray& body) {
    auto* made = new QQmlComponent(&harness->engine(), harness->root());
    made->setData("import QtQuick\nimport Ravok.Design\n" + body, QUrl("qrc:/ravok/tests/Content.qml"));
    EXPECT_TRUE(made->isReady()) << made->errorString().toStdString();
    return made;
  }
  QString focused() const {
    QQuickItem* focus = harness->window()->activeFocusItem();
    if (!focus) return "(none)";
    return focus->objectName().isEmpty() ? QString(focus->metaObject()->className()) : focus->objectName();
  }
  QPoint centre(const char* name) {
    QQuickItem* at = item(name);
    return at->mapToScene(QPointF(at->width() / 2, at->height() / 2)).toPoint();
  }
  // A message's menu in the driver: reply, copy, a "level" submenu (all, mentions checked, none)
  // and the destructive delete; choosing an entry (of either list) reports its key.
  std::shared_ptr<RowActionList> levels = std::make_shared<RowActionList>();
  void fillActions(std::function<void(const QString& key)> chosen) {
    QList<RowAction> entries;
    for (const char* level : {"level-all", "level-mentions", "level-none"}) {
      RowAction entry;
      entry.label = level;
      entry.key = level;
      entry.checked = QString(level) == "level-mentions";
      entry.onSelected = [chosen, level] { chosen(level); };
      entries << entry;
    }
    levels->setActions(entries);
    QList<RowAction> actions;
    for (const char* key : {"reply", "copy", "level", "delete"}) {
      RowAction action;
      action.label = key;
      action.key = key;
      action.icon = "reply";
      action.destructive = QString(key) == "delete";
      action.onSelected = [chosen, key] { chosen(key); };
      if (QString(key) == "level") action.submenu = [list = levels] { return list.get(); };
      actions << action;
    }
    driver.actions()->setActions(actions);
  }
  // Every visual descendant of `root` named `name`, top to bottom.
  static QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> found;
    for (QQuickItem* child : root->childItems()) {
      if (child->objectName() == name) found << child;
      found << itemsNamed(child, name);
    }
    std::sort(found.begin(), found.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
    return found;
  }
  // Once the item lies still in the window: a sheet slides in from the window's edge.
  void click(const char* name, Qt::MouseButton button = Qt::LeftButton) {
    ravok::test::click(*harness, QString::fromLatin1(name), button);
    settle();
  }
};

}  // namespace ravok::design::test
