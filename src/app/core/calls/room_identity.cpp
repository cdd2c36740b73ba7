/*
 * Writes a participant's identity as text and reads it back, strictly in parse and leniently in
 * userOfIdentity, which takes any text and checks no device part. Leading zeros are accepted but
 * not kept: "u1:007" parses to device 7 and is written again as "u1:7".
 */
#include "core/calls/room_identity.h"

#include <limits>

namespace ravok::calls {

QString RoomIdentity::identity() const { return userId + QLatin1Char(':') + QString::number(deviceId); }

std::optional<RoomIdentity> RoomIdentity::parse(const QString& text) {
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon <= 0 || text.indexOf(QLatin1Char(':'), colon + 1) >= 0) return std::nullopt;
  const QStringView device = QStringView(text).mid(colon + 1);
  const bool negative = device.startsWith(QLatin1Char('-'));
  const QStringView digits = negative ? device.mid(1) : device;
  if (digits.isEmpty()) return std::nullopt;
  // Accumulated as a negative number, whose range reaches one further than the positive one.
  constexpr qint64 lowest = std::numeric_limits<qint64>::min();
  qint64 value = 0;
  for (const QChar c : digits) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const int digit = c.unicode() - '0';
    // The bound depends on the digit: at -922337203685477580 a further 8 still gives the lowest
    // value, while a 9 moves the bound to -922337203685477579 and is refused before the
    // multiplication can overflow.
    if (value < (lowest + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == lowest) return std::nullopt;
    value = -value;
  }
  return RoomIdentity{text.left(colon), value};
}

QString userOfIdentity(const QString& identity) {
  const qsizetype colon = identity.indexOf(QLatin1Char(':'));
  return colon < 0 ? identity : identity.left(colon);
}

}  // namespace ravok::calls
