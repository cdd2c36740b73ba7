// The controller's audio controls: mute and the talk gate, the microphone's device and gain, its
// level meter, the speaker, deafening, share sounds and each participant's volume.

#include <QPointer>
#include <map>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/calls/calls_log.h"
#include "core/calls/livekit_room_controller.h"
#include "core/calls/participant_audio.h"
#include "core/calls/room_identity.h"

namespace ravok::calls {

using namespace media;

namespace {

const QString deafenedAttribute = QStringLiteral("deafened");

std::shared_ptr<RemotePublication> shareSoundOf(const RemoteParticipant& participant) {
  for (const auto& publication : participant.publications()) {
    const PublicationInfo info = publication->info();
    if (info.kind == TrackKind::audio && info.source == TrackSource::screenShareAudio) return publication;
  }
  return nullptr;
}

// Nothing awaits this task: tellDeafened starts it and lets it go. So it holds the participant by
// value across the await, and a failure ends here in the log.
QCoro::Task<void> sendDeafenMark(std::shared_ptr<LocalParticipant> local, bool deafened) {
  // The empty text, not a missing key, says "not deafened": others overwrite what they held.
  const QMap<QString, QString> attributes{{deafenedAttribute, deafened ? QStringLiteral("true") : QString()}};
  try {
    co_await local->setAttributes(attributes);
  } catch (const std::exception& e) {
    log::debug(logCategory(),
               QStringLiteral("the deafen mark would not reach the room: ") + QString::fromUtf8(e.what()));
  }
}

// The reader's answer once the controller is gone.
QCoro::Task<double> silence() { co_return 0.0; }

// Waits for a change of the track's capture; when it fails, the track is captured again as it was
// (a failure of that is ignored) and the change's failure passes on.
QCoro::Task<void> keepingCapture(std::shared_ptr<LocalTrack> track, CaptureOptions before, QCoro::Task<void> change) {
  // A catch block cannot co_await, so the exception is kept here and the old capture is restored
  // after the handler.
  std::exception_ptr failure;
  try {
    co_await std::move(change);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  try {
    co_await track->restart(before);
  } catch (const std::exception&) {
  }
  std::rethrow_exception(failure);
}

}  // namespace

// --- MicrophoneLevels ---

struct MicrophoneLevels::State {
  State(Clock& clock, Reader reader) : clock(clock), reader(std::move(reader)) {}
  Clock& clock;
  Reader reader;
  // Ids only grow, so walking the map calls the listeners in the order in which they began to
  // listen.
  std::map<quint64, std::function<void(double)>> listeners;
  quint64 nextId = 0;
  TimerHandle timer;
  // True while a reading is under way; a timer tick in that time is skipped, so slow readings do
  // not pile up.
  bool reading = false;
};

MicrophoneLevels::MicrophoneLevels(Clock& clock, Reader reader)
    : state_(std::make_shared<State>(clock, std::move(reader))) {}

// The first listener starts a reading and the timer, and the last one to go cancels the timer.
// Timer and subscription hold the state weakly, so neither keeps it alive. A reader that answers
// without waiting delivers the first level before this method returns, so the callback must be
// ready for use when it is passed in.
Subscription MicrophoneLevels::listen(std::function<void(double)> onLevel) {
  const quint64 id = ++state_->nextId;
  state_->listeners.emplace(id, std::move(onLevel));
  const std::weak_ptr<State> weak = state_;
  if (state_->listeners.size() == 1) {
    read(state_);
    state_->timer = state_->clock.periodic(interval, [weak] {
      if (const auto state = weak.lock()) read(state);
    });
  }
  return Subscription([weak, id] {
    const auto state = weak.lock();
    if (!state) return;
    state->listeners.erase(id);
    if (state->listeners.empty()) state->timer.cancel();
  });
}

void MicrophoneLevels::read(std::shared_ptr<State> state) {
  if (state->reading) return;
  state->reading = true;
  reading(std::move(state));
}

// The shared pointer held by this coroutine keeps the state alive until the reader answers, even
// when the MicrophoneLevels object is gone by then.
QCoro::Task<void> MicrophoneLevels::reading(std::shared_ptr<State> state) {
  double level = 0.0;
  try {
    level = co_await state->reader();
  } catch (const std::exception&) {
    level = 0.0;
  }
  state->reading = false;
  // The callbacks may add or remove listeners, so the loop walks a copy. The lookup skips one that
  // left during this round: if the first listener cancels the second, the second is not called.
  // One added during the round hears the next level.
  const auto listeners = state->listeners;
  for (const auto& [id, onLevel] : listeners) {
    if (state->listeners.count(id)) onLevel(level);
  }
}

// --- the controls ---

QCoro::Task<void> LiveKitRoomController::setMuted(bool muted, std::optional<QString> microphone) {
  if (!room_ || !local_ || muted == muted_) co_return;
  // Set before the first await, so that a second call with the same value returns at once and the
  // level meter already reads by the new state.
  muted_ = muted;
  const std::shared_ptr<MediaRoom> room = room_;
  const std::shared_ptr<LocalParticipant> local = local_;
  QPointer<LiveKitRoomController> self(this);
  // An existing publication is switched in place, and the microphone argument then plays no part.
  // It counts only when the microphone is turned on with nothing published yet.
  if (muted || microphoneIn(local->publications())) {
    AudioCaptureOptions capture = room->options().defaultMicrophoneCapture;
    capture.autoGainControl = autoGainControl_;
    co_await local->setMicrophoneEnabled(!muted, capture);
    if (!self) co_return;
    const std::shared_ptr<LocalPublication> publication = microphoneIn(local->publications());
    if (publication && publication->track()) settleOnSystemDefault(publication->track());
  } else {
    co_await enableMicrophone(room, microphone);
    if (!self) co_return;
  }
  emit changed();
}

void LiveKitRoomController::setTalkGate(bool open) {
  // The gate's position is kept even when no track is published; it is applied again on the
  // LocalTrackPublished event.
  if (open == talkGateOpen_) return;
  talkGateOpen_ = open;
  applyTalkGate();
}

void LiveKitRoomController::settleOnSystemDefault(const std::shared_ptr<LocalTrack>& track) {
  if (!room_ || track->isMuted()) return;
  const CaptureOptions options = track->captureOptions();
  const auto* capture = std::get_if<AudioCaptureOptions>(&options);
  if (!capture || capture->deviceId != QStringLiteral("default")) return;
  // Naming no device, the track follows the system's default input when it is next captured.
  track->setCaptureOptions(room_->options().defaultMicrophoneCapture);
}

// No device id stands for "default": the track switches to that, and settleOnSystemDefault then
// replaces the stored options so that they no longer name it. Gives false when there is no
// microphone track; a failed switch throws after the old capture was tried again.
QCoro::Task<bool> LiveKitRoomController::switchMicrophone(std::optional<QString> deviceId) {
  const std::shared_ptr<LocalTrack> track = microphoneTrack();
  if (!track) co_return false;
  // Read before switchDevice is called, as these are the options a failed switch goes back to.
  const CaptureOptions before = track->captureOptions();
  const QString device = deviceId.value_or(QStringLiteral("default"));
  co_await keepingCapture(track, before, track->switchDevice(device));
  settleOnSystemDefault(track);
  co_return true;
}

QCoro::Task<bool> LiveKitRoomController::setMicrophoneAgc(bool on) {
  // Remembered even without a track, because setMuted puts it into the capture options when it
  // next switches the microphone.
  autoGainControl_ = on;
  const std::shared_ptr<LocalTrack> track = microphoneTrack();
  if (!track) co_return false;
  const CaptureOptions before = track->captureOptions();
  CaptureOptions after = before;
  if (auto* audio = std::get_if<AudioCaptureOptions>(&after)) audio->autoGainControl = on;
  // A muted track takes the new options without a restart, which would capture again while the
  // user is muted. The answer is true only when a running capture was restarted.
  if (track->isMuted()) {
    track->setCaptureOptions(after);
    co_return false;
  }
  co_await keepingCapture(track, before, track->restart(after));
  co_return true;
}

std::shared_ptr<MicrophoneLevels> LiveKitRoomController::microphoneLevels() {
  QPointer<LiveKitRoomController> self(this);
  // The reader holds the controller weakly, so a meter kept longer than the controller reads 0.0
  // instead of calling into a destroyed object.
  return std::make_shared<MicrophoneLevels>(clock_,
                                            [self]() { return self ? self->readMicrophoneLevel() : silence(); });
}

// Takes the first sender report that has an audioLevel, clamped to 0.0 .. 1.0. No room, a muted
// track, failed statistics or no such value read as 0.0.
QCoro::Task<double> LiveKitRoomController::readMicrophoneLevel() {
  if (!local_ || muted_) co_return 0.0;
  const std::shared_ptr<LocalTrack> track = microphoneTrack();
  if (!track || track->kind() != TrackKind::audio || track->isMuted()) co_return 0.0;
  QList<StatsReport> reports;
  try {
    reports = co_await track->senderStats();
  } catch (const std::exception&) {
    reports.clear();
  }
  for (const StatsReport& report : reports) {
    const QVariant level = report.values.value(QStringLiteral("audioLevel"));
    if (level.isValid()) co_return std::clamp(level.toDouble(), 0.0, 1.0);
  }
  co_return 0.0;
}

QCoro::Task<bool> LiveKitRoomController::switchSpeaker(std::optional<QString> deviceId) {
  if (state_ == CallConnectionState::disconnected) co_return false;
  const QString speaker = deviceId.value_or(QStringLiteral("default"));
  // Kept before the await, so the choice stands even if selecting the speaker fails.
  speakerChoice_ = speaker;
  co_await runtime_.selectSpeaker(speaker, room_);
  co_return true;
}

// Switches each remote audio publication by two conditions: not deafened, and for a share's sound
// also that the user turned it on. After undeafening, a share missing from heardShareSounds_ gives
// !(false || true), so it stays off while the microphones come back.
void LiveKitRoomController::setDeafened(bool deafened) {
  if (!room_ || !local_ || deafened == deafened_) return;
  deafened_ = deafened;
  for (const auto& participant : room_->remoteParticipants()) {
    for (const auto& publication : participant->publications()) {
      const PublicationInfo info = publication->info();
      if (info.kind != TrackKind::audio) continue;
      const bool unheardShare =
          info.source == TrackSource::screenShareAudio && !heardShareSounds_.contains(participant->identity());
      runDetached(QStringLiteral("switching a received sound"), publication->setEnabled(!(deafened || unheardShare)));
    }
  }
  emit changed();
  // From now on the mark is sent again after each reconnect, also when it says "not deafened".
  deafenMarkSent_ = true;
  tellDeafened();
}

void LiveKitRoomController::tellDeafened() {
  if (local_) sendDeafenMark(local_, deafened_);
}

// The choice is stored by the sharer's identity even without a room or while deafened; setDeafened
// reads it when sound comes back.
void LiveKitRoomController::setShareHeard(bool heard, const QString& sharer) {
  if (heard) {
    heardShareSounds_.insert(sharer);
  } else {
    heardShareSounds_.remove(sharer);
  }
  if (!room_) return;
  for (const auto& participant : room_->remoteParticipants()) {
    if (participant->identity() != sharer) continue;
    if (const auto sound = shareSoundOf(*participant)) {
      runDetached(QStringLiteral("switching a share's sound"), sound->setEnabled(heard && !deafened_));
    }
  }
}

QCoro::Task<void> LiveKitRoomController::setShareSoundVolume(QString sharer, double volume) {
  if (!room_) co_return;
  // Held by value, so that somebody joining or leaving during the await cannot disturb the loop.
  const QList<std::shared_ptr<RemoteParticipant>> participants = room_->remoteParticipants();
  for (const auto& participant : participants) {
    if (participant->identity() != sharer) continue;
    const auto sound = shareSoundOf(*participant);
    const std::shared_ptr<RemoteTrack> track = sound ? sound->track() : nullptr;
    if (!track) co_return;
    try {
      // A share's sound is bounded by 2.0, unlike a participant's microphone below, which may go
      // up to 4.0.
      co_await track->setVolume(clampOutputVolume(volume));
    } catch (const std::exception&) {
    }
    co_return;
  }
}

// Goes on after a match, since one user may be present under several identities. Returns the
// identities whose track took the volume; those without a microphone track and those that refused
// are left out.
QCoro::Task<QSet<QString>> LiveKitRoomController::setParticipantVolume(QString userId, double volume) {
  QSet<QString> took;
  if (!room_) co_return took;
  // The bound is 4.0, so a product from playbackVolume passes unchanged: 2.0 * 1.5 = 3.0 stays
  // 3.0.
  const double playback = clampPlaybackVolume(volume);
  QPointer<LiveKitRoomController> self(this);
  const QList<std::shared_ptr<RemoteParticipant>> participants = room_->remoteParticipants();
  for (const auto& participant : participants) {
    if (userOfIdentity(participant->identity()) != userId) continue;
    const std::shared_ptr<RemotePublication> microphone = microphoneIn(participant->publications());
    const std::shared_ptr<RemoteTrack> track = microphone ? microphone->track() : nullptr;
    if (!track) continue;
    const QString sid = track->id();
    // Success and failure both have to pass the check that the controller still exists before any
    // member is touched.
    std::optional<QString> error;
    try {
      co_await track->setVolume(playback);
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
    if (!self) co_return took;
    if (!error) {
      took.insert(participant->identity());
      // Each change is logged once per track: three refusals in a row write one line, and the next
      // success writes one and forgets the track, so that a later refusal is logged again.
      if (refusedVolumeTracks_.remove(sid)) {
        log::debug(logCategory(), QStringLiteral("the volume went on audio track %1 after it was refused").arg(sid));
      }
    } else if (!refusedVolumeTracks_.contains(sid)) {
      refusedVolumeTracks_.insert(sid);
      log::debug(logCategory(), QStringLiteral("the volume would not go on audio track %1: %2").arg(sid, *error));
    }
  }
  co_return took;
}

}  // namespace ravok::calls
