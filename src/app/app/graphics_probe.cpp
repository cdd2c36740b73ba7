#include "app/graphics_probe.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickGraphicsDevice>
#include <QQuickWindow>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ravok::app {
namespace {

// What a Qt Quick window asks for by default: its depth and stencil buffers and double buffering.
QSurfaceFormat quickWindowFormat() {
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  if (format.depthBufferSize() < 0) format.setDepthBufferSize(24);
  if (format.stencilBufferSize() < 0) format.setStencilBufferSize(8);
  if (format.swapBehavior() == QSurfaceFormat::DefaultSwapBehavior)
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  if (QQuickWindow::hasDefaultAlphaBuffer()) format.setAlphaBufferSize(8);
  return format;
}

}  // namespace

GraphicsProbe::GraphicsProbe() = default;

void GraphicsProbe::start() {
  if (worker_ || QGuiApplication::platformName() != QLatin1String("xcb") ||
      QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
    return;
  format_ = quickWindowFormat();
  QThread* main = QThread::currentThread();
  worker_.reset(QThread::create([this, main] {
    const bool threaded = QOpenGLContext::supportsThreadedOpenGL();
    answered_.count_down();
    // Only for the render thread's loop: the one loop it was made and tried for.
    if (threaded) {
      auto context = std::make_unique<QOpenGLContext>();
      context->setFormat(format_);
      if (context->create()) {
        context->moveToThread(main);
        context_ = std::move(context);
      }
    }
    contextMade_.count_down();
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

bool GraphicsProbe::answered() const { return !worker_ || answered_.try_wait(); }

void GraphicsProbe::lendContextTo(QQuickWindow& window) {
  if (!worker_ || lent_) return;
  lent_ = true;
  contextMade_.wait();
  if (!context_ || window.requestedFormat() != format_) {
    context_.reset();
    return;
  }
  // The render thread makes it current while it belongs to this thread, which Qt refuses unless
  // told otherwise; the render thread alone ever uses it.
  QCoreApplication::setAttribute(Qt::AA_DontCheckOpenGLContextThreadAffinity);
  window.setGraphicsDevice(QQuickGraphicsDevice::fromOpenGLContext(context_.get()));
}

}  // namespace ravok::app
