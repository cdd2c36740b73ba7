/*
 * Maps channel kinds to their words and back.
 */
#include "core/values/channel_kind.h"

namespace ravok {

QString wireName(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::text:
      return QStringLiteral("text");
    case ChannelKind::voice:
      return QStringLiteral("voice");
    case ChannelKind::secret:
      return QStringLiteral("secret");
  }
  return {};
}

std::optional<ChannelKind> parseChannelKind(const QString& text) {
  // Searching through wireName keeps a single spelling table; a new kind must join this list too,
  // or its word parses to none.
  for (ChannelKind k : {ChannelKind::text, ChannelKind::voice, ChannelKind::secret}) {
    if (wireName(k) == text) return k;
  }
  return std::nullopt;
}

}  // namespace ravok
