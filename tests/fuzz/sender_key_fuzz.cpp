// A type-12 sender-key message from the peer in a group, opened with the key we hold or with the
// hand-out that comes with it (sealed pairwise, so the hand-out's opening is reached too). Input:
// a byte of choices (scope, whether a hand-out comes), the hand-out as a length-prefixed piece,
// then the message. Seeds: the next messages under the held key, one that skips numbers, and a
// renewed key with its hand-out.

#include <QByteArray>
#include <cstdint>

#include "fuzz_support.h"
#include "session_world.h"

using namespace ravok;
using namespace ravok::crypto;

namespace {

fuzz::World& world() { return fuzz::World::shared(fuzz::World::Stage::sessionsRunning); }

QByteArray seedOf(std::uint8_t how, const fuzz::World::GroupMessage& message) {
  return QByteArray(1, char(how)) + fuzz::piece(message.handOut.value_or(QByteArray())) + message.message;
}

void writeSeeds() {
  fuzz::World& w = world();
  fuzz::writeSeed("held-1", seedOf(0, w.peerGroupMessage("one", false)));
  w.peerGroupMessage("skipped", false);
  fuzz::writeSeed("held-3", seedOf(0, w.peerGroupMessage("three", false)));
  const fuzz::World::GroupMessage renewed = w.peerGroupMessage("renewed", true);
  fuzz::writeSeed("hand-out", seedOf(1, renewed));
  fuzz::writeSeed("hand-out-secret-scope", seedOf(3, renewed));
}

// One input.
void testOne(fuzz::Input& in) {
  const std::uint8_t how = in.byte();
  const QByteArray handOutBytes = in.piece();
  const QByteArray bytes = in.rest();
  fuzz::World& w = world();
  ScopeDelivery delivery = w.groupDeliveryFromPeer();
  if (how & 2) {
    delivery.scopeKind = MessageScopeKind::secret;
    delivery.scopeId = fuzz::secretChannelId;
  }
  if (how & 4) delivery.messageType = message_types::ratchetMessage;
  const std::optional<QByteArray> handOut = how & 1 ? std::optional(handOutBytes) : std::nullopt;
  const std::optional<MessageScopeKind> known = delivery.scopeKind;
  const OwnDevice& self = w.self();
  w.attempt([&](storage::Connection& c) {
    bool usedHandOut = false;
    return w.ourSenderKeys().openInTransaction(c, &self, known, delivery, bytes, QStringLiteral("m-fuzz"), handOut,
                                               usedHandOut);
  });
}

void setUp() { world(); }

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
