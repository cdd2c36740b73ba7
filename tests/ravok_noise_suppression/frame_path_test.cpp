/*
 * Feeds seeded noise to ProcessCaptureFrame and compares the result, sample by sample, with a
 * separate RNNoise state, a computed cross-fade or the untouched input. Level, gain, model and
 * frame history belong to the process, not to a test, so the fixture resets them around each one.
 * Tests that count frames compare two counter readings instead of expecting absolute values. A
 * comparison with RNNoise holds only while the reference has seen the same frames as the engine
 * since its last restart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "denoise_engine.h"
#include "high_model.h"
#include "rnnoise_denoiser.h"
#include "weights_writer.h"

using namespace ravok_noise_suppression;

namespace {

using Frame = std::vector<float>;

// The same size, seed and amplitude give the same samples, so a test can build an input again
// instead of keeping it. Amplitudes are on the 16-bit sample scale that RNNoise works in, not +-1.
Frame noise(int n, unsigned seed, float amplitude = 3000.f) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-amplitude, amplitude);
  Frame f(n);
  for (float& s : f) s = dist(gen);
  return f;
}

// RNNoise on its own state, to compare the frame path with.
class Reference {
 public:
  Reference() { rnnoise::rnnoise_init(&state_); }
  // RNNoise carries state from frame to frame, so the engine's warm-up frames must go through here
  // too, even when the result is not compared.
  Frame run(Frame f) {
    rnnoise::rnnoise_process_frame(&state_, f.data(), f.data());
    return f;
  }

 private:
  rnnoise::DenoiseState state_;
};

// The engine writes its output over its input. Taking the frame by value leaves the caller's copy
// untouched for the comparison.
Frame process(Frame f) {
  float* ch[1] = {f.data()};
  ProcessCaptureFrame(ch, 1, int(f.size()));
  return f;
}

// A failed ASSERT leaves only this helper: the first bad sample is reported and the calling test
// goes on.
void expectNear(const Frame& actual, const Frame& expected, const char* what, float tolerance = 0.01f) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < actual.size(); ++k) {
    ASSERT_NEAR(actual[k], expected[k], tolerance) << what << ", sample " << k;
  }
}

// One frame of a linear cross-fade that spans two. At 480 samples, frame 0 weights `to` from 1/960
// up to 480/960, and frame 1 from 481/960 up to 1, so the fade ends exactly on `to`.
Frame fade(const Frame& from, const Frame& to, int fadeIndex) {
  const int n = int(from.size());
  Frame out(from);
  for (int k = 0; k < n; ++k) out[k] += (to[k] - from[k]) * float(fadeIndex * n + k + 1) / float(2 * n);
  return out;
}

// The neutral set's values without its mark: a model whose output is its input, delayed, that the
// loader takes as it would take trained weights.
void loadModel(WeightsFill fill) {
  UnloadHighModelForTesting();
  auto file = MakeWeightsFile(fill, 16);
  std::fill_n(file.begin() + kSetFlagsOffset, 4, uint8_t(0));
  ASSERT_EQ(LoadHighModel(file.data(), file.size()), 0);
}

}  // namespace

class FramePath : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitDenoiseEngine());
    UnloadHighModelForTesting();
    ResetFramePathForTesting();
    SetHighBudgetForTesting(1e9);  // no frame is late unless a test makes it so
    // A change of frame size ramps the next frame, which would break the exact comparisons with
    // the input if it fell inside a test.
    process(noise(480, 99));       // settle the format at 480 samples, level off
  }
  void TearDown() override {
    // The huge budget from SetUp() must not stay behind, or later tests in this process could
    // never see a late frame.
    SetHighBudgetForTesting(5.0);
    ResetFramePathForTesting();
    UnloadHighModelForTesting();
  }
  unsigned seed = 1;
  Frame next(int n = 480) { return noise(n, seed++); }
};

TEST_F(FramePath, MediumFromOffWarmsUpThenCrossFadesIntoRnnoise) {
  const auto before = ReadCounters();
  ASSERT_EQ(SetDenoiseLevel(kMedium), kMedium);
  Reference rnnoise;
  // Medium's schedule after a start: frames 0 and 1 play the input, 2 and 3 cross-fade, and from 4
  // on the output is RNNoise's alone.
  for (int j = 0; j < 8; ++j) {
    const Frame in = next();
    const Frame expectedRn = rnnoise.run(in);
    const Frame out = process(in);
    if (j < 2) {
      EXPECT_EQ(out, in) << "warm-up frame " << j;
    } else if (j < 4) {
      expectNear(out, fade(in, expectedRn, j - 2), "cross-fade");
    } else {
      expectNear(out, expectedRn, "medium");
    }
  }
  // The weights of the first cross-fade frame are (k+1)/960 on the new output.
  EXPECT_FLOAT_EQ(fade(Frame(480, 0.f), Frame(480, 960.f), 0)[0], 1.f);
  // The second frame starts 480 samples into the ramp: 960 * 481 / 960 = 481.
  EXPECT_FLOAT_EQ(fade(Frame(480, 0.f), Frame(480, 960.f), 1)[0], 481.f);
  // Warm-up and cross-fade frames count as medium frames too, hence 8 and not 4.
  EXPECT_EQ(ReadCounters().framesMedium - before.framesMedium, 8u);
}

TEST_F(FramePath, RequestingTheRunningLevelRestartsIt) {
  SetDenoiseLevel(kMedium);
  for (int j = 0; j < 6; ++j) process(next());
  const uint32_t word = LevelWord();
  ASSERT_EQ(SetDenoiseLevel(kMedium), kMedium);
  // The low two bits of the word hold the level and the rest counts changes, so a restart at the
  // same level adds exactly 4.
  EXPECT_EQ(LevelWord(), word + 4);
  // A fresh reference matches because the restart also clears the engine's RNNoise state.
  Reference rnnoise;
  for (int j = 0; j < 5; ++j) {
    const Frame in = next();
    const Frame expectedRn = rnnoise.run(in);
    const Frame out = process(in);
    if (j < 2) {
      EXPECT_EQ(out, in) << j;
    } else if (j < 4) {
      expectNear(out, fade(in, expectedRn, j - 2), "cross-fade");
    } else {
      expectNear(out, expectedRn, "medium");
    }
  }
}

TEST_F(FramePath, SwitchingOffFadesOverTwoFramesWithoutWarmUp) {
  SetDenoiseLevel(kMedium);
  Reference rnnoise;
  for (int j = 0; j < 6; ++j) {
    const Frame in = next();
    // The result is dropped; the call only keeps the reference in step with the engine for the
    // fade below.
    rnnoise.run(in);
    process(in);
  }
  SetDenoiseLevel(kOff);
  for (int j = 0; j < 4; ++j) {
    const Frame in = next();
    // RNNoise keeps running during the fade, because its output is the side being faded out.
    const Frame expectedRn = rnnoise.run(in);
    const Frame out = process(in);
    if (j < 2) {
      expectNear(out, fade(expectedRn, in, j), "fade to off");
    } else {
      EXPECT_EQ(out, in);
    }
  }
}

TEST_F(FramePath, HighWithoutAModelRunsMedium) {
  // The return value is the level that really runs, not the one asked for.
  EXPECT_EQ(SetDenoiseLevel(kHigh), kMedium);
  EXPECT_EQ(LevelWord() & 3u, uint32_t(kMedium));
}

TEST_F(FramePath, HighOnTwoChannelsGivesChannelOneChannelZerosOutput) {
  loadModel(WeightsFill::Zero);
  ASSERT_EQ(SetDenoiseLevel(kHigh), kHigh);
  const auto before = ReadCounters();
  for (int j = 0; j < 8; ++j) {
    Frame left = next(), right = next();
    const Frame leftIn = left;
    float* ch[2] = {left.data(), right.data()};
    ProcessCaptureFrame(ch, 2, 480);
    if (j < 3) {
      EXPECT_EQ(left, leftIn) << "warm-up frame " << j;
    }
    // Three warm-up frames and a two-frame cross-fade come first, so frame 5 is the first that
    // carries nothing but high's output. The channels get different noise, so equal outputs can
    // only come from copying channel zero's.
    if (j >= 5) {
      EXPECT_EQ(right, left) << j;
    }
  }
  EXPECT_EQ(ReadCounters().framesHigh - before.framesHigh, 8u);
}

TEST_F(FramePath, FiveLateHighFramesFallBackToMedium) {
  loadModel(WeightsFill::Neutral);
  SetDenoiseLevel(kHigh);
  for (int j = 0; j < 6; ++j) process(next());
  const auto before = ReadCounters();
  const uint32_t word = LevelWord();
  // Lowered only now, so that the six frames above cannot count as late and exactly five can.
  SetHighBudgetForTesting(5.0);
  ArmFault(kSlowFrame);
  for (int j = 0; j < 5; ++j) process(next());
  EXPECT_EQ(ReadCounters().dropsLate - before.dropsLate, 1u);
  // Clears the level bits, adds one change to the count and puts medium in: the fallback shows in
  // the word just as a requested change does.
  EXPECT_EQ(LevelWord(), ((word & ~3u) + 4) | kMedium);
  // Carries medium past its two warm-up and two cross-fade frames before the counters are read, so
  // the next frame must count for medium alone.
  for (int j = 0; j < 6; ++j) process(next());
  const auto after = ReadCounters();
  process(next());
  EXPECT_EQ(ReadCounters().framesMedium - after.framesMedium, 1u);
  EXPECT_EQ(ReadCounters().framesHigh, after.framesHigh);
}

TEST_F(FramePath, ThreeBadHighFramesFallBackToMediumAndRestoreTheInput) {
  loadModel(WeightsFill::Neutral);
  SetDenoiseLevel(kHigh);
  for (int j = 0; j < 6; ++j) process(next());
  const auto before = ReadCounters();
  // The fault stays armed for all three frames. They add up to one drop, and none of them may let
  // a non-finite sample out.
  ArmFault(kBadSample);
  for (int j = 0; j < 3; ++j) {
    const Frame out = process(next());
    for (float s : out) ASSERT_TRUE(std::isfinite(s));
  }
  EXPECT_EQ(ReadCounters().dropsBad - before.dropsBad, 1u);
  EXPECT_EQ(LevelWord() & 3u, uint32_t(kMedium));
}

TEST_F(FramePath, OneBadHighFrameRestartsHighWithAWarmUp) {
  loadModel(WeightsFill::Neutral);
  SetDenoiseLevel(kHigh);
  for (int j = 0; j < 6; ++j) process(next());
  const auto before = ReadCounters();
  ArmFault(kBadSample);
  const Frame in = next();
  EXPECT_EQ(process(in), in);  // bad: its input is restored and high restarts
  // Disarmed before the warm-up, since further bad frames would lead to the fallback to medium
  // instead of a restart of high.
  DisarmFault();
  for (int j = 0; j < 3; ++j) {
    const Frame warm = next();
    EXPECT_EQ(process(warm), warm) << "warm-up frame " << j;
  }
  // A single bad frame leaves the level at high and adds no drop; only the warm-up shows that it
  // happened.
  EXPECT_EQ(LevelWord() & 3u, uint32_t(kHigh));
  EXPECT_EQ(ReadCounters().dropsBad, before.dropsBad);
}

TEST_F(FramePath, UnsupportedSizesPassUnchangedAndCountWhileActive) {
  const auto start = ReadCounters();
  const Frame odd = next(441);
  EXPECT_EQ(process(odd), odd);
  EXPECT_EQ(ReadCounters().skipped, start.skipped);  // nothing runs: not counted
  SetDenoiseLevel(kMedium);
  for (int j = 0; j < 3; ++j) {
    const Frame f = next(441);
    EXPECT_EQ(process(f), f);
  }
  EXPECT_EQ(ReadCounters().skipped - start.skipped, 3u);
}

TEST_F(FramePath, ASizeChangeRestartsMediumAndRampsFromTheLastSample) {
  SetDenoiseLevel(kMedium);
  Frame out;
  for (int j = 0; j < 6; ++j) out = process(next());
  const float last = out.back();
  const Frame in = next(160);
  const Frame first = process(in);  // warm-up plays the untouched input, ramped from the last sample
  Frame expected(160);
  // Sample 0 moves 1/160 of the way from the last output to the input and sample 159 lands on the
  // input, so the change of size makes no click.
  for (int k = 0; k < 160; ++k) expected[k] = last + (in[k] - last) * float(k + 1) / 160.f;
  expectNear(first, expected, "ramp", 1e-3f);
  const Frame second = next(160);
  EXPECT_EQ(process(second), second);
  // Two cross-fade frames and two of plain medium, so the quiet frame below is fully processed.
  for (int j = 0; j < 4; ++j) process(next(160));
  const Frame quiet = process(noise(160, 1234, 50.f));
  EXPECT_NE(quiet, noise(160, 1234, 50.f));  // medium runs at 16 kHz
}

TEST_F(FramePath, GainRampsWithinOneFrameAndTheLimiterHoldsTheCeiling) {
  ASSERT_EQ(SetGainDb(6.0), 0);
  const float target = std::pow(10.f, 6.f / 20.f);
  EXPECT_NEAR(target, 1.995f, 1e-3f);
  Frame out = process(Frame(480, 1000.f));
  // The gain climbs linearly from 1 and reaches 1.995 at the last sample, so the next frame is
  // flat at about 1995.
  for (int i = 0; i < 480; ++i) ASSERT_NEAR(out[i], 1000.f * (1.f + (target - 1.f) * float(i + 1) / 480.f), 0.01f);
  out = process(Frame(480, 1000.f));
  for (float s : out) ASSERT_NEAR(s, 1000.f * target, 0.01f);

  const auto before = ReadCounters();
  // 12 dB is a factor of about 3.98, which takes peaks of 20000 to nearly 80000, far above the
  // ceiling of 29204.
  SetGainDb(12.0);
  for (int j = 0; j < 3; ++j) {
    out = process(noise(480, 50 + j, 20000.f));
    for (float s : out) ASSERT_LE(std::fabs(s), 29204.f + 0.01f);
  }
  EXPECT_EQ(ReadCounters().framesLimited - before.framesLimited, 3u);

  SetGainDb(0.0);
  process(next());  // ramps back to unity
  const auto settled = ReadCounters();
  // Peaks here exceed the ceiling as well, but at 0 dB the frame must come out bit for bit, so the
  // limiter acts only when there is gain.
  const Frame loud = noise(480, 77, 32000.f);
  EXPECT_EQ(process(loud), loud);
  EXPECT_EQ(ReadCounters().framesLimited, settled.framesLimited);
}

TEST_F(FramePath, OutOfRangeLevelsAndGainsAreRefusedWithoutEffect) {
  const uint32_t word = LevelWord();
  for (int level : {-1, -2, 3, 1000, std::numeric_limits<int>::min()}) EXPECT_EQ(SetDenoiseLevel(level), -1) << level;
  EXPECT_EQ(LevelWord(), word);
  SetGainDb(3.0);
  for (double db :
       {-1.0, 12.5, std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(SetGainDb(db), -1) << db;
  }
  // The refused values, NaN and the infinities among them, leave the earlier 3 dB in place. Both
  // ends of the range, 0 and 12, are accepted.
  EXPECT_FLOAT_EQ(GainDb(), 3.f);
  EXPECT_EQ(SetGainDb(12.0), 0);
  EXPECT_EQ(SetGainDb(0.0), 0);
}
