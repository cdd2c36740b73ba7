/*
 * Translates session actions to and from their wire names through one table, so both directions
 * agree.
 */
#include "core/calls/session_action.h"

#include <array>

namespace ravok::calls {
namespace {
// Indexed by the enum's value, so the entries must keep the enumerators' order.
constexpr std::array<const char*, 4> kActionWireNames = {"stop_sharing", "leave", "end_call", "open"};
}

QString wireNameOf(SessionAction action) { return QString::fromLatin1(kActionWireNames[std::size_t(action)]); }

std::optional<SessionAction> sessionActionFromWire(const QString& text) {
  for (std::size_t i = 0; i < kActionWireNames.size(); ++i) {
    if (text == QLatin1String(kActionWireNames[i])) return SessionAction(i);
  }
  return std::nullopt;
}

}  // namespace ravok::calls
