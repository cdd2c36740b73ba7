/*
 * Weighs a track's encryption first, then the user behind its publisher's identity; bots come
 * before humans, so a user in both sets is refused.
 */
#include "core/calls/occupant_kinds.h"

#include "core/calls/room_identity.h"

namespace ravok::calls {

TrackAdmission OccupantKinds::admit(media::EncryptionType encryption, const QString& identity) const {
  if (encryption == media::EncryptionType::gcm) return TrackAdmission::subscribe;
  const QString user = userOfIdentity(identity);
  if (bots.contains(user)) return TrackAdmission::refuse;
  if (!humans.contains(user)) return TrackAdmission::wait;
  return TrackAdmission::subscribe;
}

}  // namespace ravok::calls
