#pragma once
// One call holder over the scripted surroundings of call_fakes.h and a fake clock. The own user is
// "a" on device 1; the peer "b" on device 7 in the conversation "conv". Calls this device places
// get the ids "call-1", "call-2", …; the peer's calls are named by the test.

#include <gtest/gtest.h>

#include <memory>

#include "call_fakes.h"
#include "features/calls/bloc/call_bloc.h"
#include "support/fake_clock.h"

namespace ravok::callscreens::test {

using calls::CallEndReason;
using calls::CallState;
using roommedia::CallControlType;

class CallBlocFixture : public ::testing::Test {
 public:
  CallBlocFixture() {
    calls::CaptureSource screen;
    screen.id = QStringLiteral("screen:1");
    screen.name = QStringLiteral("Screen 1");
    screen.width = 1920;
    screen.height = 1080;
    calls::CaptureSource window;
    window.id = QStringLiteral("window:9");
    window.name = QStringLiteral("Notes");
    window.width = 800;
    window.height = 600;
    window.isWindow = true;
    media.sources = {screen, window};
    make();
  }

  void make() {
    ids = 0;
    CallBloc::Dependencies d;
    d.signaling = &signaling;
    d.media = &media;
    d.newSeed = [] {
      QByteArray own = seedOf('o');
      return crypto::SecretBytes::takeFrom(own);
    };
    d.microphone = &mic;
    d.signedIn = &signedIn;
    d.native = &native;
    d.newCallId = [this] { return QStringLiteral("call-%1").arg(++ids); };
    d.clock = &clock;
    bloc = std::make_unique<CallBloc>(std::move(d));
  }

  const CallBlocState& state() const { return bloc->state(); }
  CallState now() const { return state().session.state; }
  CallEndReason endReason() const { return state().session.endReason; }

  void place(bool video = false) { bloc->add(CallPlaceCall{QStringLiteral("conv"), QStringLiteral("b"), {}, video}); }
  void ringIn(const QString& callId = QStringLiteral("their-1"), bool video = false) {
    signaling.invite(QStringLiteral("b"), 7, QStringLiteral("conv"), callId, video);
  }
  void peer(CallControlType type, const QString& callId = QStringLiteral("call-1")) {
    signaling.control(type, QStringLiteral("conv"), callId, QStringLiteral("b"));
  }
  // An outgoing call the peer accepted; with the room up it is active.
  void connectOutgoing() {
    place();
    peer(CallControlType::accept);
  }
  // The active call with the peer seen in its room.
  void activeWithPeer() {
    connectOutgoing();
    media.viewOf(QStringLiteral("call-1")).showSpeaking({QStringLiteral("b:7")});
  }
  // What the log gained since the mark.
  QStringList since(qsizetype mark) const { return log.mid(mark); }

  QStringList log;
  ravok::test::FakeClock clock;
  FakeCallSignaling signaling{log};
  FakeCallRoomMedia media{log};
  FakeMicGateway mic;
  FakeSignedIn signedIn;
  FakeCallNative native{log};
  int ids = 0;
  // Last, so that it goes first.
  std::unique_ptr<CallBloc> bloc;
};

}  // namespace ravok::callscreens::test
