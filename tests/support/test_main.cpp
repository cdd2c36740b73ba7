// Test main: every test runs inside a QApplication on the offscreen platform, so timers, sockets,
// coroutines and QML all work as they do in the app. Every WebRTC peer of a test, and of every
// process it starts (the service, another app), keeps to loopback (core/callmedia/webrtc_peer.h),
// and none of them starts a D-Bus session of its own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QApplication>

#include "hang_report.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE")) qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
  qputenv("RAVOK_ICE_LOOPBACK_ONLY", "1");
  // Without a session bus, libdbus and GLib start one of their own ("autolaunch"): a child forked
  // from a process that runs many threads, which can hang before its exec (seen under the
  // sanitizers). An address where nothing listens fails at once, as a machine without D-Bus does.
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ravok-tests-have-no-session-bus");
  QApplication app(argc, argv);
  ::testing::InitGoogleMock(&argc, argv);
  reportHangs(argv[0]);
  return RUN_ALL_TESTS();
}
