// A type-10 first message from the peer, opened by this device against its real prekeys. The first
// input byte picks the door it arrives by (and whether it claims to come from a bot); the rest is
// the message. Seeds: first messages over one-time prekeys, over the weekly ones only, a second
// message on the same new session, and the same with changed fields.

#include <QByteArray>
#include <cstdint>

#include "fuzz_support.h"
#include "session_world.h"

using namespace ravok;
using namespace ravok::crypto;

namespace {

fuzz::World& world() { return fuzz::World::shared(fuzz::World::Stage::firstMessageSent); }

void writeSeeds() {
  fuzz::World& w = world();
  const QByteArray first = *w.peer().seal(w.us(), "first");
  const QByteArray second = *w.peer().seal(w.us(), "second, same session");
  const QByteArray seed = *w.peer().seal(w.us(), QByteArray(32, '\3'), PayloadKind::callSeed);
  fuzz::writeSeed("first", QByteArray(1, '\0') + first);
  fuzz::writeSeed("second", QByteArray(1, '\0') + second);
  fuzz::writeSeed("call-seed", QByteArray(1, '\1') + seed);
  QByteArray otherWeekly = first;
  otherWeekly[167] = char(otherWeekly[167] ^ 1);
  fuzz::writeSeed("other-weekly", QByteArray(1, '\0') + otherWeekly);
  QByteArray noOneTime = first;
  noOneTime[168] = 0;
  fuzz::writeSeed("no-one-time", QByteArray(1, '\0') + noOneTime);
  // A new session over the weekly prekeys only (it replaces the first as the peer's active one).
  w.peer().startTo(w.us(), w.us().bundle({false, false}));
  fuzz::writeSeed("weekly-only", QByteArray(1, '\5') + *w.peer().seal(w.us(), "weekly"));
}

// One input.
void testOne(fuzz::Input& in) {
  const std::uint8_t how = in.byte();
  const QByteArray bytes = in.rest();
  fuzz::World& w = world();
  Delivery delivery = w.fromPeer(bytes, fuzz::doors[how % 5]);
  delivery.fromBot = how & 0x08;
  if (how & 0x10) delivery.messageId = QStringLiteral("m-1");
  if (how & 0x20) delivery.senderDeviceId = 5;  // another device of the peer
  const OwnDevice& self = w.self();
  w.attempt([&](storage::Connection& c) { return w.us().sessions.open(c, &self, delivery, bytes); });
}

void setUp() { world(); }

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
