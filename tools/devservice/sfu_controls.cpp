// The loopback SFU's room updates (room, connection quality, refreshed tokens), what it takes of a
// client's sync state, and its test controls.

#include <algorithm>

#include "core/base/log.h"
#include "core/callmedia/sdp_sections.h"
#include "sfu.h"
#include "sfu_state.h"

namespace ravok::devservice {

using namespace sfu_detail;

void Sfu::sendRoomUpdate(Room& room) {
  // One message is built and sent to each participant in turn, so all of them see the same state
  // of the room.
  livekit::SignalResponse update;
  *update.mutable_room_update()->mutable_room() = room.info();
  for (auto& p : room.participants) send(*p, update);
}

void Sfu::sendQuality() {
  // Loopback is as good as a connection gets; every participant hears of everyone.
  for (auto& [name, room] : rooms_) {
    livekit::SignalResponse update;
    // The list is gathered once per room and sent whole, so a participant also finds its own sid
    // in it.
    for (const auto& p : room->participants) {
      auto* info = update.mutable_connection_quality()->add_updates();
      info->set_participant_sid(p->sid.toStdString());
      info->set_quality(livekit::ConnectionQuality::EXCELLENT);
      info->set_score(5.0f);
    }
    for (auto& p : room->participants) send(*p, update);
  }
}

// Works on a copy of the grant, so the participant's stored grant keeps its old expiry.
void Sfu::refreshToken(Participant& participant) {
  SfuGrant grant = participant.grant;
  // A refresh never shortens a grant: if it ends at 9000 and now plus the TTL is 5000, the token
  // keeps 9000; if now plus the TTL is 12000, it gets 12000.
  grant.expiresAtMs = std::max(grant.expiresAtMs, clock_.nowMs() + kRefreshedTokenTtlMs);
  livekit::SignalResponse refreshed;
  refreshed.set_refresh_token(signToken(grant.identity, grant.room, grant.expiresAtMs).toStdString());
  send(participant, refreshed);
}

void Sfu::takeSync(Room& room, Participant& participant, const livekit::SyncState& sync) {
  SfuSyncReport& report = participant.sync;
  // The count runs on while the lists below are replaced, so a test can tell a second sync state
  // from the first even when both say the same.
  ++report.count;
  report.subscribed.clear();
  report.published.clear();
  report.answerMids.clear();
  // Without the subscribe flag the listed sids are not taken as subscriptions: the report stays
  // empty and the loop at the end subscribes to nothing.
  if (sync.subscription().subscribe()) {
    for (const std::string& sid : sync.subscription().track_sids())
      report.subscribed.append(QString::fromStdString(sid));
  }
  for (const auto& published : sync.publish_tracks())
    report.published.append(QString::fromStdString(published.track().sid()));
  for (const callmedia::SdpSection& section : callmedia::sdpSections(QString::fromStdString(sync.answer().sdp()))) {
    report.answerMids.append(section.mid);
  }
  // What the client still subscribes to goes on (a server that lost the session restores it so).
  for (const QString& trackSid : report.subscribed) subscribe(room, participant, trackSid, true);
}

void Sfu::askToResume(const QString& roomName, const QString& identity) {
  Room* room = roomOf(roomName);
  Participant* p = room ? room->findIdentity(identity) : nullptr;
  // A participant whose connection is already down cannot be told anything, so nothing happens.
  if (!p || !p->socket) return;
  livekit::SignalResponse resume;
  resume.mutable_leave()->set_can_reconnect(true);
  resume.mutable_leave()->set_reason(livekit::DisconnectReason::MIGRATION);
  resume.mutable_leave()->set_action(livekit::LeaveRequest::RESUME);
  send(*p, resume);
  // The leave must be written out before the socket is dropped, or the client could lose its
  // connection without having been asked to resume.
  p->socket->flush();
  dropSocket(p->socket, QString());
}

SfuSyncReport Sfu::syncReport(const QString& roomName, const QString& identity) const {
  Room* room = roomOf(roomName);
  Participant* p = room ? room->findIdentity(identity) : nullptr;
  return p ? p->sync : SfuSyncReport{};
}

int Sfu::strayCandidates(const QString& roomName, const QString& identity) const {
  Room* room = roomOf(roomName);
  Participant* p = room ? room->findIdentity(identity) : nullptr;
  return p ? p->strays : 0;
}

QStringList Sfu::identitiesIn(const QString& room) const {
  QStringList identities;
  if (const Room* found = roomOf(room)) {
    for (const auto& p : found->participants) identities.append(p->identity);
  }
  return identities;
}

// Returns the first match in the order of the participant's tracks, or an empty string.
QString Sfu::trackSidOf(const QString& room, const QString& identity, const QString& kind) const {
  Room* found = roomOf(room);
  Participant* p = found ? found->findIdentity(identity) : nullptr;
  if (!p) return {};
  for (const Track& track : p->tracks) {
    const bool audio = track.info.type() == livekit::AUDIO;
    // Only "audio" is compared, so any other kind picks the first track that is not audio; a
    // camera and a shared screen are not told apart.
    if (audio == (kind == QLatin1String("audio"))) return QString::fromStdString(track.info.sid());
  }
  return {};
}

quint64 Sfu::forwardedPackets(const QString& room, const QString& publisher, const QString& kind,
                              const QString& subscriber) const {
  Room* found = roomOf(room);
  Participant* to = found ? found->findIdentity(subscriber) : nullptr;
  const QString track = trackSidOf(room, publisher, kind);
  // The media tables go by sid, hence the lookups. The count leaves out packets held back while
  // the link was paused. A non-null subscriber implies that the room was found.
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
  // The front participant leaves on each pass, so the loop relies on leave() taking it out of the
  // list.
  while (!found->participants.empty()) {
    leave(*found, *found->participants.front(), livekit::ROOM_DELETED, false);
    // Looked up again in case that leave erased the room, which would leave the old pointer
    // dangling.
    found = roomOf(room);
    if (!found) return;
  }
  rooms_.erase(room);
}

void Sfu::cutConnection(const QString& room, const QString& identity) {
  Room* found = roomOf(room);
  Participant* p = found ? found->findIdentity(identity) : nullptr;
  // No leave() here: the participant keeps its place in the room, which is what lets it resume.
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
  // The change also restarts the track's packet numbering: with dropEvery at 3, the third and
  // sixth packets after this call are dropped.
  return found ? found->media->setHostility(trackSid, hostility) : SfuMistreated{};
}

void Sfu::redeclareTrack(const QString& room, const QString& trackSid, std::optional<SfuTrackDeclaration> declaration) {
  Room* found = roomOf(room);
  if (!found) return;
  for (auto& p : found->participants) {
    for (Track& track : p->tracks) {
      if (QString::fromStdString(track.info.sid()) != trackSid) continue;
      // Moving out of the parameter inside the loop is sound only because the method returns after
      // the first match.
      track.declared = std::move(declaration);
      ++p->version;
      broadcastUpdate(*found, *p, p.get());
      return;
    }
  }
}

int Sfu::keyframeRequests(const QString& room, const QString& trackSid) const {
  Room* found = roomOf(room);
  // Coalesced requests count too: three within 200 ms, with none shortly before, add 3 here, while
  // the publisher is asked once at once and once more later. Requests before the publisher's
  // stream is linked are not counted.
  return found ? found->media->keyframeRequests(trackSid) : 0;
}

SfuMistreated Sfu::mistreated(const QString& room, const QString& trackSid) const {
  Room* found = roomOf(room);
  return found ? found->media->mistreated(trackSid) : SfuMistreated{};
}

void Sfu::setTap(std::function<void(const QString&, const QByteArray&)> tap) {
  tap_ = std::move(tap);
  // Passes the member, as the parameter was moved from; an empty function takes the tap away. Each
  // track swaps its tap under the lock its streaming thread holds while calling it, so a tap that
  // waits for the main thread could deadlock here.
  for (auto& [name, room] : rooms_) room->media->setTap(tap_);
}

}  // namespace ravok::devservice
