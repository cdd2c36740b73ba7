#include "support/qml_harness.h"

#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>

namespace ravok::test {

QmlHarness::QmlHarness() : engine_(std::make_unique<QQmlEngine>()) {
  engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine_->setOutputWarningsToStandardError(false);
  QObject::connect(engine_.get(), &QQmlEngine::warnings, engine_.get(), [this](const QList<QQmlError>& list) {
    for (const auto& w : list) warnings_ << w.toString();
  });
}

QmlHarness::~QmlHarness() {
  delete root_.data();
  ownWindow_.reset();
  for (const auto& w : warnings_) ADD_FAILURE() << "QML warning: " << w.toStdString();
}

void QmlHarness::setContextObject(const QString& name, QObject* object) {
  engine_->rootContext()->setContextProperty(name, object);
}

QObject* QmlHarness::load(const QUrl& url, QSize size) {
  QQmlComponent component(engine_.get(), url);
  QObject* object = component.create();
  if (!object) {
    ADD_FAILURE() << "cannot load " << url.toString().toStdString() << ": " << component.errorString().toStdString();
    return nullptr;
  }
  root_ = object;
  if (auto* window = qobject_cast<QQuickWindow*>(object)) {
    window_ = window;
  } else if (auto* item = qobject_cast<QQuickItem*>(object)) {
    ownWindow_ = std::make_unique<QQuickWindow>();
    ownWindow_->resize(size);
    item->setParentItem(ownWindow_->contentItem());
    item->setSize(size);
    ownWindow_->show();
    window_ = ownWindow_.get();
  }
  return object;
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

QObject* QmlHarness::find(const QString& objectName) const {
  if (auto* hit = search(root_, objectName, 0)) return hit;
  return window_ && window_ != root_ ? search(window_, objectName, 0) : nullptr;
}

}  // namespace ravok::test
