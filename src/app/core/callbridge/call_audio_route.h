#pragma once
// The values the native call service speaks in: where a call's audio goes, which routes it offers,
// and why a call ended, each with its wire name.
//
// Threads: any; pure. Never fails: an unknown route name reads as the earpiece.

#include <QList>
#include <QString>
#include <QVariantMap>
#include <algorithm>

namespace ravok::callbridge {

enum class CallAudioRoute { earpiece, speaker, bluetooth };

// "earpiece", "speaker", "bluetooth".
QString wireNameOf(CallAudioRoute route);
// "speaker" and "bluetooth" as named; any other text is the earpiece.
CallAudioRoute callAudioRouteFromWire(const QString& text);

struct AudioRouteState {
  CallAudioRoute current = CallAudioRoute::earpiece;
  QList<CallAudioRoute> available{CallAudioRoute::earpiece};  // in the order reported

  // "current" (absent: the earpiece) and "available" (absent: the earpiece alone).
  static AudioRouteState fromMap(const QVariantMap& map);
  // Element by element: Qt's equality of lists of plain values hands memcmp the null data of an
  // empty list, which the C library may assume never happens.
  bool operator==(const AudioRouteState& other) const {
    return current == other.current &&
           std::equal(available.begin(), available.end(), other.available.begin(), other.available.end());
  }
};
size_t qHash(const AudioRouteState& state, size_t seed = 0);

// Why a call ended, as the native side is told ("local", "remote", "canceled", "missed",
// "rejected", "other"); which fits which end is the call holder's choice.
enum class CallEndCause { local, remote, canceled, missed, rejected, other };
QString wireNameOf(CallEndCause cause);

}  // namespace ravok::callbridge
