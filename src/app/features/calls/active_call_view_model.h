#pragma once
// The active call screen ("/calls/active"): one picture large on the stage (the peer's share, the
// peer's camera, or the own share or camera the user put there by tapping its tile), the other
// live pictures as tiles in a corner stack, the chrome of controls that fades 3 s after the latest
// change while a picture is on stage, and with nothing to stage the plain screen with the peer's
// face, name and the call's duration. It reads the call holder and the call's room view and turns
// every control into the holder's events; when the call ends it says why (a failure toast, or the
// microphone notice) and leaves. The peer's share is heard while it is on stage and has sound.
//
// Main thread. The fade runs on the holder's clock.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QVariant>
#include <functional>

#include "features/calls/call_screen_env.h"
#include "features/calls/call_screen_rules.h"
#include "features/voice/share_sound.h"
#include "features/voice/speaking_ring.h"

namespace ravok::callscreens {

class ActiveCallViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The router's page directory makes it")
  Q_PROPERTY(QString stage READ stage NOTIFY changed FINAL)
  Q_PROPERTY(QString stageKey READ stageKey NOTIFY changed FINAL)
  Q_PROPERTY(QVariant stageVideo READ stageVideo NOTIFY changed FINAL)
  Q_PROPERTY(bool stageHasVideo READ stageHasVideo NOTIFY changed FINAL)
  Q_PROPERTY(double stageAspect READ stageAspect NOTIFY changed FINAL)
  Q_PROPERTY(bool stageMirrored READ stageMirrored NOTIFY changed FINAL)
  Q_PROPERTY(bool pictureOnStage READ pictureOnStage NOTIFY changed FINAL)
  Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed FINAL)
  Q_PROPERTY(QStringList tileKinds READ tileKinds NOTIFY changed FINAL)
  Q_PROPERTY(int stackCorner READ stackCorner WRITE setStackCorner NOTIFY changed FINAL)
  Q_PROPERTY(bool chromeShown READ chromeShown NOTIFY chromeChanged FINAL)
  Q_PROPERTY(QString peerUserId READ peerUserId NOTIFY changed FINAL)
  Q_PROPERTY(QString peerName READ peerName NOTIFY changed FINAL)
  Q_PROPERTY(QString title READ title NOTIFY changed FINAL)
  Q_PROPERTY(bool connecting READ connecting NOTIFY changed FINAL)
  Q_PROPERTY(ravok::callscreens::CallDuration* duration READ duration CONSTANT FINAL)
  Q_PROPERTY(ravok::voice::SpeakingRingModel* ring READ ring CONSTANT FINAL)
  Q_PROPERTY(bool live READ live NOTIFY changed FINAL)
  Q_PROPERTY(bool muted READ muted NOTIFY changed FINAL)
  Q_PROPERTY(bool pushToTalk READ pushToTalk NOTIFY changed FINAL)
  Q_PROPERTY(QString muteLabel READ muteLabel NOTIFY changed FINAL)
  Q_PROPERTY(bool cameraOn READ cameraOn NOTIFY changed FINAL)
  Q_PROPERTY(bool cameraStarting READ cameraStarting NOTIFY changed FINAL)
  Q_PROPERTY(QString cameraLabel READ cameraLabel NOTIFY changed FINAL)
  Q_PROPERTY(bool shareShown READ shareShown CONSTANT FINAL)
  Q_PROPERTY(bool shareEnabled READ shareEnabled NOTIFY changed FINAL)
  Q_PROPERTY(bool sharing READ sharing NOTIFY changed FINAL)
  Q_PROPERTY(QString shareLabel READ shareLabel NOTIFY changed FINAL)
  Q_PROPERTY(QString sharePillLine READ sharePillLine NOTIFY changed FINAL)
  Q_PROPERTY(bool devicesShown READ devicesShown NOTIFY changed FINAL)
  Q_PROPERTY(bool cameraLineShown READ cameraLineShown NOTIFY changed FINAL)
  Q_PROPERTY(QString cameraLine READ cameraLine NOTIFY changed FINAL)
  Q_PROPERTY(QString shareLine READ shareLine NOTIFY changed FINAL)
  Q_PROPERTY(ravok::voice::ShareSoundVolume* stageSound READ stageSound NOTIFY changed FINAL)
  Q_PROPERTY(bool stageHasSound READ stageHasSound NOTIFY changed FINAL)

 public:
  static constexpr Millis kFade{3000};

  // `openShareBox` opens the call's share box over `context`; none: the call's own share box
  // (one at a time).
  using ShareBoxOpener = std::function<void(QObject* context)>;
  ActiveCallViewModel(CallScreenEnv env, ShareBoxOpener openShareBox = {}, QObject* parent = nullptr);
  ~ActiveCallViewModel() override;

  QString stage() const { return layout_.stage ? pictureName(*layout_.stage) : QString(); }
  QString stageKey() const;
  QVariant stageVideo() const;
  bool stageHasVideo() const { return stageVideo().isValid(); }
  // Width over height of the peer's staged share; 0 while unknown or for any other picture.
  double stageAspect() const;
  // Whether the staged share's sound plays.
  bool shareHeard() const { return heard_ && heard_->heard(); }
  bool stageMirrored() const;
  // The staged share's sound for this user alone; shown while the peer's share with sound is on
  // stage, and given back to full loudness when it leaves the stage.
  voice::ShareSoundVolume* stageSound() const { return sound_; }
  bool stageHasSound() const { return heard_ && heard_->heard(); }
  bool pictureOnStage() const { return layout_.stage.has_value(); }
  QVariantList tiles() const;
  QStringList tileKinds() const;
  int stackCorner() const { return int(env_.bloc->stackCorner()); }
  void setStackCorner(int corner) { env_.bloc->setStackCorner(calls::CallStackCorner(corner)); }
  bool chromeShown() const { return chromeShown_; }
  QString peerUserId() const;
  // The name, else the peer's id, else "In call".
  QString peerName() const;
  QString title() const;
  bool connecting() const { return state().session.state == calls::CallState::connecting; }
  CallDuration* duration() const { return duration_; }
  // The peer's speaking ring around the plain screen's avatar, dark while the peer is muted for
  // this user.
  voice::SpeakingRingModel* ring() const { return ring_; }
  // The peer shares, or the own share runs.
  bool live() const { return peerShare_.has_value() || state().share.running.has_value(); }
  bool muted() const { return state().isMuted; }
  // Push-to-talk is the input mode with a shortcut set: the caption hangs under the mute button.
  bool pushToTalk() const { return env_.pushToTalk && env_.pushToTalk->isOn(); }
  QString muteLabel() const;
  bool cameraOn() const { return state().camera.on; }
  bool cameraStarting() const { return state().camera.pending; }
  QString cameraLabel() const;
  // The desktop shares its screens.
  bool shareShown() const { return true; }
  bool shareEnabled() const { return state().session.state == calls::CallState::active; }
  bool sharing() const { return state().share.running.has_value(); }
  QString shareLabel() const;
  QString sharePillLine() const;
  // The desktop picks audio devices during an active call.
  bool devicesShown() const { return shareEnabled(); }
  // While the camera starts (empty, keeping the room) or was refused.
  bool cameraLineShown() const { return state().camera.pending || state().camera.refusal.has_value(); }
  QString cameraLine() const;
  QString shareLine() const;
  const calls::CallPictureLayout& layout() const { return layout_; }
  std::optional<calls::CallPicture> stagePick() const { return stagePick_; }
  bool left() const { return exit_.left(); }

  Q_INVOKABLE void toggleMute();
  Q_INVOKABLE void toggleCamera();
  Q_INVOKABLE void share();
  Q_INVOKABLE void stopShare();
  Q_INVOKABLE void hangUp();
  Q_INVOKABLE void minimize();
  // A tile was tapped: its picture takes the stage.
  Q_INVOKABLE void pick(const QString& kind);
  // A tap that no control took, or the pointer moving while the chrome is hidden.
  Q_INVOKABLE void showChrome();

 signals:
  void changed();
  void chromeChanged();

 private:
  const CallBlocState& state() const { return env_.bloc->state(); }
  void follow();
  void watchRoom();
  void refresh();
  void hearStagedShare();
  LivePictures livePictures() const;
  void armFade();
  void setChromeShown(bool shown);
  QCoro::Task<void> onEnded();
  QCoro::Task<void> openShareBox();

  CallScreenEnv env_;
  ShareBoxOpener openShareBox_;
  bool shareBoxOpen_ = false;
  CallScreenExit exit_;
  CallDuration* duration_;
  voice::SpeakingRingModel* ring_;
  std::optional<QString> watchedCallId_;
  bool watching_ = false;
  Subscription shares_;
  Subscription presence_;
  QList<calls::RemoteShare> remoteShares_;
  calls::RoomPresence presenceNow_;
  std::optional<calls::RemoteShare> peerShare_;
  std::optional<calls::RoomParticipant> peerParticipant_;
  std::unique_ptr<voice::ShareHeard> heard_;
  // Made again for each call's room view.
  voice::ShareSoundVolume* sound_ = nullptr;
  LivePictures live_;
  std::optional<calls::CallPicture> stagePick_;
  calls::CallPictureLayout layout_;
  bool chromeShown_ = true;
  TimerHandle fade_;
  calls::CallState lastState_ = calls::CallState::idle;
  bool endHandled_ = false;
};

}  // namespace ravok::callscreens
