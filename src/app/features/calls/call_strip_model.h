#pragma once
// The thin bar of a call that the shell docks at the bottom while the user is elsewhere: the
// peer's name, the call's duration (or that it still connects or reconnects), mute, hang-up, and
// a tap back to the call screen. It shows while the call connects or runs and no call screen is
// the router's top location.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <functional>

#include "features/calls/call_screen_env.h"

namespace ravok::callscreens {

struct CallStripMoves {
  std::function<QString()> topLocation;
  std::function<Subscription(std::function<void()>)> routerChanges;
  std::function<void(const QString&)> push;
};

class CallStripModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The root view makes the call strip")
  Q_PROPERTY(bool shown READ shown NOTIFY changed FINAL)
  Q_PROPERTY(QString name READ name NOTIFY changed FINAL)
  Q_PROPERTY(ravok::callscreens::CallDuration* duration READ duration CONSTANT FINAL)
  Q_PROPERTY(bool durationShown READ durationShown NOTIFY changed FINAL)
  Q_PROPERTY(bool muted READ muted NOTIFY changed FINAL)
  Q_PROPERTY(bool pushToTalk READ pushToTalk NOTIFY changed FINAL)

 public:
  CallStripModel(CallBloc& bloc, Clock& clock, l10n::Translations* translations, CallStripMoves moves,
                 QObject* parent = nullptr);

  bool shown() const;
  // The name, else the peer's id, else "In call".
  QString name() const;
  CallDuration* duration() const { return duration_; }
  // The duration once the media connected, or the reconnecting line; "Connecting…" otherwise.
  bool durationShown() const { return bloc_->state().activeStartedAt.has_value() || bloc_->state().isReconnecting; }
  bool muted() const { return bloc_->state().isMuted; }
  // Push-to-talk is the input mode with a shortcut set: the caption stands beside the mute button.
  bool pushToTalk() const { return pushToTalk_ && pushToTalk_->isOn(); }
  void setPushToTalk(settings::PushToTalkService* pushToTalk);

  Q_INVOKABLE void toggleMute();
  Q_INVOKABLE void hangUp();
  Q_INVOKABLE void open();

 signals:
  void changed();

 private:
  void follow();

  QPointer<CallBloc> bloc_;
  QPointer<l10n::Translations> translations_;
  CallStripMoves moves_;
  CallDuration* duration_;
  Subscription router_;
  QPointer<settings::PushToTalkService> pushToTalk_;
};

}  // namespace ravok::callscreens
