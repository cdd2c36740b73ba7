/*
 * Gives badges a readable text and a hash over kind and count, the fields equality compares, so
 * equal badges hash alike.
 */
#include "core/values/channel_badge.h"

#include <QHashFunctions>

namespace ravok {

QString ChannelBadge::toString() const {
  const char* name = kind == Kind::count ? "count" : kind == Kind::dot ? "dot" : "none";
  return QStringLiteral("ChannelBadge(%1, %2)").arg(QLatin1String(name)).arg(count);
}

size_t qHash(const ChannelBadge& badge, size_t seed) {
  return qHashMulti(seed, static_cast<int>(badge.kind), badge.count);
}

}  // namespace ravok
