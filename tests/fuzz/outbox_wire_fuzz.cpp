// The outbox's stored records (the ciphertext column of an outbox row, JSON text read back from the
// local store). A record either reads or fails with OutboxWireError; one that reads writes back to
// a record that reads the same.

#include <QByteArray>
#include <cstdint>
#include <variant>

#include "core/sync/outbox_wire.h"
#include "fuzz_support.h"

using namespace ravok;
using namespace ravok::sync;

namespace {

QByteArray encoded(const OutboxWire& wire) {
  if (const auto* direct = std::get_if<DirectWire>(&wire)) {
    return directWireJson(direct->addressedTo, direct->payload, direct->recipients, direct->change).toUtf8();
  }
  return std::get<SenderKeyWire>(wire).encode();
}

void writeSeeds() {
  const QList<network::WsRecipientPayload> recipients{{"u1", 2, "CgEC", 10}, {"u2", 7, "CwM=", 11}};
  const QByteArray direct = directWireJson({"u1", "u2"}, QByteArray("\xff\x01payload"), recipients, false).toUtf8();
  fuzz::writeSeed("direct", direct);
  fuzz::writeSeed("direct-change", directWireJson({}, std::nullopt, recipients, true).toUtf8());
  SenderKeyWire senderKey;
  senderKey.ciphertext = "DAEC";
  senderKey.keyHandOut = "AQID";
  senderKey.targets = {{"u1", 2, std::nullopt}, {"u2", 7, QStringLiteral("CwE=")}};
  fuzz::writeSeed("sender-key", senderKey.encode());
  senderKey.secret = true;
  senderKey.change = true;
  fuzz::writeSeed("sender-key-secret", senderKey.encode());
  // A device number no device has: read within range, not cast from any double.
  fuzz::writeSeed("huge-device",
                  R"({"recipients":[{"user_id":"u","device_id":1e300,"ciphertext":"","msg_type":-1e19}]})");
  fuzz::writeDictionary(fuzz::jsonWords({direct, senderKey.encode()}) << "true"
                                                                      << "null"
                                                                      << "1e300");
}

void testOne(fuzz::Input& in) {
  OutboxWire wire;
  try {
    wire = decodeOutboxWire(in.rest());
  } catch (const OutboxWireError& error) {
    fuzz::reached(QString::fromUtf8(error.what()));
    return;
  }
  fuzz::reached(std::holds_alternative<DirectWire>(wire) ? "direct" : "sender-key");
  const QByteArray again = encoded(wire);
  OutboxWire reread;
  try {
    reread = decodeOutboxWire(again);
  } catch (const OutboxWireError& error) {
    fuzz::broken("a written record does not read", QString::fromUtf8(error.what()) + ": " + QString::fromUtf8(again));
  }
  FUZZ_CHECK(reread == wire, "a record reads back otherwise: " + QString::fromUtf8(again));
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
