// A type-11 ratchet message from the peer on the running session. The first input byte picks the
// door; the rest is the message. Seeds: the next messages of the peer's chain, one that skips
// numbers (so kept keys are made), one after a new ratchet step, and a call seed.

#include <QByteArray>
#include <cstdint>

#include "fuzz_support.h"
#include "session_world.h"

using namespace ravok;
using namespace ravok::crypto;

namespace {

fuzz::World& world() { return fuzz::World::shared(fuzz::World::Stage::sessionsRunning); }

void writeSeeds() {
  fuzz::World& w = world();
  const std::vector<QByteArray> chain = w.peer().sealMany(w.us(), 4, "next");
  for (int i = 0; i < 4; ++i) fuzz::writeSeed(QStringLiteral("chain-%1").arg(i), QByteArray(1, '\0') + chain[i]);
  fuzz::writeSeed("call-key",
                  QByteArray(1, '\2') + *w.peer().seal(w.us(), QByteArray(32, '\4'), PayloadKind::callSeed));
  fuzz::writeSeed("hand-out",
                  QByteArray(1, '\4') + *w.peer().seal(w.us(), QByteArray(103, '\1'), PayloadKind::keyHandOut));
  // A new ratchet step on the peer's side: it opened our next message first.
  w.peer().open(w.us(), *w.us().seal(w.peer(), "turn"));
  fuzz::writeSeed("stepped", QByteArray(1, '\0') + *w.peer().seal(w.us(), "after the step"));
}

// One input.
void testOne(fuzz::Input& in) {
  const std::uint8_t how = in.byte();
  const QByteArray bytes = in.rest();
  fuzz::World& w = world();
  Delivery delivery = w.fromPeer(bytes, fuzz::doors[how % 5]);
  if (how & 0x10) delivery.messageId = QStringLiteral("m-1");
  const OwnDevice& self = w.self();
  w.attempt([&](storage::Connection& c) { return w.us().sessions.open(c, &self, delivery, bytes); });
}

void setUp() { world(); }

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
