// The app's preparation of High over the registered plug-in, reading the weights as the app reads
// them: the shipped neutral set is refused (High is not offered and a room asking for it stays on
// Medium), while a file named by the run setting RAVOK_HIGH_WEIGHTS with any other set in the
// format is loaded and engages.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/calls/noise_suppression_engine.h"
#include "core/roommedia/noise_suppression_levels.h"
#include "core/settings/simple_settings.h"
#include "denoise_engine.h"
#include "fake_audio_stack.h"
#include "high_model.h"
#include "plugin.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"
#include "weights_writer.h"

using namespace ravok;
using namespace ravok_noise_suppression;
using calls::HighReadiness;
using calls::NoiseSuppressionOutcome;

namespace {

// Connects the app's engine to the plug-in through an in-memory messenger, so preparation, level
// changes and replies take the real channel path. The environment variable belongs to the process
// and decides which file is read, so it is cleared both before and after each test.
class HighWeights : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitDenoiseEngine());
    UnloadHighModelForTesting();
    ResetFramePathForTesting();
    ResetProcessorForTesting();
    test::FakeAudioStack::instance().present = true;
    RavokNoiseSuppressionPluginCApiRegisterWithRegistrar(&registrar);
    qunsetenv("RAVOK_HIGH_WEIGHTS");
  }
  void TearDown() override {
    qunsetenv("RAVOK_HIGH_WEIGHTS");
    ResetFramePathForTesting();
    UnloadHighModelForTesting();
  }
  // Builds a new preparation on each call, over the same engine and setting. value() throws if no
  // readiness is known once the task has ended.
  HighReadiness prepared() {
    roommedia::HighPreparation preparation(engine, setting, &roommedia::readAppAsset);
    test::await(preparation.prepareLeavingCheck(), 60000);
    return preparation.readiness().value();
  }

  // Must stay ahead of the registrar and the engine: both hold its address, and members are
  // destroyed in reverse order.
  ChannelMessenger messenger;
  PluginRegistrar registrar{&messenger};
  calls::NoiseSuppressionEngine engine{
      MethodChannel(QStringLiteral("ravok_noise_suppression"), ChannelSide::App, &messenger)};
  ravok::test::FakeSecureStore store;
  settings::NoiseSuppressionService setting{store};
};

TEST_F(HighWeights, TheShippedNeutralSetIsRefusedAndHighStaysOnMedium) {
  QFile shipped(roommedia::highWeightsFile());
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << shipped.fileName().toStdString();
  const QByteArray bytes = shipped.readAll();
  // Makes sure that the refusal below is caused by the neutral mark and not by a damaged or wrong
  // file.
  ASSERT_TRUE(IsNeutralWeights(reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size())));

  EXPECT_EQ(prepared(), HighReadiness::refused);
  // No model was loaded, so there is no build to name, and a request for high engages medium
  // instead.
  EXPECT_EQ(test::await(engine.engineBuild()), std::nullopt);
  EXPECT_EQ(test::await(engine.setLevel(NoiseSuppressionLevel::high)), NoiseSuppressionOutcome::mediumInstead);
}

TEST_F(HighWeights, AnotherSetNamedByTheRunSettingIsLoadedAndEngages) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("trained.weights"));
  // Random values in the valid format, without the neutral mark, are loaded just as a trained set
  // would be.
  const std::vector<uint8_t> trained = MakeWeightsFile(WeightsFill::Random, 16, 11);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(trained.data()), qint64(trained.size()));
  // Closing writes out the buffered bytes; the preparation opens the file by its path and must
  // find it whole.
  file.close();
  qputenv("RAVOK_HIGH_WEIGHTS", path.toUtf8());
  EXPECT_EQ(roommedia::highWeightsFile(), path);

  EXPECT_EQ(prepared(), HighReadiness::unchecked) << "loaded; no check of this build is known yet";
  EXPECT_TRUE(test::await(engine.engineBuild()).value_or(QString()).startsWith(QStringLiteral("high-r1-")));
  EXPECT_EQ(test::await(engine.setLevel(NoiseSuppressionLevel::high)), NoiseSuppressionOutcome::engaged);
  const std::optional<calls::NoiseSuppressionRunning> running = test::await(engine.running());
  ASSERT_TRUE(running);
  // The level is read back from the plug-in, which confirms that high runs and was not merely
  // accepted.
  EXPECT_EQ(running->level, NoiseSuppressionLevel::high);
}

TEST_F(HighWeights, AnUnreadableFileNamedByTheRunSettingIsRefused) {
  qputenv("RAVOK_HIGH_WEIGHTS", "/nonexistent/trained.weights");
  // A file that cannot be read ends as the same refusal as the neutral set, not as an exception.
  EXPECT_EQ(prepared(), HighReadiness::refused);
}

}  // namespace
