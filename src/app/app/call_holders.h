#pragma once
// The least of the one-to-one call holder that the shell, the root view's layers, quitting and the
// voice holder need until the call screens land: the current call session, told of every change.
// Nothing in this build rings or places a call yet, so it stays idle unless the call's state
// machine hands it a new session; a hang-up request ends what is held.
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

}  // namespace ravok::app
