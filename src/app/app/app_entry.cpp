#include "app/app_entry.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>

#include "app/root_view_model.h"
#include "core/media/bounded_image.h"
#include "core/media/engine_images.h"

namespace ravok::app {

QUrl rootViewUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/App/Main.qml")); }

bool loadApp(QQmlApplicationEngine& engine, QVariantMap initialProperties) {
  return loadApp(engine, *new RootViewModel(RootViewParts{}, &engine), std::move(initialProperties));
}

bool loadApp(QQmlApplicationEngine& engine, RootViewModel& viewModel, QVariantMap initialProperties) {
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  media::applyImageAllocationLimit();
  engine.addImageProvider(QString::fromLatin1(media::BoundedImageProvider::kProviderId),
                          new media::BoundedImageProvider);
  initialProperties.insert(QStringLiteral("viewModel"), QVariant::fromValue(&viewModel));
  engine.setInitialProperties(initialProperties);
  engine.load(rootViewUrl());
  return !engine.rootObjects().isEmpty();
}

void compileAhead(QQmlEngine& engine, const QList<QUrl>& views) {
  // The engine keeps each component, and with it the compiled types, for as long as it lives.
  for (const QUrl& view : views) new QQmlComponent(&engine, view, QQmlComponent::Asynchronous, &engine);
}

}  // namespace ravok::app
