/*
 * Decides which remote tracks are subscribed and when their media is on, and which codecs may be
 * sent. The engine's hooks feed two sets: publications turned away, so that they can be asked for
 * again once their declaration allows it, and tracks switched off until they decrypt. Subscription
 * requests run detached, so the sets and the media switch take effect before the SFU answers. The
 * admission functions at the end are separate and keep no state.
 */
#include "core/calls/track_coverage.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/calls/calls_log.h"
#include "core/calls/media/ravok_covered_codecs.h"

namespace ravok::calls {

using namespace media;

namespace {

QString named(const QString& publisher, const RemotePublication& publication) {
  return QStringLiteral("track %1 of %2").arg(publication.sid(), publisher);
}

}  // namespace

bool TrackCoverage::mayBePlayed(const RemotePublication& publication) const {
  // Qualified because the unqualified name would find this member instead of the function in
  // media.
  return media::mayBePlayed(encrypts_, publication.info());
}

QList<CodecCapability> TrackCoverage::videoCodecPreferences(QList<CodecCapability> offered) {
  return encrypts_ ? coveredCodecsOnly(offered) : offered;
}

std::optional<QString> TrackCoverage::refuseCodec(const QString& codec) {
  if (encrypts_ && !frameEncryptionCovers(codec)) return codec + QStringLiteral(" cannot be frame-encrypted");
  return std::nullopt;
}

bool TrackCoverage::maySubscribe(RemoteParticipant& participant, RemotePublication& publication) {
  if (mayBePlayed(publication)) return true;
  log::debug(logCategory(), named(participant.identity(), publication) +
                                QStringLiteral(" is not declared encrypted in a codec its frame cryptor covers; "
                                               "not subscribing"));
  // Remembered so that a later change of the declaration can subscribe again;
  // reconsiderSubscription asks only for sids in this set.
  refused_.insert(publication.sid());
  return false;
}

bool TrackCoverage::trackArriving(RemoteParticipant& participant, RemotePublication& publication, RemoteTrack& track) {
  if (!encrypts_) return true;
  // Checked again on arrival, since a track can come without having passed maySubscribe or after
  // its declaration changed.
  if (!mayBePlayed(publication)) {
    try {
      // Switched off before the unsubscription is requested, so that nothing plays while that
      // request runs. This acts on the track passed in, as the publication may not hold it yet; a
      // failure does not stop the refusal.
      track.setMediaEnabled(false);
    } catch (const std::exception& e) {
      log::debug(
          logCategory(),
          QStringLiteral("the refused track %1 would not switch off: %2").arg(track.id(), QString::fromUtf8(e.what())));
    }
    log::debug(logCategory(), named(participant.identity(), publication) +
                                  QStringLiteral(" is not declared encrypted in a codec its frame cryptor covers; "
                                                 "refusing it"));
    refused_.insert(publication.sid());
    refuse(participant.identity(), publication);
    return false;
  }
  // Even an acceptable track starts switched off; the cryptor's first ok state releases it.
  holdUntilDecrypted(track);
  return true;
}

void TrackCoverage::trackInfoUpdated(RemoteParticipant& participant, RemotePublication& publication) {
  reconsiderSubscription(participant.identity(), publication);
}

void TrackCoverage::remoteCryptorState(RemoteParticipant&, RemotePublication&, RemoteTrack& track,
                                       FrameCryptorState state) {
  switch (state) {
    case FrameCryptorState::ok:
      releaseDecryptionHold(track);
      break;
    case FrameCryptorState::missingKey:
    case FrameCryptorState::decryptionFailed:
    case FrameCryptorState::internalError:
      holdUntilDecrypted(track);
      break;
    // These states leave the hold as it is: a fresh cryptor has not yet decrypted anything, so a
    // newly arrived track stays off.
    case FrameCryptorState::fresh:
    case FrameCryptorState::keyRatcheted:
    case FrameCryptorState::encryptionFailed:
      break;
  }
}

// Callers put the sid into refused_ first, because the reconsideration at the end relies on it.
// The track is held before the request, which is not awaited.
void TrackCoverage::refuse(const QString& publisher, RemotePublication& publication) {
  if (const std::shared_ptr<RemoteTrack> track = publication.track()) holdUntilDecrypted(*track);
  // The engine detaches a received track and reports it unsubscribed as it gives the track up.
  runDetached(QStringLiteral("giving up ") + named(publisher, publication), publication.setSubscribed(false));
  // With the track already gone, the declaration is looked at once more in case it has become
  // playable. This cannot recurse endlessly: without a track, reconsiderSubscription never calls
  // back into refuse.
  if (!publication.track()) reconsiderSubscription(publisher, publication);
}

void TrackCoverage::reconsiderSubscription(const QString& publisher, RemotePublication& publication) {
  if (mayBePlayed(publication)) {
    // While the old track is still attached the sid stays in the set, and the new request is left
    // to a later call.
    if (refused_.contains(publication.sid()) && !publication.track()) {
      // Removed before the request, so that a second update arriving meanwhile does not ask twice.
      refused_.remove(publication.sid());
      runDetached(QStringLiteral("asking again for ") + named(publisher, publication), publication.setSubscribed(true));
    }
    return;
  }
  if (!publication.track()) return;
  log::debug(logCategory(), named(publisher, publication) +
                                QStringLiteral(" is no longer declared encrypted in a codec its frame cryptor covers; "
                                               "unsubscribing"));
  refused_.insert(publication.sid());
  refuse(publisher, publication);
}

void TrackCoverage::holdUntilDecrypted(RemoteTrack& track) {
  // Recorded before the switch, so a track that throws still counts as held and is switched on by
  // the later release. Holding a held track again only repeats the switch.
  held_.insert(track.id());
  try {
    track.setMediaEnabled(false);
  } catch (const std::exception& e) {
    log::debug(logCategory(), QStringLiteral("track %1 would not be held until it decrypts: %2")
                                  .arg(track.id(), QString::fromUtf8(e.what())));
  }
}

void TrackCoverage::releaseDecryptionHold(RemoteTrack& track) {
  // Only a hold taken here is undone: repeated ok states do nothing, and a track that was not held
  // is not switched on.
  if (!held_.remove(track.id())) return;
  try {
    track.setMediaEnabled(true);
  } catch (const std::exception& e) {
    log::debug(logCategory(),
               QStringLiteral("track %1 would not switch on: %2").arg(track.id(), QString::fromUtf8(e.what())));
  }
}

void admitPublication(const RemoteParticipant& participant, const std::shared_ptr<RemotePublication>& publication,
                      const OccupantKinds& kinds) {
  // Subscribed without a track counts as not received, so `subscribe` asks again, and repeated
  // calls before the track arrives repeat the request.
  const bool received = publication->isSubscribed() && publication->track();
  switch (kinds.admit(publication->info().encryption, participant.identity())) {
    case TrackAdmission::subscribe:
      if (!received) runDetached(QStringLiteral("admitting a track"), publication->setSubscribed(true));
      break;
    case TrackAdmission::refuse:
      if (received) runDetached(QStringLiteral("turning a track away"), publication->setSubscribed(false));
      break;
    case TrackAdmission::wait:
      break;
  }
}

// Can be repeated when the kinds change: a received publication that is admitted, or an unreceived
// one that is refused, sends no request.
void admitTracks(const QList<std::shared_ptr<RemoteParticipant>>& participants, const OccupantKinds& kinds) {
  for (const auto& participant : participants) {
    for (const auto& publication : participant->publications()) admitPublication(*participant, publication, kinds);
  }
}

}  // namespace ravok::calls
