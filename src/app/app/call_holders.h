#pragma once
// The least of the one-to-one call holder and of the voice channel holder that the shell, the
// root view's layers and quitting need until the call and voice screens land: the current call
// session and the voice channel's status with its name, each told of every change. Nothing in this
// build rings, places a call or joins a voice channel yet, so both stay idle (the call) and out
// (the voice channel) unless their state machines hand them a new state; a hang-up or leave
// request ends what is held.
//
// Main thread; nothing fails.

#include <QPointer>

#include "core/calls/call_session.h"
#include "core/lifecycle/app_quit.h"
#include "core/lifecycle/listeners.h"
#include "features/home/shell_sources.h"

namespace ravok::navigation {
class Router;
}

namespace ravok::app {

class CallStateHolder final : public home::CallSource, public lifecycle::CallHolder {
 public:
  static inline const QString kActiveCall = QStringLiteral("/calls/active");

  explicit CallStateHolder(navigation::Router& router) : router_(&router) {}

  const calls::CallSession& session() const { return session_; }
  // The call's state machine hands over its next session.
  void setSession(calls::CallSession session);
  // The peer's name as the call screens know it (none: the strip shows its glyph alone).
  void setPeerName(QString name);

  State state() const override;
  QString peerName() const override { return peerName_; }
  void returnToCall() override;

  lifecycle::CallSessionState callState() const override;
  lifecycle::Subscription onCallState(std::function<void(lifecycle::CallSessionState)> listener) override {
    return states_.add(std::move(listener));
  }
  void requestHangUp() override;

 private:
  QPointer<navigation::Router> router_;
  calls::CallSession session_;
  QString peerName_;
  lifecycle::Listeners<lifecycle::CallSessionState> states_;
};

class VoiceChannelHolder final : public home::VoiceSource, public lifecycle::VoiceRoomHolder {
 public:
  void setStatus(lifecycle::VoiceStatus status, QString channelName);

  bool barShows() const override;
  bool inChannel() const override { return status_ == lifecycle::VoiceStatus::inChannel; }
  QString channelName() const override { return channelName_; }
  // The channel is revealed in the server workspace once it exists; the shell then opens the servers.
  void reveal() override {}

  lifecycle::VoiceStatus voiceStatus() const override { return status_; }
  lifecycle::Subscription onVoiceStatus(std::function<void(lifecycle::VoiceStatus)> listener) override {
    return statuses_.add(std::move(listener));
  }
  void requestLeave() override;

 private:
  lifecycle::VoiceStatus status_ = lifecycle::VoiceStatus::out;
  QString channelName_;
  lifecycle::Listeners<lifecycle::VoiceStatus> statuses_;
};

}  // namespace ravok::app
