/*
 * Runs a LiveKit-style signalling server over WebSockets: a socket presents a signed token, joins
 * or resumes a participant in a room, and its protobuf requests then pass from onMessage to
 * handle. Each participant has two WebRTC connections in the room's media object: the client
 * offers on the publisher one, the server on the subscriber one. A track travels through the
 * add-track request, the publisher's offer, its announcement and subscribe, which leads to a new
 * subscriber offer. Coroutines look up room and participant again by name and sid after waiting,
 * since either may have gone meanwhile.
 */
#include "sfu.h"

#include <sodium.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>

#include <qcoro/qcorotask.h>

#include "core/base/log.h"
#include "core/base/serial_gate.h"
#include "core/callmedia/sdp_sections.h"
#include "livekit/signal.pb.h"
#include "sfu_state.h"
#include "sfu_token.h"

namespace ravok::devservice {

using calls::media::SdpType;
using namespace sfu_detail;

namespace {

constexpr qint64 kMaxMessageBytes = 1024 * 1024;
// How long a participant without a socket stays in its room, with its tracks and subscriptions,
// before the departure timer removes it.
constexpr int kResumeWindowMs = 10000;
constexpr int kSpeakingLevel = 50;  // -dBov; louder than this counts as speaking
constexpr qint64 kLevelMaxAgeMs = 300;
// An audio section as a LiveKit server offers it to a client that takes RED: RED first, carrying
// the section's Opus. webrtcbin offers no RED for audio, so it is written in here; an answer that
// took it would get plain Opus all the same.
QString withRedFirstInAudio(const QString& sdp) {
  // The input's own line ending is reused for the output. Splitting drops the empty last part, so
  // the return adds the final separator back.
  const QString separator = sdp.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QStringList out;
  const QStringList lines = sdp.split(separator, Qt::SkipEmptyParts);
  const QList<callmedia::SdpSection> sections = callmedia::sdpSections(sdp);
  // Counts the m= lines, so that each one pairs with the parsed section at the same position.
  int index = -1;
  for (const QString& line : lines) {
    if (!line.startsWith(QLatin1String("m="))) {
      out.append(line);
      continue;
    }
    ++index;
    const callmedia::SdpSection* section = index < sections.size() ? &sections[index] : nullptr;
    if (!section || section->kind != QLatin1String("audio") || section->codec != QLatin1String("OPUS")) {
      out.append(line);
      continue;
    }
    constexpr int kRed = 63;
    QStringList fields = line.split(QLatin1Char(' '));
    // The payload list starts at the fourth field, so "m=audio 9 UDP/TLS/RTP/SAVPF 111" becomes
    // "m=audio 9 UDP/TLS/RTP/SAVPF 63 111". The first payload listed is the preferred one.
    fields.insert(3, QString::number(kRed));
    out.append(fields.join(QLatin1Char(' ')));
    out.append(QStringLiteral("a=rtpmap:%1 red/48000/2").arg(kRed));
    // With Opus at payload 111 this gives "a=fmtp:63 111/111": the primary and the redundant block
    // both carry that Opus payload.
    out.append(QStringLiteral("a=fmtp:%1 %2/%2").arg(kRed).arg(section->payload));
  }
  return out.join(separator) + separator;
}

QString mimeOf(const callmedia::SdpSection& section) {
  // Section codecs are compared in upper case here, but Opus is reported in lower case: "audio"
  // with "OPUS" gives "audio/opus". Other codec names pass through unchanged.
  return section.kind + QLatin1Char('/') +
         (section.codec == QLatin1String("OPUS") ? QStringLiteral("opus") : section.codec);
}

}  // namespace

Sfu::Sfu(Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), server_(QStringLiteral("ravok-sfu"), QWebSocketServer::NonSecureMode) {
  // The key is drawn afresh for each instance, so a token signed by one instance does not verify
  // in another.
  secret_ = QByteArray(32, Qt::Uninitialized);
  randombytes_buf(secret_.data(), size_t(secret_.size()));
  connect(&server_, &QWebSocketServer::newConnection, this, &Sfu::onConnection);
  connect(&speakerTimer_, &QTimer::timeout, this, &Sfu::updateSpeakers);
  // This tick also removes empty rooms, so a room may outlive its last participant by about 100
  // ms.
  speakerTimer_.start(100);
  connect(&qualityTimer_, &QTimer::timeout, this, &Sfu::sendQuality);
  qualityTimer_.start(kQualityIntervalMs);
}

Sfu::~Sfu() {
  for (auto& [name, room] : rooms_) {
    for (auto& p : room->participants) {
      if (p->socket) {
        // Detached before the abort, which would otherwise raise disconnected and run dropSocket
        // in the middle of this loop.
        p->socket->disconnect(this);
        p->socket->abort();
      }
    }
  }
  // Rooms are destroyed in the destructor's body, while the other members still exist.
  rooms_.clear();
}

QString Sfu::signToken(const QString& identity, const QString& room, qint64 expiresAtMs) const {
  return signSfuToken(secret_, SfuGrant{identity, room, expiresAtMs}, clock_.nowMs());
}

// Gives the reason a token fails, or nothing when it passes. It applies the same key and clock as
// join, so a token that expires in between can pass here and fail there.
std::optional<QString> Sfu::refusal(const QString& token) const {
  const auto checked = verifySfuToken(secret_, token, clock_.nowMs());
  if (const auto* why = std::get_if<QString>(&checked)) return *why;
  return std::nullopt;
}

// Takes a TCP connection accepted elsewhere; once the WebSocket handshake is done it comes back
// through newConnection, like any other.
void Sfu::adopt(QTcpSocket* socket) { server_.handleConnection(socket); }

// Participants waiting in the resume window are counted too, as they stay in the list without a
// socket. An unknown room gives 0.
int Sfu::occupancy(const QString& room) const {
  const Room* found = roomOf(room);
  return found ? int(found->participants.size()) : 0;
}

// The pointer must not be kept across a wait or a return to the event loop: updateSpeakers erases
// empty rooms.
Sfu::Room* Sfu::roomOf(const QString& name) const {
  const auto found = rooms_.find(name);
  return found == rooms_.end() ? nullptr : found->second.get();
}

// Searches every room for the socket's owner. When there is none, the result is null and the room
// argument is left as it was, so callers test the result first.
Sfu::Participant* Sfu::participantOf(QWebSocket* socket, Room** room) const {
  for (const auto& [name, candidate] : rooms_) {
    for (const auto& p : candidate->participants) {
      if (p->socket == socket) {
        if (room) *room = candidate.get();
        return p.get();
      }
    }
  }
  return nullptr;
}

void Sfu::onConnection() {
  // One signal may stand for several waiting connections, so the queue is drained until it returns
  // null.
  while (QWebSocket* socket = server_.nextPendingConnection()) {
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    join(socket);
  }
}

void Sfu::join(QWebSocket* socket) {
  const QUrlQuery query(socket->requestUrl());
  // Checked again here: the upgrade's check and this connection are not tied to each other.
  const auto checked =
      verifySfuToken(secret_, sfuTokenOf(query, socket->request().rawHeader("Authorization")), clock_.nowMs());
  // The handlers are connected only after this test, so a refused socket never reaches onMessage
  // or dropSocket.
  if (const auto* why = std::get_if<QString>(&checked)) {
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, *why);
    socket->deleteLater();
    return;
  }
  const SfuGrant grant = std::get<SfuGrant>(checked);
  connect(socket, &QWebSocket::binaryMessageReceived, this,
          [this, socket](const QByteArray& bytes) { onMessage(socket, bytes); });
  // Signalling is binary protobuf only. A text frame ends the socket as a protocol error, though
  // its participant can still resume within the window.
  connect(socket, &QWebSocket::textMessageReceived, this,
          [this, socket] { dropSocket(socket, QStringLiteral("malformed signal message")); });
  // The empty reason makes dropSocket abort instead of sending a close code, as the connection is
  // already gone.
  connect(socket, &QWebSocket::disconnected, this, [this, socket] { dropSocket(socket, QString()); });

  // The lookup creates an empty slot for a new name, which is filled at once. A refused resume can
  // therefore leave a room with nobody in it, and updateSpeakers is where such rooms are erased.
  auto& slot = rooms_[grant.room];
  if (!slot) {
    slot = std::make_unique<Room>();
    slot->name = grant.room;
    // Rooms, participants and tracks draw from one counter, so no number is used twice: when a
    // join creates RM_5, its participant becomes PA_6.
    slot->sid = QStringLiteral("RM_%1").arg(nextSid_++);
    slot->createdAt = clock_.nowMs();
    slot->media = std::make_unique<SfuMedia>(grant.room);
    if (tap_) slot->media->setTap(tap_);
  }
  Room& room = *slot;

  // A resume: the same identity asks for its session back.
  if (query.queryItemValue(QStringLiteral("reconnect")) == QLatin1String("1")) {
    Participant* resumed = room.find(query.queryItemValue(QStringLiteral("sid")));
    // The sid alone does not resume a session; the identity in the token must also be the one that
    // session belongs to.
    if (resumed && resumed->identity == grant.identity) {
      if (resumed->socket && resumed->socket != socket) {
        // Without this, aborting the old socket would run dropSocket, which would still find this
        // participant by it and start the departure timer.
        resumed->socket->disconnect(this);
        resumed->socket->abort();
        resumed->socket->deleteLater();
      }
      resumed->socket = socket;
      // Left running, the timer would remove the participant at the end of the window although it
      // has come back.
      resumed->departure.stop();
      livekit::SignalResponse reply;
      describeServer(reply.mutable_reconnect()->mutable_server_info());
      describeClientConfiguration(reply.mutable_reconnect()->mutable_client_configuration());
      send(*resumed, reply);
      resumed->iceRestart = true;
      renegotiate(room, *resumed);
      return;
    }
    // An unknown sid or another identity gets a leave message that asks for a reconnect. It is
    // written straight to the socket because send needs a participant. When the socket closes,
    // dropSocket finds no participant and only disposes of it.
    livekit::SignalResponse refused;
    refused.mutable_leave()->set_reason(livekit::STATE_MISMATCH);
    refused.mutable_leave()->set_action(livekit::LeaveRequest::RECONNECT);
    refused.mutable_leave()->set_can_reconnect(true);
    std::string bytes;
    refused.SerializeToString(&bytes);
    socket->sendBinaryMessage(QByteArray(bytes.data(), qsizetype(bytes.size())));
    socket->close();
    return;
  }

  // An identity is held by one participant per room, and the newcomer wins. leave does not erase
  // the room itself, so the room reference stays valid.
  if (Participant* earlier = room.findIdentity(grant.identity))
    leave(room, *earlier, livekit::DUPLICATE_IDENTITY, true);

  auto made = std::make_unique<Participant>();
  // The object lives on the heap, so this reference still holds after its owner is moved into the
  // room's list and when that list grows.
  Participant& participant = *made;
  participant.sid = QStringLiteral("PA_%1").arg(nextSid_++);
  participant.identity = grant.identity;
  participant.grant = grant;
  participant.socket = socket;
  participant.autoSubscribe = query.queryItemValue(QStringLiteral("auto_subscribe")) != QLatin1String("0");
  participant.joinedAt = clock_.nowMs();
  participant.departure.setSingleShot(true);
  // The handlers below capture these copies and look the participant up when they run, because a
  // room or participant may be gone by then.
  const QString roomName = room.name;
  const QString sid = participant.sid;
  // Fires when nobody resumed within the window. The reason makes leave skip the goodbye message,
  // and the others are told of the departure.
  connect(&participant.departure, &QTimer::timeout, this, [this, roomName, sid] {
    Room* current = roomOf(roomName);
    Participant* gone = current ? current->find(sid) : nullptr;
    if (gone) leave(*current, *gone, livekit::CLIENT_INITIATED, true);
  });
  participant.refresh.setInterval(kTokenRefreshMs);
  connect(&participant.refresh, &QTimer::timeout, this, [this, roomName, sid] {
    Room* current = roomOf(roomName);
    if (Participant* p = current ? current->find(sid) : nullptr) refreshToken(*p);
  });
  room.participants.push_back(std::move(made));
  // The loop below asks the media object for this participant's connections, so the sid has to be
  // registered there first.
  room.media->addParticipant(participant.sid, offerForm_.dataChannels);

  // Candidates of the SFU's two connections for this participant.
  for (const auto target : {livekit::PUBLISHER, livekit::SUBSCRIBER}) {
    callmedia::WebrtcPeer* peer =
        target == livekit::PUBLISHER ? room.media->publisher(participant.sid) : room.media->subscriber(participant.sid);
    connect(peer, &callmedia::WebrtcPeer::stateChanged, this, [sid, target](GstWebRTCPeerConnectionState state) {
      log::debug(
          QStringLiteral("the SFU's %1 connection of %2 is now in state %3")
              .arg(target == livekit::PUBLISHER ? QStringLiteral("publisher") : QStringLiteral("subscriber"), sid)
              .arg(int(state)));
    });
    // Candidates are passed on as they are found. The target tells the client which of its two
    // connections each one is for.
    connect(peer, &callmedia::WebrtcPeer::iceCandidate, this,
            [this, roomName, sid, target, peer](int mline, const QString& candidate) {
              Room* current = roomOf(roomName);
              Participant* p = current ? current->find(sid) : nullptr;
              if (!p) return;
              livekit::SignalResponse trickle;
              trickle.mutable_trickle()->set_candidateinit(
                  callmedia::candidateInit(candidate, mline, peer->midAt(mline)).toStdString());
              trickle.mutable_trickle()->set_target(target);
              send(*p, trickle);
            });
  }

  // The join reply goes out before the updates, the token and the first offer, so the client knows
  // its room and itself before anything refers to them.
  livekit::SignalResponse joined;
  livekit::JoinResponse* reply = joined.mutable_join();
  *reply->mutable_room() = room.info();
  *reply->mutable_participant() = participant.info();
  for (const auto& other : room.participants) {
    if (other.get() != &participant) *reply->add_other_participants() = other->info();
  }
  // No ICE servers: everything it serves is on this machine.
  reply->set_subscriber_primary(true);
  reply->set_server_version(kServerVersion);
  describeServer(reply->mutable_server_info());
  describeClientConfiguration(reply->mutable_client_configuration());
  addPublishCodecs(reply->mutable_enabled_publish_codecs());
  reply->set_ping_interval(5);
  reply->set_ping_timeout(15);
  send(participant, joined);
  // The newcomer is left out, as its own info is already in the join reply.
  broadcastUpdate(room, participant, &participant);
  sendRoomUpdate(room);
  refreshToken(participant);
  participant.refresh.start();
  // The subscriber connection is the primary one: it is offered at once (with the data channels
  // where asked), whether or not there is anything to receive yet.
  renegotiate(room, participant);
  if (participant.autoSubscribe) {
    for (const auto& other : room.participants) {
      if (other.get() == &participant) continue;
      for (const Track& track : other->tracks) {
        // With the first offer still outstanding, these calls do not send one each; renegotiate
        // folds them into a single follow-up. Tracks not yet announced are skipped here and arrive
        // through answerPublisher.
        if (track.announced) subscribe(room, participant, QString::fromStdString(track.info.sid()), true);
      }
    }
  }
}

void Sfu::onMessage(QWebSocket* socket, const QByteArray& bytes) {
  Room* room = nullptr;
  Participant* participant = participantOf(socket, &room);
  // A socket that a resume has replaced, or whose resume was refused, owns no participant, and its
  // messages are ignored.
  if (!participant) return;
  livekit::SignalRequest request;
  // Zero bytes are a valid protobuf message with no field set, so a successful parse is not enough
  // and the message case is tested as well.
  if (!request.ParseFromArray(bytes.constData(), int(bytes.size())) ||
      request.message_case() == livekit::SignalRequest::MESSAGE_NOT_SET) {
    dropSocket(socket, QStringLiteral("malformed signal message"));
    return;
  }
  handle(*room, *participant, request);
}

void Sfu::send(Participant& participant, const livekit::SignalResponse& response) {
  // During the resume window there is no socket, and messages are dropped rather than queued.
  if (!participant.socket) return;
  std::string bytes;
  response.SerializeToString(&bytes);
  participant.socket->sendBinaryMessage(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

// Sends one participant's current info to the whole room. Without an exception given, the
// participant itself receives it too. The signal at the end also tells local listeners that
// publishingOf may now answer differently.
void Sfu::broadcastUpdate(Room& room, const Participant& about, const Participant* except) {
  livekit::SignalResponse update;
  *update.mutable_update()->add_participants() = about.info();
  for (auto& p : room.participants) {
    if (p.get() != except) send(*p, update);
  }
  emit publicationsChanged(room.name);
}

Sfu::Publishing Sfu::publishingOf(const QString& room, const QString& userId) const {
  Publishing out;
  const Room* found = roomOf(room);
  if (!found) return out;
  for (const auto& p : found->participants) {
    // Only the part before the first colon is compared, so "u1:a" and "u1:b" both count for user
    // "u1" and their tracks are combined.
    if (p->identity.section(QLatin1Char(':'), 0, 0) != userId) continue;
    for (const Track& track : p->tracks) {
      if (!track.announced) continue;
      const QString sid = QString::fromStdString(track.info.sid());
      if (track.info.source() == livekit::TrackSource::MICROPHONE) out.microphones.append(sid);
      // The microphone has been listed by now, muted or not, whereas a muted camera or screen
      // share counts as off.
      if (track.info.muted()) continue;
      if (track.info.source() == livekit::TrackSource::SCREEN_SHARE) out.sharing = true;
      if (track.info.source() == livekit::TrackSource::CAMERA) out.camera = true;
    }
  }
  return out;
}

void Sfu::handle(Room& room, Participant& participant, const livekit::SignalRequest& request) {
  switch (request.message_case()) {
    case livekit::SignalRequest::kOffer: {
      QMap<QString, QString> midToCid;
      for (const auto& [mid, cid] : request.offer().mid_to_track_id()) {
        midToCid.insert(QString::fromStdString(mid), QString::fromStdString(cid));
      }
      publisherOffer(room, participant, QString::fromStdString(request.offer().sdp()), midToCid);
      break;
    }
    case livekit::SignalRequest::kAnswer: {
      // The coroutine gets the name and sid instead of references, since both objects may be
      // destroyed while it waits.
      QCoro::connect(takeAnswer(room.name, participant.sid, QString::fromStdString(request.answer().sdp())), this,
                     [] {});
      break;
    }
    case livekit::SignalRequest::kTrickle: {
      const callmedia::TrickledCandidate trickled =
          callmedia::parseCandidateInit(QString::fromStdString(request.trickle().candidateinit()));
      callmedia::WebrtcPeer* peer = request.trickle().target() == livekit::PUBLISHER
                                        ? room.media->publisher(participant.sid)
                                        : room.media->subscriber(participant.sid);
      if (!peer || trickled.candidate.isEmpty()) break;
      // Its connection's sections, by the description either side has made so far.
      QList<callmedia::SdpSection> sections = callmedia::sdpSections(peer->latestDescription(false));
      if (sections.isEmpty()) sections = callmedia::sdpSections(peer->latestDescription(true));
      bool stray = false;
      const int mline = callmedia::candidateSection(sections, trickled, &stray);
      if (stray) {
        ++participant.strays;
        log::debug(QStringLiteral("the SFU got a candidate of %1 for mid %2, which no section has")
                       .arg(participant.identity, trickled.mid));
      }
      // A negative index means no section could be determined, and the candidate is dropped.
      if (mline >= 0) peer->addIceCandidate(mline, trickled.candidate);
      break;
    }
    case livekit::SignalRequest::kAddTrack: {
      const livekit::AddTrackRequest& add = request.add_track();
      // The track is only recorded and acknowledged here. Others hear of it once an offer carries
      // a section with its cid, when answerPublisher marks it announced.
      Track track;
      track.cid = QString::fromStdString(add.cid());
      track.info.set_sid(QStringLiteral("TR_%1").arg(nextSid_++).toStdString());
      track.info.set_type(add.type());
      track.info.set_name(add.name());
      track.info.set_source(add.source());
      track.info.set_muted(add.muted());
      track.info.set_width(add.width());
      track.info.set_height(add.height());
      track.info.set_encryption(add.encryption());
      track.info.set_stream(add.stream());
      *track.info.mutable_layers() = add.layers();
      for (const auto& codec : add.simulcast_codecs()) {
        auto* info = track.info.add_codecs();
        info->set_mime_type(codec.codec());
        info->set_cid(codec.cid());
      }
      // The reply copies the track's info, so it has to be filled before the track is moved into
      // the list.
      livekit::SignalResponse published;
      published.mutable_track_published()->set_cid(add.cid());
      *published.mutable_track_published()->mutable_track() = track.info;
      participant.tracks.push_back(std::move(track));
      send(participant, published);
      break;
    }
    case livekit::SignalRequest::kMute: {
      // Only the sender's own tracks are searched, so a sid belonging to someone else changes
      // nothing, though the update is still broadcast.
      for (Track& track : participant.tracks) {
        if (track.info.sid() == request.mute().sid()) track.info.set_muted(request.mute().muted());
      }
      ++participant.version;
      broadcastUpdate(room, participant);
      break;
    }
    case livekit::SignalRequest::kSubscription: {
      for (const std::string& sid : request.subscription().track_sids()) {
        subscribe(room, participant, QString::fromStdString(sid), request.subscription().subscribe());
      }
      break;
    }
    case livekit::SignalRequest::kTrackSetting: {
      for (const std::string& sid : request.track_setting().track_sids()) {
        const QString trackSid = QString::fromStdString(sid);
        room.media->setPaused(trackSid, participant.sid, request.track_setting().disabled());
        // A viewer whose video was paused cannot decode from the middle of a stream, so turning a
        // track back on asks for a keyframe.
        if (!request.track_setting().disabled()) room.media->requestKeyframe(trackSid);
      }
      break;
    }
    case livekit::SignalRequest::kLeave:
      // The participant is destroyed inside this call, so nothing after it may touch the
      // reference.
      leave(room, participant, livekit::CLIENT_INITIATED, true);
      break;
    case livekit::SignalRequest::kUpdateMetadata: {
      // Attributes are merged: an empty value removes its key, and keys that are not mentioned
      // keep their values.
      for (const auto& [key, value] : request.update_metadata().attributes()) {
        if (value.empty()) {
          participant.attributes.remove(QString::fromStdString(key));
        } else {
          participant.attributes.insert(QString::fromStdString(key), QString::fromStdString(value));
        }
      }
      ++participant.version;
      broadcastUpdate(room, participant);
      break;
    }
    case livekit::SignalRequest::kPingReq: {
      livekit::SignalResponse pong;
      // The client's own timestamp is echoed, which lets it work out the round trip without
      // comparing clocks.
      pong.mutable_pong_resp()->set_last_ping_timestamp(request.ping_req().timestamp());
      pong.mutable_pong_resp()->set_timestamp(clock_.nowMs());
      send(participant, pong);
      break;
    }
    case livekit::SignalRequest::kPing: {
      livekit::SignalResponse pong;
      pong.set_pong(request.ping());
      send(participant, pong);
      break;
    }
    case livekit::SignalRequest::kSyncState:
      takeSync(room, participant, request.sync_state());
      break;
    default:
      break;  // what the loopback SFU does not serve is ignored, as a real one ignores the unknown
  }
}

void Sfu::publisherOffer(Room& room, Participant& participant, const QString& sdp,
                         const QMap<QString, QString>& midToCid) {
  QCoro::connect(answerPublisher(room.name, participant.sid, sdp, midToCid), this, [] {});
}

// Parameters, not captures: the frame keeps them across the waits.
QCoro::Task<void> Sfu::answerPublisher(QString roomName, QString sid, QString sdp, QMap<QString, QString> midToCid) {
  // Becomes null if the server object is destroyed during a wait. It is tested after waiting,
  // before any member is used.
  QPointer<Sfu> self(this);
  Room* current = roomOf(roomName);
  Participant* p = current ? current->find(sid) : nullptr;
  if (!p) co_return;
  auto wait = p->publisherTurns.wait();
  // Offers of one participant take turns. The turn is held until the coroutine ends, so it covers
  // the answer and the announcement as well as the track changes.
  const SerialGate::Turn turn = co_await std::move(wait);
  if (!self) co_return;
  current = roomOf(roomName);
  p = current ? current->find(sid) : nullptr;
  if (!p) co_return;
  // The tracks this offer carries, by the cid its sender gave each section; a section gone
  // inactive ends its track.
  QStringList ended;
  for (const callmedia::SdpSection& section : callmedia::sdpSections(sdp)) {
    // A mid missing from the client's map falls back on the track id written in the section
    // itself.
    const QString cid = midToCid.value(section.mid, section.trackId);
    if (section.direction == QLatin1String("inactive")) {
      for (const Track& track : p->tracks) {
        // Matches the mid stored by an earlier offer. The sids are collected first and the tracks
        // erased after the loop, so the list does not change while it is being walked.
        if (track.info.mid() == section.mid.toStdString()) ended.append(QString::fromStdString(track.info.sid()));
      }
      continue;
    }
    for (Track& track : p->tracks) {
      // Without the empty test, a section with no id at all would match a track that was added
      // without a cid.
      if (track.cid != cid || cid.isEmpty()) continue;
      track.info.set_mid(section.mid.toStdString());
      track.info.set_mime_type(mimeOf(section).toStdString());
      current->media->setTrackSection(p->sid, QString::fromStdString(track.info.sid()), section);
    }
  }
  for (const QString& trackSid : ended) {
    current->media->removeTrack(trackSid);
    std::erase_if(p->tracks, [&](const Track& track) { return track.info.sid() == trackSid.toStdString(); });
    livekit::SignalResponse gone;
    gone.mutable_track_unpublished()->set_track_sid(trackSid.toStdString());
    send(*p, gone);
  }
  if (!ended.isEmpty()) {
    ++p->version;
    // The publisher is left out because it has just received a track_unpublished message for each
    // ended track.
    broadcastUpdate(*current, *p, p);
  }
  callmedia::WebrtcPeer* peer = current->media->publisher(sid);
  QString answer;
  // On failure no answer is sent and nothing is announced. Tracks already given a section stay
  // unannounced, so a later offer that succeeds can still announce them.
  try {
    co_await peer->setRemoteDescription(SdpType::offer, sdp);
    answer = co_await peer->createAnswer();
  } catch (const std::exception& e) {
    if (self) log::debug(QStringLiteral("the SFU could not answer an offer: ") + QString::fromUtf8(e.what()));
    co_return;
  }
  if (!self) co_return;
  current = roomOf(roomName);
  p = current ? current->find(sid) : nullptr;
  if (!p) co_return;
  livekit::SignalResponse reply;
  reply.mutable_answer()->set_type("answer");
  reply.mutable_answer()->set_sdp(answer.toStdString());
  send(*p, reply);
  // Tracks now carried are announced and handed to everyone who subscribes automatically.
  QStringList fresh;
  for (Track& track : p->tracks) {
    const QString trackSid = QString::fromStdString(track.info.sid());
    // Announces each track once, and only if it has a section. If two tracks were added and this
    // offer carries one, only that one is fresh and the other waits for a later offer.
    if (!track.announced && current->media->hasSection(trackSid)) {
      track.announced = true;
      fresh.append(trackSid);
    }
  }
  if (fresh.isEmpty()) co_return;
  ++p->version;
  broadcastUpdate(*current, *p);
  for (auto& other : current->participants) {
    if (other.get() == p || !other->autoSubscribe) continue;
    for (const QString& trackSid : fresh) subscribe(*current, *other, trackSid, true);
  }
}

QCoro::Task<void> Sfu::takeAnswer(QString roomName, QString sid, QString sdp) {
  QPointer<Sfu> self(this);
  Room* room = roomOf(roomName);
  callmedia::WebrtcPeer* peer = room ? room->media->subscriber(sid) : nullptr;
  if (!peer) co_return;
  try {
    co_await peer->setRemoteDescription(SdpType::answer, sdp);
  } catch (const std::exception& e) {
    if (!self) co_return;
    log::debug(QStringLiteral("the SFU could not take an answer: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  Room* current = roomOf(roomName);
  Participant* p = current ? current->find(sid) : nullptr;
  if (!p) co_return;
  p->offering = false;
  // Whatever changed while the offer was outstanding is now covered by one new offer.
  if (p->offerAgain) {
    p->offerAgain = false;
    renegotiate(*current, *p);
  }
}

void Sfu::subscribe(Room& room, Participant& subscriber, const QString& trackSid, bool subscribed) {
  // Unsubscribing forgets the wish and stops the media, without making a new offer.
  if (!subscribed) {
    subscriber.subscriptions.remove(trackSid);
    room.media->stopForwarding(trackSid, subscriber.sid);
    return;
  }
  // The wish is recorded even if the track cannot be forwarded yet. In that case nothing is
  // offered, and for automatic subscribers answerPublisher calls again once the track is
  // announced.
  subscriber.subscriptions.insert(trackSid);
  // Asked before forward, which may change the answer. A repeated subscribe then ends early, with
  // no new offer and no second notice to the publisher.
  const bool already = room.media->forwards(trackSid, subscriber.sid);
  if (!room.media->forward(trackSid, subscriber.sid, offerForm_.redundancy)) {
    log::debug(QStringLiteral("the SFU holds %1 for %2 until it is carried").arg(trackSid, subscriber.identity));
    return;
  }
  log::debug(QStringLiteral("the SFU forwards %1 to %2").arg(trackSid, subscriber.identity));
  if (already) return;
  renegotiate(room, subscriber);
  // Its publisher hears of the first subscriber, as LiveKit's clients expect for buffered audio.
  for (auto& publisher : room.participants) {
    for (Track& track : publisher->tracks) {
      if (QString::fromStdString(track.info.sid()) != trackSid || track.subscribedOnce) continue;
      // The flag is never cleared here, so the publisher is told once per track, even if every
      // subscriber leaves and another comes later.
      track.subscribedOnce = true;
      livekit::SignalResponse first;
      first.mutable_track_subscribed()->set_track_sid(trackSid.toStdString());
      send(*publisher, first);
    }
  }
}

void Sfu::renegotiate(Room& room, Participant& subscriber) {
  // Only one offer is outstanding per subscriber. If three tracks are subscribed while one is
  // unanswered, the flag is set three times but takeAnswer makes a single new offer.
  if (subscriber.offering) {
    subscriber.offerAgain = true;
    return;
  }
  subscriber.offering = true;
  const QString roomName = room.name;
  const QString sid = subscriber.sid;
  // Taken only when an offer really starts. A restart requested during an outstanding offer
  // returns above with the flag still set, and the next offer picks it up.
  const bool iceRestart = std::exchange(subscriber.iceRestart, false);
  QCoro::connect(offerSubscriber(roomName, sid, iceRestart), this, [] {});
}

QCoro::Task<void> Sfu::offerSubscriber(QString roomName, QString sid, bool iceRestart) {
  // The SFU may go while webrtcbin makes the offer.
  QPointer<Sfu> self(this);
  Room* current = roomOf(roomName);
  callmedia::WebrtcPeer* peer = current ? current->media->subscriber(sid) : nullptr;
  if (!peer) co_return;
  QString offer;
  try {
    offer = co_await peer->createOffer(iceRestart);
  } catch (const std::exception& e) {
    if (!self) co_return;
    log::debug(QStringLiteral("the SFU could not make an offer: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  current = roomOf(roomName);
  Participant* p = current ? current->find(sid) : nullptr;
  if (!p) co_return;
  // No offer means no answer will come to clear the flag, so it is cleared here. Otherwise every
  // later renegotiate would only set offerAgain and wait.
  if (offer.isEmpty()) {
    p->offering = false;
    co_return;
  }
  // Each forwarded section under LiveKit's msid, the publisher's and the track's sid.
  const QMap<QString, QString> mids = current->media->subscriberMids(sid, offer);
  // Keyed by mid, holding stream id and track id. A mid whose track has left the room in the
  // meantime gets no entry.
  QMap<QString, std::pair<QString, QString>> named;
  for (auto it = mids.cbegin(); it != mids.cend(); ++it) {
    for (const auto& publisher : current->participants) {
      for (const Track& track : publisher->tracks) {
        if (QString::fromStdString(track.info.sid()) == it.value())
          named.insert(it.key(), {callmedia::liveKitStreamId(publisher->sid, it.value()), it.value()});
      }
    }
  }
  offer = callmedia::withTrackIds(offer, named);
  // Only the text sent to the client is rewritten; the changed offer is not handed back to the
  // peer.
  if (offerForm_.redundancy) offer = withRedFirstInAudio(offer);
  livekit::SignalResponse message;
  message.mutable_offer()->set_type("offer");
  message.mutable_offer()->set_sdp(offer.toStdString());
  if (offerForm_.midMap) {
    for (auto it = mids.cbegin(); it != mids.cend(); ++it) {
      (*message.mutable_offer()->mutable_mid_to_track_id())[it.key().toStdString()] = it.value().toStdString();
    }
  }
  send(*p, message);
}

// Removes a participant for good. It must be in this room's list, since the search result below is
// used directly, and callers must not use the reference afterwards.
void Sfu::leave(Room& room, Participant& participant, int reason, bool tellOthers) {
  livekit::SignalResponse goodbye;
  goodbye.mutable_leave()->set_reason(livekit::DisconnectReason(reason));
  goodbye.mutable_leave()->set_action(livekit::LeaveRequest::DISCONNECT);
  // Goes out before the socket is closed, and not to a client that left by itself.
  if (reason != livekit::CLIENT_INITIATED) send(participant, goodbye);
  if (participant.socket) {
    // Keeps the close from reaching dropSocket, which would start a resume window for a
    // participant that is being removed.
    participant.socket->disconnect(this);
    participant.socket->close();
    participant.socket->deleteLater();
  }
  const QString sid = participant.sid;
  for (const Track& track : participant.tracks) {
    room.media->removeTrack(QString::fromStdString(track.info.sid()));
  }
  // With the flag set, a participant removed by the server keeps its media connections; for any
  // other reason they are taken down.
  if (!keepForwardingToRemoved_ || reason != livekit::PARTICIPANT_REMOVED) room.media->removeParticipant(sid);
  auto found =
      std::find_if(room.participants.begin(), room.participants.end(), [&](const auto& p) { return p->sid == sid; });
  // Ownership moves to a local, so the object survives its removal from the list and can still
  // supply the info for the update below.
  std::unique_ptr<Participant> gone = std::move(*found);
  room.participants.erase(found);
  if (tellOthers) {
    livekit::SignalResponse update;
    auto* info = update.mutable_update()->add_participants();
    *info = gone->info(livekit::ParticipantInfo::DISCONNECTED);
    info->clear_tracks();
    info->set_disconnect_reason(livekit::DisconnectReason(reason));
    for (auto& p : room.participants) send(*p, update);
    sendRoomUpdate(room);
  }
  emit publicationsChanged(room.name);
}

void Sfu::dropSocket(QWebSocket* socket, const QString& why) {
  Room* room = nullptr;
  Participant* participant = participantOf(socket, &room);
  // Comes first because close and abort can raise disconnected, which would enter this method
  // again for the same socket.
  socket->disconnect(this);
  if (!why.isEmpty()) {
    socket->close(QWebSocketProtocol::CloseCodeProtocolError, why);
  } else {
    socket->abort();
  }
  // Deletion is deferred, as this often runs inside one of the socket's own signals.
  socket->deleteLater();
  if (!participant) return;
  // The participant may come back within the window and resume its session.
  participant->socket = nullptr;
  participant->departure.start(kResumeWindowMs);
}

void Sfu::updateSpeakers() {
  // Empty rooms go here, outside every handler that may still hold one.
  for (auto it = rooms_.begin(); it != rooms_.end();) {
    // erase returns the next iterator, so the walk continues past the removed room.
    // keepForwardingToRemoved_ keeps empty rooms as well, since their media may still be
    // forwarding.
    it = it->second->participants.empty() && !keepForwardingToRemoved_ ? rooms_.erase(it) : std::next(it);
  }
  for (auto& [name, room] : rooms_) {
    QStringList speaking;
    QHash<QString, int> levels;
    for (auto& p : room->participants) {
      for (const Track& track : p->tracks) {
        if (track.info.type() != livekit::AUDIO || track.info.muted()) continue;
        const auto level = room->media->recentLevel(QString::fromStdString(track.info.sid()), kLevelMaxAgeMs);
        // Levels are in -dBov, so a smaller number is louder: 30 counts as speaking, 50 and 60 do
        // not.
        if (level && *level < kSpeakingLevel) {
          speaking.append(p->sid);
          levels.insert(p->sid, *level);
        }
      }
    }
    // Only a change in who is speaking is sent; a change of loudness alone is not.
    if (speaking == room->speakers) continue;
    livekit::SignalResponse changed;
    for (const QString& sid : speaking) {
      auto* speaker = changed.mutable_speakers_changed()->add_speakers();
      speaker->set_sid(sid.toStdString());
      // Turns the level into 0 to 1 with louder as higher: 0 gives 1.0, 30 gives about 0.76.
      speaker->set_level(1.0f - float(levels.value(sid)) / 127.0f);
      speaker->set_active(true);
    }
    // Those who were speaking at the last change and no longer are must be reported as inactive,
    // as the message carries changes and not the full list.
    for (const QString& sid : room->speakers) {
      if (speaking.contains(sid)) continue;
      auto* speaker = changed.mutable_speakers_changed()->add_speakers();
      speaker->set_sid(sid.toStdString());
      speaker->set_active(false);
    }
    room->speakers = speaking;
    for (auto& p : room->participants) send(*p, changed);
  }
}

}  // namespace ravok::devservice
