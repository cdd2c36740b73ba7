// The fake SFU's forwarding and scripts, the fake engine, tracks and peer pair.

#include <QCoreApplication>
#include <algorithm>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

#include "support/fake_sfu.h"

namespace ravok::test {

using namespace calls::media;
namespace events = calls::media::room_events;

// The flag is set before the signal goes out, so a pass() made while waiters are being woken goes
// straight through instead of waiting for a signal that has already been sent.
void FakeGate::open() {
  open_ = true;
  emit opened();
}

// The flag is read once, on entry. A waiter woken by opened() does not look again, so closing the
// gate right after opening it does not hold that waiter back.
QCoro::Task<void> FakeGate::pass() {
  if (open_) co_return;
  co_await qCoro(this, &FakeGate::opened);
}

QByteArray numberedPayload(FrameCodec codec, quint32 number, int size, bool keyframe) {
  // Five bytes is the least that holds the head and the 32-bit number, so a size of 3 still gives
  // 5 bytes and numberOf() can read every payload made here.
  QByteArray payload(std::max(size, 5), '\0');
  for (qsizetype i = 5; i < payload.size(); ++i) payload[i] = char(i * 31);
  switch (codec) {
    case FrameCodec::opus:
      payload[0] = char(0x78);
      break;
    case FrameCodec::vp8:
      // Only the lowest bit differs: VP8 clears it on a keyframe and sets it on any other frame.
      payload[0] = char(keyframe ? 0x10 : 0x11);
      break;
    case FrameCodec::other:
      payload[0] = char(0x82);
      break;
  }
  // The number is stored most significant byte first, at offsets 1 to 4: 258 becomes 0, 0, 1, 2.
  // numberOf() reads it back in the same order, so the two must change together.
  for (int i = 0; i < 4; ++i) payload[1 + i] = char(number >> (24 - 8 * i));
  return payload;
}

std::optional<quint32> numberOf(const QByteArray& payload) {
  if (payload.size() < 5) return std::nullopt;
  quint32 number = 0;
  // The cast matters where char is signed: without it a byte of 0x80 or more would sign-extend and
  // overwrite the higher bytes already gathered.
  for (int i = 1; i < 5; ++i) number = (number << 8) | std::uint8_t(payload[i]);
  return number;
}

// --- FakeSfu ---

QString FakeSfu::token(const QString& room, const QString& identity) {
  return QStringLiteral("fake-token:") + room + QLatin1Char('|') + identity;
}

// Handlers run by one round may queue further events, so a fixed run of eight rounds is made
// rather than a single one.
void FakeSfu::settle() {
  for (int i = 0; i < 8; ++i) QCoreApplication::processEvents();
}

// Answers a new list, so callers can walk it while rooms are added to or taken off the SFU's own
// list. Destroyed and closing rooms are left out. The pointers are plain, so a room must not be
// destroyed during such a walk.
QList<FakeRoom*> FakeSfu::roomsOf(const QString& room) const {
  QList<FakeRoom*> open;
  const auto found = rooms_.find(room);
  if (found == rooms_.end()) return open;
  for (const QPointer<FakeRoom>& r : found->second) {
    if (r && r->isOpen()) open.append(r.data());
  }
  return open;
}

// Searches the rooms in order of name and stops at the first match, so an identity open in two
// rooms is found only in the one whose name sorts first. The scripts that take an identity do
// nothing when this answers null.
FakeRoom* FakeSfu::roomOf(const QString& identity) const {
  for (const auto& [name, rooms] : rooms_) {
    for (const QPointer<FakeRoom>& r : rooms) {
      if (r && r->isOpen() && r->fakeLocal() && r->fakeLocal()->identity() == identity) return r.data();
    }
  }
  return nullptr;
}

// The two sides learn of each other differently: those already present get the newcomer with
// announce set, while the newcomer gets them without it. The room is listed last, after that
// exchange.
void FakeSfu::join(FakeRoom* room) {
  for (FakeRoom* other : roomsOf(room->roomName)) {
    if (other == room) continue;
    other->peerJoined(room, true);
    room->peerJoined(other, false);
  }
  rooms_[room->roomName].append(QPointer<FakeRoom>(room));
}

// The room comes off the list before the others are told, so it does not hear of its own
// departure. Entries of destroyed rooms are cleared on the way. A room without a local participant
// has no identity to report, so nobody is told.
void FakeSfu::leave(FakeRoom* room) {
  auto& list = rooms_[room->roomName];
  list.removeIf([room](const QPointer<FakeRoom>& r) { return !r || r.data() == room; });
  if (!room->fakeLocal()) return;
  for (FakeRoom* other : roomsOf(room->roomName)) other->peerLeft(room->fakeLocal()->identity());
}

void FakeSfu::published(FakeRoom* room, const QString& trackSid) {
  for (FakeRoom* other : roomsOf(room->roomName)) {
    if (other != room) other->peerPublished(room, trackSid, true);
  }
}

void FakeSfu::unpublished(FakeRoom* room, const QString& trackSid) {
  const QString identity = room->fakeLocal()->identity();
  for (FakeRoom* other : roomsOf(room->roomName)) {
    if (other == room) continue;
    const auto participant = other->remote(identity);
    const auto publication = participant ? participant->publication(trackSid) : nullptr;
    if (!publication) continue;
    // The publication is dropped and unlisted before the event is posted, so a handler finds the
    // participant without it. The event carries both shared pointers, which keeps the removed
    // publication readable.
    publication->drop();
    participant->fakePublications.removeAll(publication);
    other->post(events::TrackUnpublished{participant, publication});
  }
}

void FakeSfu::mutedChanged(FakeRoom* room, const QString& trackSid, bool muted) {
  const QString identity = room->fakeLocal()->identity();
  for (FakeRoom* each : roomsOf(room->roomName)) {
    // The publisher's own room gets the event but no flag to set, because its local publication
    // reads the muted state from the track.
    if (each != room) {
      if (const auto participant = each->remote(identity)) {
        if (const auto publication = participant->publication(trackSid)) publication->setMuted(muted);
      }
    }
    if (muted) {
      each->post(events::TrackMuted{identity, trackSid});
    } else {
      each->post(events::TrackUnmuted{identity, trackSid});
    }
  }
}

void FakeSfu::attributesChanged(FakeRoom* room, const QMap<QString, QString>& changed) {
  const QString identity = room->fakeLocal()->identity();
  for (FakeRoom* other : roomsOf(room->roomName)) {
    if (other == room) continue;
    if (const auto participant = other->remote(identity)) {
      // Merges by key: with a=1, b=2 held and b=3 changed, the participant ends with a=1, b=3,
      // while the event carries only b=3.
      participant->attributes_.insert(changed);
      other->post(events::ParticipantAttributesChanged{identity, changed});
    }
  }
}

// Makes a separate frame for each subscriber whose publication is subscribed, enabled and has a
// track. With two such subscribers one sent frame adds two entries to the log, and a filter that
// alters one leaves the other intact.
void FakeSfu::forward(FakeRoom* room, const QString& trackSid, const QByteArray& bytes) {
  const QString from = room->fakeLocal()->identity();
  for (FakeRoom* other : roomsOf(room->roomName)) {
    if (other == room) continue;
    const auto participant = other->remote(from);
    const auto publication = participant ? participant->publication(trackSid) : nullptr;
    if (!publication || !publication->isSubscribed() || !publication->isEnabled() || !publication->fakeTrack()) {
      continue;
    }
    WireFrame frame{from, other->fakeLocal()->identity(), trackSid, bytes};
    // Logged before the filter runs, so the entry keeps the original bytes even if the frame is
    // then altered or dropped.
    forwarded.append(frame);
    if (frameFilter && !frameFilter(frame)) continue;
    // The receiver is the room being walked, not the one named in the frame, so a filter that
    // rewrites the addressee does not redirect delivery.
    other->deliver(frame);
  }
}

// Goes straight to the room of the addressee, past the log, the filter and the subscription checks
// in forward().
void FakeSfu::inject(const WireFrame& frame) {
  if (FakeRoom* room = roomOf(frame.to)) room->deliver(frame);
}

void FakeSfu::removeParticipant(const QString& identity) {
  if (FakeRoom* room = roomOf(identity)) room->closeBySfu(DisconnectReason::participantRemoved);
}

void FakeSfu::deleteRoom(const QString& room) {
  for (FakeRoom* each : roomsOf(room)) each->closeBySfu(DisconnectReason::roomDeleted);
}

void FakeSfu::dropConnection(const QString& identity) {
  if (FakeRoom* room = roomOf(identity)) room->closeBySfu(DisconnectReason::other);
}

void FakeSfu::beginReconnect(const QString& identity, bool full) {
  FakeRoom* room = roomOf(identity);
  if (!room) return;
  // A reconnecting room still counts as open, so frames keep being forwarded to it and
  // finishReconnect() can find it by identity.
  room->setState(RoomConnectionState::reconnecting);
  room->post(events::ReconnectAttempt{});
  if (full) {
    room->post(events::Reconnecting{});
  } else {
    room->post(events::Resuming{});
  }
}

void FakeSfu::finishReconnect(const QString& identity) {
  FakeRoom* room = roomOf(identity);
  if (!room) return;
  room->setState(RoomConnectionState::connected);
  room->post(events::Reconnected{});
}

void FakeSfu::setActiveSpeakers(const QString& room, const QStringList& identities) {
  for (FakeRoom* each : roomsOf(room)) {
    // The list is the whole set of speakers, not a change to it: with A speaking, passing only B
    // turns A off and B on. Flags are set before the event is posted, so handlers see the new
    // state.
    each->fakeLocal()->speaking = identities.contains(each->fakeLocal()->identity());
    for (const auto& participant : each->remoteParticipants()) {
      std::static_pointer_cast<FakeRemoteParticipant>(participant)->speaking_ =
          identities.contains(participant->identity());
    }
    each->post(events::ActiveSpeakersChanged{identities});
  }
}

void FakeSfu::declareTrackInfo(const QString& identity, const QString& trackSid, const PublicationInfo& info) {
  FakeRoom* publisher = roomOf(identity);
  if (!publisher) return;
  for (FakeRoom* other : roomsOf(publisher->roomName)) {
    if (other == publisher) continue;
    const auto participant = other->remote(identity);
    const auto publication = participant ? participant->publication(trackSid) : nullptr;
    if (!publication) continue;
    publication->setInfo(info);
    // The hook is called directly, while the event is only posted, so the hook sees the new
    // information before event listeners do. The publisher's own room gets neither.
    other->hooks().trackInfoUpdated(*participant, *publication);
    other->post(events::TrackInfoUpdated{participant, publication});
  }
}

// --- FakeLocalTrack ---

FakeLocalTrack::FakeLocalTrack(QString id, TrackKind kind, TrackSource source, CaptureOptions options)
    : id_(std::move(id)), kind_(kind), source_(source), options_(std::move(options)) {}

Subscription FakeLocalTrack::watchFrameSize(std::function<void(int, int)> onSize) {
  return frameSizes_.listen([onSize](const std::pair<int, int>& size) { onSize(size.first, size.second); });
}

QCoro::Task<void> FakeLocalTrack::setMuted(bool muted) {
  // Setting the state it already has causes no event. Otherwise the flag changes first, and then
  // each publication of this track in an open room is reported separately.
  if (muted_ == muted) co_return;
  muted_ = muted;
  for (const Sending& s : sending_) {
    if (s.room && s.room->isOpen()) s.room->sfu().mutedChanged(s.room, s.sid, muted);
  }
}

QCoro::Task<void> FakeLocalTrack::stop() {
  // While the gate is closed the track is not yet stopped: isStopped() stays false and
  // sendFrames() still sends. The gate is borrowed and must outlive the wait.
  if (stopGate) co_await stopGate->pass();
  stopped_ = true;
  co_return;
}

QCoro::Task<void> FakeLocalTrack::restart(CaptureOptions options) {
  // The index tells which kind of options the variant holds, so a microphone track cannot restart
  // as a camera. Both checks come before any change, so a failed restart keeps the old options and
  // count. Being a coroutine, this hands the exception to whoever awaits the task, whereas
  // setCaptureOptions() throws at the call.
  if (options.index() != options_.index()) throw std::runtime_error("a track restarts with options of its kind");
  if (restartFailure) throw std::runtime_error(restartFailure->toStdString());
  options_ = std::move(options);
  ++restarts;
  co_return;
}

void FakeLocalTrack::setCaptureOptions(CaptureOptions options) {
  if (options.index() != options_.index()) throw std::runtime_error("a track keeps options of its kind");
  options_ = std::move(options);
}

QCoro::Task<void> FakeLocalTrack::switchDevice(QString deviceId) {
  if (auto* audio = std::get_if<AudioCaptureOptions>(&options_)) {
    audio->deviceId = deviceId;
  } else if (auto* video = std::get_if<VideoCaptureOptions>(&options_)) {
    video->deviceId = deviceId;
  } else {
    throw std::runtime_error("a screen capture has no device");
  }
  co_return;
}

QCoro::Task<void> FakeLocalTrack::switchFacing() {
  auto* video = std::get_if<VideoCaptureOptions>(&options_);
  if (!video) throw std::runtime_error("only a camera turns");
  video->facing = video->facing == CameraFacing::front ? CameraFacing::back : CameraFacing::front;
  ++facingSwitches;
  co_return;
}

QCoro::Task<void> FakeLocalTrack::setSenderParameters(SenderParameters parameters) {
  if (!sender_) throw std::runtime_error("the track has no sender");
  // Parameters can be set only after setSender() has given the track a sender, and they replace
  // the old ones whole. A sender with three encodings accepts only another set of three.
  if (parameters.encodings.size() != sender_->encodings.size()) {
    throw std::runtime_error("a sender keeps its number of encodings");
  }
  sender_ = std::move(parameters);
  co_return;
}

QCoro::Task<QList<StatsReport>> FakeLocalTrack::senderStats() {
  co_return QList<StatsReport>{
      StatsReport{QStringLiteral("media-source"), {{QStringLiteral("audioLevel"), audioLevel}}}};
}

void FakeLocalTrack::attach(FakeRoom* room, const QString& sid, FrameCodec codec) {
  Sending s{QPointer<FakeRoom>(room), sid, codec, nullptr};
  // Each publication gets its own cryptor, made from its room's keys and identity, so one track
  // published twice is encrypted separately for each. Without frame encryption the pointer stays
  // null and sendFrames() sends plain bytes.
  if (room->usesFrameEncryption()) {
    s.cryptor = std::make_unique<FrameCryptor>(room->options().frameKeys, room->fakeLocal()->identity(),
                                               FrameCryptor::Direction::send, codec);
  }
  sending_.push_back(std::move(s));
}

void FakeLocalTrack::detach(const QString& sid) {
  std::erase_if(sending_, [&](const Sending& s) { return s.sid == sid; });
}

// Null means either an unknown publication or one without encryption. The pointer is borrowed and
// lasts until detach() removes the publication.
FrameCryptor* FakeLocalTrack::cryptorOf(const QString& sid) {
  for (Sending& s : sending_) {
    if (s.sid == sid) return s.cryptor.get();
  }
  return nullptr;
}

// A number is used once per frame and shared by all publications, and counting goes on across
// calls. Two frames on two open publications answer 4 if encryption succeeds. While stopped, muted
// or silenced, no numbers are used up.
int FakeLocalTrack::sendFrames(int count, int size) {
  if (stopped_ || muted_ || silenced_) return 0;
  int sent = 0;
  for (int i = 0; i < count; ++i) {
    const quint32 number = ++nextNumber_;
    for (Sending& s : sending_) {
      if (!s.room || !s.room->isOpen()) continue;
      // Built anew for each publication because their codecs may differ. On video, numbers 1, 31,
      // 61 and so on are keyframes.
      QByteArray bytes = numberedPayload(s.codec, number, size, kind_ == TrackKind::video && number % 30 == 1);
      if (s.cryptor) {
        FrameCryptor::Result result = s.cryptor->encrypt(bytes);
        // Reported before the check for a missing frame, so a state change caused by failed
        // encryption is still seen.
        if (result.stateChanged) {
          s.room->post(events::TrackCryptorState{s.room->fakeLocal()->identity(), true, s.sid, result.state});
        }
        // The number is already spent, so a failed frame leaves a gap: if 5 fails, the subscriber
        // gets 4 and then 6.
        if (!result.frame) continue;
        bytes = std::move(*result.frame);
      }
      s.room->sfu().forward(s.room, s.sid, bytes);
      // Counts what left the sender, whether or not anybody is subscribed or the filter lets it
      // through.
      ++sent;
    }
  }
  return sent;
}

// --- FakeRemoteTrack ---

FakeRemoteTrack::FakeRemoteTrack(QString sid, TrackKind kind, TrackSource source, std::unique_ptr<FrameCryptor> cryptor)
    : sid_(std::move(sid)), kind_(kind), source_(source), cryptor_(std::move(cryptor)) {}

Subscription FakeRemoteTrack::watchFrameSize(std::function<void(int, int)> onSize) {
  return frameSizes_.listen([onSize](const std::pair<int, int>& size) { onSize(size.first, size.second); });
}

void FakeRemoteTrack::setMediaEnabled(bool enabled) {
  if (failSwitching) throw std::runtime_error("the track cannot be switched");
  mediaEnabled_ = enabled;
}

QCoro::Task<void> FakeRemoteTrack::setVolume(double value) {
  if (failVolume) throw std::runtime_error("the volume cannot be set");
  volume = value;
  co_return;
}

FrameCryptorState FakeRemoteTrack::cryptorState() const {
  // A track without a cryptor stays fresh here, even though receive() answers ok for its frames.
  return cryptor_ ? cryptor_->state() : FrameCryptorState::fresh;
}

QCoro::Task<QList<StatsReport>> FakeRemoteTrack::receiverStats() {
  co_return QList<StatsReport>{
      StatsReport{QStringLiteral("inbound-rtp"), {{QStringLiteral("audioLevel"), audioLevel}}}};
}

FrameCryptor::Result FakeRemoteTrack::receive(const QByteArray& bytes) {
  FrameCryptor::Result result =
      cryptor_ ? cryptor_->decrypt(bytes) : FrameCryptor::Result{bytes, FrameCryptorState::ok};
  // A frame that did not decrypt leaves both lists alone, but its result is still returned so the
  // caller can report the state. With media off, a decrypted frame counts as received and not as
  // played.
  if (result.frame) {
    if (const std::optional<quint32> number = numberOf(*result.frame)) {
      received.append(*number);
      if (mediaEnabled_) played.append(*number);
    }
  }
  return result;
}

// --- FakeLocalPeerPair ---

QCoro::Task<void> FakeLocalPeerPair::connect(std::shared_ptr<LocalTrack> track) {
  sent_ = std::move(track);
  if (!deliverTrack) co_return;
  received_ =
      std::make_shared<FakeRemoteTrack>(QStringLiteral("loopback"), TrackKind::audio, TrackSource::microphone, nullptr);
  // Queued, so a listener added just after this call still gets the track, which receivedTrack()
  // already shows. The context object belongs to the pair, so destroying the pair cancels a
  // pending call.
  QMetaObject::invokeMethod(
      &context_, [this] { trackReceived_.publish(received_); }, Qt::QueuedConnection);
}

QCoro::Task<QList<StatsReport>> FakeLocalPeerPair::receiverStats() {
  const auto fake = std::dynamic_pointer_cast<FakeLocalTrack>(sent_);
  // The loopback level mirrors the sent track's, but only once a track has been received. With
  // delivery turned off it stays 0.0 however loud the source is.
  const double level = received_ && fake ? fake->audioLevel : 0.0;
  co_return QList<StatsReport>{StatsReport{QStringLiteral("inbound-rtp"), {{QStringLiteral("audioLevel"), level}}}};
}

QCoro::Task<QList<StatsReport>> FakeLocalPeerPair::senderStats() {
  if (!sent_) co_return QList<StatsReport>{};
  co_return co_await sent_->senderStats();
}

QCoro::Task<void> FakeLocalPeerPair::close() {
  closed = true;
  co_return;
}

// --- FakeMediaEngine ---

std::unique_ptr<MediaRoom> FakeMediaEngine::createRoom(RoomOptions options) {
  auto room = std::make_unique<FakeRoom>(sfu_, std::move(options));
  rooms.append(room.get());
  return room;
}

void FakeMediaEngine::setAudioEngineHeld(bool held) {
  // Recorded before the possible failure, so a refused release shows in heldChanges while
  // audioEngineHeld keeps its old value. Only releasing can fail.
  heldChanges.append(held);
  if (!held && failEngineStart) throw std::runtime_error("the audio engine would not start");
  audioEngineHeld = held;
}

QCoro::Task<QList<MediaDevice>> FakeMediaEngine::listDevices() {
  if (failListing) throw std::runtime_error("the devices cannot be listed");
  // Returns an explicit copy, so the scripted list stays with the engine for the next call.
  co_return QList<MediaDevice>(devices);
}

QCoro::Task<void> FakeMediaEngine::selectAudioOutput(MediaDevice device) {
  selectedOutput = device;
  co_return;
}

// The track-making methods and desktopSources() await this first, so a failed capture makes no
// track and uses no track id. The failure stays set until the test clears it.
QCoro::Task<void> FakeMediaEngine::checkCapture() {
  if (captureFailure) throw std::runtime_error(captureFailure->toStdString());
  co_return;
}

std::shared_ptr<FakeLocalTrack> FakeMediaEngine::makeTrack(TrackKind kind, TrackSource source, CaptureOptions options) {
  auto track = std::make_shared<FakeLocalTrack>(QStringLiteral("track-%1").arg(++tracks_), kind, source, options);
  // The engine keeps a share of the track, so a test can still inspect it after the code under
  // test has let go.
  tracks.append(track);
  return track;
}

QCoro::Task<std::shared_ptr<LocalTrack>> FakeMediaEngine::createAudioTrack(AudioCaptureOptions options) {
  co_await checkCapture();
  co_return makeTrack(TrackKind::audio, TrackSource::microphone, options);
}

QCoro::Task<std::shared_ptr<LocalTrack>> FakeMediaEngine::createCameraTrack(VideoCaptureOptions options) {
  co_await checkCapture();
  co_return makeTrack(TrackKind::video, TrackSource::camera, options);
}

QCoro::Task<MediaEngine::ScreenShareTracks> FakeMediaEngine::createScreenShareTracks(ScreenCaptureOptions options,
                                                                                     bool withAudio) {
  co_await checkCapture();
  if (shareCaptureFailure) throw std::runtime_error(shareCaptureFailure->toStdString());
  ScreenShareTracks made;
  made.video = makeTrack(TrackKind::video, TrackSource::screenShare, options);
  // Missing sound is not a failure: the share then has video and a null audio track. With sound,
  // the video takes the earlier id, such as track-1, and the audio track-2.
  if (withAudio && shareSoundAvailable) {
    made.audio = makeTrack(TrackKind::audio, TrackSource::screenShareAudio, AudioCaptureOptions{});
  }
  co_return made;
}

QCoro::Task<QList<DesktopSource>> FakeMediaEngine::desktopSources() {
  co_await checkCapture();
  co_return QList<DesktopSource>(sources);
}

QCoro::Task<std::optional<QByteArray>> FakeMediaEngine::sourceThumbnail(QString sourceId, int width, int height) {
  Q_UNUSED(width);
  Q_UNUSED(height);
  const auto found = thumbnails.constFind(sourceId);
  // An unknown source answers no value, which differs from a thumbnail set to empty bytes. The
  // requested size has no effect.
  if (found == thumbnails.cend()) co_return std::nullopt;
  co_return std::optional<QByteArray>(*found);
}

QCoro::Task<std::unique_ptr<LocalPeerPair>> FakeMediaEngine::createLocalPeerPair() {
  if (failPeerPair) throw std::runtime_error("no peer connection");
  auto pair = std::make_unique<FakeLocalPeerPair>();
  // Copied when the pair is made, so changing the engine's setting later affects only new pairs.
  // The caller owns the pair, and lastPeerPair is valid only as long as the caller keeps it.
  pair->deliverTrack = peerPairsDeliver;
  lastPeerPair = pair.get();
  co_return std::unique_ptr<LocalPeerPair>(std::move(pair));
}

}  // namespace ravok::test
