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
#include "livekit/signal.pb.h"
#include "sfu_token.h"

namespace ravok::devservice {

using calls::media::SdpType;

namespace {

constexpr qint64 kMaxMessageBytes = 1024 * 1024;
constexpr int kResumeWindowMs = 10000;
constexpr int kSpeakingLevel = 50;  // -dBov; louder than this counts as speaking
constexpr qint64 kLevelMaxAgeMs = 300;

QString candidateJson(int mline, const QString& candidate) {
  return QString::fromUtf8(
      QJsonDocument(QJsonObject{{"candidate", candidate}, {"sdpMLineIndex", mline}, {"sdpMid", QString::number(mline)}})
          .toJson(QJsonDocument::Compact));
}

QString mimeOf(const callmedia::SdpSection& section) {
  return section.kind + QLatin1Char('/') +
         (section.codec == QLatin1String("OPUS") ? QStringLiteral("opus") : section.codec);
}

}  // namespace

struct Sfu::Track {
  QString cid;
  livekit::TrackInfo info;
  bool announced = false;
  std::optional<SfuTrackDeclaration> declared;  // what the others are told instead

  livekit::TrackInfo shown() const {
    livekit::TrackInfo out = info;
    if (!declared) return out;
    if (declared->encrypted)
      out.set_encryption(*declared->encrypted ? livekit::Encryption::GCM : livekit::Encryption::NONE);
    if (declared->mimeType) {
      out.set_mime_type(declared->mimeType->toStdString());
      out.clear_codecs();
    }
    return out;
  }
};

struct Sfu::Participant {
  QString sid;
  QString identity;
  QPointer<QWebSocket> socket;
  QMap<QString, QString> attributes;
  std::vector<Track> tracks;
  bool autoSubscribe = true;
  QSet<QString> subscriptions;
  bool offering = false;
  bool offerAgain = false;
  bool iceRestart = false;
  SerialGate publisherTurns;
  QTimer departure;
  qint64 joinedAt = 0;
  quint32 version = 0;

  livekit::ParticipantInfo info(livekit::ParticipantInfo::State state = livekit::ParticipantInfo::ACTIVE) const {
    livekit::ParticipantInfo out;
    out.set_sid(sid.toStdString());
    out.set_identity(identity.toStdString());
    out.set_state(state);
    out.set_joined_at(joinedAt / 1000);
    out.set_joined_at_ms(joinedAt);
    out.set_version(version);
    out.set_is_publisher(!tracks.empty());
    out.mutable_permission()->set_can_publish(true);
    out.mutable_permission()->set_can_subscribe(true);
    out.mutable_permission()->set_can_update_metadata(true);
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
      (*out.mutable_attributes())[it.key().toStdString()] = it.value().toStdString();
    }
    for (const Track& track : tracks) {
      if (track.announced) *out.add_tracks() = track.shown();
    }
    return out;
  }
};

struct Sfu::Room {
  QString name;
  QString sid;
  std::unique_ptr<SfuMedia> media;
  std::vector<std::unique_ptr<Participant>> participants;  // in the order they joined
  QStringList speakers;                                    // participant sids

  Participant* find(const QString& sid) {
    for (auto& p : participants) {
      if (p->sid == sid) return p.get();
    }
    return nullptr;
  }
  Participant* findIdentity(const QString& identity) {
    for (auto& p : participants) {
      if (p->identity == identity) return p.get();
    }
    return nullptr;
  }
};

Sfu::Sfu(Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), server_(QStringLiteral("ravok-sfu"), QWebSocketServer::NonSecureMode) {
  secret_ = QByteArray(32, Qt::Uninitialized);
  randombytes_buf(secret_.data(), size_t(secret_.size()));
  connect(&server_, &QWebSocketServer::newConnection, this, &Sfu::onConnection);
  connect(&speakerTimer_, &QTimer::timeout, this, &Sfu::updateSpeakers);
  speakerTimer_.start(100);
}

Sfu::~Sfu() {
  for (auto& [name, room] : rooms_) {
    for (auto& p : room->participants) {
      if (p->socket) {
        p->socket->disconnect(this);
        p->socket->abort();
      }
    }
  }
  rooms_.clear();
}

QString Sfu::signToken(const QString& identity, const QString& room, qint64 expiresAtMs) const {
  return signSfuToken(secret_, SfuGrant{identity, room, expiresAtMs}, clock_.nowMs());
}

std::optional<QString> Sfu::refusal(const QString& token) const {
  const auto checked = verifySfuToken(secret_, token, clock_.nowMs());
  if (const auto* why = std::get_if<QString>(&checked)) return *why;
  return std::nullopt;
}

void Sfu::adopt(QTcpSocket* socket) { server_.handleConnection(socket); }

int Sfu::occupancy(const QString& room) const {
  const Room* found = roomOf(room);
  return found ? int(found->participants.size()) : 0;
}

Sfu::Room* Sfu::roomOf(const QString& name) const {
  const auto found = rooms_.find(name);
  return found == rooms_.end() ? nullptr : found->second.get();
}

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
      verifySfuToken(secret_, query.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded), clock_.nowMs());
  if (const auto* why = std::get_if<QString>(&checked)) {
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, *why);
    socket->deleteLater();
    return;
  }
  const SfuGrant grant = std::get<SfuGrant>(checked);
  connect(socket, &QWebSocket::binaryMessageReceived, this,
          [this, socket](const QByteArray& bytes) { onMessage(socket, bytes); });
  connect(socket, &QWebSocket::textMessageReceived, this,
          [this, socket] { dropSocket(socket, QStringLiteral("malformed signal message")); });
  connect(socket, &QWebSocket::disconnected, this, [this, socket] { dropSocket(socket, QString()); });

  auto& slot = rooms_[grant.room];
  if (!slot) {
    slot = std::make_unique<Room>();
    slot->name = grant.room;
    slot->sid = QStringLiteral("RM_%1").arg(nextSid_++);
    slot->media = std::make_unique<SfuMedia>(grant.room);
    if (tap_) slot->media->setTap(tap_);
  }
  Room& room = *slot;

  // A resume: the same identity asks for its session back.
  if (query.queryItemValue(QStringLiteral("reconnect")) == QLatin1String("1")) {
    Participant* resumed = room.find(query.queryItemValue(QStringLiteral("sid")));
    if (resumed && resumed->identity == grant.identity) {
      if (resumed->socket && resumed->socket != socket) {
        resumed->socket->disconnect(this);
        resumed->socket->abort();
        resumed->socket->deleteLater();
      }
      resumed->socket = socket;
      resumed->departure.stop();
      livekit::SignalResponse reply;
      reply.mutable_reconnect();
      send(*resumed, reply);
      resumed->iceRestart = true;
      renegotiate(room, *resumed);
      return;
    }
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

  if (Participant* earlier = room.findIdentity(grant.identity))
    leave(room, *earlier, livekit::DUPLICATE_IDENTITY, true);

  auto made = std::make_unique<Participant>();
  Participant& participant = *made;
  participant.sid = QStringLiteral("PA_%1").arg(nextSid_++);
  participant.identity = grant.identity;
  participant.socket = socket;
  participant.autoSubscribe = query.queryItemValue(QStringLiteral("auto_subscribe")) != QLatin1String("0");
  participant.joinedAt = clock_.nowMs();
  participant.departure.setSingleShot(true);
  const QString roomName = room.name;
  const QString sid = participant.sid;
  connect(&participant.departure, &QTimer::timeout, this, [this, roomName, sid] {
    Room* current = roomOf(roomName);
    Participant* gone = current ? current->find(sid) : nullptr;
    if (gone) leave(*current, *gone, livekit::CLIENT_INITIATED, true);
  });
  room.participants.push_back(std::move(made));
  room.media->addParticipant(participant.sid);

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
    connect(peer, &callmedia::WebrtcPeer::iceCandidate, this,
            [this, roomName, sid, target](int mline, const QString& candidate) {
              Room* current = roomOf(roomName);
              Participant* p = current ? current->find(sid) : nullptr;
              if (!p) return;
              livekit::SignalResponse trickle;
              trickle.mutable_trickle()->set_candidateinit(candidateJson(mline, candidate).toStdString());
              trickle.mutable_trickle()->set_target(target);
              send(*p, trickle);
            });
  }

  livekit::SignalResponse joined;
  livekit::JoinResponse* reply = joined.mutable_join();
  reply->mutable_room()->set_sid(room.sid.toStdString());
  reply->mutable_room()->set_name(room.name.toStdString());
  reply->mutable_room()->set_num_participants(uint32_t(room.participants.size()));
  *reply->mutable_participant() = participant.info();
  for (const auto& other : room.participants) {
    if (other.get() != &participant) *reply->add_other_participants() = other->info();
  }
  reply->set_subscriber_primary(true);
  reply->set_server_version("ravok-loopback");
  reply->set_ping_interval(5);
  reply->set_ping_timeout(15);
  send(participant, joined);
  broadcastUpdate(room, participant, &participant);
  if (participant.autoSubscribe) {
    for (const auto& other : room.participants) {
      if (other.get() == &participant) continue;
      for (const Track& track : other->tracks) {
        if (track.announced) subscribe(room, participant, QString::fromStdString(track.info.sid()), true);
      }
    }
  }
}

void Sfu::onMessage(QWebSocket* socket, const QByteArray& bytes) {
  Room* room = nullptr;
  Participant* participant = participantOf(socket, &room);
  if (!participant) return;
  livekit::SignalRequest request;
  if (!request.ParseFromArray(bytes.constData(), int(bytes.size())) ||
      request.message_case() == livekit::SignalRequest::MESSAGE_NOT_SET) {
    dropSocket(socket, QStringLiteral("malformed signal message"));
    return;
  }
  handle(*room, *participant, request);
}

void Sfu::send(Participant& participant, const livekit::SignalResponse& response) {
  if (!participant.socket) return;
  std::string bytes;
  response.SerializeToString(&bytes);
  participant.socket->sendBinaryMessage(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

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
    if (p->identity.section(QLatin1Char(':'), 0, 0) != userId) continue;
    for (const Track& track : p->tracks) {
      if (!track.announced) continue;
      const QString sid = QString::fromStdString(track.info.sid());
      if (track.info.source() == livekit::TrackSource::MICROPHONE) out.microphones.append(sid);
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
      QCoro::connect(takeAnswer(room.name, participant.sid, QString::fromStdString(request.answer().sdp())), this,
                     [] {});
      break;
    }
    case livekit::SignalRequest::kTrickle: {
      const QJsonObject init =
          QJsonDocument::fromJson(QByteArray::fromStdString(request.trickle().candidateinit())).object();
      callmedia::WebrtcPeer* peer = request.trickle().target() == livekit::PUBLISHER
                                        ? room.media->publisher(participant.sid)
                                        : room.media->subscriber(participant.sid);
      const QString candidate = init.value(QStringLiteral("candidate")).toString();
      if (peer && !candidate.isEmpty()) {
        peer->addIceCandidate(init.value(QStringLiteral("sdpMLineIndex")).toInt(), candidate);
      }
      break;
    }
    case livekit::SignalRequest::kAddTrack: {
      const livekit::AddTrackRequest& add = request.add_track();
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
      livekit::SignalResponse published;
      published.mutable_track_published()->set_cid(add.cid());
      *published.mutable_track_published()->mutable_track() = track.info;
      participant.tracks.push_back(std::move(track));
      send(participant, published);
      break;
    }
    case livekit::SignalRequest::kMute: {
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
        if (!request.track_setting().disabled()) room.media->requestKeyframe(trackSid);
      }
      break;
    }
    case livekit::SignalRequest::kLeave:
      leave(room, participant, livekit::CLIENT_INITIATED, true);
      break;
    case livekit::SignalRequest::kUpdateMetadata: {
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
  Room* current = roomOf(roomName);
  Participant* p = current ? current->find(sid) : nullptr;
  if (!p) co_return;
  auto wait = p->publisherTurns.wait();
  const SerialGate::Turn turn = co_await std::move(wait);
  current = roomOf(roomName);
  p = current ? current->find(sid) : nullptr;
  if (!p) co_return;
  // The tracks this offer carries, by the cid its sender gave each section; a section gone
  // inactive ends its track.
  QStringList ended;
  for (const callmedia::SdpSection& section : callmedia::sdpSections(sdp)) {
    const QString cid = midToCid.value(section.mid, section.trackId);
    if (section.direction == QLatin1String("inactive")) {
      for (const Track& track : p->tracks) {
        if (track.info.mid() == section.mid.toStdString()) ended.append(QString::fromStdString(track.info.sid()));
      }
      continue;
    }
    for (Track& track : p->tracks) {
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
    broadcastUpdate(*current, *p, p);
  }
  callmedia::WebrtcPeer* peer = current->media->publisher(sid);
  QString answer;
  try {
    co_await peer->setRemoteDescription(SdpType::offer, sdp);
    answer = co_await peer->createAnswer();
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("the SFU could not answer an offer: ") + QString::fromUtf8(e.what()));
    co_return;
  }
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
  Room* room = roomOf(roomName);
  callmedia::WebrtcPeer* peer = room ? room->media->subscriber(sid) : nullptr;
  if (!peer) co_return;
  try {
    co_await peer->setRemoteDescription(SdpType::answer, sdp);
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("the SFU could not take an answer: ") + QString::fromUtf8(e.what()));
  }
  Room* current = roomOf(roomName);
  Participant* p = current ? current->find(sid) : nullptr;
  if (!p) co_return;
  p->offering = false;
  if (p->offerAgain) {
    p->offerAgain = false;
    renegotiate(*current, *p);
  }
}

void Sfu::subscribe(Room& room, Participant& subscriber, const QString& trackSid, bool subscribed) {
  if (!subscribed) {
    subscriber.subscriptions.remove(trackSid);
    room.media->stopForwarding(trackSid, subscriber.sid);
    return;
  }
  subscriber.subscriptions.insert(trackSid);
  const bool already = room.media->forwards(trackSid, subscriber.sid);
  if (!room.media->forward(trackSid, subscriber.sid)) {
    log::debug(QStringLiteral("the SFU holds %1 for %2 until it is carried").arg(trackSid, subscriber.identity));
    return;
  }
  log::debug(QStringLiteral("the SFU forwards %1 to %2").arg(trackSid, subscriber.identity));
  if (!already) renegotiate(room, subscriber);
}

void Sfu::renegotiate(Room& room, Participant& subscriber) {
  if (subscriber.offering) {
    subscriber.offerAgain = true;
    return;
  }
  subscriber.offering = true;
  const QString roomName = room.name;
  const QString sid = subscriber.sid;
  const bool iceRestart = std::exchange(subscriber.iceRestart, false);
  QCoro::connect(offerSubscriber(roomName, sid, iceRestart), this, [] {});
}

QCoro::Task<void> Sfu::offerSubscriber(QString roomName, QString sid, bool iceRestart) {
  Room* current = roomOf(roomName);
  callmedia::WebrtcPeer* peer = current ? current->media->subscriber(sid) : nullptr;
  if (!peer) co_return;
  QString offer;
  try {
    offer = co_await peer->createOffer(iceRestart);
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("the SFU could not make an offer: ") + QString::fromUtf8(e.what()));
  }
  current = roomOf(roomName);
  Participant* p = current ? current->find(sid) : nullptr;
  if (!p) co_return;
  if (offer.isEmpty()) {
    p->offering = false;
    co_return;
  }
  livekit::SignalResponse message;
  message.mutable_offer()->set_type("offer");
  message.mutable_offer()->set_sdp(offer.toStdString());
  const QMap<QString, QString> mids = current->media->subscriberMids(sid, offer);
  for (auto it = mids.cbegin(); it != mids.cend(); ++it) {
    (*message.mutable_offer()->mutable_mid_to_track_id())[it.key().toStdString()] = it.value().toStdString();
  }
  send(*p, message);
}

void Sfu::leave(Room& room, Participant& participant, int reason, bool tellOthers) {
  livekit::SignalResponse goodbye;
  goodbye.mutable_leave()->set_reason(livekit::DisconnectReason(reason));
  goodbye.mutable_leave()->set_action(livekit::LeaveRequest::DISCONNECT);
  if (reason != livekit::CLIENT_INITIATED) send(participant, goodbye);
  if (participant.socket) {
    participant.socket->disconnect(this);
    participant.socket->close();
    participant.socket->deleteLater();
  }
  const QString sid = participant.sid;
  for (const Track& track : participant.tracks) {
    room.media->removeTrack(QString::fromStdString(track.info.sid()));
  }
  if (!keepForwardingToRemoved_ || reason != livekit::PARTICIPANT_REMOVED) room.media->removeParticipant(sid);
  auto found =
      std::find_if(room.participants.begin(), room.participants.end(), [&](const auto& p) { return p->sid == sid; });
  std::unique_ptr<Participant> gone = std::move(*found);
  room.participants.erase(found);
  if (tellOthers) {
    livekit::SignalResponse update;
    auto* info = update.mutable_update()->add_participants();
    *info = gone->info(livekit::ParticipantInfo::DISCONNECTED);
    info->clear_tracks();
    info->set_disconnect_reason(livekit::DisconnectReason(reason));
    for (auto& p : room.participants) send(*p, update);
  }
  emit publicationsChanged(room.name);
}

void Sfu::dropSocket(QWebSocket* socket, const QString& why) {
  Room* room = nullptr;
  Participant* participant = participantOf(socket, &room);
  socket->disconnect(this);
  if (!why.isEmpty()) {
    socket->close(QWebSocketProtocol::CloseCodeProtocolError, why);
  } else {
    socket->abort();
  }
  socket->deleteLater();
  if (!participant) return;
  // The participant may come back within the window and resume its session.
  participant->socket = nullptr;
  participant->departure.start(kResumeWindowMs);
}

void Sfu::updateSpeakers() {
  // Empty rooms go here, outside every handler that may still hold one.
  for (auto it = rooms_.begin(); it != rooms_.end();) {
    it = it->second->participants.empty() && !keepForwardingToRemoved_ ? rooms_.erase(it) : std::next(it);
  }
  for (auto& [name, room] : rooms_) {
    QStringList speaking;
    QHash<QString, int> levels;
    for (auto& p : room->participants) {
      for (const Track& track : p->tracks) {
        if (track.info.type() != livekit::AUDIO || track.info.muted()) continue;
        const auto level = room->media->recentLevel(QString::fromStdString(track.info.sid()), kLevelMaxAgeMs);
        if (level && *level < kSpeakingLevel) {
          speaking.append(p->sid);
          levels.insert(p->sid, *level);
        }
      }
    }
    if (speaking == room->speakers) continue;
    livekit::SignalResponse changed;
    for (const QString& sid : speaking) {
      auto* speaker = changed.mutable_speakers_changed()->add_speakers();
      speaker->set_sid(sid.toStdString());
      speaker->set_level(1.0f - float(levels.value(sid)) / 127.0f);
      speaker->set_active(true);
    }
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

QStringList Sfu::identitiesIn(const QString& room) const {
  QStringList identities;
  if (const Room* found = roomOf(room)) {
    for (const auto& p : found->participants) identities.append(p->identity);
  }
  return identities;
}

QString Sfu::trackSidOf(const QString& room, const QString& identity, const QString& kind) const {
  Room* found = roomOf(room);
  Participant* p = found ? found->findIdentity(identity) : nullptr;
  if (!p) return {};
  for (const Track& track : p->tracks) {
    const bool audio = track.info.type() == livekit::AUDIO;
    if (audio == (kind == QLatin1String("audio"))) return QString::fromStdString(track.info.sid());
  }
  return {};
}

quint64 Sfu::forwardedPackets(const QString& room, const QString& publisher, const QString& kind,
                              const QString& subscriber) const {
  Room* found = roomOf(room);
  Participant* to = found ? found->findIdentity(subscriber) : nullptr;
  const QString track = trackSidOf(room, publisher, kind);
  return to && !track.isEmpty() ? found->media->forwardedPackets(track, to->sid) : 0;
}

void Sfu::removeParticipant(const QString& room, const QString& identity) {
  Room* found = roomOf(room);
  if (Participant* p = found ? found->findIdentity(identity) : nullptr)
    leave(*found, *p, livekit::PARTICIPANT_REMOVED, true);
}

void Sfu::deleteRoom(const QString& room) {
  Room* found = roomOf(room);
  if (!found) return;
  while (!found->participants.empty()) {
    leave(*found, *found->participants.front(), livekit::ROOM_DELETED, false);
    found = roomOf(room);
    if (!found) return;
  }
  rooms_.erase(room);
}

void Sfu::cutConnection(const QString& room, const QString& identity) {
  Room* found = roomOf(room);
  Participant* p = found ? found->findIdentity(identity) : nullptr;
  if (p && p->socket) dropSocket(p->socket, QString());
}

void Sfu::forgetParticipant(const QString& room, const QString& identity) {
  Room* found = roomOf(room);
  // A leave the participant itself asked for is the one that sends it no word.
  if (Participant* p = found ? found->findIdentity(identity) : nullptr)
    leave(*found, *p, livekit::CLIENT_INITIATED, true);
}

SfuMistreated Sfu::setHostility(const QString& room, const QString& trackSid, SfuHostility hostility) {
  Room* found = roomOf(room);
  return found ? found->media->setHostility(trackSid, hostility) : SfuMistreated{};
}

void Sfu::redeclareTrack(const QString& room, const QString& trackSid, std::optional<SfuTrackDeclaration> declaration) {
  Room* found = roomOf(room);
  if (!found) return;
  for (auto& p : found->participants) {
    for (Track& track : p->tracks) {
      if (QString::fromStdString(track.info.sid()) != trackSid) continue;
      track.declared = std::move(declaration);
      ++p->version;
      broadcastUpdate(*found, *p, p.get());
      return;
    }
  }
}

int Sfu::keyframeRequests(const QString& room, const QString& trackSid) const {
  Room* found = roomOf(room);
  return found ? found->media->keyframeRequests(trackSid) : 0;
}

SfuMistreated Sfu::mistreated(const QString& room, const QString& trackSid) const {
  Room* found = roomOf(room);
  return found ? found->media->mistreated(trackSid) : SfuMistreated{};
}

void Sfu::setTap(std::function<void(const QString&, const QByteArray&)> tap) {
  tap_ = std::move(tap);
  for (auto& [name, room] : rooms_) room->media->setTap(tap_);
}

}  // namespace ravok::devservice
