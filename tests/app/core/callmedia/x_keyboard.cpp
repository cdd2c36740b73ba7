/*
 * Feeds key events into an X server over an xcb connection while a plain window on a separate Xlib
 * connection holds the keyboard focus. start() must have succeeded before focusOther() or send(),
 * which use those connections without checking them.
 */
#include "x_keyboard.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

// Last: Xlib's macros would break Qt's headers.
#include "x_display.h"

namespace ravok::callmedia::test {

struct XKeyboard::Parts {
  VirtualDisplay display;
  ::Display* focused = nullptr;
  Window window = 0;
  xcb_connection_t* keys = nullptr;

  ~Parts() {
    // This body runs before the display member is destroyed, so both clients leave while the
    // server object still exists.
    if (keys) xcb_disconnect(keys);
    if (focused) {
      XDestroyWindow(focused, window);
      XCloseDisplay(focused);
    }
  }
};

XKeyboard::XKeyboard() : parts_(std::make_unique<Parts>()) {}
XKeyboard::~XKeyboard() = default;

bool XKeyboard::start(bool ownServer) {
  if (ownServer && !parts_->display.start()) return false;
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  parts_->focused = display;
  const int screen = DefaultScreen(display);
  parts_->window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 200, 100, 0, 0, 0);
  // Selected before mapping, or the MapNotify awaited below would never arrive. Focusing a window
  // that is not yet viewable is an X error, so the wait comes before focusOther().
  XSelectInput(display, parts_->window, StructureNotifyMask);
  XMapWindow(display, parts_->window);
  for (XEvent e;;) {
    XNextEvent(display, &e);
    if (e.type == MapNotify) break;
  }
  focusOther();
  parts_->keys = xcb_connect(nullptr, nullptr);
  return parts_->keys && !xcb_connection_has_error(parts_->keys);
}

void XKeyboard::focusOther() {
  XSetInputFocus(parts_->focused, parts_->window, RevertToParent, CurrentTime);
  XSync(parts_->focused, False);
}

void XKeyboard::send(bool down, uint8_t keycode) {
  xcb_test_fake_input(parts_->keys, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                      0);
  xcb_flush(parts_->keys);
}

}  // namespace ravok::callmedia::test
