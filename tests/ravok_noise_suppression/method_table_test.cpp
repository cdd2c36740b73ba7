/*
 * Calls the plug-in's methods through a channel within this process and checks each reply's type
 * as well as its value, including the answers to malformed arguments. A call travels from the app
 * side over the messenger to the registered plug-in, which finds the fake audio stack through its
 * exported accessor. The fake, the engine and the model outlive a single test, so the fixture puts
 * them back into a known state. Rows of the large table build on the state left by the rows before
 * them.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <functional>
#include <limits>

#include "denoise_engine.h"
#include "fake_audio_stack.h"
#include "high_model.h"
#include "plugin.h"
#include "support/task_helpers.h"
#include "weights_writer.h"

using namespace ravok;
using namespace ravok_noise_suppression;

namespace {

// QByteArray copies the bytes, so the result stays valid after the vector is gone.
QByteArray weightsOf(WeightsFill fill) {
  const auto file = MakeWeightsFile(fill, 16);
  return QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
}

QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries) {
  QVariantMap m;
  for (const auto& [k, v] : entries) m.insert(k, v);
  return m;
}

// Counters must arrive as 64-bit integers; a plain int with the same value fails.
bool isInt64(const QVariant& v) { return v.typeId() == QMetaType::LongLong; }

}  // namespace

class MethodTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitDenoiseEngine());
    UnloadHighModelForTesting();
    ResetFramePathForTesting();
    ResetProcessorForTesting();
    stack.present = true;
    // The attachment is held on two sides: the plug-in's, reset above, and the pointer in the
    // fake. Both must be cleared, or a test would begin half attached.
    stack.processor = nullptr;
    RavokNoiseSuppressionPluginCApiRegisterWithRegistrar(&registrar);
  }
  void TearDown() override {
    ResetFramePathForTesting();
    UnloadHighModelForTesting();
    // One test takes the stack away, and the object is shared by the whole process.
    stack.present = true;
  }
  // Generous: under sanitizers the high check alone takes tens of seconds.
  QVariant call(const QString& method, QVariant args = {}) {
    return test::await(app.invokeMethod(method, args), 180000);
  }

  test::FakeAudioStack& stack = test::FakeAudioStack::instance();
  ChannelMessenger messenger;
  PluginRegistrar registrar{&messenger};
  MethodChannel app{"ravok_noise_suppression", ChannelSide::App, &messenger};
};

TEST_F(MethodTable, EveryMethodArgumentAndReply) {
  // Random weights stand for a trained set: any set in the format but the marked neutral one loads.
  const QByteArray weights = weightsOf(WeightsFill::Random);
  // The build name is a fixed prefix followed by the SHA-256 of the weights in hex, so another set
  // of weights gets another name.
  const QString build = "high-r1-" + QCryptographicHash::hash(weights, QCryptographicHash::Sha256).toHex();
  QByteArray garbage(4096, 'x');
  struct Row {
    const char* method;
    QVariant args;
    std::function<bool(const QVariant&)> reply;
    // When set, the loop also asks isAttached after this row and compares the answer.
    std::optional<bool> attachedAfter = std::nullopt;
  };
  auto is = [](QVariant expected) {
    // The type is compared first because QVariant equality converts between numbers: an int 3
    // would otherwise equal 3.0.
    return [expected](const QVariant& v) { return v.typeId() == expected.typeId() && v == expected; };
  };
  // A null reply arrives as an invalid QVariant.
  auto isNull = [](const QVariant& v) { return !v.isValid(); };
  // The order matters. Level off and gain 0.0 succeed without attaching, and gain 3.0 is the first
  // call that attaches; the last row finds it still attached. High gives mediumInstead until a
  // usable set has been prepared. After that, even garbage is answered with "prepared" and the
  // build name stays the same, so a loaded model is not replaced.
  const std::vector<Row> rows{
      {"isAvailable", {}, is(true)},
      {"isAttached", {}, is(false)},
      {"engineBuild", {}, isNull},
      {"setLevel", map({{"level", "High"}}), is(QString("unavailable"))},
      {"setLevel", map({{"level", 2}}), is(QString("unavailable"))},
      {"setLevel", QVariantList{"medium"}, is(QString("unavailable"))},
      {"setLevel", {}, is(QString("unavailable"))},
      {"setLevel", map({{"level", "off"}}), is(QString("engaged")), false},
      {"running", {}, [](const QVariant& v) { return v.toMap().value("level") == "off"; }},
      {"setGain", map({{"db", 12.5}}), is(false)},
      {"setGain", map({{"db", -1.0}}), is(false)},
      {"setGain", map({{"db", std::nan("")}}), is(false)},
      {"setGain", map({{"db", std::numeric_limits<double>::infinity()}}), is(false)},
      {"setGain", map({{"db", 3}}), is(false)},
      {"setGain", map({{"db", qint64(3)}}), is(false)},
      {"setGain", {}, is(false)},
      {"setGain", map({{"db", 0.0}}), is(true), false},
      {"gain",
       {},
       [](const QVariant& v) {
         const auto m = v.toMap();
         return m.value("db").typeId() == QMetaType::Double && m.value("db") == 0.0 &&
                isInt64(m.value("framesLimited"));
       }},
      {"setGain", map({{"db", 3.0}}), is(true), true},
      {"gain", {}, [](const QVariant& v) { return v.toMap().value("db") == 3.0; }},
      {"setLevel", map({{"level", "high"}}), is(QString("mediumInstead"))},
      {"running",
       {},
       [](const QVariant& v) {
         const auto m = v.toMap();
         const auto drops = m.value("drops").toMap();
         return m.value("level") == "medium" && isInt64(drops.value("late")) && isInt64(drops.value("badSamples"));
       }},
      {"frames",
       {},
       [](const QVariant& v) {
         const auto m = v.toMap();
         // The size check makes an extra entry fail as well as a missing one.
         return m.size() == 3 && isInt64(m.value("medium")) && isInt64(m.value("high")) && isInt64(m.value("skipped"));
       }},
      {"injectHighFault", map({{"kind", "slowFrame"}}), is(true)},
      {"injectHighFault", map({{"kind", "badSample"}}), is(true)},
      {"injectHighFault", map({{"kind", "fast"}}), is(false)},
      {"injectHighFault", map({{"kind", 0}}), is(false)},
      {"injectHighFault", {}, is(false)},
      {"clearHighFault", {}, is(true)},
      {"prepareHigh", {}, is(QString("refused"))},
      {"prepareHigh", map({{"weights", QString("bytes")}}), is(QString("refused"))},
      {"prepareHigh", map({{"weights", garbage}}), is(QString("refused"))},
      {"engineBuild", {}, isNull},
      {"prepareHigh", map({{"weights", weightsOf(WeightsFill::Neutral)}}), is(QString("refused"))},
      {"engineBuild", {}, isNull},
      {"setLevel", map({{"level", "high"}}), is(QString("mediumInstead"))},
      {"prepareHigh", map({{"weights", weights}}), is(QString("prepared"))},
      {"engineBuild", {}, is(build)},
      {"prepareHigh", map({{"weights", garbage}}), is(QString("prepared"))},
      {"engineBuild", {}, is(build)},
      {"setLevel", map({{"level", "high"}}), is(QString("engaged"))},
      {"running", {}, [](const QVariant& v) { return v.toMap().value("level") == "high"; }},
      {"setLevel", map({{"level", "medium"}}), is(QString("engaged"))},
      {"isAttached", {}, is(true)},
  };
  for (const Row& row : rows) {
    const QVariant reply = call(row.method, row.args);
    EXPECT_TRUE(row.reply(reply)) << row.method << " " << row.args.toString().toStdString() << " answered "
                                  << reply.toString().toStdString() << " (" << reply.typeName() << ")";
    if (row.attachedAfter) {
      EXPECT_EQ(call("isAttached").toBool(), *row.attachedAfter) << row.method;
    }
  }
  // Still one plug-in after all the calls.
  EXPECT_EQ(registrar.pluginCount(), 1u);
  EXPECT_EQ(stack.references.load(), 0);  // every handle was released

  try {
    // Differs from a real method only in the case of one letter, so names must match exactly.
    call("setlevel");
    // Reached only if the call returns a reply instead of throwing.
    FAIL() << "expected not implemented";
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), "notImplemented");
  }
}

TEST_F(MethodTable, TheHookRunsTheEngineOnceAttached) {
  EXPECT_EQ(call("setLevel", map({{"level", "medium"}})), "engaged");
  ASSERT_NE(stack.processor.load(), nullptr);
  // Counters run on across tests, so only the difference counts. The three frames enter through
  // the installed processor, as captured audio would, and warm-up frames are counted too.
  const auto before = call("frames").toMap().value("medium").toLongLong();
  std::vector<float> frame(480, 100.f);
  for (int j = 0; j < 3; ++j) ASSERT_TRUE(stack.capture(frame.data(), 480));
  EXPECT_EQ(call("frames").toMap().value("medium").toLongLong() - before, 3);
}

TEST_F(MethodTable, WithoutAnAudioStackNothingIsAvailable) {
  // Taken away after registration, so the plug-in has to look for the stack when it is called and
  // not only once at the start.
  stack.present = false;
  EXPECT_EQ(call("isAvailable"), false);
  EXPECT_EQ(call("setLevel", map({{"level", "medium"}})), "unavailable");
  EXPECT_EQ(call("setGain", map({{"db", 3.0}})), false);
  EXPECT_EQ(call("isAttached"), false);
  EXPECT_EQ(call("running").toMap().value("level"), "off");  // the engine itself is ready
}

TEST_F(MethodTable, CheckHighAnswersNullWithoutAModelAndARecordWithOne) {
  // Without a model there is nothing to measure, and the reply is null instead of a failed
  // verdict.
  EXPECT_FALSE(call("checkHigh").isValid());
  ASSERT_EQ(call("prepareHigh", map({{"weights", weightsOf(WeightsFill::Random)}})), "prepared");
  const QVariantMap reply = call("checkHigh").toMap();
  ASSERT_EQ(reply.size(), 5);
  EXPECT_EQ(reply.value("passed").typeId(), QMetaType::Bool);
  EXPECT_EQ(reply.value("pacedLate").typeId(), QMetaType::Int);
  EXPECT_EQ(reply.value("burstMeanMs").typeId(), QMetaType::Double);
  EXPECT_GE(reply.value("pacedWorstMs").toDouble(), 0.0);
  // Whether the check passes depends on the speed of the machine, so the test only requires that
  // the verdict follows from the figures sent with it.
  EXPECT_EQ(reply.value("passed").toBool(),
            HighCheckPassed(reply.value("burstMeanMs").toDouble(), reply.value("pacedLate").toInt()));
  // Ties the result to the loaded weights, since the build name is made from their hash.
  EXPECT_EQ(reply.value("build"), call("engineBuild"));
  // Leaves the measured times in the test log, because no assertion above sets a limit on them.
  std::printf("high check: passed %d, burst mean %.3f ms, paced late %d, worst %.3f ms\n",
              reply.value("passed").toBool(), reply.value("burstMeanMs").toDouble(), reply.value("pacedLate").toInt(),
              reply.value("pacedWorstMs").toDouble());
}
