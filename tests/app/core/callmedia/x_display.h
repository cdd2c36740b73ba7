#pragma once
// An X server of the test's own (Xvfb) and a plain window on it, for tests that share a window.

#include <QCoreApplication>
#include <QFile>

#include "spawned_process.h"
#include "support/task_helpers.h"

// Last: Xlib's macros (Status, Bool, None) would break Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ravok::callmedia::test {

// An X server on the first free display number from 90, for as long as the object lives.
class VirtualDisplay {
 public:
  bool start() {
    for (int number = 90 + int(QCoreApplication::applicationPid() % 50); number < 200; ++number) {
      if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
          QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) {
        continue;
      }
      if (!process_.start("Xvfb",
                          {QStringLiteral(":%1").arg(number), "-screen", "0", "1024x768x24", "-nolisten", "tcp"})) {
        return false;
      }
      const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
      if (ravok::test::waitUntil([&] { return QFile::exists(socket) || !process_.running(); }, 10000) &&
          process_.running()) {
        qputenv("DISPLAY", QStringLiteral(":%1").arg(number).toUtf8());
        return true;
      }
      process_.stop(1000);  // lost a race for this number: try the next
    }
    return false;
  }

 private:
  SpawnedProcess process_;
};

// A mapped, titled window filled with one colour.
class TestWindow {
 public:
  TestWindow(int width, int height) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 40, 30, unsigned(width), unsigned(height), 0,
                                  BlackPixel(display_, screen), 0x3366cc);
    XStoreName(display_, window_, "Shared notes");
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~TestWindow() {
    if (!display_) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  quintptr id() const { return quintptr(window_); }
  void resize(int width, int height) {
    if (!display_) return;
    XResizeWindow(display_, window_, unsigned(width), unsigned(height));
    XSync(display_, False);
  }

 private:
  ::Display* display_ = nullptr;
  Window window_ = 0;
};

}  // namespace ravok::callmedia::test
