// High's preparation and the noise-suppression levels over a scripted plug-in and the room media
// on the fake layer: the stored check of the same build, the check of a new one, fall-backs seen
// by the 1 s poll, three fallen sessions that withdraw High, and the launch waiting for the room.

#include <QJsonDocument>

#include "core/roommedia/noise_suppression_levels.h"
#include "core/storage/store_keys.h"
#include "room_media_fixture.h"

namespace ravok::roommedia::test {
namespace {

using calls::HighReadiness;
namespace keys = storage::setting_keys;

// The plug-in's end of the channel, scripted by the test.
struct ScriptedPlugin {
  QString build = QStringLiteral("build-1");
  QString prepareAnswer = QStringLiteral("prepared");
  // A passing answer whose build matches the build field above. A test replaces it with an empty
  // QVariant to play a check that never came back.
  QVariant check = QVariantMap{{"passed", true},
                               {"burstMeanMs", 2.5},
                               {"pacedLate", 0},
                               {"pacedWorstMs", 8.0},
                               {"build", QStringLiteral("build-1")}};
  QString running = QStringLiteral("high");
  // late and badSamples are running totals, as the plug-in reports them. Tests raise them and
  // never reset them, so a fall-back has to be seen as a rise over an earlier reading.
  qint64 late = 0;
  qint64 badSamples = 0;
  QStringList calls;

  // The handler goes on the same channel and side as the one RoomDevice sets in its constructor,
  // so it answers setLevel from pluginAnswer too. It keeps this and device by address: neither may
  // move or go away while calls can still arrive.
  void install(RoomDevice& device) {
    device.messenger.setHandler(QString::fromLatin1(calls::noiseSuppressionChannel), ChannelSide::Native,
                                [this, &device](const MethodCall& call) -> QCoro::Task<QVariant> {
                                  calls.append(call.method);
                                  if (call.method == "prepareHigh") co_return prepareAnswer;
                                  if (call.method == "engineBuild") co_return build;
                                  if (call.method == "checkHigh") co_return check;
                                  if (call.method == "setLevel") co_return device.pluginAnswer;
                                  if (call.method == "running") {
                                    co_return QVariantMap{
                                        {"level", running},
                                        {"drops", QVariantMap{{"late", late}, {"badSamples", badSamples}}}};
                                  }
                                  // An unscripted method fails loudly, so a new call to the
                                  // plug-in cannot pass unnoticed.
                                  throw NotImplementedException();
                                });
  }
};

class NoiseLevelsTest : public RoomMediaTest {
 protected:
  void SetUp() override {
    plugin.install(me);
    weights = [this](QString key) -> QCoro::Task<QByteArray> {
      askedAsset = key;
      if (!weightsReadable) throw std::runtime_error("no such asset");
      co_return QByteArray("weights");
    };
  }
  // Writes straight to the store, so call it before prepare() reads the check. Without drops the
  // JSON stays as toJson() made it.
  void storeCheck(bool passed, const QString& build, std::optional<int> drops = std::nullopt) {
    QJsonObject o = HighCheck{passed, 2.0, 0, 7.0, build}.toJson();
    if (drops) o.insert("drops", *drops);
    me.store.set(keys::noiseSuppressionHighCheck, QString::fromUtf8(QJsonDocument(o).toJson()));
  }
  // One room session on High: joined, polled for `seconds`, released.
  void session(qint64 dropsDuring, int seconds = 2) {
    const auto lease = me.media.joinChannel(QStringLiteral("v1"), 0, {}, seedOf('a'));
    drive(lease->up());
    settle();
    // The drops are added only after the join has settled, so they count as a rise during this
    // session. With late at 1 from an earlier session, session(1) makes it 2, which is one new
    // drop.
    plugin.late += dropsDuring;
    for (int i = 0; i < seconds; ++i) tick();
    drive(lease->release());
    settle();
  }
  void tick() {
    // 1000 ms is one poll; the settle afterwards lets the plug-in's answer come back before the
    // test looks.
    clock.advance(Millis(1000));
    settle();
  }

  RoomDevice& me = roomDevice();
  ScriptedPlugin plugin;
  bool weightsReadable = true;
  QString askedAsset;
  AssetBytes weights;
  // The lambda looks up weights when it is called, not now. That matters because SetUp assigns
  // weights only after this member has been built.
  HighPreparation preparation{me.noise, me.noiseSuppression, [this](QString key) { return weights(std::move(key)); }};
  NoiseSuppressionLevels levels{me.noiseSuppression, me.media, me.noise, preparation, clock};
};

TEST_F(NoiseLevelsTest, AStoredCheckOfTheSameBuildIsTrustedAndAnotherBuildIsCheckedAgain) {
  struct Case {
    bool passed;
    QString storedBuild;
    HighReadiness readiness;
    bool checks;
  };
  const std::vector<Case> cases = {
      {true, QStringLiteral("build-1"), HighReadiness::ready, false},
      {false, QStringLiteral("build-1"), HighReadiness::failed, false},
      {false, QStringLiteral("build-0"), HighReadiness::ready, true},
  };
  for (const Case& c : cases) {
    // Each case gets its own device and plug-in, so neither a stored check nor a recorded call
    // leaks into the next case.
    RoomDevice& device = roomDevice();
    ScriptedPlugin scripted;
    scripted.install(device);
    HighPreparation prep(device.noise, device.noiseSuppression,
                         [](QString) -> QCoro::Task<QByteArray> { co_return QByteArray("w"); });
    QJsonObject o = HighCheck{c.passed, 2.0, 0, 7.0, c.storedBuild}.toJson();
    // A count of 2 is stored so that the reset to 0 after a new check can be told from a count
    // that was never there.
    o.insert("drops", 2);
    device.store.set(keys::noiseSuppressionHighCheck, QString::fromUtf8(QJsonDocument(o).toJson()));
    EXPECT_EQ(drive(prep.prepare()), c.readiness == HighReadiness::ready) << c.storedBuild.toStdString();
    EXPECT_EQ(prep.readiness().value(), c.readiness);
    EXPECT_EQ(scripted.calls.contains("checkHigh"), c.checks);
    if (c.checks) {
      const auto stored =
          QJsonDocument::fromJson(device.store.value(keys::noiseSuppressionHighCheck)->toUtf8()).object();
      EXPECT_EQ(stored.value("build").toString(), "build-1");
      // The default of -1 makes a missing drops entry fail, where a plain toInt() would read it as
      // 0.
      EXPECT_EQ(stored.value("drops").toInt(-1), 0) << "a new check starts the count again";
    }
  }
}

TEST_F(NoiseLevelsTest, PreparationRunsOnceAndAnswersEveryCaller) {
  // QCoro tasks start running when they are called, so the second call arrives while the first is
  // under way. The counts of 1 below show that it joined that run and did not begin its own.
  auto first = preparation.prepare();
  auto second = preparation.prepare();
  EXPECT_TRUE(drive(std::move(first)));
  EXPECT_TRUE(drive(std::move(second)));
  EXPECT_EQ(plugin.calls.count("prepareHigh"), 1);
  EXPECT_EQ(plugin.calls.count("checkHigh"), 1);
  EXPECT_EQ(askedAsset, kHighWeightsAsset);
  EXPECT_EQ(levels.highOffered(), HighOffered::offered);

  // No check coming back is a failure of High, not of the app.
  RoomDevice& other = roomDevice();
  ScriptedPlugin silent;
  silent.check = QVariant();
  silent.install(other);
  HighPreparation unchecked(other.noise, other.noiseSuppression,
                            [](QString) -> QCoro::Task<QByteArray> { co_return QByteArray("w"); });
  EXPECT_FALSE(drive(unchecked.prepare()));
  EXPECT_EQ(unchecked.readiness().value(), HighReadiness::failed);
}

TEST_F(NoiseLevelsTest, HighThatCannotLoadIsNotOfferedAndNothingIsStored) {
  // High is refused in two ways: the weights cannot be read, or the plug-in answers "refused". In
  // the first there is nothing to hand over, so prepareHigh is not called at all.
  for (const bool readable : {false, true}) {
    RoomDevice& device = roomDevice();
    ScriptedPlugin scripted;
    scripted.prepareAnswer = QStringLiteral("refused");
    scripted.install(device);
    HighPreparation prep(device.noise, device.noiseSuppression, [readable](QString) -> QCoro::Task<QByteArray> {
      if (!readable) throw std::runtime_error("gone");
      co_return QByteArray("w");
    });
    NoiseSuppressionLevels control(device.noiseSuppression, device.media, device.noise, prep, clock);
    EXPECT_EQ(drive(control.pick(NoiseSuppressionLevel::high)), NoiseSuppressionPick::notOffered);
    EXPECT_EQ(prep.readiness().value(), HighReadiness::refused);
    EXPECT_EQ(control.highOffered(), HighOffered::notOffered);
    EXPECT_EQ(scripted.calls.contains("prepareHigh"), readable);
    EXPECT_FALSE(scripted.calls.contains("checkHigh"));
    EXPECT_TRUE(device.store.changes().isEmpty()) << "neither the level nor a check is stored";
    EXPECT_EQ(drive(control.pick(NoiseSuppressionLevel::high)), NoiseSuppressionPick::notOffered);
    EXPECT_EQ(scripted.calls.count("prepareHigh"), readable ? 1 : 0) << "refused for the rest of the run";
  }
}

TEST_F(NoiseLevelsTest, AFallBackShowsWithinASecondAndAnEngagedPickOfHighClearsIt) {
  // No room is up, so the pick prepares High and stores the level but has nothing to engage it on.
  EXPECT_EQ(drive(levels.pick(NoiseSuppressionLevel::high)), NoiseSuppressionPick::onlyRemembered);
  // Two drops before the join form the baseline. The first poll reads 2 again and sees no rise;
  // the later 3 is one above it and shows the fall-back.
  plugin.late = 2;
  QList<bool> shown;
  QObject::connect(&levels, &NoiseSuppressionLevels::fellBackChanged, [&](bool on) { shown.append(on); });
  const auto lease = me.media.joinChannel(QStringLiteral("v1"), 0, {}, seedOf('a'));
  drive(lease->up());
  settle();
  tick();
  EXPECT_FALSE(levels.fellBack()) << "2 drops were there before the session";
  plugin.late = 3;
  tick();
  EXPECT_TRUE(levels.fellBack());

  // The same pick as before now finds a room, so it answers engaged. It also clears the flag and
  // moves the baseline from 2 to 3.
  EXPECT_EQ(drive(levels.pick(NoiseSuppressionLevel::high)), NoiseSuppressionPick::engaged);
  EXPECT_FALSE(levels.fellBack());
  tick();
  EXPECT_FALSE(levels.fellBack()) << "the pick took 3 as the new baseline";

  // Only badSamples rises here while late stays at 3, so either total alone is enough for a
  // fall-back.
  plugin.badSamples = 1;
  tick();
  EXPECT_TRUE(levels.fellBack());
  drive(lease->release());
  settle();
  EXPECT_FALSE(levels.fellBack());
  // In order: the late drop, the new pick, the bad sample and the release. The session fell back
  // twice but adds only one to highDrops().
  EXPECT_EQ(shown, (QList<bool>{true, false, true, false}));
  EXPECT_EQ(me.noiseSuppression.highDrops(), 1) << "one fallen session counted";
}

TEST_F(NoiseLevelsTest, ThreeFallenSessionsInARowWithdrawHighAndACleanOneStartsAgain) {
  // The pick comes first because it both prepares High and makes it the level; the sessions below
  // count only on High.
  ASSERT_EQ(drive(levels.pick(NoiseSuppressionLevel::high)), NoiseSuppressionPick::onlyRemembered);
  session(1);
  session(1);
  EXPECT_EQ(me.noiseSuppression.highDrops(), 2);
  // The count runs 1, 2 and then 0 through this clean session. The next three fallen sessions take
  // it to 1, 2 and 3, and only the third in a row withdraws High.
  session(0);
  EXPECT_EQ(me.noiseSuppression.highDrops(), 0) << "a clean session on High starts the count again";
  EXPECT_EQ(preparation.readiness().value(), HighReadiness::ready);

  session(1);
  session(1);
  session(1);
  EXPECT_EQ(preparation.readiness().value(), HighReadiness::failed);
  EXPECT_EQ(levels.highOffered(), HighOffered::notOffered);
  EXPECT_EQ(drive(levels.pick(NoiseSuppressionLevel::high)), NoiseSuppressionPick::notOffered);
  const auto stored = QJsonDocument::fromJson(me.store.value(keys::noiseSuppressionHighCheck)->toUtf8()).object();
  // The default of true makes a missing passed entry fail the test. The withdrawal has to be
  // written as an explicit false beside the count and the build, since the next run reads it from
  // there.
  EXPECT_FALSE(stored.value("passed").toBool(true));
  EXPECT_EQ(stored.value("drops").toInt(), 3);
  EXPECT_EQ(stored.value("build").toString(), "build-1");

  // The next run with the same build starts failed.
  RoomDevice& later = roomDevice();
  // A second device with a copy of the stored check plays the next run. Its plug-in also reports
  // build-1, so the stored failure holds and checkHigh is not asked.
  later.store.set(keys::noiseSuppressionHighCheck, *me.store.value(keys::noiseSuppressionHighCheck));
  ScriptedPlugin scripted;
  scripted.install(later);
  HighPreparation again(later.noise, later.noiseSuppression,
                        [](QString) -> QCoro::Task<QByteArray> { co_return QByteArray("w"); });
  EXPECT_FALSE(drive(again.prepare()));
  EXPECT_FALSE(scripted.calls.contains("checkHigh"));
}

TEST_F(NoiseLevelsTest, ASessionOnMediumCountsNothing) {
  // Starting from 2 tells the outcomes apart: a clean session on High would give 0 and a fallen
  // one 3, so 2 afterwards means that the session was not counted.
  storeCheck(true, QStringLiteral("build-1"), 2);
  ASSERT_TRUE(drive(preparation.prepare()));
  plugin.running = QStringLiteral("medium");
  session(0);
  EXPECT_EQ(me.noiseSuppression.highDrops(), 2);
  EXPECT_FALSE(me.store.changes().contains("write:" + keys::noiseSuppressionHighCheck));
}

TEST_F(NoiseLevelsTest, TheLaunchChecksHighOnlyOnceTheRoomIsFree) {
  // The stored check is for build-0 while the plug-in reports build-1, so a new check is due. With
  // a matching build nothing would have to wait for the room.
  storeCheck(true, QStringLiteral("build-0"));
  drive(me.noiseSuppression.setLevel(NoiseSuppressionLevel::high));
  const auto lease = me.media.joinCall(QStringLiteral("call-1"), QStringLiteral("conv-1"), seedOf('a'));
  // The call already holds the room when the launch starts. The task is kept and driven only after
  // the release, because it cannot finish while the call lasts.
  auto launch = levels.atLaunch();
  drive(lease->up());
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(preparation.readiness().value(), HighReadiness::unchecked) << "loaded, but not checked beside a call";
  EXPECT_FALSE(plugin.calls.contains("checkHigh"));
  drive(lease->release());
  drive(std::move(launch));
  EXPECT_EQ(plugin.calls.count("checkHigh"), 1);
  EXPECT_EQ(preparation.readiness().value(), HighReadiness::ready);

  // A level other than High prepares nothing.
  RoomDevice& other = roomDevice();
  ScriptedPlugin scripted;
  scripted.install(other);
  HighPreparation prep(other.noise, other.noiseSuppression,
                       [](QString) -> QCoro::Task<QByteArray> { co_return QByteArray("w"); });
  NoiseSuppressionLevels control(other.noiseSuppression, other.media, other.noise, prep, clock);
  // This device's level was never set to High, so even the build is not asked for: the plug-in
  // gets no call.
  drive(control.atLaunch());
  EXPECT_TRUE(scripted.calls.isEmpty());
}

}  // namespace
}  // namespace ravok::roommedia::test
