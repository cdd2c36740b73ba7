#pragma once
// Who a participant of an SFU room is: one device of one user. The identity text ("u1:3") is the
// participant identity in the room and the key of every per-participant table (frame keys,
// volumes, presence). Pure values; any thread.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace ravok::calls {

struct RoomIdentity {
  QString userId;
  qint64 deviceId = 0;

  // The identity text: the user id, ":" and the device id in decimal.
  QString identity() const;
  QString toString() const { return identity(); }

  // Exactly two parts around one ":", the first not empty and the second a decimal integer (an
  // optional "-" and digits) that fits in 64 bits; none otherwise. A user id that holds ":"
  // therefore never parses, and a device part beyond the 64-bit range is refused rather than
  // wrapped.
  static std::optional<RoomIdentity> parse(const QString& text);

  bool operator==(const RoomIdentity&) const = default;
};

// The user of an identity text: the text before the first ":", or the whole text without one.
QString userOfIdentity(const QString& identity);

// The slot of the frame-key ring (16 slots) that a key version occupies: its low four bits.
inline int keyIndexOf(qint64 keyVersion) { return int(keyVersion & 0xF); }

}  // namespace ravok::calls
