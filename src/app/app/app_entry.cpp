#include "app/app_entry.h"

#include <QQmlApplicationEngine>

#include "core/media/bounded_image.h"
#include "core/media/engine_images.h"
#include "app/root_view_model.h"

namespace ravok::app {

QUrl rootViewUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/App/Main.qml")); }

bool loadApp(QQmlApplicationEngine& engine) {
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  media::applyImageAllocationLimit();
  engine.addImageProvider(QString::fromLatin1(media::BoundedImageProvider::kProviderId),
                          new media::BoundedImageProvider);
  auto* viewModel = new RootViewModel(&engine);
  engine.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(viewModel)}});
  engine.load(rootViewUrl());
  return !engine.rootObjects().isEmpty();
}

}  // namespace ravok::app
