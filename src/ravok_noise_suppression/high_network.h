#pragma once
// The high level's network (DeepFilterNet3 layout): an encoder giving a 512-value embedding and an
// SNR estimate, a decoder of 32 band gains and a decoder of deep-filter coefficients. Activations
// are position-major: P positions x 64 channels, the 64 channels of a position side by side.

#include <cstdint>

namespace ravok_noise_suppression {

struct HighContext;

inline constexpr int kErbBands = 32;
inline constexpr int kDfBins = 96;
inline constexpr int kDfOrder = 5;
inline constexpr int kChannels = 64;
inline constexpr int kHidden = 256;

// Carried between frames; all zero after a reset.
struct NetworkState {
  float erbHistory[2][kErbBands];
  float dfHistory[2][kDfBins][2];
  float encHidden[kHidden];
  float erbHidden0[kHidden];
  float erbHidden1[kHidden];
  float dfHidden0[kHidden];
  float dfHidden1[kHidden];
  float c0History[4][kDfBins * kChannels];
  int c0Index;
};

// Handed from the encoder to the decoders within one frame, plus working space.
struct NetworkFrame {
  float e0[32 * kChannels];
  float e1[16 * kChannels];
  float e2[8 * kChannels];
  float e3[8 * kChannels];
  float c0[kDfBins * kChannels];
  float emb[512];
  float work[2][kDfBins * kChannels];
  float gates[2][3 * kHidden];
  float vec[2][960];
};

// Estimated SNR in dB, in (-15, 35). Reads the features, leaves e0..e3, c0 and emb.
float HighEncoder(HighContext& ctx, const float* erbFeatures, const float (*dfFeatures)[2]);
// 32 band gains in (0, 1).
void ErbDecoder(HighContext& ctx, float* gains);
// 96 bins x 10 values: five taps (re, im), oldest frame first.
void DfDecoder(HighContext& ctx, float* coefficients);

// Out = M x in for one group's `rows` x `inputs` matrix stored tiled in `kind` (2 or 3).
void TiledMatVec(const void* matrix, uint32_t kind, int rows, int inputs, const float* in, float* out);

}  // namespace ravok_noise_suppression
