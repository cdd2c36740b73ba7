// The controller's join and leave: the attempt's steps, abandoning, the leave with its budget, the
// keys, the room options and the microphone's publication.

#include "core/calls/livekit_room_controller.h"

#include <QPointer>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/calls/calls_log.h"
#include "core/calls/participant_audio.h"

namespace ravok::calls {

using namespace media;

// Shared by connect and joinSteps, so that when a step throws, connect still knows whether a room
// was made and whether the engine hold must be given back.
struct LiveKitRoomController::Attempt {
  std::shared_ptr<MediaRoom> room;
  // This attempt holds the audio engine (taken at its step 6, given back once).
  bool holding = false;
};

namespace {

// A URL of the token response as the WebRTC stack takes it: unchanged.
QString normalizeIceServerUrl(const QString& url) { return url; }

QList<IceServer> normalizeIceServers(const QList<IceServer>& servers) {
  QList<IceServer> normalized;
  for (const IceServer& server : servers) {
    // Copies the whole entry and rebuilds only its URLs, so its other fields pass through
    // untouched.
    IceServer ice = server;
    ice.urls.clear();
    for (const QString& url : server.urls) ice.urls.append(normalizeIceServerUrl(url));
    normalized.append(ice);
  }
  return normalized;
}

// The room's own leave, timed whatever its outcome; its failure goes on to the registry's log.
QCoro::Task<void> timedLeave(std::shared_ptr<MediaRoom> room, Clock* clock, qint64 started) {
  // The failure is kept until the duration is logged, then thrown on. The shared pointer parameter
  // keeps the room alive when the leave outlasts the controller; the clock is only pointed to and
  // must live as long as the leave.
  std::exception_ptr failure;
  try {
    co_await room->disconnect();
  } catch (...) {
    failure = std::current_exception();
  }
  log::debug(logCategory(), QStringLiteral("room leave took %1 ms").arg(clock->nowMs() - started));
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

// The runtime, the leaves and the clock are held by reference and must outlive the controller.
LiveKitRoomController::LiveKitRoomController(RoomRuntime& runtime, RoomLeaves& leaves, Clock& clock, QObject* parent)
    : QObject(parent), runtime_(runtime), leaves_(leaves), clock_(clock), settledShareSize_(clock) {}

LiveKitRoomController::~LiveKitRoomController() = default;

// The attempt: steps 1 and 2 here, 3 to 13 in joinSteps, 14 to 17 after them.
QCoro::Task<void> LiveKitRoomController::connect(RoomJoin join) {
  // 1. One attempt at a time; a connect while connecting or connected changes nothing.
  if (state_ != CallConnectionState::disconnected) co_return;
  // 2.
  const int attempt = ++generation_;
  // Stored before the first wait, so a level set while the join is under way replaces this one and
  // is what step 11 applies.
  speakerChoice_ = join.speaker;
  noiseSuppression_ = join.noiseSuppression;
  autoGainControl_ = join.autoGainControl;
  state_ = CallConnectionState::connecting;
  emit changed();

  // The controller can be destroyed while a step is suspended, so this pointer is tested after a
  // wait before any member is touched.
  QPointer<LiveKitRoomController> self(this);
  const auto made = std::make_shared<Attempt>();
  StepEnd end = StepEnd::go;
  std::exception_ptr failure;
  try {
    end = co_await joinSteps(attempt, join, made);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    // When the attempt was superseded, disconnect() has already taken the room and reset the
    // state, so only the attempt's own engine hold is left to give back.
    if (!superseded(attempt)) {
      if (made->room) co_await abandon(made);
      if (!self) co_return;
      if (state_ == CallConnectionState::connecting) {
        state_ = CallConnectionState::disconnected;
        emit changed();
      }
    }
    // Its own hold only: a newer attempt's hold stays with it.
    releaseHold(*made);
    std::rethrow_exception(failure);
  }
  // Stop means there is nothing left here to undo, unlike abandon, which still has a hold or a
  // room to look after.
  if (end == StepEnd::stop) co_return;
  if (end == StepEnd::abandon) {
    co_await abandon(made);
    co_return;
  }

  // 14. The chosen speaker; a failure leaves the system's output playing.
  if (speakerChoice_) {
    const QString speaker = *speakerChoice_;
    try {
      co_await runtime_.selectSpeaker(speaker, made->room);
    } catch (const std::exception& e) {
      log::debug(logCategory(), QStringLiteral("the chosen speaker would not play the room: ") + e.what());
    }
    if (!self) co_return;
    // A disconnect() may have come while the speaker was being selected; going on would set the
    // state to connected for a room already given up.
    if (superseded(attempt)) {
      co_await abandon(made);
      co_return;
    }
  }
  // 15.
  state_ = CallConnectionState::connected;
  // 16. A camera started while no room was connected; its failure ends nothing.
  if (camera_ && local_) {
    try {
      co_await publishCamera(camera_, local_);
    } catch (const std::exception& e) {
      log::debug(logCategory(), QStringLiteral("the camera started before the room would not publish: ") + e.what());
    }
    if (!self || superseded(attempt)) co_return;
  }
  // 17.
  refreshTracks();
  if (superseded(attempt)) co_return;
  emit changed();
}

// Runs steps 3 to 13 and answers how connect should go on. The join is taken by reference, which
// holds because connect awaits this task and keeps the join in its own frame meanwhile.
QCoro::Task<LiveKitRoomController::StepEnd> LiveKitRoomController::joinSteps(int attempt, RoomJoin& join,
                                                                             std::shared_ptr<Attempt> made) {
  QPointer<LiveKitRoomController> self(this);
  // 3. A leave still running keeps this device in the SFU: wait for it.
  co_await leaves_.settle();
  if (!self || superseded(attempt)) co_return StepEnd::stop;
  // 4.
  const std::shared_ptr<CallKeyProvider> provider = runtime_.createKeyProvider();
  // Checked before storing, so a superseded attempt does not put back a key provider that
  // disconnect() has cleared.
  if (superseded(attempt)) co_return StepEnd::stop;
  keyProvider_ = provider;
  // 5.
  const RoomOptions options = buildRoomOptions(autoGainControl_, provider->e2eeOptions());
  // The room is stored and listened to before it connects. A disconnect() during step 8 therefore
  // finds it in room_ and can leave it, and events raised while connecting are not missed.
  made->room = runtime_.createRoom(options);
  room_ = made->room;
  listenForRoomEvents(made->room);
  // 6.
  runtime_.setAudioEngineHeld(true);
  // Set only after the call succeeded, so a hold that was never taken is not given back.
  made->holding = true;
  // 7. With occupant kinds the controller asks for every track itself.
  ConnectOptions connection;
  // Without occupant kinds the SFU sends every track by itself. With them this is false, and
  // admitTracks has to ask, first in step 9 for those already in the room.
  connection.autoSubscribe = !occupantKinds_;
  connection.iceServers = normalizeIceServers(join.iceServers);
  connection.timeouts = ConnectTimeouts{};
  // 8.
  co_await made->room->connect(join.url, join.token, connection);
  if (!self) co_return StepEnd::stop;
  if (superseded(attempt)) co_return StepEnd::abandon;
  // 9.
  admitTracks();
  // The participant is read only after connecting, and step 10 needs its identity to install the
  // own key.
  local_ = made->room->localParticipant();
  // 10. Every publication made from here on encrypts under this index from its first frame.
  provider->setKey(join.ownKey, join.keyIndex, local_->identity());
  // 11.
  co_await tellNoiseSuppression(noiseSuppression_);
  if (!self) co_return StepEnd::stop;
  if (superseded(attempt)) co_return StepEnd::abandon;
  // 12.
  co_await enableMicrophone(made->room, join.microphone);
  if (!self) co_return StepEnd::stop;
  if (superseded(attempt)) co_return StepEnd::abandon;
  // 13. On the desktop an engine that will not start fails the join.
  made->holding = false;
  runtime_.setAudioEngineHeld(false);
  if (superseded(attempt)) co_return StepEnd::abandon;
  co_return StepEnd::go;
}

// The exchange makes a second call do nothing, so the cleanup paths may each call it. A failure is
// only logged, because it must not replace the error that ended the join.
void LiveKitRoomController::releaseHold(Attempt& made) {
  if (!std::exchange(made.holding, false)) return;
  try {
    runtime_.setAudioEngineHeld(false);
  } catch (const std::exception& e) {
    log::debug(logCategory(), QStringLiteral("the audio engine would not start after a join ended: ") + e.what());
  }
}

QCoro::Task<void> LiveKitRoomController::abandon(std::shared_ptr<Attempt> made) {
  releaseHold(*made);
  // If room_ is no longer this attempt's room, disconnect() has taken it and leaves it itself; a
  // second leave here would be one too many.
  if (!made->room || room_ != made->room) co_return;
  // Listening stops before the leave, so what the room reports while closing no longer reaches the
  // controller.
  forgetRoomEvents();
  room_.reset();
  local_.reset();
  co_await leave(made->room);
}

void LiveKitRoomController::forgetRoomEvents() {
  roomEvents_.cancel();
  roomChanges_.cancel();
}

QCoro::Task<void> LiveKitRoomController::leave(std::shared_ptr<MediaRoom> room) {
  // The leave belongs to RoomLeaves rather than to this coroutine. Running out of the 4 s ends
  // only the waiting: the leave goes on, and step 3 of the next join waits for it. Nothing after
  // the wait touches a member, so the controller may be gone by then.
  const Completer<void> done = leaves_.add(timedLeave(room, &clock_, clock_.nowMs()));
  const bool inTime = co_await finishesWithin(clock_, leaveBudget, done);
  if (!inTime) {
    log::debug(logCategory(), QStringLiteral("room leave still running after 4000 ms; the session ends without it"));
  }
}

QCoro::Task<void> LiveKitRoomController::disconnect() {
  // 1.
  ++generation_;
  // 2.
  const std::shared_ptr<MediaRoom> room = std::exchange(room_, nullptr);
  local_.reset();
  reconnectTimer_.cancel();
  keyProvider_.reset();
  occupantKinds_.reset();
  speakerChoice_.reset();
  const CallConnectionState previous = std::exchange(state_, CallConnectionState::disconnected);
  // 3.
  if (!room) {
    // Reached, for example, when a join is given up while still waiting in step 3, before it has a
    // room. A controller that was already disconnected stays silent.
    if (previous != CallConnectionState::disconnected) emit changed();
    co_return;
  }
  // 4.
  forgetRoomEvents();
  // 5 to 7.
  QPointer<LiveKitRoomController> self(this);
  co_await dropVideo();
  if (!self) co_return;
  // 8. A join meanwhile waits for this leave (RoomLeaves), which resumes this first.
  co_await leave(room);
  if (!self) co_return;
  // 9.
  resetSession();
  // 10.
  emit changed();
}

void LiveKitRoomController::resetSession() {
  muted_ = false;
  deafened_ = false;
  deafenMarkSent_ = false;
  heardShareSounds_.clear();
  refusedVolumeTracks_.clear();
  setReconnecting(false);
  // An empty list is published only when shares were known, so listeners are not told of a change
  // that did not happen; presence below follows the same rule.
  if (!remoteShares_.isEmpty()) {
    remoteShares_.clear();
    publishLater(remoteSharesChanges_, QList<RemoteShare>{});
  }
  if (speakingHold_) speakingHold_->clear();
  if (!(presence_ == RoomPresence{})) {
    presence_ = RoomPresence{};
    publishLater(roomPresenceChanges_, presence_);
  }
}

void LiveKitRoomController::setOwnKey(crypto::ByteView key, int index, const QString& ownIdentity) {
  if (!keyProvider_ || !room_) return;
  // The key is installed before the room is told to send under its index, as frames must not go
  // out under an index that has no key yet. The copy lets the second step be skipped if the room
  // was replaced or dropped meanwhile.
  const std::shared_ptr<MediaRoom> room = room_;
  keyProvider_->setKey(key, index, ownIdentity);
  if (room_ == room) runtime_.sendUnderKeyIndex(*room, index);
}

void LiveKitRoomController::setRemoteKey(crypto::ByteView key, int index, const QString& identity) {
  // Needs no room, but a provider exists only from step 4 of a join until disconnect(). A key
  // given outside that span is dropped and has to be given again.
  if (keyProvider_) keyProvider_->setKey(key, index, identity);
}

QCoro::Task<std::optional<NoiseSuppressionOutcome>> LiveKitRoomController::setNoiseSuppressionLevel(
    NoiseSuppressionLevel level) {
  if (state_ == CallConnectionState::disconnected) co_return std::nullopt;
  // Stored before the engine is asked, so the chosen level stays even when the engine answers
  // unavailable.
  noiseSuppression_ = level;
  const NoiseSuppressionOutcome outcome = co_await tellNoiseSuppression(level);
  co_return outcome;
}

QCoro::Task<NoiseSuppressionOutcome> LiveKitRoomController::tellNoiseSuppression(NoiseSuppressionLevel level) {
  // This is the answer when the engine throws. The failure is logged and not passed on, so step 11
  // cannot fail a join because of noise suppression.
  NoiseSuppressionOutcome outcome = NoiseSuppressionOutcome::unavailable;
  try {
    outcome = co_await runtime_.setNoiseSuppressionLevel(level);
  } catch (const std::exception& e) {
    log::debug(logCategory(), QStringLiteral("noise suppression would not go to %1: %2")
                                  .arg(noiseSuppressionLevelName(level), QString::fromUtf8(e.what())));
  }
  co_return outcome;
}

AudioCaptureOptions LiveKitRoomController::microphoneCapture(bool autoGainControl) {
  AudioCaptureOptions capture;
  // Only automatic gain control follows the user's setting; the other processing is on for every
  // capture.
  capture.echoCancellation = true;
  capture.noiseSuppression = true;
  capture.autoGainControl = autoGainControl;
  capture.highPassFilter = true;
  capture.typingNoiseDetection = true;
  return capture;
}

RoomOptions LiveKitRoomController::buildRoomOptions(bool autoGainControl,
                                                    std::shared_ptr<FrameKeyProvider> e2ee) const {
  RoomOptions options;
  options.defaultCameraCapture = VideoCaptureOptions{};   // 1280×720 at 30 fps, 1.7 Mbit/s, facing the user
  options.defaultScreenCapture = ScreenCaptureOptions{};  // 1920×1080 at 15 fps, 2.5 Mbit/s
  options.defaultMicrophoneCapture = microphoneCapture(autoGainControl);
  VideoPublishOptions video;
  video.codec = QStringLiteral("vp8");
  video.simulcast = true;
  video.backupCodec = QStringLiteral("vp8");
  options.defaultVideoPublish = video;
  AudioPublishOptions audio;
  audio.maxBitrate = 96000;
  // Audio keeps being sent through silence, and redundant encoding repeats earlier frames so that
  // single lost packets can be made up for.
  audio.dtx = false;
  audio.red = true;
  audio.preConnectBuffer = false;
  options.defaultAudioPublish = audio;
  options.adaptiveStream = true;
  options.dynacast = true;
  // Must come before the next line, which moves the provider away and would leave this test with a
  // null pointer.
  options.hooks = std::make_shared<TrackCoverage>(e2ee != nullptr);
  options.frameKeys = std::move(e2ee);
  return options;
}

void LiveKitRoomController::checkUnlockedSound(OccupantKinds kinds) {
  // Kept for the next join when no room exists yet: step 7 reads it to turn automatic subscription
  // off. disconnect() clears it, so each voice room needs its kinds given anew.
  occupantKinds_ = std::move(kinds);
  admitTracks();
}

void LiveKitRoomController::admitTracks() {
  // The qualified name is needed: inside the class, the plain one finds this member, which takes
  // no arguments, and hides the namespace's function.
  if (occupantKinds_ && room_) calls::admitTracks(room_->remoteParticipants(), *occupantKinds_);
}

QCoro::Task<void> LiveKitRoomController::enableMicrophone(std::shared_ptr<MediaRoom> room,
                                                          std::optional<QString> microphone) {
  QPointer<LiveKitRoomController> self(this);
  // The track starts silenced when the talk gate is closed. The gate may move while this waits, so
  // it is applied again afterwards.
  co_await runtime_.enableMicrophone(room, autoGainControl_, microphone, !talkGateOpen_);
  if (self) applyTalkGate();
}

void LiveKitRoomController::applyTalkGate() {
  // Without a microphone track nothing happens; the gate's value stays stored and is applied when
  // the next join enables the microphone.
  if (const std::shared_ptr<LocalTrack> track = microphoneTrack()) track->setSilenced(!talkGateOpen_);
}

// Gives null without a participant, without a microphone publication, or when the publication has
// no track, so callers need only one test.
std::shared_ptr<LocalTrack> LiveKitRoomController::microphoneTrack() const {
  if (!local_) return nullptr;
  const std::shared_ptr<LocalPublication> publication = microphoneIn(local_->publications());
  return publication ? publication->track() : nullptr;
}

}  // namespace ravok::calls
