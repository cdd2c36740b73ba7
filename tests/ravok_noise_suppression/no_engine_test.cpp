/*
 * Forces engine setup to fail before the plugin registers, then checks each answer over the method
 * channel and one frame passed straight to the capture path.
 */
#include <gtest/gtest.h>

#include <vector>

#include "denoise_engine.h"
#include "fake_audio_stack.h"
#include "plugin.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok_noise_suppression;

// RNNoise could not be set up: the engine stays not ready for the life of the process.
TEST(NoEngine, EveryMethodAnswersAsUnavailableAndFramesPassUntouched) {
  FailEngineInitForTesting();
  ChannelMessenger messenger;
  PluginRegistrar registrar{&messenger};
  RavokNoiseSuppressionPluginCApiRegisterWithRegistrar(&registrar);
  MethodChannel app{"ravok_noise_suppression", ChannelSide::App, &messenger};
  auto call = [&](const QString& method, QVariant args = {}) { return test::await(app.invokeMethod(method, args)); };

  EXPECT_EQ(call("isAvailable"), false);
  // The level comes back as an invalid QVariant, not as false or "off".
  EXPECT_FALSE(call("running").isValid());
  EXPECT_EQ(call("setLevel", QVariantMap{{"level", "medium"}}), "unavailable");
  EXPECT_EQ(call("setGain", QVariantMap{{"db", 3.0}}), false);
  EXPECT_EQ(call("clearHighFault"), false);
  EXPECT_EQ(call("isAttached"), false);

  // A working 6 dB gain would turn 1000 into about 1995, so the unchanged frame shows that gain is
  // skipped too.
  SetGainDb(6.0);
  std::vector<float> frame(480, 1000.f);
  float* ch[1] = {frame.data()};
  ProcessCaptureFrame(ch, 1, 480);
  EXPECT_EQ(frame, std::vector<float>(480, 1000.f));
}
