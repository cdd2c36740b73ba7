#pragma once
// The two full-window screens of a ringing call: the incoming one ("/calls/incoming", the peer's
// ring on this device, with Decline and Accept) and the outgoing one ("/calls/outgoing", the own
// call ringing at the peer, with Cancel and the own camera as a corner tile). Both hand over to
// the active call screen as the call connects, and leave and reset the holder when it ends, with
// the toast or notice its end calls for.
//
// Main thread. Names of people are plain text.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QVariant>

#include "features/calls/call_screen_env.h"

namespace ravok::callscreens {

// The own camera, or the peer's pictures, as the corner stack draws them.
QVariantMap cornerTileOf(calls::CallPicture kind, const QVariant& video, const QString& userId, const QString& name,
                         bool mirrored, const QString& refusal, bool tappable, const l10n::AppLocalizations& texts,
                         std::optional<double> aspect = std::nullopt);

class IncomingCallViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The router's page directory makes it")
  Q_PROPERTY(QString title READ title NOTIFY changed FINAL)
  Q_PROPERTY(QString peerUserId READ peerUserId NOTIFY changed FINAL)
  Q_PROPERTY(QString name READ name NOTIFY changed FINAL)
  Q_PROPERTY(bool video READ video NOTIFY changed FINAL)

 public:
  explicit IncomingCallViewModel(CallScreenEnv env, QObject* parent = nullptr);

  QString title() const;
  QString peerUserId() const { return env_.bloc->state().session.peerUserId.value_or(QString()); }
  // The name, else the peer's short label, else the caller last seen, else "Unknown caller".
  QString name() const;
  bool video() const { return env_.bloc->state().session.video; }
  bool left() const { return exit_.left(); }

  Q_INVOKABLE void accept();
  Q_INVOKABLE void decline();

 signals:
  void changed();

 private:
  void follow();
  QCoro::Task<void> resolveCallerName();
  QCoro::Task<void> onEnded();

  CallScreenEnv env_;
  CallScreenExit exit_;
  calls::CallState lastState_ = calls::CallState::idle;
  std::optional<QString> lastName_;
  QString rememberedCaller_;
  bool endHandled_ = false;
  TimerHandle firstFrame_;
};

class OutgoingCallViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The router's page directory makes it")
  Q_PROPERTY(QString peerUserId READ peerUserId NOTIFY changed FINAL)
  Q_PROPERTY(QString name READ name NOTIFY changed FINAL)
  Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed FINAL)
  Q_PROPERTY(int stackCorner READ stackCorner WRITE setStackCorner NOTIFY changed FINAL)
  Q_PROPERTY(bool flipShown READ flipShown NOTIFY changed FINAL)

 public:
  explicit OutgoingCallViewModel(CallScreenEnv env, QObject* parent = nullptr);

  QString peerUserId() const { return env_.bloc->state().session.peerUserId.value_or(QString()); }
  // The name, else the peer's id, else "Calling".
  QString name() const;
  // The own camera while it is on, starting or refused; no tile otherwise.
  QVariantList tiles() const;
  int stackCorner() const { return int(env_.bloc->stackCorner()); }
  void setStackCorner(int corner) { env_.bloc->setStackCorner(calls::CallStackCorner(corner)); }
  // Phones only.
  bool flipShown() const { return false; }
  bool left() const { return exit_.left(); }

  Q_INVOKABLE void cancel();
  Q_INVOKABLE void flip();

 signals:
  void changed();

 private:
  void follow();
  QCoro::Task<void> onEnded();

  CallScreenEnv env_;
  CallScreenExit exit_;
  calls::CallState lastState_ = calls::CallState::idle;
  bool endHandled_ = false;
};

// The toast an ended outgoing call leaves with, or none.
std::optional<QString> outgoingEndToast(const l10n::AppLocalizations& texts, const CallBlocState& state);
// The toast an ended incoming call leaves with, or none.
std::optional<QString> incomingEndToast(const l10n::AppLocalizations& texts, const CallBlocState& state);

}  // namespace ravok::callscreens
