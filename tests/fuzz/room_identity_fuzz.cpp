// A participant identity as the SFU names it ("u1:3"). The whole input is the text (UTF-8). One
// that parses has a user and a device in range, writes back to a text that parses the same, and is
// that very text unless its number was written otherwise (leading zeros, "-0"); its user is the
// user of the text.

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "core/calls/room_identity.h"
#include "fuzz_support.h"

using namespace ravok;
using namespace ravok::calls;

namespace {

void writeSeeds() {
  fuzz::writeSeed("identity", "u1:3");
  fuzz::writeSeed("negative", "0b1e7c4e-5a0e-4d3c-9a57-0a11ce000001:-12");
  fuzz::writeSeed("edges", "u:-9223372036854775808");
  fuzz::writeSeed("past-the-edge", "u:9223372036854775808");
  fuzz::writeSeed("zeros", "u:-007");
  fuzz::writeSeed("two-colons", "u:1:2");
  fuzz::writeDictionary({":", "-", "9223372036854775807", "0"});
}

void testOne(fuzz::Input& in) {
  const QString text = QString::fromUtf8(in.rest());
  const std::optional<RoomIdentity> parsed = RoomIdentity::parse(text);
  if (!parsed) {
    fuzz::reached("refused");
    return;
  }
  fuzz::reached("parsed");
  FUZZ_CHECK(!parsed->userId.isEmpty() && !parsed->userId.contains(QLatin1Char(':')));
  FUZZ_CHECK(userOfIdentity(text) == parsed->userId, "the user of a text differs from its parse");
  const QString written = parsed->identity();
  FUZZ_CHECK(RoomIdentity::parse(written) == parsed, "an identity reads back otherwise: " + written);
  const QString number = text.mid(text.indexOf(QLatin1Char(':')) + 1);
  const QString digits = number.startsWith(QLatin1Char('-')) ? number.mid(1) : number;
  const bool canonical = (digits == QStringLiteral("0") && number == digits) || (!digits.startsWith(QLatin1Char('0')));
  if (canonical) FUZZ_CHECK(written == text, "an identity written otherwise: " + text + " as " + written);
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
