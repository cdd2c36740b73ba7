#pragma once
// The high level's streaming denoiser: windowed 960-point analysis of each 480-sample frame at
// 48 kHz (samples on the +-1 scale), features for the network, band gains and a deep filter applied
// to the spectrum of two frames earlier, and overlap-add synthesis. One context holds everything a
// frame needs; only the weights are shared.

#include <cstdint>

#include "high_network.h"
#include "weights_format.h"

struct kiss_fftr_state;

namespace ravok_noise_suppression {

inline constexpr int kFrame = 480;
inline constexpr int kBins = 481;

struct HighContext {
  float window[2 * kFrame];
  float analysisMemory[kFrame];
  float synthesisMemory[kFrame];
  float erbState[kErbBands];
  float unitState[kDfBins];
  float spectra[5][kBins][2];
  int ringIndex;
  int32_t skipCounter;
  float thresholdMin, thresholdErb, thresholdDf;
  NetworkState net;
  NetworkFrame frame;
  // Shared read-only weights: one pointer per tensor in table order.
  const void* tensors[kTensorCount];
  uint32_t elementType;
  void* ownedWeights;  // the weight block; only the loaded model owns one
  // Per-frame buffers.
  float erbFeatures[kErbBands];
  float dfFeatures[kDfBins][2];
  float gains[kErbBands];
  float coefficients[kDfBins * 10];
  float time[2 * kFrame];
  float spectrum[kBins][2];
  // This context's own transforms (their scratch space is not shareable between threads).
  kiss_fftr_state* forward;
  kiss_fftr_state* inverse;
};

// 0 processed, 1 silent (out set to zeros), -1 a null argument. `in` and `out` may be the same.
int ProcessHighFrame(HighContext* ctx, const float* in, float* out);
void InitHighState(HighContext& ctx);
void SetThresholds(HighContext& ctx, float min, float erb, float df);
void ResetHighState(HighContext& ctx);

// A zeroed context with its transforms, or null when memory runs out. Used for the model.
HighContext* AllocateHighContext();
// A context sharing `model`'s weights; -1 for a null model, -2 when memory runs out.
int CreateCheckContext(const HighContext* model, HighContext** out);
void FreeHighContext(HighContext* ctx);

// Band widths of the 32 ERB bands over bins 0..480.
const int* ErbBandWidths();

}  // namespace ravok_noise_suppression
