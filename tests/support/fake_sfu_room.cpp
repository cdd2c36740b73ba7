// The fake rooms: joining and leaving through the fake SFU, the own participant's publications,
// the remote participants with their subscriptions.

#include <stdexcept>

#include "core/calls/media/ravok_start_bitrate.h"
#include "support/fake_sfu.h"

namespace ravok::test {

using namespace calls::media;
namespace events = calls::media::room_events;

namespace {

// Tokens read "fake-token:<room>|<identity>". connect() refuses one that lacks this prefix or the
// bar.
const QString tokenPrefix = QStringLiteral("fake-token:");

// The codec is appended as given: publishVideo() passes it in lower case, so "vp8" becomes
// "video/vp8", while videoCapabilities() spells it "video/VP8".
QString mimeTypeOf(TrackKind kind, const QString& codec) {
  return (kind == TrackKind::audio ? QStringLiteral("audio/") : QStringLiteral("video/")) + codec;
}

// The answer an SFU gives to a publisher's offer: one video section with the codec and rtx.
QString answerFor(const QString& codec) {
  // The empty last element makes join() end the text with CRLF, as SDP wants after its last line
  // too. With "vp8", payload 96 is VP8/90000, and apt=96 ties the rtx payload 97 to it.
  return QStringList{"v=0",
                     "o=- 1 2 IN IP4 127.0.0.1",
                     "s=-",
                     "t=0 0",
                     "m=video 9 UDP/TLS/RTP/SAVPF 96 97",
                     "a=rtpmap:96 " + codec.toUpper() + "/90000",
                     "a=rtpmap:97 rtx/90000",
                     "a=fmtp:97 apt=96",
                     ""}
      .join(QStringLiteral("\r\n"));
}

// What the fake's WebRTC stack offers for video.
QList<CodecCapability> videoCapabilities() {
  QList<CodecCapability> all;
  for (const char* mime : {"video/VP8", "video/VP9", "video/H264", "video/AV1", "video/rtx"}) {
    CodecCapability capability;
    capability.mimeType = QString::fromLatin1(mime);
    all.append(capability);
  }
  return all;
}

}  // namespace

// --- FakeRoom ---

FakeRoom::FakeRoom(FakeSfu& sfu, RoomOptions options)
    : sfu_(sfu),
      options_(std::move(options)),
      hooks_(options_.hooks ? options_.hooks : std::make_shared<MediaHooks>()) {}

// join() was handed a raw pointer to this room, so a room that is still open has to leave before
// it is gone.
FakeRoom::~FakeRoom() {
  if (isOpen()) sfu_.leave(this);
}

// Goes from disconnected through connecting to connected. A failure after the gate leaves the
// state at disconnected, so the same room can try again. The parameters are taken by value because
// the coroutine still reads them after it was suspended.
QCoro::Task<void> FakeRoom::connect(QString url, QString token, ConnectOptions options) {
  if (state_ != RoomConnectionState::disconnected) throw std::runtime_error("the room is already connected");
  closing_ = false;
  this->url = url;
  connectOptions = options;
  state_ = RoomConnectionState::connecting;
  // The room may be destroyed while the gate holds this coroutine. After the wait, no member may
  // be touched until self has been checked.
  QPointer<FakeRoom> self(this);
  co_await sfu_.connectGate.pass();
  if (!self) co_return;
  // disconnect() has already set the state back to disconnected in this case, so only the throw is
  // left to do.
  if (closing_) throw std::runtime_error("the room is closed");
  // The exchange uses the planned failure up: it hits one connect, and the next one gets past this
  // step.
  if (std::optional<QString> failure = std::exchange(sfu_.nextConnectFailure, std::nullopt)) {
    state_ = RoomConnectionState::disconnected;
    throw std::runtime_error(failure->toStdString());
  }
  // indexOf() gives -1 without a bar. The prefix holds no bar itself, so past the check the bar
  // comes after the prefix and the length taken for the room name can't be negative.
  const qsizetype bar = token.indexOf(QLatin1Char('|'));
  if (!token.startsWith(tokenPrefix) || bar < 0) {
    state_ = RoomConnectionState::disconnected;
    throw std::runtime_error("the SFU refused the token");
  }
  // With "fake-token:r1|alice" the prefix has 11 characters and the bar is at 13: mid(11, 2) gives
  // "r1" and mid(14) gives "alice".
  roomName = token.mid(tokenPrefix.size(), bar - tokenPrefix.size());
  local_ = std::make_shared<FakeLocalParticipant>(this, token.mid(bar + 1));
  // disconnect() doesn't empty this list itself, so a room that connects again must not start with
  // the participants of its last session.
  remotes_.clear();
  state_ = RoomConnectionState::connected;
  // Comes last because peerJoined() in another room reads this room's local participant, which has
  // to exist by then.
  sfu_.join(this);
}

// A second call returns at once and doesn't wait for the first one to get through the leave gate.
// A room that never connected has nothing to leave.
QCoro::Task<void> FakeRoom::disconnect() {
  if (closing_) co_return;
  if (!local_) {
    // Still connecting: the connect ends with "the room is closed".
    if (state_ == RoomConnectionState::connecting) {
      closing_ = true;
      state_ = RoomConnectionState::disconnected;
    }
    co_return;
  }
  // Set before leaving, so that events still queued by post() are dropped when their turn comes.
  // The caller who disconnects therefore gets no events from then on, though history keeps them.
  closing_ = true;
  sfu_.leave(this);
  QPointer<FakeRoom> self(this);
  co_await sfu_.leaveGate.pass();
  if (!self) co_return;
  state_ = RoomConnectionState::disconnected;
}

// Builds a new list of base class pointers; joins and leaves after the call don't show up in it.
QList<std::shared_ptr<RemoteParticipant>> FakeRoom::remoteParticipants() const {
  return QList<std::shared_ptr<RemoteParticipant>>(remotes_.begin(), remotes_.end());
}

// Returns null for an unknown identity. peerLeft(), peerPublished() and deliver() rely on that to
// ignore participants this room doesn't have.
std::shared_ptr<FakeRemoteParticipant> FakeRoom::remote(const QString& identity) const {
  for (const auto& participant : remotes_) {
    if (participant->identity() == identity) return participant;
  }
  return nullptr;
}

// Does nothing without frame encryption or before the first connect; ownKeyIndex keeps its value
// then too. A cryptor is looked up by the publication's sid, and a publication without one is
// skipped.
void FakeRoom::setOwnKeyIndex(int index) {
  if (!usesFrameEncryption() || !local_) return;
  ownKeyIndex = index;
  for (const auto& publication : local_->fakePublications) {
    if (FrameCryptor* cryptor = publication->fakeTrack()->cryptorOf(publication->sid())) cryptor->setKeyIndex(index);
  }
}

// Records the event in history at once but publishes it from the event loop, so subscribers never
// run inside the call that posted it. Tests can read history without spinning the loop. With this
// as context object, Qt discards the queued call if the room is destroyed first.
void FakeRoom::post(RoomEvent event) {
  history.append(event);
  QMetaObject::invokeMethod(
      this,
      [this, event] {
        // Checked on delivery rather than on posting, so events posted before disconnect() are
        // held back as well.
        if (closing_) return;
        events_.publish(event);
        changes_.publish(RoomChanged{});
      },
      Qt::QueuedConnection);
}

// Unlike disconnect(), this leaves closing_ unset, so the Disconnected event and those queued
// before it still reach the subscribers.
void FakeRoom::closeBySfu(DisconnectReason reason) {
  if (!isOpen()) return;
  sfu_.leave(this);
  state_ = RoomConnectionState::disconnected;
  post(events::Disconnected{reason});
}

// Mirrors another room's own participant and its publications into this room. With announce false,
// ParticipantConnected and TrackPublished are left out, but automatic subscription still happens
// and posts TrackSubscribed.
void FakeRoom::peerJoined(FakeRoom* other, bool announce) {
  auto participant = std::make_shared<FakeRemoteParticipant>(other->fakeLocal()->identity());
  participant->attributes_ = other->fakeLocal()->attributes();
  // Has to come before the loop: peerPublished() finds the participant through remote().
  remotes_.append(participant);
  if (announce) post(events::ParticipantConnected{participant});
  for (const auto& publication : other->fakeLocal()->fakePublications) {
    peerPublished(other, publication->sid(), announce);
  }
}

// Posts, for each publication, TrackUnsubscribed if it had a track and then TrackUnpublished;
// ParticipantDisconnected comes last.
void FakeRoom::peerLeft(const QString& identity) {
  const auto participant = remote(identity);
  if (!participant) return;
  for (const auto& publication : participant->fakePublications) {
    publication->drop();
    post(events::TrackUnpublished{participant, publication});
  }
  // Removed only after the loop, because drop() looks the participant up again for its event.
  remotes_.removeAll(participant);
  post(events::ParticipantDisconnected{participant});
}

// Copies what the publisher's room knows about the track into a remote publication here. The muted
// flag is the one at this moment. An unknown participant or sid is ignored.
void FakeRoom::peerPublished(FakeRoom* publisherRoom, const QString& trackSid, bool announce) {
  const auto participant = remote(publisherRoom->fakeLocal()->identity());
  const auto local = publisherRoom->fakeLocal()->publication(trackSid);
  if (!participant || !local) return;
  PublicationInfo info;
  info.kind = local->kind();
  info.source = local->source();
  // Taken from the publisher's room, whereas subscribe() decides by the receiving room whether to
  // build a cryptor. The two rooms can differ.
  info.encryption = publisherRoom->usesFrameEncryption() ? EncryptionType::gcm : EncryptionType::none;
  info.mimeType = mimeTypeOf(local->kind(), local->codec);
  auto publication =
      std::make_shared<FakeRemotePublication>(this, participant->identity(), trackSid, info, local->isMuted());
  participant->fakePublications.append(publication);
  // Posted before subscribing, so subscribers hear of the publication before its TrackSubscribed.
  if (announce) post(events::TrackPublished{participant, publication});
  if (connectOptions && connectOptions->autoSubscribe) publication->subscribe();
}

// A frame counts only if its sender, publication and attached track are all found; otherwise it is
// dropped silently, for instance before subscribing or after drop().
void FakeRoom::deliver(const WireFrame& frame) {
  const auto participant = remote(frame.from);
  const auto publication = participant ? participant->publication(frame.trackSid) : nullptr;
  const auto track = publication ? publication->fakeTrack() : nullptr;
  if (!track) return;
  const FrameCryptor::Result result = track->receive(frame.bytes);
  // Only a change of state is reported, not each frame. The hook runs right here, while the event
  // arrives later through the event loop.
  if (result.stateChanged) {
    hooks_->remoteCryptorState(*participant, *publication, *track, result.state);
    post(events::TrackCryptorState{frame.from, false, frame.trackSid, result.state});
  }
}

// --- FakeRemoteParticipant ---

QList<std::shared_ptr<RemotePublication>> FakeRemoteParticipant::publications() const {
  return QList<std::shared_ptr<RemotePublication>>(fakePublications.begin(), fakePublications.end());
}

std::shared_ptr<FakeRemotePublication> FakeRemoteParticipant::publication(const QString& sid) const {
  for (const auto& publication : fakePublications) {
    if (publication->sid() == sid) return publication;
  }
  return nullptr;
}

// --- FakeRemotePublication ---

FakeRemotePublication::FakeRemotePublication(FakeRoom* room, QString publisher, QString sid, PublicationInfo info,
                                             bool muted)
    : room_(room), publisher_(std::move(publisher)), sid_(std::move(sid)), info_(std::move(info)), muted_(muted) {}

// Does nothing if the room is closed, a track is attached already or the maySubscribe hook says
// no. Otherwise it builds the track, lets the trackArriving hook judge it and only then attaches
// it. The event uses shared_from_this(), so the publication must be owned by a shared_ptr.
void FakeRemotePublication::subscribe() {
  if (!room_ || !room_->isOpen() || track_) return;
  const auto participant = room_->remote(publisher_);
  if (!participant || !room_->hooks().maySubscribe(*participant, *this)) return;
  // Stays true even if trackArriving turns the track down below. As track_ is still null then, a
  // later subscribe() tries again.
  subscribed_ = true;
  std::unique_ptr<FrameCryptor> cryptor;
  if (room_->usesFrameEncryption()) {
    cryptor = std::make_unique<FrameCryptor>(room_->options().frameKeys, publisher_, FrameCryptor::Direction::receive,
                                             frameCodecOf(info_.mimeType));
  }
  auto track = std::make_shared<FakeRemoteTrack>(sid_, info_.kind, info_.source, std::move(cryptor));
  if (!room_->hooks().trackArriving(*participant, *this, *track)) return;  // never attached
  track_ = track;
  room_->post(room_events::TrackSubscribed{participant, shared_from_this(), track});
}

// Clears the subscription even without a track, but posts TrackUnsubscribed only if one was
// attached, so a second call posts nothing. The event carries the track after track_ has been
// emptied.
void FakeRemotePublication::drop() {
  subscribed_ = false;
  if (!track_ || !room_) return;
  const auto track = std::exchange(track_, nullptr);
  room_->post(room_events::TrackUnsubscribed{room_->remote(publisher_), shared_from_this(), track});
}

// Finishes without suspending. A subscription refused by a hook is not an error here: the task
// ends normally and no track is attached.
QCoro::Task<void> FakeRemotePublication::setSubscribed(bool subscribed) {
  if (!room_ || !room_->isOpen()) throw std::runtime_error("the room is closed");
  if (subscribed) {
    subscribe();
  } else {
    drop();
  }
  co_return;
}

QCoro::Task<void> FakeRemotePublication::setEnabled(bool enabled) {
  if (!room_ || !room_->isOpen()) throw std::runtime_error("the room is closed");
  enabled_ = enabled;
  co_return;
}

// --- FakeLocalParticipant ---

QList<std::shared_ptr<LocalPublication>> FakeLocalParticipant::publications() const {
  return QList<std::shared_ptr<LocalPublication>>(fakePublications.begin(), fakePublications.end());
}

std::shared_ptr<FakeLocalPublication> FakeLocalParticipant::publication(const QString& sid) const {
  for (const auto& publication : fakePublications) {
    if (publication->sid() == sid) return publication;
  }
  return nullptr;
}

// The shared path of audio, video and microphone publishing. A track can have one publication at a
// time, and a null track is what the callers' casts yield for a foreign LocalTrack.
std::shared_ptr<FakeLocalPublication> FakeLocalParticipant::publish(std::shared_ptr<FakeLocalTrack> track,
                                                                    const QString& codec) {
  if (!room_ || !room_->isOpen()) throw std::runtime_error("the room is closed");
  if (!track) throw std::runtime_error("not a track of this engine");
  for (const auto& publication : fakePublications) {
    if (publication->fakeTrack() == track) throw std::runtime_error("the track is published already");
  }
  auto publication = std::make_shared<FakeLocalPublication>(room_->nextSid(), track);
  // Codec and list entry must be in place before the SFU is told, since peerPublished() finds the
  // publication by sid and derives the MIME type from its codec.
  publication->codec = codec;
  fakePublications.append(publication);
  track->attach(room_, publication->sid(), frameCodecOf(codec));
  room_->post(room_events::LocalTrackPublished{publication});
  room_->sfu().published(room_, publication->sid());
  return publication;
}

QCoro::Task<std::shared_ptr<LocalPublication>> FakeLocalParticipant::publishAudio(std::shared_ptr<LocalTrack> track,
                                                                                  AudioPublishOptions options) {
  auto publication = publish(std::dynamic_pointer_cast<FakeLocalTrack>(track), QStringLiteral("opus"));
  publication->audioOptions = options;
  co_return publication;
}

// Runs the media hooks in turn before publishing: codec preferences, codec refusal, then the
// remote answer. A refusal throws before anything is published or announced.
QCoro::Task<std::shared_ptr<LocalPublication>> FakeLocalParticipant::publishVideo(std::shared_ptr<LocalTrack> track,
                                                                                  VideoPublishOptions options) {
  if (!room_ || !room_->isOpen()) throw std::runtime_error("the room is closed");
  const QString codec = options.codec.toLower();
  if (room_->usesFrameEncryption()) {
    // The hook is asked only under frame encryption; its answer is kept for tests to inspect and
    // doesn't influence the codec used here.
    room_->lastVideoCodecPreferences = room_->hooks().videoCodecPreferences(videoCapabilities());
  }
  if (const std::optional<QString> refusal = room_->hooks().refuseCodec(codec)) {
    throw std::runtime_error(refusal->toStdString());
  }
  room_->lastRemoteAnswer = room_->hooks().remoteDescription(SdpType::answer, answerFor(codec));
  auto fake = std::dynamic_pointer_cast<FakeLocalTrack>(track);
  // Throws on a null track, so fake can be used below without a check of its own.
  auto publication = publish(fake, codec);
  publication->videoOptions = options;
  // One video layer, as on Linux.
  RtpEncoding encoding;
  // Without an encoding in the options, the sender keeps the default values of RtpEncoding.
  if (options.encoding) {
    encoding.maxBitrate = options.encoding->maxBitrate;
    encoding.maxFramerate = options.encoding->frameRate;
  }
  fake->setSender(SenderParameters{{encoding}});
  FakeSfu& sfu = room_->sfu();
  // The gate delays only the caller's result: the publication is already listed and the SFU told.
  // Nothing of the room is touched after the wait.
  co_await sfu.publishGate.pass();
  co_return publication;
}

// Looks for the track's id, not the publication's sid, and throws if no publication carries that
// track.
QCoro::Task<void> FakeLocalParticipant::unpublish(QString trackId) {
  if (!room_ || !room_->isOpen()) throw std::runtime_error("the room is closed");
  for (const auto& publication : fakePublications) {
    if (publication->fakeTrack()->id() != trackId) continue;
    fakePublications.removeAll(publication);
    publication->fakeTrack()->detach(publication->sid());
    publication->fakeTrack()->setSender(std::nullopt);
    room_->post(room_events::LocalTrackUnpublished{publication});
    room_->sfu().unpublished(room_, publication->sid());
    co_return;
  }
  throw std::runtime_error("no publication of that track");
}

// An existing microphone publication is muted or unmuted and keeps its track, so options matter
// only when a new track is made. Disabling without one does nothing.
QCoro::Task<void> FakeLocalParticipant::setMicrophoneEnabled(bool enabled, AudioCaptureOptions options) {
  if (!room_ || !room_->isOpen()) throw std::runtime_error("the room is closed");
  for (const auto& publication : fakePublications) {
    if (publication->source() == TrackSource::microphone) {
      co_await publication->fakeTrack()->setMuted(!enabled);
      co_return;
    }
  }
  if (!enabled) co_return;
  // nextSid() makes the track id distinct; publish() draws another one for the publication.
  auto track = std::make_shared<FakeLocalTrack>(QStringLiteral("microphone-%1").arg(room_->nextSid()), TrackKind::audio,
                                                TrackSource::microphone, options);
  auto publication = publish(track, QStringLiteral("opus"));
  publication->audioOptions = room_->options().defaultAudioPublish;
}

QCoro::Task<void> FakeLocalParticipant::setAttributes(QMap<QString, QString> attributes) {
  if (!room_ || !room_->isOpen()) throw std::runtime_error("the room is closed");
  // Merges: {a:1, b:2} with {b:3} becomes {a:1, b:3}. Keys not named stay, and the SFU is told
  // only the ones passed in.
  attributes_.insert(attributes);
  room_->sfu().attributesChanged(room_, attributes);
  co_return;
}

}  // namespace ravok::test
