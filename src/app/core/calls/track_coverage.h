#pragma once
// What a frame-encrypted room may send and play, applied at the engine's hook points for one room
// (MediaHooks), and which remote tracks of a voice room are asked for at all (admitTracks).
//
// Sending: video codec preferences keep only what the frame cryptor covers, and a publication
// settled on another codec fails with "<codec> cannot be frame-encrypted". Receiving: a
// publication that is not declared encrypted in covered codecs is never subscribed, and refused
// when its track arrives anyway; a track is held (its media off) from its arrival until its
// frames decrypt, and held again on a missing key or a failed decryption; a publication whose
// declaration changes is unsubscribed or subscribed again to match. Without frame encryption in
// the room every publication may be played and nothing is held.
//
// Admission by occupant kinds: a voice room joins without automatic subscription, and every
// publication is asked for (or given up) by OccupantKinds::admit; the coverage rules still apply
// to what it asks for.
//
// Main thread (the engine calls its hooks there). Requests to the SFU run on and log their
// failures; a track that will not switch off is logged and treated as held.

#include <QSet>
#include <QString>
#include <memory>

#include "core/calls/media/media_engine.h"
#include "core/calls/occupant_kinds.h"

namespace ravok::calls {

class TrackCoverage final : public media::MediaHooks {
 public:
  explicit TrackCoverage(bool roomEncrypts) : encrypts_(roomEncrypts) {}

  QList<media::CodecCapability> videoCodecPreferences(QList<media::CodecCapability> offered) override;
  std::optional<QString> refuseCodec(const QString& codec) override;
  bool maySubscribe(media::RemoteParticipant& participant, media::RemotePublication& publication) override;
  bool trackArriving(media::RemoteParticipant& participant, media::RemotePublication& publication,
                     media::RemoteTrack& track) override;
  void trackInfoUpdated(media::RemoteParticipant& participant, media::RemotePublication& publication) override;
  void remoteCryptorState(media::RemoteParticipant& participant, media::RemotePublication& publication,
                          media::RemoteTrack& track, media::FrameCryptorState state) override;

  // The publication was turned away because it may not be played.
  bool isRefused(const QString& publicationSid) const { return refused_.contains(publicationSid); }
  // The track's media is off until its frames decrypt.
  bool isHeld(const QString& trackSid) const { return held_.contains(trackSid); }

 private:
  bool mayBePlayed(const media::RemotePublication& publication) const;
  void refuse(const QString& publisher, media::RemotePublication& publication);
  void reconsiderSubscription(const QString& publisher, media::RemotePublication& publication);
  void holdUntilDecrypted(media::RemoteTrack& track);
  void releaseDecryptionHold(media::RemoteTrack& track);

  bool encrypts_;
  QSet<QString> refused_;  // publication sids
  QSet<QString> held_;     // track sids
};

// Asks for, or gives up, each publication of the participants as the occupant kinds admit it:
// `subscribe` unless already subscribed with a track, `refuse` when subscribed with a track,
// `wait` leaves it as it is.
void admitTracks(const QList<std::shared_ptr<media::RemoteParticipant>>& participants, const OccupantKinds& kinds);
void admitPublication(const media::RemoteParticipant& participant,
                      const std::shared_ptr<media::RemotePublication>& publication, const OccupantKinds& kinds);

}  // namespace ravok::calls
