/*
 * Forwards the preferences' change signal and gives QML the muted ids sorted, because a QSet lists
 * them in no stable order.
 */
#include "features/voice/muted_for_me.h"

#include <algorithm>

namespace ravok::voice {

MutedForMe::MutedForMe(storage::LocalAudioPrefs* prefs, QObject* parent) : QObject(parent), prefs_(prefs) {
  if (prefs_) connect(prefs_, &storage::LocalAudioPrefs::changed, this, &MutedForMe::changed);
}

QStringList MutedForMe::userIdList() const {
  QStringList ids = userIds().values();
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace ravok::voice
