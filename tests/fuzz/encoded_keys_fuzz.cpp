// Encoded keys: a type byte and the raw key. A key decodes only under its own kind, and what
// decodes encodes back to the very bytes it came from.

#include <QByteArray>
#include <cstdint>

#include "core/crypto/building_blocks.h"
#include "core/crypto/encoded_keys.h"
#include "fuzz_support.h"

using namespace ravok;
using namespace ravok::crypto;

namespace {

void writeSeeds() {
  fuzz::writeSeed("x25519", encodeKey(KeyKind::x25519, x25519PublicKey(randomBytes(32))));
  fuzz::writeSeed("ed25519", encodeKey(KeyKind::ed25519, ed25519PublicKey(randomBytes(32))));
  fuzz::writeSeed("mlkem768", encodeKey(KeyKind::mlkem768, mlkem768EncapsulationKey(randomBytes(64))));
  fuzz::writeSeed("unknown", QByteArray::fromHex("7f") + QByteArray(32, '\1'));
  fuzz::writeDictionary({QByteArray(1, '\x01'), QByteArray(1, '\x02'), QByteArray(1, '\x10')});
}

// One input.
void testOne(fuzz::Input& in) {
  const QByteArray bytes = in.rest();
  const ByteView encoded(bytes);
  int accepted = 0;
  for (const KeyKind kind : {KeyKind::x25519, KeyKind::ed25519, KeyKind::mlkem768}) {
    try {
      const QByteArray raw = decodeKey(kind, encoded);
      ++accepted;
      fuzz::reached("decoded:" + memberName(kind));
      FUZZ_CHECK(raw.size() == qsizetype(rawLength(kind)));
      FUZZ_CHECK(encodeKey(kind, raw) == encoded.toByteArray(), "a decoded key encodes to other bytes");
    } catch (const StrictCheckRefused& refused) {
      fuzz::reached(refused.reason());
      FUZZ_CHECK(
          refused.reason() == "length" || refused.reason() == "unknown-type" || refused.reason() == "type-mismatch",
          refused.reason());
    }
  }
  FUZZ_CHECK(accepted <= 1, "a key decoded under two kinds");
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
