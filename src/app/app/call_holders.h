#pragma once
// The shell's face of the one-to-one call holder (`CallBloc`): what the shell, the root view's
// layers, quitting, the doorbell and the voice holder read of the call, its session and the peer's
// name, told of every change, and a hang-up request that the holder carries out. Without a holder
// (tests of the shell) the session is set from outside and a hang-up ends it here.
//
// Main thread; nothing fails.

#include <QPointer>
#include <memory>

#include "core/calls/call_session.h"
#include "core/lifecycle/app_quit.h"
#include "core/lifecycle/listeners.h"
#include "core/roommedia/toggle_shortcuts.h"
#include "features/home/shell_sources.h"
#include "features/people/people_services.h"

namespace ravok::navigation {
class Router;
}

namespace ravok::callscreens {
class CallBloc;
}

namespace ravok::app {

class CallStateHolder final : public home::CallSource,
                              public lifecycle::CallHolder,
                              public roommedia::CallToggleHolder {
 public:
  static inline const QString kActiveCall = QStringLiteral("/calls/active");

  explicit CallStateHolder(navigation::Router& router, std::shared_ptr<callscreens::CallBloc> bloc = nullptr);
  ~CallStateHolder() override;

  const calls::CallSession& session() const { return session_; }
  // The call's state machine hands over its next session.
  void setSession(calls::CallSession session);
  // A driver of its own (the call engine's end-to-end driver) hands over every session from now
  // on: the holder stops following `CallBloc` and hangs up here.
  void stopFollowing();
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
  // A block's end of the call with its peer, through the holder while it follows one (else the
  // holder's own session alone would end, and the call would go on under it).
  void cancelOutgoing();
  void declineIncoming();
  void hangUp();

  // The toggle shortcuts' view of the call: its status, mute and microphone hold; a toggle mutes
  // through the holder (none: nothing to mute).
  roommedia::CallToggleState toggleState() const override;
  Broadcast<roommedia::CallToggleState>& toggleStates() override { return toggles_; }
  void toggleMute() override;

 private:
  void follow();

  QPointer<navigation::Router> router_;
  std::shared_ptr<callscreens::CallBloc> bloc_;
  calls::CallSession session_;
  QString peerName_;
  lifecycle::Listeners<lifecycle::CallSessionState> states_;
  Broadcast<roommedia::CallToggleState> toggles_;
  roommedia::CallToggleState lastToggle_;
};

// The call holder as a block ends the call with the blocked person.
class HolderCallEnding final : public people::CallEnding {
 public:
  explicit HolderCallEnding(CallStateHolder& holder) : holder_(holder) {}
  calls::CallState callState() const override { return holder_.session().state; }
  std::optional<QString> peerUserId() const override { return holder_.session().peerUserId; }
  void cancelOutgoing() override { holder_.cancelOutgoing(); }
  void declineIncoming() override { holder_.declineIncoming(); }
  void hangUp() override { holder_.hangUp(); }

 private:
  CallStateHolder& holder_;
};

}  // namespace ravok::app
