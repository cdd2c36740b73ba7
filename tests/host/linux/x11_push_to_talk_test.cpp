// The Linux host's push-to-talk on an X server of the test's own: the channels as the program
// registers them, bindings sent over the app's bus, keys pressed through XTest while another X
// window has the focus. Each binding is reported once pressed and once released, the focused
// window still gets every key, and "unwatch" stops the reports.

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "core/base/method_channel.h"
#include "linux/app_bus.h"
#include "linux/host_channels.h"
#include "linux/x11_push_to_talk.h"
#include "support/task_helpers.h"

// Last: Xlib's macros would break Qt's headers.
#include "app/core/callmedia/x_display.h"

namespace ravok::host {
namespace {

constexpr uint8_t kControlL = 29 + 8, kShiftL = 42 + 8, kSpace = 57 + 8, kF9 = 67 + 8, kA = 30 + 8;

// A window of another client that holds the keyboard and counts the keys it gets.
class FocusedWindow {
 public:
  FocusedWindow() {
    display_ = XOpenDisplay(nullptr);
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, 200, 100, 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(display_, window_);
    for (XEvent e;;) {
      XNextEvent(display_, &e);
      if (e.type == MapNotify) break;
    }
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  ~FocusedWindow() {
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  int keys() {
    while (XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == KeyPress || e.type == KeyRelease) ++keys_;
    }
    return keys_;
  }

 private:
  ::Display* display_ = nullptr;
  Window window_ = 0;
  int keys_ = 0;
};

class Keyboard {
 public:
  Keyboard() : connection_(xcb_connect(nullptr, nullptr)) {}
  ~Keyboard() { xcb_disconnect(connection_); }
  void press(uint8_t keycode) { send(XCB_KEY_PRESS, keycode); }
  void release(uint8_t keycode) { send(XCB_KEY_RELEASE, keycode); }
  void tap(std::initializer_list<uint8_t> keys) {
    for (uint8_t k : keys) press(k);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) release(*it);
  }

 private:
  void send(uint8_t type, uint8_t keycode) {
    xcb_test_fake_input(connection_, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection_);
    QCoreApplication::processEvents();
  }
  xcb_connection_t* connection_;
};

QVariantMap keyBinding(const char* name, bool exact, int code, int modifiers) {
  return {{"name", name}, {"exact", exact}, {"kind", "key"}, {"code", code}, {"modifiers", modifiers}};
}

TEST(X11PushToTalkTest, BoundKeysAreReportedWhileAnotherWindowHasTheKeyboard) {
  callmedia::test::VirtualDisplay display;
  if (!display.start()) GTEST_SKIP() << "no Xvfb could be started";
  ASSERT_FALSE(X11PushToTalkOps::WaylandSession());

  ChannelMessenger bus;
  AppBusMessenger messenger(&bus);
  LinuxHostChannels channels(messenger);
  ravok::MethodChannel app(QStringLiteral("chat_app/push_to_talk"), ChannelSide::App, &bus);
  QStringList reports;
  app.setMethodCallHandler([&](const ravok::MethodCall& call) -> QCoro::Task<QVariant> {
    reports.append(call.method + ":" + call.arguments.toString());
    co_return QVariant();
  });

  FocusedWindow other;
  Keyboard keyboard;
  const QVariantList bindings{keyBinding("pushToTalk", false, 0x39, 1), keyBinding("mute", true, 0x43, 0)};
  ASSERT_EQ(test::await(app.invokeMethod("watch", QVariantMap{{"bindings", bindings}})).toString(), "watching");

  keyboard.tap({kControlL, kSpace});
  keyboard.tap({kF9});
  keyboard.tap({kShiftL, kF9});  // the toggle is exact: Shift+F9 is not it
  keyboard.tap({kA});
  ASSERT_TRUE(test::waitUntil([&] { return reports.size() >= 4 && other.keys() >= 12; }, 5000))
      << reports.join(", ").toStdString() << " / " << other.keys();
  test::waitUntil([] { return false; }, 300);
  EXPECT_EQ(reports, (QStringList{"pressed:pushToTalk", "released:pushToTalk", "pressed:mute", "released:mute"}));
  EXPECT_EQ(other.keys(), 12) << "every key still reaches the focused window";

  test::await(app.invokeMethod("unwatch"));
  keyboard.tap({kControlL, kSpace});
  test::waitUntil([&] { return other.keys() >= 16; }, 3000);
  test::waitUntil([] { return false; }, 300);
  EXPECT_EQ(reports.size(), 4) << "nothing is watched after unwatch";
  EXPECT_EQ(other.keys(), 16);
}

}  // namespace
}  // namespace ravok::host
