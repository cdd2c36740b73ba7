#pragma once
// What a room shows of its people: each remote participant as the presence sees it (speaking,
// muted, deafened, heard, camera), the room's remote screen shares, and how a room can be ended by
// the SFU. The readers turn a room's participants into these values; SpeakingHold keeps a speaker
// marked for 300 ms after the SFU stops reporting them, so a short pause does not make the ring
// flicker; departures held keep the order of the room while it reconnects.
//
// Values compare field by field; tracks and publications compare as the same object. Main thread
// (the readers and the hold); the values on any thread.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/clock.h"
#include "core/calls/media/media_room.h"

namespace ravok::calls {

struct RoomParticipant {
  QString identity;
  bool speaking = false;
  bool muted = false;     // its microphone publication is muted; false without one
  bool deafened = false;  // its attribute "deafened" is "true"
  bool hasAudio = false;  // its microphone publication has a received track
  bool cameraOn = false;  // it has a camera publication that is not muted
  std::shared_ptr<media::RemoteTrack> cameraTrack;
  std::shared_ptr<media::RemotePublication> cameraPublication;

  // The same participant when the value is unchanged, else a copy with `speaking` replaced.
  RoomParticipant withSpeaking(bool value) const;

  bool operator==(const RoomParticipant&) const = default;
};

// The remote participants in the room's order, and whether the own participant speaks.
struct RoomPresence {
  QList<RoomParticipant> participants;
  bool selfSpeaking = false;

  // The first participant of that user (the text of its identity before the first ":"), or none.
  std::optional<RoomParticipant> byUserId(const QString& userId) const;
  // The user has a participant and every one of them is muted (deafened).
  bool isMuted(const QString& userId) const;
  bool isDeafened(const QString& userId) const;
  // Some participant of the user speaks and is not muted.
  bool isHeard(const QString& userId) const;
  // The same participants in the same order once their speaking flags are made equal; the own
  // speaking flag is not compared.
  bool sameApartFromSpeaking(const RoomPresence& other) const;

  bool operator==(const RoomPresence&) const = default;
};

struct RemoteShare {
  QString identity;
  std::shared_ptr<media::RemotePublication> publication;
  std::shared_ptr<media::RemoteTrack> track;
  std::optional<int> width;
  std::optional<int> height;
  bool paused = false;   // the sharer paused it (the publication is muted)
  bool soundOn = false;  // its share sound is published, allowed to this participant, and received

  // The identity up to its first ":", or the whole identity without one.
  QString userId() const;

  bool operator==(const RemoteShare&) const = default;
};

enum class RoomEnding { ejected, roomDeleted };

// The remote participants of a room as the presence shows them, in the room's order, with
// `speaking` as the SFU reports it now (before any hold).
QList<RoomParticipant> readParticipants(const media::MediaRoom& room);

// One share per remote participant that publishes a screen share (its first), in the room's order.
QList<RemoteShare> readRemoteShares(const media::MediaRoom& room);

// Every participant of `previous` in its order, the current one of the same identity where there
// is one, else a stand-by entry (its muted and deafened marks, silent, no camera); then the
// current participants that `previous` did not hold, in their order.
QList<RoomParticipant> withDeparturesHeld(const QList<RoomParticipant>& previous,
                                          const QList<RoomParticipant>& current);

// Keeps speakers marked for `holdTime` after their last report. Timers run on the given clock;
// when one releases an identity, the callback runs (the owner reads the presence again).
class SpeakingHold {
 public:
  static constexpr Millis holdTime{300};

  SpeakingHold(Clock& clock, std::function<void()> released);
  SpeakingHold(const SpeakingHold&) = delete;
  SpeakingHold& operator=(const SpeakingHold&) = delete;

  // Marks the identities speaking now and starts a release timer for each held one that fell
  // silent; answers the held set.
  const QSet<QString>& apply(const QSet<QString>& speakingNow);
  // Cancels every timer and forgets every identity.
  void clear();

 private:
  Clock& clock_;
  std::function<void()> released_;
  QSet<QString> held_;
  QHash<QString, std::shared_ptr<TimerHandle>> timers_;
};

}  // namespace ravok::calls
