#pragma once
// The kind of a server channel, shared by the service's records, the collapsed-sections setting
// and the screens that list channels. Pure values; any thread.

#include <QString>
#include <optional>

namespace ravok {

enum class ChannelKind { text, voice, secret };

// "text", "voice" or "secret", on the wire and in stored settings alike.
QString wireName(ChannelKind kind);
// None for any other text.
std::optional<ChannelKind> parseChannelKind(const QString& text);

}  // namespace ravok
