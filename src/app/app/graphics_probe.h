#pragma once
// Before its first window Qt Quick picks the render loop by a check of the OpenGL driver: on X11 it
// makes a throwaway context, which loads the driver (with a software renderer, its compiler too),
// tens of milliseconds on the thread that makes the window. Asked on a worker as the start-up
// begins, the check runs beside the steps before the window, and the window finds Qt's answer kept.
//
// Qt marks the check as made when it begins: a window made while the worker is still in it would
// take an answer not yet found, and begin its own graphics beside the check. Every window waits for
// the answer first.

#include <QThread>
#include <latch>
#include <memory>

namespace ravok::app {

class GraphicsProbe {
 public:
  GraphicsProbe() = default;
  GraphicsProbe(const GraphicsProbe&) = delete;
  GraphicsProbe& operator=(const GraphicsProbe&) = delete;
  ~GraphicsProbe();

  // Starts the check where Qt Quick draws through OpenGL on X11; anywhere else there is none to move.
  void start();
  // Returns once the check has been made; at once when none was started.
  void wait();

 private:
  std::unique_ptr<QThread> worker_;
  std::latch answered_{1};
};

}  // namespace ravok::app
