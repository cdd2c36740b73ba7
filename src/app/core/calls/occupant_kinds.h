#pragma once
// Which unencrypted tracks of a voice room may be played: the humans and bots of the channel's
// presence (own user included). A frame-encrypted track is always subscribed; otherwise a bot's is
// refused, a known human's subscribed, and anybody else's waits until the presence catches up.
// Pure value; any thread.

#include <QSet>
#include <QString>

#include "core/calls/media/media_types.h"

namespace ravok::calls {

enum class TrackAdmission { subscribe, refuse, wait };

struct OccupantKinds {
  QSet<QString> humans;
  QSet<QString> bots;

  TrackAdmission admit(media::EncryptionType encryption, const QString& identity) const;

  bool operator==(const OccupantKinds&) const = default;
};

}  // namespace ravok::calls
