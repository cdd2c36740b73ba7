#pragma once
// What a channel or a server shows of its unread messages: nothing, a dot (unread messages, none
// mentioning the user) or a count (the unread mentions). The channel list, the server list, the
// rail and the shell's servers tab all read this one value. Pure values; any thread.

#include <QString>

namespace ravok {

enum class ChannelBadgeKind { none, dot, count };

struct ChannelBadge {
  using Kind = ChannelBadgeKind;

  Kind kind = Kind::none;
  int count = 0;  // the mentions for `count`; 0 otherwise

  bool operator==(const ChannelBadge&) const = default;
  // "ChannelBadge(count, 3)".
  QString toString() const;

  static constexpr ChannelBadge none() { return {}; }
  static constexpr ChannelBadge dot() { return {Kind::dot, 0}; }
};

size_t qHash(const ChannelBadge& badge, size_t seed = 0);

}  // namespace ravok
