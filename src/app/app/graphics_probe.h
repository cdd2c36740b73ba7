#pragma once
// Before its first window Qt Quick picks the render loop by a check of the OpenGL driver: on X11 it
// makes a throwaway context, which loads the driver (with a software renderer, its compiler too),
// tens of milliseconds on the thread that makes the window. Asked on a worker as the start-up
// begins, the check runs beside the steps before the window, and the window finds Qt's answer kept.
//
// Qt marks the check as made when it begins: a window made while the worker is still in it would
// take an answer not yet found, and begin its own graphics beside the check. Every window waits for
// the answer first.
//
// The worker then makes the main window's context too: made by the render thread, it would hold
// the main thread in the window's first expose, which waits for the first frame.

#include <QSurfaceFormat>
#include <QThread>
#include <latch>
#include <memory>

class QOpenGLContext;
class QQuickWindow;

namespace ravok::app {

class GraphicsProbe {
 public:
  GraphicsProbe();
  GraphicsProbe(const GraphicsProbe&) = delete;
  GraphicsProbe& operator=(const GraphicsProbe&) = delete;
  // After every window it lent its context to.
  ~GraphicsProbe();

  // Starts the check where Qt Quick draws through OpenGL on X11; anywhere else there is none to move.
  void start();
  // Returns once the check has been made; at once when none was started.
  void wait();
  // Whether wait() would return at once.
  bool answered() const;
  // Before the window first shows: it draws with the context made beside the check, where it asks
  // for the format that context was made with; otherwise it makes its own as ever. Once only.
  void lendContextTo(QQuickWindow& window);

 private:
  std::unique_ptr<QThread> worker_;
  std::latch answered_{1};
  std::latch contextMade_{1};
  QSurfaceFormat format_;
  std::unique_ptr<QOpenGLContext> context_;
  bool lent_ = false;
};

}  // namespace ravok::app
