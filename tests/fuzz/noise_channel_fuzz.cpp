// The noise plug-in's method channel: a method name and arguments of any shape, as the app's side
// sends them. Every call is answered with a value of the method's kind, or, for a method the
// channel does not have, the "notImplemented" error; nothing else may escape. (Loading weights and
// the speed check start threads of their own and are left to the weights target and the tests.)

#include <QByteArray>
#include <QVariant>
#include <cstdint>
#include <cstring>

#include "core/base/method_channel.h"
#include "fuzz_support.h"
#include "plugin.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok_noise_suppression;

namespace {

const char* const methods[] = {"isAvailable", "engineBuild", "injectHighFault", "clearHighFault", "setLevel",
                               "running",     "isAttached",  "frames",          "setGain",        "gain"};

QVariant variantOf(fuzz::Input& in, int depth) {
  switch (in.byte() % 9) {
    case 0:
      return QVariant();
    case 1:
      return QVariant(in.flag());
    case 2:
      return QVariant(qint32(in.u32()));
    case 3:
      return QVariant(qint64(quint64(in.u32()) << 32 | in.u32()));
    case 4: {
      const quint64 bits = quint64(in.u32()) << 32 | in.u32();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return QVariant(d);
    }
    case 5:
      return QVariant(QString::fromUtf8(in.piece()));
    case 6:
      return QVariant(in.piece());
    case 7: {
      QVariantList list;
      for (int n = depth > 0 ? in.byte() % 4 : 0; n > 0; --n) list << variantOf(in, depth - 1);
      return list;
    }
    default: {
      QVariantMap map;
      for (int n = depth > 0 ? in.byte() % 4 : 0; n > 0; --n)
        map.insert(QString::fromUtf8(in.piece()), variantOf(in, depth - 1));
      return map;
    }
  }
}

QByteArray stringArgument(const char* key, const QByteArray& text) {
  // A map of one text member, in the variant form above.
  return QByteArray("\x08\x01") + fuzz::piece(key) + '\x05' + fuzz::piece(text);
}

void writeSeeds() {
  fuzz::writeSeed("level-high", QByteArray(1, '\4') + stringArgument("level", "high"));
  fuzz::writeSeed("level-off", QByteArray(1, '\4') + stringArgument("level", "off"));
  fuzz::writeSeed("fault", QByteArray(1, '\2') + stringArgument("kind", "slowFrame"));
  fuzz::writeSeed("gain", QByteArray(1, '\x08') + QByteArray("\x08\x01") + fuzz::piece("db") + '\x04' +
                              QByteArray::fromHex("4018000000000000"));
  fuzz::writeSeed("running", QByteArray(1, '\5') + '\0');
  fuzz::writeSeed("unknown", QByteArray(1, '\x0a') + '\0');
  fuzz::writeDictionary({"level", "kind", "db", "off", "medium", "high", "slowFrame", "badSample"});
}

// One input.
void testOne(fuzz::Input& in) {
  const std::size_t pick = in.byte() % (std::size(methods) + 1);
  const bool known = pick < std::size(methods);
  MethodCall call{known ? QString::fromLatin1(methods[pick]) : QStringLiteral("prepareHighSoon"), variantOf(in, 3)};
  try {
    const QVariant reply = ravok::test::await(RavokNoiseSuppressionPlugin::HandleMethodCall(call));
    FUZZ_CHECK(known, "an unknown method answered");
    if (call.method == "setLevel") {
      const QString word = reply.toString();
      FUZZ_CHECK(word == "unavailable" || word == "engaged" || word == "mediumInstead", word);
      fuzz::reached("setLevel:" + word);
    } else if (call.method == "injectHighFault" || call.method == "setGain") {
      FUZZ_CHECK(reply.typeId() == QMetaType::Bool);
      fuzz::reached(call.method + (reply.toBool() ? ":true" : ":false"));
    } else {
      fuzz::reached(call.method);
    }
  } catch (const PlatformException& error) {
    FUZZ_CHECK(!known && error.code() == "notImplemented", error.code());
    fuzz::reached("notImplemented");
  }
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
