/*
 * Checks the filter tables and the round trip between frames of 80, 160 or 320 samples and the
 * 480-sample work frame. Upsample and Downsample share one ResamplerBlock, which carries filter
 * histories from frame to frame, so a test's result depends on the frames run before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "resampler.h"

using namespace ravok_noise_suppression;

class Resampler : public ::testing::Test {
 protected:
  void SetUp() override { InitResamplerTables(); }
  ResamplerBlock block{};
  float work[480];
};

TEST_F(Resampler, TablesHaveUnitGainAndAreSymmetric) {
  const float* a = ResamplerTableA();
  const float* b = ResamplerTableB();
  EXPECT_NEAR(std::accumulate(a, a + 144, 0.0), 1.0, 1e-6);
  EXPECT_NEAR(std::accumulate(b, b + 288, 0.0), 1.0, 1e-6);
  // Mirrored indexes add up to the last one: 10 + 133 = 143 of 144 taps.
  EXPECT_FLOAT_EQ(a[10], a[133]);
  EXPECT_FLOAT_EQ(b[0], b[287]);
  EXPECT_NEAR(BesselI0(0), 1.0, 1e-15);
  EXPECT_NEAR(BesselI0(8), 427.5641, 1e-3);
}

TEST_F(Resampler, ConstantComesBackAtTheSameLevelForEverySize) {
  for (int n : {80, 160, 320}) {
    ResamplerBlock fresh{};
    float in[320], out[320];
    std::fill(in, in + n, 1000.f);
    // The first frame still mixes in zeros from the empty histories; by the fourth they hold only
    // the constant.
    for (int frame = 0; frame < 4; ++frame) {
      Upsample(fresh, n, in, work);
      Downsample(fresh, n, work, out);
    }
    for (int i = 0; i < 480; ++i) ASSERT_NEAR(work[i], 1000.f, 2.f) << n;
    for (int i = 0; i < n; ++i) ASSERT_NEAR(out[i], 1000.f, 2.f) << n;
  }
}

TEST_F(Resampler, ChangingSizeStartsFromEmptyHistories) {
  float in[320], out[320];
  std::fill(in, in + 320, 1000.f);
  Upsample(block, 160, in, work);
  Downsample(block, 160, work, out);
  EXPECT_EQ(block.lastN, 160);
  // Upsample alone handles the change: it also empties downHistory, before Downsample has seen the
  // new size.
  Upsample(block, 320, in, work);
  EXPECT_EQ(block.lastN, 320);
  // Both histories start empty: the output is that of a fresh block.
  ResamplerBlock fresh{};
  float expected[480];
  Upsample(fresh, 320, in, expected);
  for (int i = 0; i < 480; ++i) ASSERT_EQ(work[i], expected[i]);
  for (float h : block.downHistory) ASSERT_EQ(h, 0.f);
}

TEST_F(Resampler, FullScaleNeverLeavesTheSampleRange) {
  float in[320], out[320];
  for (int frame = 0; frame < 6; ++frame) {
    // Runs of three samples alternate between the extremes and flip each frame, which provokes
    // filter overshoot past full scale.
    for (int i = 0; i < 320; ++i) in[i] = (i / 3 + frame) % 2 ? 32767.f : -32768.f;
    Upsample(block, 320, in, work);
    Downsample(block, 320, work, out);
    for (int i = 0; i < 320; ++i) ASSERT_TRUE(out[i] >= -32768.f && out[i] <= 32767.f) << out[i];
  }
}

TEST_F(Resampler, OtherSizesDoNothing) {
  float in[441] = {1.f}, out[441] = {};
  Upsample(block, 441, in, work);
  Downsample(block, 441, work, out);
  EXPECT_EQ(block.lastN, 0);
  EXPECT_FALSE(IsResampledSize(441));
  EXPECT_TRUE(IsResampledSize(80));
}
