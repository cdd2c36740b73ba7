/*
 * Makes a QML view from a URL or from inline text, shows it in a window and turns what goes wrong
 * on the way into test failures. Both ways of loading end in one creation step, which keeps the
 * view as the root, watches the objects it was given and finds or makes its window. Engine
 * warnings gather in a list from construction on and become failures only at destruction, whereas
 * load errors and text face faults fail the test at once. Lookups by name start at the root and
 * then try the harness's window.
 */
#include "support/qml_harness.h"

#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>

#include "shared/design/fonts/bundled_fonts.h"
#include "support/text_faces.h"

namespace ravok::test {

QmlHarness::QmlHarness() : engine_(std::make_unique<QQmlEngine>()) {
  // The faces the app installs before its engine loads: every view's texts are checked against them.
  design::loadBundledFonts();
  engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
  // The handler below collects the warnings instead, and the destructor reports them.
  engine_->setOutputWarningsToStandardError(false);
  QObject::connect(engine_.get(), &QQmlEngine::warnings, engine_.get(), [this](const QList<QQmlError>& list) {
    for (const auto& w : list) warnings_ << w.toString();
  });
}

QmlHarness::~QmlHarness() {
  // The texts can only be checked while the view still stands. The warnings come last, so those
  // raised while the view is taken down count too.
  checkTextFaces();
  delete root_.data();
  ownWindow_.reset();
  for (const auto& w : warnings_) ADD_FAILURE() << "QML warning: " << w.toStdString();
}

QObject* QmlHarness::load(const QUrl& url, QSize size) { return load(url, {}, size); }

QObject* QmlHarness::load(const QUrl& url, const QVariantMap& initialProperties, QSize size) {
  QQmlComponent component(engine_.get(), url);
  return create(component, url.toString(), initialProperties, size);
}

QObject* QmlHarness::loadInline(const QByteArray& qml, const QVariantMap& initialProperties, QSize size) {
  QQmlComponent component(engine_.get());
  // The URL is the base for relative paths in the text and the file name its errors show.
  component.setData(qml, QUrl(QStringLiteral("qrc:/ravok/tests/Inline.qml")));
  return create(component, QStringLiteral("inline QML"), initialProperties, size);
}

QObject* QmlHarness::create(QQmlComponent& component, const QString& what, const QVariantMap& initialProperties,
                            QSize size) {
  // Qt 6.4 crashes creating a component that did not load: report its errors instead.
  QObject* object = component.isReady() ? component.createWithInitialProperties(initialProperties) : nullptr;
  if (!object) {
    ADD_FAILURE() << "cannot load " << what.toStdString() << ": " << component.errorString().toStdString();
    return nullptr;
  }
  root_ = object;
  // A view goes before what it was given: once a view model has gone, every binding that reads it
  // throws a TypeError. Name the mistake instead, and take the view down while the object's QML
  // guards still hold it (destroyed() comes before they are cleared).
  for (auto it = initialProperties.cbegin(); it != initialProperties.cend(); ++it) {
    QObject* given = it->value<QObject*>();
    if (!given) continue;
    // With the engine as context the connection ends with it, so a given object that outlives the
    // harness never calls back into it.
    QObject::connect(given, &QObject::destroyed, engine_.get(), [this, name = it.key()] {
      if (!root_) return;
      ADD_FAILURE() << "the view's initial property " << name.toStdString()
                    << " was destroyed before the view: make it outlive the QmlHarness";
      // This also clears root_, so a second given object destroyed later returns early and adds no
      // failure.
      delete root_.data();
    });
  }
  if (auto* window = qobject_cast<QQuickWindow*>(object)) {
    window_ = window;
  } else if (auto* item = qobject_cast<QQuickItem*>(object)) {
    ownWindow_ = std::make_unique<QQuickWindow>();
    ownWindow_->resize(size);
    // Sets the visual parent only: the item still belongs to root_, which the destructor deletes
    // before the window.
    item->setParentItem(ownWindow_->contentItem());
    // One missing dimension replaces both: an item of 300 x 0 takes the whole of `size`.
    if (item->width() <= 0 || item->height() <= 0) item->setSize(size);
    ownWindow_->show();
    window_ = ownWindow_.get();
  }
  checkTextFaces();
  return object;
}

void QmlHarness::checkTextFaces() {
  QStringList faults;
  if (root_) faults << textsOutsideDesignFaces(root_);
  if (window_ && window_ != root_) faults << textsOutsideDesignFaces(window_);
  for (const QString& fault : faults) {
    // An item's texts can turn up under both the root and the window, and again at later checks.
    if (faceFaults_.contains(fault)) continue;
    faceFaults_.insert(fault);
    ADD_FAILURE() << "text outside the design faces: " << fault.toStdString();
  }
}

namespace {
QObject* search(QObject* node, const QString& name, int depth) {
  if (!node || depth > 200) return nullptr;
  if (node->objectName() == name) return node;
  for (QObject* child : node->children()) {
    if (auto* hit = search(child, name, depth + 1)) return hit;
  }
  if (auto* item = qobject_cast<QQuickItem*>(node)) {
    for (QQuickItem* child : item->childItems()) {
      if (child->parent() == node) continue;  // already searched as an object child
      if (auto* hit = search(child, name, depth + 1)) return hit;
    }
  }
  if (auto* window = qobject_cast<QQuickWindow*>(node)) {
    if (auto* hit = search(window->contentItem(), name, depth + 1)) return hit;
  }
  return nullptr;
}
}  // namespace

QObject* findIn(QObject* root, const QString& objectName) { return search(root, objectName, 0); }

QObject* QmlHarness::find(const QString& objectName) const {
  if (auto* hit = search(root_, objectName, 0)) return hit;
  return window_ && window_ != root_ ? search(window_, objectName, 0) : nullptr;
}

void typeKeys(QWindow* window, QStringView text) {
  for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}

}  // namespace ravok::test
