// Test main: every test runs inside a QApplication on the offscreen platform, so timers, sockets,
// coroutines and QML all work as they do in the app. Every WebRTC peer of a test, and of every
// process it starts (the service, another app), keeps to loopback (core/callmedia/webrtc_peer.h).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE")) qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
  qputenv("RAVOK_ICE_LOOPBACK_ONLY", "1");
  QApplication app(argc, argv);
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
