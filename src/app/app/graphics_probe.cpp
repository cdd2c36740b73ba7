#include "app/graphics_probe.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ravok::app {

void GraphicsProbe::start() {
  if (worker_ || QGuiApplication::platformName() != QLatin1String("xcb") ||
      QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
    return;
  worker_.reset(QThread::create([this] {
    QOpenGLContext::supportsThreadedOpenGL();
    answered_.count_down();
#ifdef __GLIBC__
    // The driver's start leaves megabytes freed in this thread's own heap, which no other thread
    // allocates from: given back while the window is made.
    malloc_trim(0);
#endif
  }));
  worker_->setObjectName(QStringLiteral("graphics probe"));
  worker_->start();
}

GraphicsProbe::~GraphicsProbe() {
  if (worker_) worker_->wait();
}

void GraphicsProbe::wait() {
  if (worker_) answered_.wait();
}

}  // namespace ravok::app
