/*
 * Runs an audio thread that feeds random frames to the fake stack while the test thread drives the
 * plugin over its method channel. The two test-side atomics end the audio loop and count its
 * frames; everything else they share lies in the engine and the plugin. The audio thread is joined
 * before the final counters are read and the engine state is reset.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "denoise_engine.h"
#include "fake_audio_stack.h"
#include "high_model.h"
#include "plugin.h"
#include "support/task_helpers.h"
#include "weights_writer.h"

using namespace ravok;
using namespace ravok_noise_suppression;

// The capture thread runs frames through the installed hook while the platform thread changes
// the level and the gain, loads the model and reads counters. Run under ThreadSanitizer too.
TEST(Threads, AudioThreadRunsWhileThePlatformThreadChangesLevelAndGain) {
  ASSERT_TRUE(InitDenoiseEngine());
  UnloadHighModelForTesting();
  ResetFramePathForTesting();
  ResetProcessorForTesting();
  auto& stack = test::FakeAudioStack::instance();
  stack.present = true;
  ChannelMessenger messenger;
  PluginRegistrar registrar{&messenger};
  RavokNoiseSuppressionPluginCApiRegisterWithRegistrar(&registrar);
  MethodChannel app{"ravok_noise_suppression", ChannelSide::App, &messenger};
  auto call = [&](const QString& method, QVariant args = {}) { return test::await(app.invokeMethod(method, args)); };
  ASSERT_EQ(call("setLevel", QVariantMap{{"level", "medium"}}), "engaged");

  std::atomic<bool> stop{false};
  std::atomic<int> captured{0};
  std::thread audio([&] {
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> dist(-8000.f, 8000.f);
    std::vector<float> frame(480);
    const int sizes[] = {480, 480, 480, 160, 480, 441};
    for (int j = 0; !stop.load(); ++j) {
      // Each size lasts 20 frames: frames 60 to 79 have 160 samples, 100 to 119 have 441, the
      // others of each 120 have 480. No size exceeds the 480 floats in the buffer.
      const int n = sizes[(j / 20) % 6];
      for (int i = 0; i < n; ++i) frame[std::size_t(i)] = dist(gen);
      stack.capture(frame.data(), n);
      ++captured;
    }
  });

  const auto file = MakeWeightsFile(WeightsFill::Random, 16);
  const QByteArray weights(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
  const char* levels[] = {"off", "medium", "high"};
  // The level changes on every pass, so "high" is also requested before the model is loaded at
  // pass 30.
  for (int i = 0; i < 120; ++i) {
    call("setLevel", QVariantMap{{"level", levels[i % 3]}});
    call("setGain", QVariantMap{{"db", double(i % 13)}});
    if (i == 30) {
      EXPECT_EQ(call("prepareHigh", QVariantMap{{"weights", weights}}), "prepared");
    }
    if (i == 60) call("injectHighFault", QVariantMap{{"kind", "badSample"}});
    if (i == 80) call("injectHighFault", QVariantMap{{"kind", "slowFrame"}});
    call("running");
    call("frames");
    call("gain");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // More than 600 frames means at least five full rounds of the size list.
  ASSERT_TRUE(test::waitUntil([&] { return captured.load() > 600; }, 30000));
  stop = true;
  audio.join();
  const QVariantMap frames = call("frames").toMap();
  // How the frames split between medium and high depends on thread timing, so only their sum is
  // checked.
  EXPECT_GT(frames.value("medium").toLongLong() + frames.value("high").toLongLong(), 0);
  ResetFramePathForTesting();
  UnloadHighModelForTesting();
}
