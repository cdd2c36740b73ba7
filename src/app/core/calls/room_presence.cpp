/*
 * Builds the presence values from a live room and answers questions about them per user. The
 * readers take a snapshot of the remote participants, withDeparturesHeld merges a new snapshot
 * into an earlier one, and SpeakingHold smooths the set of speakers over time. A user may be
 * present with several devices, so the queries compare the user part of each identity and combine
 * the matching participants.
 */
#include "core/calls/room_presence.h"

#include <algorithm>

#include "core/calls/participant_audio.h"
#include "core/calls/room_identity.h"

namespace ravok::calls {

using media::TrackKind;
using media::TrackSource;

RoomParticipant RoomParticipant::withSpeaking(bool value) const {
  if (speaking == value) return *this;
  RoomParticipant copy = *this;
  copy.speaking = value;
  return copy;
}

QString RemoteShare::userId() const { return userOfIdentity(identity); }

namespace {

std::shared_ptr<media::RemotePublication> firstOf(const QList<std::shared_ptr<media::RemotePublication>>& publications,
                                                  TrackKind kind, TrackSource source) {
  for (const auto& publication : publications) {
    const media::PublicationInfo info = publication->info();
    if (info.kind == kind && info.source == source) return publication;
  }
  return nullptr;
}

}  // namespace

QList<RoomParticipant> readParticipants(const media::MediaRoom& room) {
  QList<RoomParticipant> participants;
  for (const auto& remote : room.remoteParticipants()) {
    const auto publications = remote->publications();
    const auto camera = firstOf(publications, TrackKind::video, TrackSource::camera);
    const auto microphone = microphoneIn(publications);
    RoomParticipant p;
    p.identity = remote->identity();
    // A participant without a microphone publication is not shown as speaking, whatever the room
    // reports.
    p.speaking = remote->isSpeaking() && microphone;
    p.muted = microphone && microphone->isMuted();
    p.deafened = remote->attributes().value(QStringLiteral("deafened")) == QLatin1String("true");
    p.hasAudio = microphone && microphone->track();
    p.cameraOn = camera && !camera->isMuted();
    p.cameraTrack = camera ? camera->track() : nullptr;
    p.cameraPublication = camera;
    participants.append(p);
  }
  return participants;
}

QList<RemoteShare> readRemoteShares(const media::MediaRoom& room) {
  QList<RemoteShare> shares;
  for (const auto& remote : room.remoteParticipants()) {
    const auto publications = remote->publications();
    const auto screen = firstOf(publications, TrackKind::video, TrackSource::screenShare);
    // Share sound without a screen publication makes no share.
    if (!screen) continue;
    const auto sound = firstOf(publications, TrackKind::audio, TrackSource::screenShareAudio);
    const media::PublicationInfo info = screen->info();
    RemoteShare share;
    share.identity = remote->identity();
    share.publication = screen;
    share.track = screen->track();
    share.width = info.width;
    share.height = info.height;
    share.paused = screen->isMuted();
    share.soundOn = sound && sound->subscriptionAllowed() && sound->track();
    shares.append(share);
  }
  return shares;
}

QList<RoomParticipant> withDeparturesHeld(const QList<RoomParticipant>& previous,
                                          const QList<RoomParticipant>& current) {
  QList<RoomParticipant> merged;
  // Indexes of current already placed. Each entry is used once, so an identity that previous holds
  // twice and current once gives the current entry and then a stand-by. With previous A, B and
  // current C, A the result is A, stand-by B, C.
  QSet<qsizetype> taken;
  for (const RoomParticipant& before : previous) {
    qsizetype found = -1;
    for (qsizetype i = 0; i < current.size(); ++i) {
      if (!taken.contains(i) && current[i].identity == before.identity) {
        found = i;
        break;
      }
    }
    if (found >= 0) {
      taken.insert(found);
      merged.append(current[found]);
      continue;
    }
    // Speaking, audio, camera and track fields keep their defaults, so a held entry does not keep
    // the departed participant's media objects alive.
    RoomParticipant standBy;
    standBy.identity = before.identity;
    standBy.muted = before.muted;
    standBy.deafened = before.deafened;
    merged.append(standBy);
  }
  for (qsizetype i = 0; i < current.size(); ++i) {
    if (!taken.contains(i)) merged.append(current[i]);
  }
  return merged;
}

SpeakingHold::SpeakingHold(Clock& clock, std::function<void()> released)
    : clock_(clock), released_(std::move(released)) {}

const QSet<QString>& SpeakingHold::apply(const QSet<QString>& speakingNow) {
  for (const QString& identity : speakingNow) {
    // Speaking again drops the pending release, so the next silence gets the full hold: silent at
    // 0 ms, speaking at 200 and silent at 250 releases at 550, not at 300.
    timers_.remove(identity);
    held_.insert(identity);
  }
  for (const QString& identity : QSet<QString>(held_)) {
    // A running timer is left alone. Restarting it on each call would push the release back for as
    // long as calls keep coming; this way the 300 ms count from the first call that found the
    // speaker silent.
    if (speakingNow.contains(identity) || timers_.contains(identity)) continue;
    // The handle is shared with the callback, which may outlive its entry here.
    auto timer = std::make_shared<TimerHandle>();
    timers_.insert(identity, timer);
    *timer = clock_.singleShot(holdTime, [this, identity, keep = std::weak_ptr<TimerHandle>(timer)] {
      // Acts only while its own handle is still the entry for this identity. If the speaker was
      // heard again, the entry is gone or belongs to a newer timer, and the old callback must not
      // end that hold.
      const auto current = timers_.value(identity);
      if (!current || current != keep.lock()) return;
      timers_.remove(identity);
      // The identity leaves the held set before the callback runs, so an owner that reads the
      // presence again from there already sees it released.
      held_.remove(identity);
      if (released_) released_();
    });
  }
  return held_;
}

void SpeakingHold::clear() {
  timers_.clear();
  held_.clear();
}

std::optional<RoomParticipant> RoomPresence::byUserId(const QString& userId) const {
  for (const RoomParticipant& participant : participants) {
    if (userOfIdentity(participant.identity) == userId) return participant;
  }
  return std::nullopt;
}

namespace {

template <typename Test>
bool everyOfUser(const QList<RoomParticipant>& participants, const QString& userId, Test test) {
  // Stays false when no participant belongs to the user, so an absent user counts as neither muted
  // nor deafened.
  bool any = false;
  for (const RoomParticipant& participant : participants) {
    if (userOfIdentity(participant.identity) != userId) continue;
    if (!test(participant)) return false;
    any = true;
  }
  return any;
}

}  // namespace

bool RoomPresence::isMuted(const QString& userId) const {
  return everyOfUser(participants, userId, [](const RoomParticipant& p) { return p.muted; });
}

bool RoomPresence::isDeafened(const QString& userId) const {
  return everyOfUser(participants, userId, [](const RoomParticipant& p) { return p.deafened; });
}

// One device is enough here, while isMuted needs them all: with u1:1 muted and u1:2 unmuted and
// speaking, u1 is heard and not muted.
bool RoomPresence::isHeard(const QString& userId) const {
  return std::any_of(participants.begin(), participants.end(), [&](const RoomParticipant& p) {
    return userOfIdentity(p.identity) == userId && p.speaking && !p.muted;
  });
}

bool RoomPresence::sameApartFromSpeaking(const RoomPresence& other) const {
  if (participants.size() != other.participants.size()) return false;
  for (qsizetype i = 0; i < participants.size(); ++i) {
    // Tracks and publications take part in this comparison by pointer, so a replaced camera track
    // counts as a difference even when every flag is equal.
    if (!(participants[i].withSpeaking(false) == other.participants[i].withSpeaking(false))) return false;
  }
  return true;
}

}  // namespace ravok::calls
