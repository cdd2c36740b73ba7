#include "app/app_entry.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>

#include "app/app_log.h"
#include "app/root_view_model.h"
#include "core/base/log.h"
#include "core/media/bounded_image.h"
#include "core/media/engine_images.h"

namespace ravok::app {

QUrl rootViewUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/App/Main.qml")); }

// The file Main.qml makes its layers from.
QUrl rootLayersUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/App/RootLayers.qml")); }

bool loadApp(QQmlApplicationEngine& engine, QVariantMap initialProperties) {
  return loadApp(engine, *new RootViewModel(RootViewParts{}, &engine), std::move(initialProperties));
}

bool loadApp(QQmlApplicationEngine& engine, RootViewModel& viewModel, QVariantMap initialProperties,
             const QList<QUrl>& alongside, const std::function<void()>& beforeWindow) {
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  media::applyImageAllocationLimit();
  engine.addImageProvider(QString::fromLatin1(media::BoundedImageProvider::kProviderId),
                          new media::BoundedImageProvider);
  initialProperties.insert(QStringLiteral("viewModel"), QVariant::fromValue(&viewModel));
  engine.setInitialProperties(initialProperties);
  if (!alongside.isEmpty()) {
    importViewModules(engine);
    // The window's own file is compiled before the rest is asked for, which compiles while this
    // thread makes the window: the load below then waits on nothing.
    new QQmlComponent(&engine, rootViewUrl(), QQmlComponent::PreferSynchronous, &engine);
    compileAhead(engine, alongside);
  }
  if (beforeWindow) beforeWindow();
  engine.load(rootViewUrl());
  return !engine.rootObjects().isEmpty();
}

bool importViewModules(QQmlEngine& engine) {
  QQmlComponent modules(&engine);
  modules.setData(QByteArrayLiteral("import QtQuick\nimport QtQuick.Templates\nimport QtQuick.Controls.impl\n"
                                    "import QtQuick.Controls.Basic\nimport QtQuick.Layouts\nimport QtQuick.Shapes\n"
                                    "import Qt.labs.qmlmodels\nQtObject {}\n"),
                  QUrl());
  if (!modules.isError()) return true;
  log::failure(logCategory(), QStringLiteral("importing the views' modules"), modules.errorString());
  return false;
}

void compileAhead(QQmlEngine& engine, const QList<QUrl>& views) {
  // The engine keeps each component, and with it the compiled types, for as long as it lives.
  for (const QUrl& view : views) new QQmlComponent(&engine, view, QQmlComponent::Asynchronous, &engine);
}

}  // namespace ravok::app
