// What a lease, a view and the call camera offer over the room: the controls of a held room, the
// read side for screens, device choices and the call's camera before its room exists.

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/roommedia/lease.h"
#include "core/roommedia/roommedia_log.h"

namespace ravok::roommedia {

using namespace calls;

// --- Lease ---

LiveKitRoomMedia& LiveKitRoomMedia::Lease::mustHold() const {
  // The order picks the error: an ended lease reports its own end, a lease whose media is gone
  // reports Released, and a living lease that has not yet taken the room gets a logic_error, which
  // is not a LeaseEnded.
  if (endValue) throw LeaseEnded(*endValue);
  if (!media) throw LeaseEnded(LeaseEnd::released());
  if (!media->holds(*this)) throw std::logic_error("the room is not this lease's yet");
  return *media;
}

QCoro::Task<void> LiveKitRoomMedia::Lease::release() {
  if (!media) co_return;
  // shared_from_this() hands over shared ownership of the lease, so a lease must be owned by a
  // shared_ptr before this is called.
  co_await media->release(shared_from_this());
}

// Answers with the mute state the controller reports after the wait, not with the state asked for.
// False also stands for a lease that does not hold the room.
QCoro::Task<bool> LiveKitRoomMedia::Lease::setMuted(bool muted) {
  LiveKitRoomMedia* m = holding();
  if (!m) co_return false;
  // The media may be destroyed during the wait, so it is read again only through this guard.
  QPointer<LiveKitRoomMedia> guard(m);
  co_await m->controller_.setMuted(muted, m->choices_.microphone.deviceId());
  co_return guard && guard->controller_.isMuted();
}

bool LiveKitRoomMedia::Lease::isMuted() const {
  const LiveKitRoomMedia* m = holding();
  return m && m->controller_.isMuted();
}

QCoro::Task<void> LiveKitRoomMedia::Lease::setDeafened(bool deafened) {
  if (LiveKitRoomMedia* m = holding()) m->controller_.setDeafened(deafened);
  co_return;
}

QCoro::Task<void> LiveKitRoomMedia::Lease::setOwnKey(crypto::SecretBytes seed, qint64 keyVersion) {
  if (endValue) co_return;
  // Seed and version are kept on the lease before anything is applied, because applyOwnKey is
  // handed only the lease. A second call before the room is up replaces the pair, so only the
  // latest is left for the take.
  ownSeed = std::move(seed);
  ownVersion = keyVersion;
  // Before the room is up the take applies the pair.
  if (roomUp && holding()) media->applyOwnKey(*this);
}

QCoro::Task<void> LiveKitRoomMedia::Lease::setRemoteKey(RoomIdentity who, crypto::SecretBytes seed, qint64 keyVersion) {
  if (endValue) co_return;
  if (!roomUp) {
    // Unlike the own key, remote keys queue up in order of arrival, so several participants, or
    // several versions for one of them, can wait together until the room is up.
    pendingKeys.push_back(PendingKey{keyVersion, std::move(seed), std::move(who)});
    co_return;
  }
  if (media) media->installRemote(*this, who, seed, keyVersion);
}

void LiveKitRoomMedia::Lease::checkUnlockedSound(OccupantKinds next) {
  if (endValue) return;
  // Kept even when the lease does not hold the room yet; only the check itself needs the room.
  kinds = std::move(next);
  if (LiveKitRoomMedia* m = holding()) m->controller_.checkUnlockedSound(kinds);
}

QCoro::Task<void> LiveKitRoomMedia::Lease::startCamera() {
  // Starting needs the room, so mustHold() throws, and the caller gets that error when it awaits
  // the task. The operations that only adjust or stop something go through holding() and do
  // nothing without the room.
  LiveKitRoomMedia& m = mustHold();
  co_await m.controller_.startCamera(m.choices_.camera.deviceId());
}

QCoro::Task<void> LiveKitRoomMedia::Lease::stopCamera() {
  if (LiveKitRoomMedia* m = holding()) co_await m->controller_.stopCamera();
}

QCoro::Task<void> LiveKitRoomMedia::Lease::switchCamera() {
  if (LiveKitRoomMedia* m = holding()) co_await m->controller_.switchCamera();
}

QCoro::Task<void> LiveKitRoomMedia::Lease::setLocalCameraPaused(bool paused) {
  if (LiveKitRoomMedia* m = holding()) co_await m->controller_.setLocalCameraPaused(paused);
}

QCoro::Task<bool> LiveKitRoomMedia::Lease::startShare(ShareQuality quality, bool withSound, CaptureSource source) {
  LiveKitRoomMedia& m = mustHold();
  co_return co_await m.controller_.startScreenShare(quality, withSound, std::move(source));
}

QCoro::Task<void> LiveKitRoomMedia::Lease::switchShareMonitor(CaptureSource source, ShareQuality quality) {
  LiveKitRoomMedia& m = mustHold();
  co_await m.controller_.switchShareMonitor(std::move(source), quality);
}

QCoro::Task<bool> LiveKitRoomMedia::Lease::setShareSound(bool on, CaptureSource source) {
  LiveKitRoomMedia* m = holding();
  if (!m) co_return false;
  co_return co_await m->controller_.setShareSound(on, std::move(source));
}

QCoro::Task<void> LiveKitRoomMedia::Lease::applyShareSize(ShareQuality quality, CaptureSource source) {
  if (LiveKitRoomMedia* m = holding()) co_await m->controller_.applyShareSize(quality, std::move(source));
}

QCoro::Task<void> LiveKitRoomMedia::Lease::setLocalSharePaused(bool paused) {
  if (LiveKitRoomMedia* m = holding()) co_await m->controller_.setLocalSharePaused(paused);
}

QCoro::Task<void> LiveKitRoomMedia::Lease::stopShare() {
  if (LiveKitRoomMedia* m = holding()) co_await m->controller_.stopScreenShare();
}

// Can be called before the lease holds the room: holding is checked at each event, not here. The
// weak pointer keeps the subscription from keeping the lease alive, and an event that comes after
// the lease is gone is dropped.
Subscription LiveKitRoomMedia::Lease::listenLocalShareEnds(std::function<void()> onEnd) {
  if (!media) return Subscription();
  const std::weak_ptr<Lease> weak = weak_from_this();
  return media->controller_.localShareEnds().listen([weak, onEnd](const std::monostate&) {
    const std::shared_ptr<Lease> lease = weak.lock();
    if (lease && lease->holding()) onEnd();
  });
}

Subscription LiveKitRoomMedia::Lease::listenLocalShareSizes(std::function<void(const ShareFrameSize&)> onSize) {
  if (endValue || !media) return Subscription();
  return media->controller_.localShareSizes().sizes(std::move(onSize));
}

// This and the three capture requests below ask only for a lease that has not ended, not for a
// held room, so sources can be chosen while the room is still being taken. An ended lease gets an
// empty answer instead of an error.
QCoro::Task<QList<CaptureSource>> LiveKitRoomMedia::Lease::listSources() {
  if (endValue || !media) co_return QList<CaptureSource>{};
  co_return co_await media->controller_.listSources();
}

QCoro::Task<std::optional<CaptureSource>> LiveKitRoomMedia::Lease::requestScreenCapture() {
  if (endValue || !media) co_return std::nullopt;
  co_return co_await media->controller_.requestScreenCapture();
}

QCoro::Task<bool> LiveKitRoomMedia::Lease::requestScreenRecording() {
  if (endValue || !media) co_return false;
  co_return co_await media->controller_.requestScreenRecording();
}

QCoro::Task<std::optional<QByteArray>> LiveKitRoomMedia::Lease::screenPicture(QString sourceId) {
  if (endValue || !media) co_return std::nullopt;
  co_return co_await media->controller_.screenPicture(std::move(sourceId));
}

// --- views ---

RoomView& LiveKitRoomMedia::view(std::optional<QString> roomKey) {
  // Views are made once and kept, so callers with the same key share one View and its streams, and
  // the returned reference does not dangle when a caller goes away.
  if (!roomKey) {
    if (!keylessView_) keylessView_ = std::make_shared<View>(this, std::nullopt);
    return *keylessView_;
  }
  // operator[] adds an empty pointer for a new key, and the next line fills it through the
  // reference.
  std::shared_ptr<View>& made = views_[*roomKey];
  if (!made) made = std::make_shared<View>(this, roomKey);
  return *made;
}

// A view without a key follows whatever room there is and is live as long as the media exists. A
// view with a key is live only while an unended lease holds exactly that room: with room b held,
// the view of room a reads as empty.
bool LiveKitRoomMedia::View::live() const {
  if (!media) return false;
  if (!key) return true;
  return media->holder_ && !media->holder_->endValue && media->holder_->roomKeyValue == *key;
}

RoomPresence LiveKitRoomMedia::View::roomPresence() const {
  return live() ? media->controller_.roomPresence() : RoomPresence{};
}

QList<RemoteShare> LiveKitRoomMedia::View::remoteShares() const {
  return live() ? media->controller_.remoteShares() : QList<RemoteShare>{};
}

RoomStream<RoomPresence>& LiveKitRoomMedia::View::roomPresenceChanges() {
  // The stream and its one subscription to the controller are made on the first call; later calls
  // return the same stream.
  if (!presence_) {
    presence_ = std::make_unique<RoomStream<RoomPresence>>();
    if (media) {
      // Liveness is checked at each event, so when another room's presence arrives, a view that is
      // not live publishes an empty presence and its listeners do not see strangers.
      presenceSource_ = media->controller_.roomPresenceChanges().listen(
          [this](const RoomPresence& presence) { presence_->publish(live() ? presence : RoomPresence{}); });
    }
  }
  return *presence_;
}

RoomStream<QList<RemoteShare>>& LiveKitRoomMedia::View::remoteSharesChanges() {
  // Made and filtered the same way as the presence stream above.
  if (!shares_) {
    shares_ = std::make_unique<RoomStream<QList<RemoteShare>>>();
    if (media) {
      sharesSource_ = media->controller_.remoteSharesChanges().listen(
          [this](const QList<RemoteShare>& shares) { shares_->publish(live() ? shares : QList<RemoteShare>{}); });
    }
  }
  return *shares_;
}

std::shared_ptr<media::LocalTrack> LiveKitRoomMedia::View::localShareTrack() const {
  return live() ? media->controller_.localShareTrack() : nullptr;
}

std::shared_ptr<media::LocalTrack> LiveKitRoomMedia::View::localCameraTrack() const {
  if (!media) return nullptr;
  // The camera has one case more than the share: with no lease at all, the view whose key is
  // cameraCall_ shows the track as well. Once any lease holds the room, only live() counts.
  if (live()) return media->controller_.localCameraTrack();
  // A call's camera shown before its room exists.
  if (!media->holder_ && key && media->cameraCall_ == *key) return media->controller_.localCameraTrack();
  return nullptr;
}

QCoro::Task<QSet<QString>> LiveKitRoomMedia::View::setParticipantVolume(QString userId, double volume) {
  // Nothing is written when the view is not live, and the empty set lets ParticipantVolumes see
  // that the write missed and try again at the next change.
  if (!live()) co_return QSet<QString>{};
  co_return co_await media->controller_.setParticipantVolume(std::move(userId), volume);
}

QCoro::Task<void> LiveKitRoomMedia::View::setCameraPaused(QString identity, bool paused) {
  if (live()) co_await media->controller_.setCameraPaused(std::move(identity), paused);
}

QCoro::Task<void> LiveKitRoomMedia::View::setSharePaused(QString identity, bool paused) {
  if (live()) co_await media->controller_.setSharePaused(std::move(identity), paused);
}

QCoro::Task<void> LiveKitRoomMedia::View::setShareHeard(bool heard, QString sharer) {
  if (live()) media->controller_.setShareHeard(heard, sharer);
  co_return;
}

QCoro::Task<void> LiveKitRoomMedia::View::setShareSoundVolume(QString sharer, double volume) {
  if (live()) co_await media->controller_.setShareSoundVolume(std::move(sharer), volume);
}

// --- device choices ---

namespace {

// A live change: true moved it, false had nothing to change, a failure would not take.
QCoro::Task<ChoiceOutcome> moveInto(QCoro::Task<bool> change) {
  // The choice is already stored when this runs, so a failure in the room becomes an outcome and
  // not an error of the whole call.
  try {
    const bool moved = co_await std::move(change);
    co_return moved ? ChoiceOutcome::moved : ChoiceOutcome::onlyRemembered;
  } catch (const std::exception& e) {
    log::debug(logCategory(), QStringLiteral("a device choice would not take in the room: ") + e.what());
    co_return ChoiceOutcome::wouldNotTake;
  }
}

}  // namespace

// Each branch stores the choice first and touches the room second, so a choice outlives a room
// that refuses it. Picking a microphone with no room held ends as onlyRemembered; with a room it
// ends as moved, onlyRemembered or wouldNotTake, depending on switchMicrophone.
QCoro::Task<ChoiceOutcome> LiveKitRoomMedia::choose(DeviceChoice choice) {
  QPointer<LiveKitRoomMedia> self(this);
  if (const auto* microphone = std::get_if<MicrophoneChoice>(&choice)) {
    const QString id = microphone->deviceId;
    co_await choices_.microphone.setDeviceId(id);
    // self is tested before holder_, because holder_ belongs to this object, which may have been
    // destroyed while the choice was being stored.
    if (!self || !holder_) co_return ChoiceOutcome::onlyRemembered;
    co_return co_await moveInto(controller_.switchMicrophone(id));
  }
  if (const auto* speaker = std::get_if<SpeakerChoice>(&choice)) {
    const QString id = speaker->deviceId;
    co_await choices_.speaker.setDeviceId(id);
    if (!self || !holder_) co_return ChoiceOutcome::onlyRemembered;
    co_return co_await moveInto(controller_.switchSpeaker(id));
  }
  if (const auto* gain = std::get_if<AutoGainControlChoice>(&choice)) {
    const bool on = gain->on;
    co_await choices_.autoGainControl.setOn(on);
    if (!self || !holder_) co_return ChoiceOutcome::onlyRemembered;
    co_return co_await moveInto(controller_.setMicrophoneAgc(on));
  }
  if (const auto* camera = std::get_if<CameraChoice>(&choice)) {
    const std::optional<QString> id = camera->deviceId;
    co_await choices_.camera.setDeviceId(id);
    // The camera can also run before a call has its room, so a set cameraCall_ is enough to switch
    // it live. Without a device id there is no camera to switch to, and the choice is only stored.
    if (!self || !id || !(holder_ || cameraCall_)) co_return ChoiceOutcome::onlyRemembered;
    co_return co_await moveInto(controller_.switchCameraTo(*id));
  }
  const NoiseSuppressionLevel level = std::get<NoiseSuppressionChoice>(choice).level;
  heldBack_ = false;
  co_await choices_.noiseSuppression.setLevel(level);
  if (!self || !holder_) co_return ChoiceOutcome::onlyRemembered;
  const std::optional<NoiseSuppressionOutcome> outcome = co_await controller_.setNoiseSuppressionLevel(level);
  if (!outcome) co_return ChoiceOutcome::onlyRemembered;
  switch (*outcome) {
    case NoiseSuppressionOutcome::engaged:
      co_return ChoiceOutcome::moved;
    case NoiseSuppressionOutcome::mediumInstead:
      // A level is running, but not the one asked for, so this counts as a refusal.
      co_return ChoiceOutcome::wouldNotTake;
    case NoiseSuppressionOutcome::unavailable:
      co_return ChoiceOutcome::unavailable;
  }
  co_return ChoiceOutcome::onlyRemembered;
}

// --- the call camera ---

std::shared_ptr<CameraVerbs> LiveKitRoomMedia::callCamera(QString callId) {
  // A new object for each call of this method is fine: who owns the camera is kept in cameraCall_
  // and wantedCamera_ of the media, so two objects for one call act on the same state.
  return std::make_shared<CallCamera>(this, std::move(callId));
}

bool LiveKitRoomMedia::CallCamera::inItsRoom() const {
  // The channel test keeps a voice room from counting as the call's room, even if the keys were
  // equal.
  return media && media->holder_ && !media->holder_->channel && !media->holder_->endValue &&
         media->holder_->roomKeyValue == callId;
}

bool LiveKitRoomMedia::CallCamera::ownsCamera() const {
  // The call owns the camera in two cases: its own lease holds the room, or nobody does and the
  // camera was started early for this call. A request that is still waiting in wantedCamera_ does
  // not count.
  return inItsRoom() || (media && !media->holder_ && media->cameraCall_ == callId);
}

QCoro::Task<void> LiveKitRoomMedia::CallCamera::startCamera() {
  // Nothing of this object is touched after the first wait: the caller may drop it meanwhile.
  QPointer<LiveKitRoomMedia> self = media;
  const QString call = callId;
  if (!self) co_return;
  // 1.
  if (inItsRoom()) {
    co_await self->controller_.startCamera(self->choices_.camera.deviceId());
    co_return;
  }
  // 2. Another lease holds the room: wait for the call's own.
  if (self->holder_) {
    // Asking again for the same call joins the wait already running, so both callers get the same
    // result. The Completer is copied because wantedCamera_ is reset before the result is set.
    if (self->wantedCamera_ && self->wantedCamera_->callId == call) {
      const Completer<void> done = self->wantedCamera_->done;
      co_await done.wait();
      co_return;
    }
    // There is room for one waiting request. If call A waits behind a voice channel and call B
    // asks too, A's wait fails with a logic_error and B takes its place.
    if (self->wantedCamera_) self->giveUpWantedCamera(QStringLiteral("another call's camera was asked for"));
    self->wantedCamera_ = WantedCamera{call, Completer<void>()};
    const Completer<void> done = self->wantedCamera_->done;
    co_await done.wait();
    co_return;
  }
  // 3. No room at all: the camera runs for this call before its room exists.
  if (self->cameraCall_ && *self->cameraCall_ != call) {
    // The device camera still runs for another call and is stopped first. A failed stop is only
    // logged, so it does not keep this call from starting.
    try {
      co_await self->controller_.stopCamera();
    } catch (const std::exception& e) {
      log::debug(logCategory(), QStringLiteral("camera stop: ") + e.what());
    }
    if (!self) co_return;
  }
  // Set before the start is awaited, so that during the wait the call's view finds the track and
  // stopCamera() sees that this call owns the camera.
  self->cameraCall_ = call;
  std::exception_ptr failure;
  try {
    co_await self->controller_.startCamera(self->choices_.camera.deviceId());
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // Only this call's own mark is cleared: during the wait another call may have set cameraCall_ to
  // itself, and that must stay.
  if (self && self->cameraCall_ == call) self->cameraCall_.reset();
  std::rethrow_exception(failure);
}

QCoro::Task<void> LiveKitRoomMedia::CallCamera::stopCamera() {
  if (!media) co_return;
  LiveKitRoomMedia& m = *media;
  // A waiting request is given up even though the call does not own the camera yet; its
  // startCamera() then fails instead of waiting on. The ownership check after it leaves the camera
  // of another room alone.
  if (m.wantedCamera_ && m.wantedCamera_->callId == callId) {
    m.giveUpWantedCamera(QStringLiteral("stopped before the call's room came up"));
  }
  if (!ownsCamera()) co_return;
  // Cleared only after ownsCamera() was asked, since that check reads cameraCall_.
  if (m.cameraCall_ == callId) m.cameraCall_.reset();
  QPointer<LiveKitRoomController> controller(&m.controller_);
  co_await controller->stopCamera();
}

QCoro::Task<void> LiveKitRoomMedia::CallCamera::switchCamera() {
  if (ownsCamera()) co_await media->controller_.switchCamera();
}

QCoro::Task<void> LiveKitRoomMedia::CallCamera::setLocalCameraPaused(bool paused) {
  if (ownsCamera()) co_await media->controller_.setLocalCameraPaused(paused);
}

void LiveKitRoomMedia::giveUpWantedCamera(const QString& reason) {
  if (!wantedCamera_) return;
  Completer<void> done = wantedCamera_->done;
  // Emptied before the failure is delivered, so a waiter that asks again at once finds the place
  // free and its new request is not wiped.
  wantedCamera_.reset();
  done.fail(std::make_exception_ptr(std::logic_error(("the call's camera: " + reason).toStdString())));
}

namespace {

// Runs detached, with no caller to take an error, so a failure ends in the log. The pointer is
// checked because the controller may be gone by the time this starts.
QCoro::Task<void> stopCameraQuietly(QPointer<LiveKitRoomController> controller) {
  if (!controller) co_return;
  try {
    co_await controller->stopCamera();
  } catch (const std::exception& e) {
    log::debug(logCategory(), QStringLiteral("camera stop: ") + e.what());
  }
}

QCoro::Task<void> startCameraFor(QPointer<LiveKitRoomController> controller, std::optional<QString> deviceId,
                                 Completer<void> done) {
  // Both branches settle done. An error of any type is caught, since otherwise the caller waiting
  // in CallCamera::startCamera() would not be resumed.
  try {
    if (!controller) throw std::logic_error("the room media is gone");
    co_await controller->startCamera(deviceId);
    done.complete();
  } catch (...) {
    done.fail(std::current_exception());
  }
}

}  // namespace

void LiveKitRoomMedia::stopCameraLogged() {
  runDetached(QStringLiteral("stopping the camera"), stopCameraQuietly(&controller_));
}

// Step 5 of a take.
void LiveKitRoomMedia::handOverCamera(const Lease& taking) {
  // The early mark is cleared whichever room is taken, because from here on the lease decides who
  // owns the camera. With cameraCall_ at c1, a take of c1 leaves the camera running for the room,
  // while a take of another room stops it.
  const std::optional<QString> call = std::exchange(cameraCall_, std::nullopt);
  if (call && *call != taking.roomKeyValue) stopCameraLogged();
  // A request for the room being taken stays in place, for startWantedCamera() to pick up later in
  // the take.
  if (wantedCamera_ && wantedCamera_->callId != taking.roomKeyValue) {
    giveUpWantedCamera(QStringLiteral("another room took the device's one room"));
  }
}

// Step 14 of a take.
void LiveKitRoomMedia::startWantedCamera(const Lease& taking) {
  if (!wantedCamera_ || wantedCamera_->callId != taking.roomKeyValue) return;
  // The waiting caller's Completer goes along with the detached start, so that caller's
  // startCamera() ends when the camera runs or fails, without holding up the take.
  const Completer<void> done = wantedCamera_->done;
  wantedCamera_.reset();
  runDetached(QStringLiteral("starting the call's camera"),
              startCameraFor(&controller_, choices_.camera.deviceId(), done));
}

// Clears both ways a call can have a camera without a room: the waiting request, whose caller gets
// an error, and the camera started early.
void LiveKitRoomMedia::callOverBeforeRoom(const QString& callId) {
  if (wantedCamera_ && wantedCamera_->callId == callId) {
    giveUpWantedCamera(QStringLiteral("the call ended before its room came up"));
  }
  if (cameraCall_ == callId) {
    cameraCall_.reset();
    // With a holder the one camera may already be in use by that room, so it is stopped only when
    // no lease is there.
    if (!holder_) stopCameraLogged();
  }
}

}  // namespace ravok::roommedia
