/*
 * Runs the High network one frame at a time on weight files built in memory, whose fill decides
 * what the output must be: zero weights give fixed gains, neutral ones only delay the input, and
 * random ones are compared between two contexts. A context carries memory from frame to frame, so
 * contexts under comparison get the same frames in the same order. The last test covers the
 * verdict and the synthetic voice of the speed check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "high_check.h"
#include "high_model.h"
#include "weights_writer.h"

using namespace ravok_noise_suppression;

namespace {

// A model converts to HighContext* and is released by the same call, so one pointer type owns both
// models and check contexts.
struct ContextDeleter {
  void operator()(HighContext* c) const { FreeHighContext(c); }
};
using ContextPtr = std::unique_ptr<HighContext, ContextDeleter>;

// EXPECT is used because ASSERT cannot return from a function with a result; `model` starts as
// null for the case where loading fails.
ContextPtr modelFrom(WeightsFill fill, uint32_t precision = 16, uint32_t seed = 1) {
  const auto file = MakeWeightsFile(fill, precision, seed);
  HighModel* model = nullptr;
  EXPECT_EQ(CreateHighModel(file.data(), file.size(), &model), 0);
  return ContextPtr(model);
}

// Frames of white noise on the +-1 scale, the same for every call with the same seed.
std::vector<std::vector<float>> noiseFrames(int count, float amplitude, unsigned seed = 3) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-amplitude, amplitude);
  std::vector<std::vector<float>> frames(count, std::vector<float>(kFrame));
  for (auto& f : frames) {
    for (float& s : f) s = dist(gen);
  }
  return frames;
}

}  // namespace

TEST(HighDenoiser, ZeroWeightsGiveTenDecibelsHalfGainsAndNoFilter) {
  auto ctx = modelFrom(WeightsFill::Zero);
  float erb[kErbBands] = {0.3f};
  float df[kDfBins][2] = {{0.1f, 0.2f}};
  // With zero weights the estimate is 10 dB whatever the features hold, so the few values set
  // above must make no difference.
  EXPECT_FLOAT_EQ(HighEncoder(*ctx, erb, df), 10.f);
  auto frames = noiseFrames(6, 0.3f);
  std::vector<float> out(kFrame);
  for (auto& f : frames) ASSERT_EQ(ProcessHighFrame(ctx.get(), f.data(), out.data()), 0);
  for (float g : ctx->gains) EXPECT_FLOAT_EQ(g, 0.5f);
  for (float c : ctx->coefficients) EXPECT_EQ(c, 0.f);
}

TEST(HighDenoiser, NeutralWeightsPassTheInputThreeFramesLate) {
  auto ctx = modelFrom(WeightsFill::Neutral);
  auto frames = noiseFrames(12, 0.5f);
  frames[4].assign(kFrame, 0.01f);
  // A single peak of 0.9 among samples of 0.01 would show a delay that is off by even one sample.
  frames[4][100] = 0.9f;  // an impulse on a quiet frame
  std::vector<float> out(kFrame);
  for (int j = 0; j < 12; ++j) {
    ASSERT_EQ(ProcessHighFrame(ctx.get(), frames[j].data(), out.data()), 0);
    // The first three outputs come before any input has passed through the delay, so there is
    // nothing to compare them with.
    if (j < 3) continue;
    for (int i = 0; i < kFrame; ++i) ASSERT_NEAR(out[i], frames[j - 3][i], 2e-5f) << "frame " << j << " sample " << i;
  }
}

TEST(HighDenoiser, RandomWeightsGiveFiniteOutputAndBothPrecisionsAgree) {
  // The same seed gives both files the same weights, so only the stored precision differs.
  auto half = modelFrom(WeightsFill::Random, 16, 11);
  auto single = modelFrom(WeightsFill::Random, 32, 11);
  auto frames = noiseFrames(20, 0.4f);
  std::vector<float> a(kFrame), b(kFrame);
  for (auto& f : frames) {
    ASSERT_EQ(ProcessHighFrame(half.get(), f.data(), a.data()), 0);
    ASSERT_EQ(ProcessHighFrame(single.get(), f.data(), b.data()), 0);
    for (int i = 0; i < kFrame; ++i) {
      ASSERT_TRUE(std::isfinite(a[i]));
      // An absolute part for samples near zero plus a relative one: at 0.5 the allowed difference
      // is 1.5e-4.
      ASSERT_NEAR(a[i], b[i], 1e-4f + 1e-4f * std::fabs(b[i]));
    }
  }
}

TEST(HighDenoiser, DigitalSilenceIsSkippedOnceTheQuietCountPassesFive) {
  // The quiet count grows on silent input and on pass-through frames, and every gain stage clears
  // it; so silence is skipped only while the network lets the audio pass.
  const std::vector<float> silence(kFrame, 0.f);
  auto loud = noiseFrames(1, 0.5f)[0];
  std::vector<float> out(kFrame, 1.f);

  // Neutral weights apply gains, which clears the count on each frame, so even ten silent frames
  // are all processed.
  auto gained = modelFrom(WeightsFill::Neutral);
  for (int j = 0; j < 10; ++j) EXPECT_EQ(ProcessHighFrame(gained.get(), silence.data(), out.data()), 0) << j;

  auto ctx = modelFrom(WeightsFill::Zero);
  SetThresholds(*ctx, -15.f, 5.f, 5.f);  // the zero network's 10 dB now means pass-through
  ASSERT_EQ(ProcessHighFrame(ctx.get(), loud.data(), out.data()), 0);
  EXPECT_EQ(ctx->skipCounter, 1);
  EXPECT_EQ(ProcessHighFrame(ctx.get(), silence.data(), out.data()), 0);  // 2, then 3 after synthesis
  EXPECT_EQ(ProcessHighFrame(ctx.get(), silence.data(), out.data()), 0);  // 4, then 5
  // The count stands at 5 here. The next silent frame makes it 6, which passes the limit, and the
  // call returns 1.
  const int ringBefore = ctx->ringIndex;
  for (int j = 0; j < 4; ++j) {
    // Filled with ones so that the zeros below prove the skipped call wrote its output.
    out.assign(kFrame, 1.f);
    EXPECT_EQ(ProcessHighFrame(ctx.get(), silence.data(), out.data()), 1);
    for (float s : out) ASSERT_EQ(s, 0.f);
  }
  EXPECT_EQ(ctx->ringIndex, ringBefore);  // skipped frames leave the memories alone
  EXPECT_EQ(ProcessHighFrame(ctx.get(), loud.data(), out.data()), 0);
  EXPECT_EQ(ctx->ringIndex, (ringBefore + 1) % 5);
  EXPECT_EQ(ProcessHighFrame(nullptr, loud.data(), out.data()), -1);
}

TEST(HighDenoiser, AnEstimateBelowTheMinimumSilencesTheFrame) {
  auto ctx = modelFrom(WeightsFill::Zero);
  SetThresholds(*ctx, 20.f, 35.f, 35.f);  // the zero network's 10 dB is below the minimum
  std::vector<float> out(kFrame);
  for (auto& f : noiseFrames(5, 0.5f)) {
    ASSERT_EQ(ProcessHighFrame(ctx.get(), f.data(), out.data()), 0);
    for (float s : out) ASSERT_EQ(s, 0.f);
  }
}

TEST(HighDenoiser, CheckContextsSharingAModelRunAlikeAfterAReset) {
  auto model = modelFrom(WeightsFill::Random, 16, 5);
  HighContext* a = nullptr;
  HighContext* b = nullptr;
  ASSERT_EQ(CreateCheckContext(model.get(), &a), 0);
  ASSERT_EQ(CreateCheckContext(model.get(), &b), 0);
  // Declared after `model`, so both are freed before the model whose tensors they use.
  ContextPtr ownA(a), ownB(b);
  EXPECT_EQ(a->ownedWeights, nullptr);
  EXPECT_EQ(a->tensors[kDfOut], model->tensors[kDfOut]);
  auto frames = noiseFrames(8, 0.3f);
  std::vector<float> outA(kFrame), outB(kFrame);
  for (auto& f : frames) ProcessHighFrame(a, f.data(), outA.data());
  // `a` has already run eight frames and `b` none; bit-equal output afterwards shows that the
  // reset leaves no trace of them.
  ResetHighState(*a);
  for (auto& f : frames) {
    ProcessHighFrame(a, f.data(), outA.data());
    ProcessHighFrame(b, f.data(), outB.data());
    ASSERT_EQ(outA, outB);
  }
  HighContext* none = nullptr;
  EXPECT_EQ(CreateCheckContext(nullptr, &none), -1);
}

TEST(HighCheck, VerdictAndGeneratorAreFixed) {
  // A mean of 2.5 ms still passes, while a single late frame fails the check however low the mean
  // is.
  EXPECT_TRUE(HighCheckPassed(2.5, 0));
  EXPECT_FALSE(HighCheckPassed(2.6, 0));
  EXPECT_FALSE(HighCheckPassed(0.5, 1));  // one paced frame 10.5 ms late
  SyntheticVoice first, second;
  float a[kFrame], b[kFrame];
  float peak = 0;
  for (int j = 0; j < 1400; ++j) {
    first.Fill(a);
    second.Fill(b);
    // Compared as bytes: two generators must give the very same signal, so that every check
    // measures the same work.
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a));
    for (float s : a) peak = std::max(peak, std::fabs(s));
  }
  EXPECT_GT(peak, 0.1f);
  EXPECT_LT(peak, 1.0f);
}
