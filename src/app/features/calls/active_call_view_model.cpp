/*
 * Turns the call holder's state and the room view's shares and presence into one staged picture,
 * corner tiles, labels and fading controls. Holder changes enter through follow, room changes
 * through the listeners that watchRoom sets; both end in refresh, which finds the peer's pictures,
 * lays them out, adjusts the sound and emits changed. Getters work from that result and from the
 * holder's current state. Mute, camera, stop-share and hang-up just add events to the holder, so
 * their effect shows once it reports a new state. The first ended state starts onEnded, which
 * gives the reason and leaves.
 */
#include "features/calls/active_call_view_model.h"

#include "core/base/task.h"
#include "core/calls/room_identity.h"
#include "features/calls/call_share_box.h"
#include "features/calls/call_video.h"
#include "features/calls/ring_screens.h"

namespace ravok::callscreens {

using calls::CallPicture;
using calls::CallState;

// The members are built from env_, not from the parameter, which has been moved from; env_ must
// therefore stay declared before them. The ring starts without a user or a room and gets both
// during the first follow.
ActiveCallViewModel::ActiveCallViewModel(CallScreenEnv env, ShareBoxOpener openShareBox, QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      openShareBox_(std::move(openShareBox)),
      exit_(env_, this),
      duration_(new CallDuration(*env_.clock, env_.translations, this)),
      ring_(new voice::SpeakingRingModel(QString(), roommedia::NoRoomView::instance(), false, this)) {
  connect(env_.bloc, &CallBloc::stateChanged, this, &ActiveCallViewModel::follow);
  connect(env_.bloc, &CallBloc::stackCornerChanged, this, &ActiveCallViewModel::changed);
  if (env_.translations) connect(env_.translations, &l10n::Translations::changed, this, &ActiveCallViewModel::changed);
  if (env_.pushToTalk)
    connect(env_.pushToTalk, &settings::SettingsService::changed, this, &ActiveCallViewModel::changed);
  // Comes last because it uses duration_ and ring_. It fills the model at once when the screen
  // opens in the middle of a call.
  follow();
}

ActiveCallViewModel::~ActiveCallViewModel() = default;

void ActiveCallViewModel::follow() {
  const CallBlocState& s = state();
  duration_->set(s.activeStartedAt, s.isReconnecting);
  // Must run before refresh, which reads the room's lists and dereferences the sound_ made here.
  watchRoom();
  refresh();
  // Changes within one call state, such as a camera toggle, stop here. As lastState_ starts at
  // idle, a model made for a call that has already ended still leaves.
  if (s.session.state != lastState_) {
    lastState_ = s.session.state;
    if (s.session.state == CallState::ended) runDetached(QStringLiteral("leaving the call screen"), onEnded());
  }
}

void ActiveCallViewModel::watchRoom() {
  const std::optional<QString> callId = state().session.callId;
  // watching_ tells "not set up yet" from "set up without a call", as the id is empty in both.
  // Without it a first pass with no call would return here and leave sound_ null.
  if (watching_ && callId == watchedCallId_) return;
  watching_ = true;
  watchedCallId_ = callId;
  // The old room is let go first, so its events no longer reach the lists. Dropping heard_ also
  // makes hearStagedShare build a new one on the new view, since its update changes just the
  // identity and the sound flag.
  heard_.reset();
  shares_.cancel();
  presence_.cancel();
  // Without a call the empty room view stands in, so the code below needs no null case.
  roommedia::RoomView& view = callId ? env_.bloc->media().view(callId) : roommedia::NoRoomView::instance();
  if (sound_) {
    // The old room's share gets its loudness back now; the view may still bind the control.
    sound_->setIdentity(QString());
    sound_->deleteLater();
  }
  sound_ = new voice::ShareSoundVolume(
      &view, QString(), true, [this] { return env_.texts(); }, this);
  // Connected anew with each sound_, and bound to it as receiver, so the connection ends when that
  // object is deleted.
  if (env_.translations)
    connect(env_.translations, &l10n::Translations::changed, sound_, &voice::ShareSoundVolume::changed);
  // The current values are read directly, so the refresh that follows already shows the new room
  // without waiting for an event.
  remoteShares_ = view.remoteShares();
  presenceNow_ = view.roomPresence();
  shares_ = view.remoteSharesChanges().listen([this](const QList<calls::RemoteShare>& shares) {
    remoteShares_ = shares;
    refresh();
  });
  ring_->setView(view);
  presence_ = roommedia::listenPresenceApartFromSpeaking(view, [this](const calls::RoomPresence& presence) {
    presenceNow_ = presence;
    refresh();
  });
}

LivePictures ActiveCallViewModel::livePictures() const {
  LivePictures live;
  // A paused share stays on the desktop's stage.
  live.theirScreen = peerShare_.has_value();
  live.theirFace = peerParticipant_ && peerParticipant_->cameraOn;
  live.yourScreen = state().share.running.has_value();
  // The own camera counts from the moment it starts, so its picture is laid out while still
  // pending; the peer's counts once it is on.
  live.yourFace = state().camera.on || state().camera.pending;
  return live;
}

void ActiveCallViewModel::refresh() {
  const std::optional<QString>& peer = state().session.peerUserId;
  peerShare_.reset();
  for (const calls::RemoteShare& share : remoteShares_) {
    // With shares from a and b and the peer known to be b, b's is taken. While the peer is unknown
    // the first share is, and the participant below is chosen alike.
    if (!peer || share.userId() == *peer) {
      peerShare_ = share;
      break;
    }
  }
  peerParticipant_ = peer ? presenceNow_.byUserId(*peer) : std::nullopt;
  if (!peer && !presenceNow_.participants.isEmpty()) peerParticipant_ = presenceNow_.participants.first();
  const LivePictures next = livePictures();
  // Compares the pictures live before with those live now, so live_ may be replaced only after
  // this call.
  stagePick_ = settlePick(stagePick_, live_, next);
  live_ = next;
  layout_ = layoutOf(live_, stagePick_);
  hearStagedShare();
  const QString peerId = peer.value_or(QString());
  ring_->setInputs(peerId, false, env_.audioPrefs && env_.audioPrefs->mutedUserIds().contains(peerId));
  // Each refresh restarts the countdown, but it does not bring hidden controls back.
  armFade();
  emit changed();
}

// Keeps heard_ alive just while the peer's share is staged in a watched room. An existing one is
// updated in place rather than made again, so a refresh does not start the hearing over.
void ActiveCallViewModel::hearStagedShare() {
  if (layout_.stage != CallPicture::theirScreen || !peerShare_ || !watchedCallId_) {
    heard_.reset();
  } else if (heard_) {
    heard_->update(peerShare_->identity, peerShare_->soundOn);
  } else {
    heard_ = std::make_unique<voice::ShareHeard>(&env_.bloc->media().view(watchedCallId_), peerShare_->identity,
                                                 peerShare_->soundOn);
  }
  // Comes after the branches because stageHasSound asks heard_. When that is true, peerShare_ is
  // set too, as heard_ is dropped whenever there is no share.
  sound_->setIdentity(stageHasSound() ? peerShare_->identity : QString());
}

// The old countdown is cancelled first, so changes at 0 s and 2 s hide the controls at 5 s, not at
// 3 s. With no picture on stage nothing is armed and the controls are shown.
void ActiveCallViewModel::armFade() {
  fade_.cancel();
  if (!pictureOnStage()) {
    setChromeShown(true);
    return;
  }
  QPointer<ActiveCallViewModel> self(this);
  fade_ = env_.clock->singleShot(kFade, [self] {
    if (self) self->setChromeShown(false);
  });
}

void ActiveCallViewModel::setChromeShown(bool shown) {
  // Keeps chromeChanged to real flips, however often refresh and pointer moves call this.
  if (shown == chromeShown_) return;
  chromeShown_ = shown;
  emit chromeChanged();
}

void ActiveCallViewModel::showChrome() {
  setChromeShown(true);
  armFade();
}

// An unknown name is ignored. The room has not changed, so the layout is redone from the live_ of
// the latest refresh; the next refresh settles the pick against what is live then.
void ActiveCallViewModel::pick(const QString& kind) {
  const std::optional<CallPicture> picture = pictureOfName(kind);
  if (!picture) return;
  stagePick_ = picture;
  layout_ = layoutOf(live_, stagePick_);
  // Needed here as well: picking another picture takes the peer's share off the stage, and its
  // sound has to go with it.
  hearStagedShare();
  setChromeShown(true);
  armFade();
  emit changed();
}

QString ActiveCallViewModel::stageKey() const {
  if (!layout_.stage) return {};
  switch (*layout_.stage) {
    case CallPicture::theirScreen:
      return QStringLiteral("call-stage-share");
    case CallPicture::theirFace:
      return QStringLiteral("call-stage-face");
    case CallPicture::yourScreen:
      return QStringLiteral("call-stage-self-share");
    case CallPicture::yourFace:
      return QStringLiteral("call-stage-self-face");
  }
  return {};
}

// A staged picture whose share or participant is absent gives an invalid QVariant, which
// stageHasVideo reads as no video.
QVariant ActiveCallViewModel::stageVideo() const {
  if (!layout_.stage) return {};
  roommedia::RoomView& view =
      watchedCallId_ ? env_.bloc->media().view(watchedCallId_) : roommedia::NoRoomView::instance();
  switch (*layout_.stage) {
    case CallPicture::theirScreen:
      return peerShare_ ? videoOf(peerShare_->track) : QVariant();
    case CallPicture::theirFace:
      return peerParticipant_ ? videoOf(peerParticipant_->cameraTrack) : QVariant();
    case CallPicture::yourScreen:
      return videoOf(view.localShareTrack());
    case CallPicture::yourFace:
      return videoOf(view.localCameraTrack());
  }
  return {};
}

double ActiveCallViewModel::stageAspect() const {
  // A missing size or one below 1 gives 0, which also keeps the division from a zero height. 1920
  // by 1080 gives about 1.78; dividing as whole numbers would give 1.
  if (layout_.stage != CallPicture::theirScreen || !peerShare_ || !peerShare_->width || !peerShare_->height ||
      *peerShare_->width < 1 || *peerShare_->height < 1)
    return 0;
  return double(*peerShare_->width) / double(*peerShare_->height);
}

bool ActiveCallViewModel::stageMirrored() const {
  // The own camera facing the front (or facing nobody knows where) shows as a mirror does.
  return layout_.stage == CallPicture::yourFace &&
         state().camera.facing.value_or(roommedia::CameraFacing::front) == roommedia::CameraFacing::front;
}

QVariantList ActiveCallViewModel::tiles() const {
  const l10n::AppLocalizations texts = env_.texts();
  roommedia::RoomView& view =
      watchedCallId_ ? env_.bloc->media().view(watchedCallId_) : roommedia::NoRoomView::instance();
  const QString name = peerName();
  QVariantList tiles;
  for (CallPicture kind : layout_.tiles) {
    switch (kind) {
      case CallPicture::theirScreen: {
        // An unknown size stays an empty optional here, where stageAspect would report 0.
        std::optional<double> aspect;
        if (peerShare_ && peerShare_->width && peerShare_->height && *peerShare_->width >= 1 &&
            *peerShare_->height >= 1)
          aspect = double(*peerShare_->width) / double(*peerShare_->height);
        tiles.append(cornerTileOf(kind, peerShare_ ? videoOf(peerShare_->track) : QVariant(), QString(), name, false,
                                  QString(), true, texts, aspect));
        break;
      }
      case CallPicture::theirFace:
        tiles.append(cornerTileOf(kind, peerParticipant_ ? videoOf(peerParticipant_->cameraTrack) : QVariant(),
                                  peerUserId(), name, false, QString(), true, texts));
        break;
      case CallPicture::yourScreen:
        tiles.append(
            cornerTileOf(kind, videoOf(view.localShareTrack()), QString(), QString(), false, QString(), true, texts));
        break;
      case CallPicture::yourFace: {
        const bool mirrored =
            state().camera.facing.value_or(roommedia::CameraFacing::front) == roommedia::CameraFacing::front;
        tiles.append(cornerTileOf(kind, videoOf(view.localCameraTrack()), env_.bloc->ownUserId().value_or(QString()),
                                  QString(), mirrored, QString(), true, texts));
        break;
      }
    }
  }
  return tiles;
}

// Walks the same list as tiles, which adds one entry for each kind, so both lists match index by
// index. The names are in the form that pick takes.
QStringList ActiveCallViewModel::tileKinds() const {
  QStringList kinds;
  for (CallPicture kind : layout_.tiles) kinds.append(pictureName(kind));
  return kinds;
}

QString ActiveCallViewModel::peerUserId() const { return state().session.peerUserId.value_or(QString()); }

QString ActiveCallViewModel::peerName() const {
  if (state().peerDisplayName) return *state().peerDisplayName;
  if (!peerUserId().isEmpty()) return peerUserId();
  return env_.texts().text("callInCall");
}

QString ActiveCallViewModel::title() const { return env_.texts().text(connecting() ? "callConnecting" : "callInCall"); }

QString ActiveCallViewModel::muteLabel() const { return env_.texts().text(muted() ? "callUnmute" : "callMute"); }

QString ActiveCallViewModel::cameraLabel() const {
  return env_.texts().text(cameraOn() ? "callCameraOff" : "callCameraOn");
}

QString ActiveCallViewModel::shareLabel() const {
  return env_.texts().text(sharing() ? "callSharing" : "callShareScreen");
}

QString ActiveCallViewModel::sharePillLine() const {
  return state().share.running ? state().share.running->pillLine(env_.texts()) : QString();
}

QString ActiveCallViewModel::cameraLine() const {
  if (!state().camera.refusal) return {};
  return roommedia::cameraRefusalLine(env_.texts(), *state().camera.refusal).text;
}

QString ActiveCallViewModel::shareLine() const {
  const roommedia::LocalShareState& share = state().share;
  // The desktop's other refusals show in the share box.
  if (!share.refusal || share.refusalHome != roommedia::ShareRefusalHome::surface ||
      *share.refusal != roommedia::ShareRefusal::screenRecordingMissing)
    return {};
  return roommedia::shareRefusalLine(env_.texts(), *share.refusal, share.refusalHome).text;
}

void ActiveCallViewModel::toggleMute() { env_.bloc->add(CallToggleMute{}); }
void ActiveCallViewModel::toggleCamera() { env_.bloc->add(CallCameraToggled{}); }
void ActiveCallViewModel::stopShare() { env_.bloc->add(CallShareStopRequested{}); }
void ActiveCallViewModel::hangUp() { env_.bloc->add(CallHangup{}); }

void ActiveCallViewModel::share() {
  if (!shareEnabled()) return;
  // A supplied opener gets every request and has to deal with repeated ones itself; shareBoxOpen_
  // guards just the box opened here.
  if (openShareBox_) {
    openShareBox_(this);
  } else if (!shareBoxOpen_) {
    runDetached(QStringLiteral("showing the share box"), openShareBox());
  }
}

QCoro::Task<void> ActiveCallViewModel::openShareBox() {
  QPointer<ActiveCallViewModel> self(this);
  // Set before the wait. A QCoro task starts running when it is called, so a second tap already
  // finds the flag set.
  shareBoxOpen_ = true;
  co_await showCallShareBox(env_);
  if (self) self->shareBoxOpen_ = false;
}

void ActiveCallViewModel::minimize() {
  // Copied so that the callback captures no part of this model, which may be gone by the time the
  // callback runs.
  const CallScreenMoves moves = env_.moves;
  callbridge::LockScreen& lock = env_.lockScreen ? *env_.lockScreen : callbridge::LockScreen::platform();
  runDetached(QStringLiteral("minimizing the call"), leaveCallScreen(this, lock, [moves] {
                // Goes back to the screen underneath if there is one, else to the home location.
                // No hang-up is sent, so the call goes on.
                if (moves.canPop && moves.canPop()) {
                  moves.pop();
                } else if (moves.go) {
                  moves.go(kHomeLocation);
                }
              }));
}

QCoro::Task<void> ActiveCallViewModel::onEnded() {
  // Makes the ending run once, even if the holder reaches the ended state again while the notice
  // is open.
  if (std::exchange(endHandled_, true)) co_return;
  // A copy, since the holder's state may move on during the wait below.
  const CallBlocState s = state();
  QPointer<ActiveCallViewModel> self(this);
  if (s.failure == CallFailure::micDenied) {
    // This notice is waited for, so the screen stays until it is done. A toast is not waited for,
    // and an end without a failure text leaves without a message.
    co_await showMicDeniedNotice(env_);
    if (!self) co_return;
  } else if (const std::optional<QString> line = callFailureText(env_.texts(), s)) {
    // Every failure is said as the screen goes, not only a peer who never came: a dropped call or a
    // hang-up that could not be sent would otherwise leave without a word.
    env_.toastFailure(*line);
  }
  exit_.leave();
}

}  // namespace ravok::callscreens
