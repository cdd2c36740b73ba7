/*
 * Turns each 480-sample frame into a spectrum, asks the network how to clean it and rebuilds audio
 * from the result. ProcessHighFrame drives the order: analysis into a ring of five spectra, the
 * two feature sets, HighEncoder, then only the decoders that the chosen stage needs, and finally
 * Synthesise. The smoothing states, overlap memories and ring live in the context, so frames of
 * one stream must go through one context in order. The remaining functions create, reset and free
 * contexts, where a check context borrows the model's weights.
 */
#include "high_denoiser.h"

#include <kiss_fftr.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ravok_noise_suppression {
namespace {

constexpr int kBandWidths[kErbBands] = {2, 2, 2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  5,  5,  7,
                                        7, 8, 10, 12, 13, 15, 18, 20, 24, 28, 31, 37, 42, 50, 56, 67};
constexpr float kAlpha = 0.99f;
const float kOneMinusAlpha = 1.0f - kAlpha;  // evaluated in single precision: 0.0099999905
constexpr int32_t kSkipMax = 2147483647;

enum class Stage { ZeroGains, None, ErbOnly, ErbAndDf };

// The encoder's estimate lies between -15 and 35, so the initial thresholds (-15, 35, 35) select
// ErbAndDf for each such value, both ends included. The comparisons are strict, and a NaN fails
// them all and also lands in ErbAndDf.
Stage ChooseStage(const HighContext& ctx, float snr) {
  if (snr < ctx.thresholdMin) return Stage::ZeroGains;
  if (snr > ctx.thresholdErb) return Stage::None;
  if (snr > ctx.thresholdDf) return Stage::ErbOnly;
  return Stage::ErbAndDf;
}

void AnalyseFrame(HighContext& ctx, const float* in, float (*slot)[2]) {
  for (int i = 0; i < kFrame; ++i) {
    ctx.time[i] = ctx.window[i] * ctx.analysisMemory[i];
    ctx.time[kFrame + i] = ctx.window[kFrame + i] * in[i];
  }
  // Saved only after the old memory has been windowed: this frame becomes the first half of the
  // next 960-sample block.
  std::memcpy(ctx.analysisMemory, in, sizeof ctx.analysisMemory);
  auto* bins = reinterpret_cast<kiss_fft_cpx*>(slot);
  kiss_fftr(ctx.forward, ctx.time, bins);
  // kiss_fft does not scale in either direction, so the whole 1/960 of the round trip is applied
  // here.
  constexpr float scale = 1.0f / 960.0f;
  for (int k = 0; k < kBins; ++k) {
    slot[k][0] *= scale;
    slot[k][1] *= scale;
  }
}

void ErbFeatures(HighContext& ctx, const float (*spectrum)[2]) {
  int bin = 0;
  for (int b = 0; b < kErbBands; ++b) {
    float p = 0.f;
    for (int i = 0; i < kBandWidths[b]; ++i, ++bin)
      p += spectrum[bin][0] * spectrum[bin][0] + spectrum[bin][1] * spectrum[bin][1];
    p /= float(kBandWidths[b]);
    const float d = 10.f * std::log10(p + 1e-10f);
    // The running mean is updated before it is subtracted. With a state of -60 and d = -20 it
    // becomes -0.2 - 59.4 = -59.6, and the feature is 39.6 / 40 = 0.99.
    ctx.erbState[b] = d * kOneMinusAlpha + ctx.erbState[b] * kAlpha;
    ctx.erbFeatures[b] = (d - ctx.erbState[b]) / 40.f;
  }
}

void DfFeatures(HighContext& ctx, const float (*spectrum)[2]) {
  constexpr float kMin = 0x1p-126f;
  for (int k = 0; k < kDfBins; ++k) {
    const float m = std::sqrt(spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1]);
    float u = m * kOneMinusAlpha + ctx.unitState[k] * kAlpha;
    // Written as a negation so that NaN is replaced too. The floor is the smallest normal float,
    // which keeps the division below away from zero during long silence.
    if (!(u >= kMin)) u = kMin;
    ctx.unitState[k] = u;
    const float norm = std::sqrt(u);
    ctx.dfFeatures[k][0] = spectrum[k][0] / norm;
    ctx.dfFeatures[k][1] = spectrum[k][1] / norm;
  }
}

void Synthesise(HighContext& ctx, Stage stage, float* out) {
  if (stage == Stage::None) {
    if (ctx.skipCounter < kSkipMax) ++ctx.skipCounter;
  } else {
    ctx.skipCounter = 0;
  }
  float(*y)[2] = ctx.spectrum;
  // ringIndex is the newest slot, so +3 modulo 5 is the frame two steps back: with index 1 it is
  // slot 4. The copy leaves the ring unmodified for the deep filter.
  std::memcpy(y, ctx.spectra[(ctx.ringIndex + 3) % 5], sizeof ctx.spectrum);
  if (stage == Stage::ZeroGains) {
    for (int k = 0; k < kBins; ++k) y[k][0] *= 0.f, y[k][1] *= 0.f;
  } else if (stage != Stage::None) {
    int bin = 0;
    for (int b = 0; b < kErbBands; ++b) {
      for (int i = 0; i < kBandWidths[b]; ++i, ++bin) y[bin][0] *= ctx.gains[b], y[bin][1] *= ctx.gains[b];
    }
  }
  if (stage == Stage::ErbAndDf) {
    const float(*s[5])[2];
    // Slots from the oldest to the newest, so the output frame sits in the middle with two frames
    // on either side.
    for (int t = 0; t < 5; ++t) s[t] = ctx.spectra[(ctx.ringIndex + 1 + t) % 5];
    for (int k = 0; k < kDfBins; ++k) {
      float re = 0.f, im = 0.f;
      const float* c = ctx.coefficients + k * 10;
      for (int t = 0; t < 5; ++t) {
        const float cr = c[2 * t], ci = c[2 * t + 1];
        const float sr = s[t][k][0], si = s[t][k][1];
        re += cr * sr - ci * si;
        im += cr * si + ci * sr;
      }
      // Replaces the gained value: the lowest kDfBins bins come from the filter over the raw
      // spectra, and the band gains remain only above them.
      y[k][0] = re;
      y[k][1] = im;
    }
  }
  // The real inverse transform takes bins 0..480 and assumes the conjugate-symmetric rest; the
  // imaginary parts of bins 0 and 480 are dropped as a real signal requires.
  y[0][1] = 0.f;
  y[kFrame][1] = 0.f;
  kiss_fftri(ctx.inverse, reinterpret_cast<const kiss_fft_cpx*>(y), ctx.time);
  for (int i = 0; i < kFrame; ++i) {
    // The squares of the two window halves add up to 1 at each overlap position, so analysis and
    // synthesis windows together restore an unchanged signal. The second half waits for the next
    // frame.
    out[i] = ctx.time[i] * ctx.window[i] + ctx.synthesisMemory[i];
    ctx.synthesisMemory[i] = ctx.time[kFrame + i] * ctx.window[kFrame + i];
  }
}

bool AllocateTransforms(HighContext& ctx) {
  ctx.forward = kiss_fftr_alloc(2 * kFrame, 0, nullptr, nullptr);
  ctx.inverse = kiss_fftr_alloc(2 * kFrame, 1, nullptr, nullptr);
  return ctx.forward && ctx.inverse;
}

}  // namespace

const int* ErbBandWidths() { return kBandWidths; }

int ProcessHighFrame(HighContext* ctx, const float* in, float* out) {
  if (!ctx || !in || !out) return -1;
  float e = 0.f;
  for (int i = 0; i < kFrame; ++i) e += in[i] * in[i];
  if (e / float(kFrame) < 1e-7f) {
    if (ctx->skipCounter < kSkipMax) ++ctx->skipCounter;
    // Synthesise also counts, adding one for stage None and resetting to 0 for the others. From 0,
    // quiet frames in stage None leave 2, 4 and 6, and the fourth is muted. A muted frame returns
    // before the ring, memories and network state move.
    if (ctx->skipCounter > 5) {
      std::memset(out, 0, kFrame * sizeof(float));
      return 1;
    }
  } else {
    ctx->skipCounter = 0;
  }
  ctx->ringIndex = (ctx->ringIndex + 1) % 5;
  float(*slot)[2] = ctx->spectra[ctx->ringIndex];
  AnalyseFrame(*ctx, in, slot);
  ErbFeatures(*ctx, slot);
  DfFeatures(*ctx, slot);
  const float snr = HighEncoder(*ctx, ctx->erbFeatures, ctx->dfFeatures);
  const Stage stage = ChooseStage(*ctx, snr);
  if (stage == Stage::ErbOnly || stage == Stage::ErbAndDf) ErbDecoder(*ctx, ctx->gains);
  if (stage == Stage::ErbAndDf) DfDecoder(*ctx, ctx->coefficients);
  Synthesise(*ctx, stage, out);
  return 0;
}

void InitHighState(HighContext& ctx) {
  for (int i = 0; i < 2 * kFrame; ++i) {
    const double s = std::sin(M_PI * (i + 0.5) / 960.0);
    ctx.window[i] = float(std::sin(M_PI / 2.0 * s * s));
  }
  std::memset(ctx.analysisMemory, 0, sizeof ctx.analysisMemory);
  std::memset(ctx.synthesisMemory, 0, sizeof ctx.synthesisMemory);
  std::memset(ctx.spectra, 0, sizeof ctx.spectra);
  ctx.ringIndex = 0;
  ctx.skipCounter = 0;
  for (int b = 0; b < kErbBands; ++b) ctx.erbState[b] = -60.f - 30.f * float(b) / 31.f;
  for (int k = 0; k < kDfBins; ++k) ctx.unitState[k] = 0.001f - 0.0009f * float(k) / 95.f;
  SetThresholds(ctx, -15.f, 35.f, 35.f);
}

void SetThresholds(HighContext& ctx, float min, float erb, float df) {
  ctx.thresholdMin = min;
  ctx.thresholdErb = erb;
  ctx.thresholdDf = df;
}

void ResetHighState(HighContext& ctx) {
  // InitHighState puts the default thresholds back, so the caller's are saved around it. It does
  // not touch the recurrent network state, which is cleared separately below.
  const float min = ctx.thresholdMin, erb = ctx.thresholdErb, df = ctx.thresholdDf;
  InitHighState(ctx);
  SetThresholds(ctx, min, erb, df);
  std::memset(&ctx.net, 0, sizeof ctx.net);
}

HighContext* AllocateHighContext() {
  // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up to 64.
  void* memory = std::aligned_alloc(64, (sizeof(HighContext) + 63) & ~std::size_t(63));
  if (!memory) return nullptr;
  std::memset(memory, 0, sizeof(HighContext));
  auto* ctx = static_cast<HighContext*>(memory);
  if (!AllocateTransforms(*ctx)) {
    FreeHighContext(ctx);
    return nullptr;
  }
  return ctx;
}

int CreateCheckContext(const HighContext* model, HighContext** out) {
  if (!out) return -1;
  *out = nullptr;
  if (!model) return -1;
  HighContext* ctx = AllocateHighContext();
  if (!ctx) return -2;
  // Copies the pointers, not the weights. ownedWeights stays null from the zeroed allocation, so
  // freeing this context spares the model's block, and the model must outlive the context.
  std::memcpy(ctx->tensors, model->tensors, sizeof ctx->tensors);
  ctx->elementType = model->elementType;
  InitHighState(*ctx);
  SetThresholds(*ctx, model->thresholdMin, model->thresholdErb, model->thresholdDf);
  ResetHighState(*ctx);
  *out = ctx;
  return 0;
}

void FreeHighContext(HighContext* ctx) {
  if (!ctx) return;
  kiss_fftr_free(ctx->forward);
  kiss_fftr_free(ctx->inverse);
  std::free(ctx->ownedWeights);
  std::free(ctx);
}

}  // namespace ravok_noise_suppression
