#pragma once
// The voice-room and call holders as quitting and the room-leaving step see them, scripted: each
// counts its requests and moves only when the test sets its state (a voice holder may leave at once,
// or refuse the request by throwing). Main thread.

#include <stdexcept>

#include "core/lifecycle/app_quit.h"
#include "core/lifecycle/listeners.h"

namespace ravok::test {

class FakeVoice final : public lifecycle::VoiceRoomHolder {
 public:
  lifecycle::VoiceStatus voiceStatus() const override { return status; }
  lifecycle::Subscription onVoiceStatus(std::function<void(lifecycle::VoiceStatus)> l) override {
    return listeners.add(std::move(l));
  }
  void requestLeave() override {
    ++leaves;
    if (refuses) throw std::runtime_error("the room would not let go");
    if (leavesAtOnce) set(lifecycle::VoiceStatus::out);
  }
  void set(lifecycle::VoiceStatus s) {
    status = s;
    listeners.notify(s);
  }
  lifecycle::VoiceStatus status = lifecycle::VoiceStatus::out;
  bool leavesAtOnce = false;
  bool refuses = false;
  int leaves = 0;
  lifecycle::Listeners<lifecycle::VoiceStatus> listeners;
};

class FakeCall final : public lifecycle::CallHolder {
 public:
  lifecycle::CallSessionState callState() const override { return state; }
  lifecycle::Subscription onCallState(std::function<void(lifecycle::CallSessionState)> l) override {
    return listeners.add(std::move(l));
  }
  void requestHangUp() override { ++hangUps; }
  void set(lifecycle::CallSessionState s) {
    state = s;
    listeners.notify(s);
  }
  lifecycle::CallSessionState state = lifecycle::CallSessionState::idle;
  int hangUps = 0;
  lifecycle::Listeners<lifecycle::CallSessionState> listeners;
};

}  // namespace ravok::test
