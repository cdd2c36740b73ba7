#include "app/graphics_probe.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>

namespace ravok::app {

void GraphicsProbe::start() {
  if (worker_ || QGuiApplication::platformName() != QLatin1String("xcb") ||
      QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
    return;
  worker_.reset(QThread::create([] { QOpenGLContext::supportsThreadedOpenGL(); }));
  worker_->setObjectName(QStringLiteral("graphics probe"));
  worker_->start();
}

void GraphicsProbe::wait() {
  if (worker_) worker_->wait();
}

}  // namespace ravok::app
