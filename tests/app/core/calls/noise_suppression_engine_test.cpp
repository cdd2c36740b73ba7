// The app's side of the noise-suppression plug-in: every reply type is checked, and anything
// unexpected (a missing handler, an error reply, another type) gives none, false or unavailable.

#include <gtest/gtest.h>

#include "core/calls/noise_suppression_engine.h"
#include "qt_printers.h"
#include "support/task_helpers.h"

namespace ravok::calls {
namespace {

using ravok::test::await;

// A plug-in that answers each method with what the test put in `replies`; an absent method is
// an error reply, and without `registered` there is no handler at all.
class NoiseSuppressionEngineTest : public ::testing::Test {
 protected:
  // The handler reads `replies` when a call arrives, so a test can change an answer between two
  // calls without registering again.
  void SetUp() override {
    messenger.setHandler(QString::fromLatin1(noiseSuppressionChannel), ChannelSide::Native,
                         [this](const MethodCall& call) -> QCoro::Task<QVariant> {
                           // The call is recorded before its reply is looked up, so `calls` also
                           // holds the calls that end in an error reply.
                           calls.append(call);
                           // Presence is tested, not the value: a key holding an empty QVariant
                           // answers with null, which is a different case from an error reply.
                           if (!replies.contains(call.method)) throw PlatformException("broken", "no answer");
                           co_return replies.value(call.method);
                         });
  }
  // Must stay declared before `engine`, whose initialiser takes its address; members are built in
  // order of declaration.
  ChannelMessenger messenger;
  NoiseSuppressionEngine engine{
      MethodChannel(QString::fromLatin1(noiseSuppressionChannel), ChannelSide::App, &messenger)};
  QHash<QString, QVariant> replies;
  QList<MethodCall> calls;
};

TEST_F(NoiseSuppressionEngineTest, RepliesOfTheWrongTypeGiveNone) {
  const struct {
    QVariant reply;
    // "true" and 1 would both turn into true through QVariant's own conversion, so these rows show
    // that the type is checked and not converted.
    bool available;
  } available[] = {{true, true}, {false, false}, {"true", false}, {1, false}, {QVariant(), false}};
  for (const auto& row : available) {
    replies["isAvailable"] = row.reply;
    EXPECT_EQ(await(engine.isAvailable()), row.available) << row.reply.toString().toStdString();
  }

  const struct {
    QVariant reply;
    // "Engaged" differs from an accepted word by one capital only: the words are matched by case,
    // and an unmatched one reads as unavailable.
    NoiseSuppressionOutcome outcome;
  } levels[] = {{"engaged", NoiseSuppressionOutcome::engaged},
                {"mediumInstead", NoiseSuppressionOutcome::mediumInstead},
                {"unavailable", NoiseSuppressionOutcome::unavailable},
                {"Engaged", NoiseSuppressionOutcome::unavailable},
                {1, NoiseSuppressionOutcome::unavailable}};
  for (const auto& row : levels) {
    replies["setLevel"] = row.reply;
    EXPECT_EQ(await(engine.setLevel(NoiseSuppressionLevel::high)), row.outcome) << row.reply.toString().toStdString();
  }
  // The last row's call is still the latest one recorded. The level travels as its name, and the
  // map holds nothing else.
  EXPECT_EQ(calls.last().arguments, (QVariantMap{{"level", "high"}}));

  replies["prepareHigh"] = "prepared";
  EXPECT_TRUE(await(engine.prepareHigh(QByteArray("weights"))));
  EXPECT_EQ(calls.last().arguments.toMap().value("weights").toByteArray(), "weights");
  replies["prepareHigh"] = "refused";
  EXPECT_FALSE(await(engine.prepareHigh(QByteArray())));
  // The answer here is a word, unlike isAvailable: even a true bool does not count as prepared.
  replies["prepareHigh"] = true;
  EXPECT_FALSE(await(engine.prepareHigh(QByteArray())));

  replies["engineBuild"] = "df3-neutral";
  EXPECT_EQ(await(engine.engineBuild()), "df3-neutral");
  // The key is present with an empty value, so the plug-in does answer, with null; that too reads
  // as no build.
  replies["engineBuild"] = QVariant();
  EXPECT_EQ(await(engine.engineBuild()), std::nullopt);

  const QVariantMap check{
      {"passed", true}, {"burstMeanMs", 1.5}, {"pacedLate", 0}, {"pacedWorstMs", 4.0}, {"build", "b"}};
  replies["checkHigh"] = check;
  EXPECT_EQ(await(engine.checkHigh()), (HighCheck{true, 1.5, 0, 4.0, "b"}));
  QVariantMap fractional = check;
  // One count of the wrong type voids the whole check, whereas the running report drops only the
  // bad count and keeps the rest.
  fractional["pacedLate"] = 0.5;
  replies["checkHigh"] = fractional;
  EXPECT_EQ(await(engine.checkHigh()), std::nullopt);
  replies["checkHigh"] = "passed";
  EXPECT_EQ(await(engine.checkHigh()), std::nullopt);
}

TEST_F(NoiseSuppressionEngineTest, TheRunningReport) {
  // The two counts differ in type on purpose, qint64 and int: both pass as integers.
  replies["running"] = QVariantMap{{"level", "medium"}, {"drops", QVariantMap{{"late", qint64(2)}, {"badSamples", 3}}}};
  const auto running = await(engine.running());
  ASSERT_TRUE(running);
  EXPECT_EQ(running->level, NoiseSuppressionLevel::medium);
  EXPECT_EQ(running->dropped(NoiseSuppressionDrop::late), 2);
  EXPECT_EQ(running->dropped(NoiseSuppressionDrop::badSamples), 3);
  // QVariantMap sorts its keys, which puts badSamples before late in the reply; the text has late
  // first, so its order does not come from the reply.
  EXPECT_EQ(running->toString(), "NoiseSuppressionRunning(medium, {late: 2, badSamples: 3})");

  // A count that is not an integer is left out and reads as 0.
  replies["running"] = QVariantMap{{"level", "high"}, {"drops", QVariantMap{{"late", 1.5}}}};
  const auto partial = await(engine.running());
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->dropped(NoiseSuppressionDrop::late), 0);
  // A report with late at 0 equals the one read here, and the text below names no drop at all.
  EXPECT_EQ(*partial, (NoiseSuppressionRunning{NoiseSuppressionLevel::high, {{NoiseSuppressionDrop::late, 0}}}));
  EXPECT_EQ(partial->toString(), "NoiseSuppressionRunning(high, {})");

  // A level of unknown name, a map without a level and a null reply each give no report, rather
  // than one with a default level.
  for (const QVariant& unknown : {QVariant(QVariantMap{{"level", "loud"}}), QVariant(QVariantMap{}), QVariant()}) {
    replies["running"] = unknown;
    EXPECT_EQ(await(engine.running()), std::nullopt);
  }
}

TEST_F(NoiseSuppressionEngineTest, AMissingHandlerOrAnErrorGivesNone) {
  replies.clear();  // every method is an error reply
  EXPECT_FALSE(await(engine.isAvailable()));
  EXPECT_EQ(await(engine.setLevel(NoiseSuppressionLevel::off)), NoiseSuppressionOutcome::unavailable);
  // A null handler takes the plug-in away. The checks above met an error reply; those below meet a
  // channel where nobody answers.
  messenger.setHandler(QString::fromLatin1(noiseSuppressionChannel), ChannelSide::Native, nullptr);
  EXPECT_FALSE(await(engine.isAvailable()));
  EXPECT_FALSE(await(engine.prepareHigh(QByteArray("w"))));
  EXPECT_EQ(await(engine.engineBuild()), std::nullopt);
  EXPECT_EQ(await(engine.checkHigh()), std::nullopt);
  EXPECT_EQ(await(engine.setLevel(NoiseSuppressionLevel::medium)), NoiseSuppressionOutcome::unavailable);
  EXPECT_EQ(await(engine.running()), std::nullopt);
}

}  // namespace
}  // namespace ravok::calls
