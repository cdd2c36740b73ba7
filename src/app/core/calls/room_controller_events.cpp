// The controller's room events: presence and remote shares, the reconnect window, the room's end
// and the own encryption check.

#include <QPointer>
#include <type_traits>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/calls/calls_log.h"
#include "core/calls/livekit_room_controller.h"

namespace ravok::calls {

using namespace media;
namespace e = media::room_events;

// Both handlers capture the controller bare, so these subscriptions must not outlast it.
void LiveKitRoomController::listenForRoomEvents(const std::shared_ptr<MediaRoom>& room) {
  roomEvents_ = room->events().listen([this](const RoomEvent& event) { onRoomEvent(event); });
  roomChanges_ = room->changes().listen([this](const RoomChanged&) { onRoomChanged(); });
}

void LiveKitRoomController::onRoomChanged() {
  refreshRemoteShares();
  refreshPresence();
  emit changed();
}

// Sorts the events by what they can change: tracks, presence, the reconnect window or the room's
// end. Event types not named here are ignored.
void LiveKitRoomController::onRoomEvent(const RoomEvent& event) {
  std::visit(
      [this](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, e::LocalTrackPublished>) {
          // The gate may have been set before there was a track to apply it to.
          applyTalkGate();
        } else if constexpr (std::is_same_v<T, e::TrackPublished>) {
          // Until the occupant kinds are known, no admission is decided here.
          if (occupantKinds_) admitPublication(*v.participant, v.publication, *occupantKinds_);
          refreshTracks();
        } else if constexpr (std::is_same_v<T, e::TrackSubscribed>) {
          onTrackSubscribed(v);
        } else if constexpr (std::is_same_v<T, e::TrackUnsubscribed> || std::is_same_v<T, e::TrackUnpublished> ||
                             std::is_same_v<T, e::ParticipantDisconnected> || std::is_same_v<T, e::TrackMuted> ||
                             std::is_same_v<T, e::TrackUnmuted>) {
          refreshTracks();
        } else if constexpr (std::is_same_v<T, e::ParticipantConnected>) {
          admitTracks();
          refreshPresence();
        } else if constexpr (std::is_same_v<T, e::ParticipantAttributesChanged> ||
                             std::is_same_v<T, e::ActiveSpeakersChanged>) {
          refreshPresence();
        } else if constexpr (std::is_same_v<T, e::ReconnectAttempt> || std::is_same_v<T, e::Resuming>) {
          openReconnectWindow();
        } else if constexpr (std::is_same_v<T, e::Reconnecting>) {
          openReconnectWindow();
          // Only this event marks the reconnect as full; a resume or an attempt opens the window
          // without it, and no restart is published afterwards.
          fullReconnectSeen_ = true;
        } else if constexpr (std::is_same_v<T, e::Reconnected>) {
          // Read before the window closes, because setReconnecting(false) clears the flag.
          const bool full = fullReconnectSeen_;
          closeReconnectWindow();
          admitTracks();
          refreshTracks();
          // The mark is repeated only if setDeafened has sent one before.
          if (deafenMarkSent_) tellDeafened();
          if (full) publishLater(roomRestarts_, std::monostate{});
        } else if constexpr (std::is_same_v<T, e::TrackCryptorState>) {
          onFrameCryptorState(v);
        } else if constexpr (std::is_same_v<T, e::Disconnected>) {
          onRoomDisconnected(v.reason);
        }
      },
      event);
}

void LiveKitRoomController::onTrackSubscribed(const e::TrackSubscribed& event) {
  const PublicationInfo info = event.publication->info();
  // A share's sound starts switched off (the user turns it on), and nothing is heard while deafened.
  const bool off = info.source == TrackSource::screenShareAudio || (deafened_ && info.kind == TrackKind::audio);
  if (off) runDetached(QStringLiteral("switching off a received sound"), event.publication->setEnabled(false));
  refreshTracks();
}

// Failed encryption, a missing key or an internal error on an own track is published as a lost
// connection. The other states need nothing here.
void LiveKitRoomController::onFrameCryptorState(const e::TrackCryptorState& event) {
  const bool own = event.local || (local_ && event.identity == local_->identity());
  if (!own) return;  // a remote track's state holds or releases that track alone (TrackCoverage)
  if (event.state != FrameCryptorState::encryptionFailed && event.state != FrameCryptorState::missingKey &&
      event.state != FrameCryptorState::internalError) {
    return;
  }
  log::debug(logCategory(),
             QStringLiteral("our track %1 can no longer be encrypted (%2); ending the room as media lost")
                 .arg(event.publicationSid, toString(event.state)));
  publishLater(connectionLosses_, std::monostate{});
}

// A removal or a deleted room is published as an ending, with its cause. Anything else counts as a
// lost connection, and only when the controller was connected.
void LiveKitRoomController::onRoomDisconnected(DisconnectReason reason) {
  // The room media owner ends the lease and disconnects; the controller does not leave here.
  switch (reason) {
    case DisconnectReason::participantRemoved:
      publishLater(roomEndings_, RoomEnding::ejected);
      return;
    case DisconnectReason::roomDeleted:
      publishLater(roomEndings_, RoomEnding::roomDeleted);
      return;
    case DisconnectReason::other:
      if (state_ != CallConnectionState::connected) return;
      // Stops the grace timer first; left running, it would publish a second loss for the same
      // disconnect.
      closeReconnectWindow();
      publishLater(connectionLosses_, std::monostate{});
      return;
  }
}

void LiveKitRoomController::openReconnectWindow() {
  // Further attempts do not restart the timer: the grace period counts from the first sign of
  // trouble, however many retries follow.
  if (reconnecting_) return;
  setReconnecting(true);
  reconnectTimer_ = clock_.singleShot(reconnectGrace, [this] { onReconnectGraceExpired(); });
}

void LiveKitRoomController::closeReconnectWindow() {
  reconnectTimer_.cancel();
  setReconnecting(false);
}

void LiveKitRoomController::setReconnecting(bool reconnecting) {
  // Cleared even when the state does not change, so that no old mark turns a later resume into a
  // full restart.
  if (!reconnecting) fullReconnectSeen_ = false;
  if (reconnecting_ == reconnecting) return;
  reconnecting_ = reconnecting;
  publishLater(reconnectingChanges_, reconnecting);
}

void LiveKitRoomController::onReconnectGraceExpired() {
  if (!reconnecting_) return;
  // The state is reset before the loss is published and the room left, so the window is already
  // closed when disconnect runs. Unlike after a Disconnected event, the controller leaves the room
  // itself here.
  setReconnecting(false);
  publishLater(connectionLosses_, std::monostate{});
  runDetached(QStringLiteral("leaving a room lost while reconnecting"), disconnect());
}

SpeakingHold& LiveKitRoomController::speakingHold() {
  // Made on first use; its callback reads the presence again, since a held speaker can change
  // without any room event.
  if (!speakingHold_) speakingHold_ = std::make_unique<SpeakingHold>(clock_, [this] { refreshPresence(); });
  return *speakingHold_;
}

// Builds the presence in three steps: who is speaking now, the hold applied to that set, and the
// held result written back to the participants. The own participant goes through the same hold
// under the empty identity and comes out as the second field.
RoomPresence LiveKitRoomController::readPresence() {
  if (!room_) return RoomPresence{};
  QList<RoomParticipant> participants = readParticipants(*room_);
  QSet<QString> speakingNow;
  for (const RoomParticipant& participant : participants) {
    if (participant.speaking) speakingNow.insert(participant.identity);
  }
  // The empty identity stands for the own participant.
  const std::shared_ptr<LocalParticipant> local = room_->localParticipant();
  if (local && local->isSpeaking()) speakingNow.insert(QString());
  const QSet<QString> held = speakingHold().apply(speakingNow);
  for (RoomParticipant& participant : participants)
    participant = participant.withSpeaking(held.contains(participant.identity));
  // While the connection is not whole, a participant missing from the room may not have left, so
  // the last known participants are taken into account too.
  if (reconnecting_ || room_->connectionState() != RoomConnectionState::connected) {
    participants = withDeparturesHeld(presence_.participants, participants);
  }
  return RoomPresence{participants, held.contains(QString())};
}

void LiveKitRoomController::refreshPresence() {
  RoomPresence next = readPresence();
  // Many events lead here without changing anything; comparing first keeps them from reaching the
  // listeners.
  if (next == presence_) return;
  presence_ = std::move(next);
  publishLater(roomPresenceChanges_, presence_);
  emit changed();
}

void LiveKitRoomController::refreshRemoteShares() {
  // Without a room the list is empty, so shares left over from the last room are cleared and
  // announced the same way.
  QList<RemoteShare> next = room_ ? readRemoteShares(*room_) : QList<RemoteShare>{};
  if (next == remoteShares_) return;
  remoteShares_ = std::move(next);
  publishLater(remoteSharesChanges_, remoteShares_);
  emit changed();
}

void LiveKitRoomController::refreshTracks() {
  refreshRemoteShares();
  refreshPresence();
}

}  // namespace ravok::calls
