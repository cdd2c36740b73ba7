#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "denoise_engine.h"
#include "high_model.h"
#include "speech_in_noise.h"

using namespace ravok_noise_suppression;

namespace {

double energy(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double e = 0;
  for (std::size_t i = from; i < to; ++i) e += double(x[i]) * x[i];
  return e;
}

}  // namespace

// Speech from a speech synthesiser with pink noise mixed in at 48 kHz, through the medium level:
// the noise between the words goes down, the words keep their level.
TEST(RealAudio, MediumQuietsNoiseAndKeepsSpeech) {
  const test::SpeechInNoise audio = test::MakeSpeechInNoise();
  const std::vector<float>& clean = audio.clean;
  const std::vector<float>& mixed = audio.mixed;
  ASSERT_EQ(clean.size(), mixed.size());
  ASSERT_GT(clean.size(), 48000u * 6);

  ASSERT_TRUE(InitDenoiseEngine());
  UnloadHighModelForTesting();
  ResetFramePathForTesting();
  ASSERT_EQ(SetDenoiseLevel(kMedium), kMedium);
  std::vector<float> out = mixed;
  const std::size_t frames = out.size() / 480;
  for (std::size_t j = 0; j < frames; ++j) {
    float* ch[1] = {out.data() + j * 480};
    ProcessCaptureFrame(ch, 1, 480);
  }
  ResetFramePathForTesting();

  // Noise only: the padding, from 0.5 s (RNNoise adapts) to 0.1 s before the speech, and the same
  // margin after it. Speech: frames where the clean speech is within 30 dB of its loudest frame.
  const std::size_t n = frames * 480;
  const std::size_t pad = 2 * 48000, margin = 4800;
  double noiseIn = energy(mixed, 24000, pad - margin) + energy(mixed, n - pad + margin, n - margin);
  double noiseOut = energy(out, 24000, pad - margin) + energy(out, n - pad + margin, n - margin);
  double loudest = 0;
  for (std::size_t j = 0; j < frames; ++j) loudest = std::max(loudest, energy(clean, j * 480, j * 480 + 480));
  double speechIn = 0, speechOut = 0;
  int speechFrames = 0;
  for (std::size_t j = 0; j < frames; ++j) {
    if (energy(clean, j * 480, j * 480 + 480) < loudest * 1e-3) continue;
    speechIn += energy(mixed, j * 480, j * 480 + 480);
    speechOut += energy(out, j * 480, j * 480 + 480);
    ++speechFrames;
  }
  const double noiseDrop = 10 * std::log10(noiseIn / noiseOut);
  const double speechChange = 10 * std::log10(speechOut / speechIn);
  std::printf("noise-only stretches %.1f dB quieter; %d speech frames changed by %.2f dB\n", noiseDrop, speechFrames,
              speechChange);
  EXPECT_GT(speechFrames, 100);
  EXPECT_GE(noiseDrop, 10.0);
  EXPECT_LE(std::fabs(speechChange), 3.0);
}
