/*
 * Converts call audio routes and call end causes to and from the strings used on the wire, and
 * reads a route state out of a map.
 */
#include "core/callbridge/call_audio_route.h"

#include <QHashFunctions>
#include <QStringList>
#include <array>

namespace ravok::callbridge {
namespace {
// Indexed by the enum's numeric value, so the order must match the enum's and a new value needs
// its entry here.
constexpr std::array<const char*, 3> kRoutes = {"earpiece", "speaker", "bluetooth"};
constexpr std::array<const char*, 6> kCauses = {"local", "remote", "canceled", "missed", "rejected", "other"};
}  // namespace

QString wireNameOf(CallAudioRoute route) { return QString::fromLatin1(kRoutes[std::size_t(route)]); }

CallAudioRoute callAudioRouteFromWire(const QString& text) {
  if (text == QLatin1String("speaker")) return CallAudioRoute::speaker;
  if (text == QLatin1String("bluetooth")) return CallAudioRoute::bluetooth;
  // Unrecognised text lands here too, as "earpiece" does.
  return CallAudioRoute::earpiece;
}

AudioRouteState AudioRouteState::fromMap(const QVariantMap& map) {
  AudioRouteState state;
  const auto current = map.constFind(QStringLiteral("current"));
  // An absent key keeps the state's default.
  if (current != map.cend()) state.current = callAudioRouteFromWire(current->toString());
  const auto available = map.constFind(QStringLiteral("available"));
  if (available != map.cend()) {
    // A key that is present replaces the default list, even with an empty one.
    state.available.clear();
    for (const QString& name : available->toStringList()) state.available << callAudioRouteFromWire(name);
  }
  return state;
}

size_t qHash(const AudioRouteState& state, size_t seed) {
  // The order of the routes counts in the hash.
  QList<int> routes;
  for (const CallAudioRoute route : state.available) routes << int(route);
  return qHashMulti(seed, int(state.current), routes);
}

QString wireNameOf(CallEndCause cause) { return QString::fromLatin1(kCauses[std::size_t(cause)]); }

}  // namespace ravok::callbridge
