/*
 * Runs the network for one frame on plain or tiled weights. HighEncoder goes first: it turns the
 * features into an embedding and a signal-to-noise estimate, and leaves the embedding and the maps
 * e0 to e3 and c0 in ctx.frame. ErbDecoder and DfDecoder then read those to produce band gains and
 * filter coefficients, so they need the encoder's results from the same frame. Recurrent and
 * history state in ctx.net carries over between frames, and a decoder that is not called keeps its
 * state as it was. The work, vec and gates buffers are scratch that the functions reuse.
 */
#include "high_network.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "high_denoiser.h"
#include "weights_format.h"

namespace ravok_noise_suppression {
namespace {

inline float relu(float x) { return x > 0.f ? x : 0.f; }
inline float sigmoid(float x) { return 1.f / (1.f + std::exp(-x)); }

const float* plain(const HighContext& ctx, Tensor t) { return static_cast<const float*>(ctx.tensors[t]); }

uint32_t kindOf(const HighContext& ctx, Tensor t) { return writtenKind(tensorTable()[t], ctx.elementType); }

// Out[g*O + o] = sum_i M_g[o][i] * in[g*I + i]: groups of one matrix stored one after another.
void GroupedLinear(const HighContext& ctx, Tensor t, const float* in, float* out) {
  // The dimensions are groups, rows per group and inputs per group, so each group sees only its
  // own slice of the input and fills its own slice of the output.
  const auto& dims = tensorTable()[t].dims;
  const uint32_t kind = kindOf(ctx, t);
  const int groups = int(dims[0]), rows = int(dims[1]), inputs = int(dims[2]);
  const auto* base = static_cast<const uint8_t*>(ctx.tensors[t]);
  const std::size_t groupBytes = std::size_t(rows) * inputs * elementSize(kind);
  for (int g = 0; g < groups; ++g) {
    TiledMatVec(base + g * groupBytes, kind, rows, inputs, in + g * inputs, out + g * rows);
  }
}

// 3 frames (oldest first) x 3 frequency offsets of a scalar-per-position input into 64 channels.
void InputConvErb(const float* taps, const float* frames[3], int width, float* out) {
  for (int f = 0; f < width; ++f) {
    float* o = out + f * kChannels;
    std::fill(o, o + kChannels, 0.f);
    for (int t = 0; t < 3; ++t) {
      for (int j = 0; j < 3; ++j) {
        const int at = f + j - 1;
        // Neighbours beyond the edge count as zero: band 0 has no offset -1 and the last band no
        // offset +1.
        if (at < 0 || at >= width) continue;
        const float x = frames[t][at];
        const float* w = taps + (3 * t + j) * kChannels;
        for (int c = 0; c < kChannels; ++c) o[c] += w[c] * x;
      }
    }
  }
}

// The complex variant: channels 0..31 read the real part, 32..63 the imaginary part.
void InputConvDf(const float* taps, const float (*frames[3])[2], int width, float* out) {
  for (int f = 0; f < width; ++f) {
    float* o = out + f * kChannels;
    std::fill(o, o + kChannels, 0.f);
    for (int t = 0; t < 3; ++t) {
      for (int j = 0; j < 3; ++j) {
        const int at = f + j - 1;
        if (at < 0 || at >= width) continue;
        const float re = frames[t][at][0], im = frames[t][at][1];
        const float* w = taps + (3 * t + j) * kChannels;
        for (int c = 0; c < 32; ++c) o[c] += w[c] * re;
        for (int c = 32; c < kChannels; ++c) o[c] += w[c] * im;
      }
    }
  }
}

// Each channel is filtered on its own by three taps centred on i * stride, with zeros beyond the
// edges. The returned width is (width - 1) / stride + 1, so 32 positions at stride 2 give 16, and
// the last one reads 29, 30 and 31. `in` and `out` must not overlap.
int DepthwiseConv(const float* dw, const float* in, int width, int stride, float* out) {
  const int outWidth = (width - 1) / stride + 1;
  for (int i = 0; i < outWidth; ++i) {
    float* o = out + i * kChannels;
    std::fill(o, o + kChannels, 0.f);
    for (int k = 0; k < 3; ++k) {
      const int at = i * stride - 1 + k;
      if (at < 0 || at >= width) continue;
      const float* x = in + at * kChannels;
      const float* w = dw + k * kChannels;
      for (int c = 0; c < kChannels; ++c) o[c] += w[c] * x[c];
    }
  }
  return outWidth;
}

// Doubles the width, gathering for each output the inputs that a stride-2 transposed convolution
// would spread onto it. Even outputs take one input through the middle tap; odd ones mix two
// neighbours through the outer taps. Output 1 reads input 1 with tap 0 and input 0 with tap 2,
// while the last output has only its left neighbour.
int DepthwiseConvTransposed(const float* dw, const float* in, int width, float* out) {
  const int outWidth = 2 * width;
  for (int m = 0; m < outWidth; ++m) {
    float* o = out + m * kChannels;
    std::fill(o, o + kChannels, 0.f);
    for (int k = 0; k < 3; ++k) {
      const int s = m + 1 - k;
      if (s < 0 || s % 2 != 0 || s / 2 >= width) continue;
      const float* x = in + (s / 2) * kChannels;
      const float* w = dw + k * kChannels;
      for (int c = 0; c < kChannels; ++c) o[c] += w[c] * x[c];
    }
  }
  return outWidth;
}

// Mixes the channels at each position, then adds the bias and applies ReLU. `out` must not overlap
// `in`, because the product writes its first rows while later rows still need the input.
void PointwiseConv(const HighContext& ctx, Tensor pw, Tensor bias, const float* in, int width, float* out) {
  const float* b = plain(ctx, bias);
  const uint32_t kind = kindOf(ctx, pw);
  for (int i = 0; i < width; ++i) {
    float* o = out + i * kChannels;
    TiledMatVec(ctx.tensors[pw], kind, kChannels, kChannels, in + i * kChannels, o);
    for (int c = 0; c < kChannels; ++c) o[c] = relu(o[c] + b[c]);
  }
}

// Advances one recurrent layer and leaves the new state in h. The matrices stack three blocks of
// rows: the gate z, the gate q and the candidate n. The bias tensor holds three blocks for the
// input side followed by three for the recurrent side. Here q scales the recurrent product after
// the multiplication, not h before it, so weights trained for the other form would not fit.
void GruStep(HighContext& ctx, Tensor w, Tensor r, Tensor b, const float* x, float* h) {
  float* gi = ctx.frame.gates[0];
  float* gh = ctx.frame.gates[1];
  TiledMatVec(ctx.tensors[w], kindOf(ctx, w), 3 * kHidden, kHidden, x, gi);
  // Has to finish before the loop, which overwrites h in place.
  TiledMatVec(ctx.tensors[r], kindOf(ctx, r), 3 * kHidden, kHidden, h, gh);
  const float* bi = plain(ctx, b);
  const float* bh = bi + 3 * kHidden;
  for (int j = 0; j < kHidden; ++j) {
    const float z = sigmoid(gi[j] + bi[j] + gh[j] + bh[j]);
    const float q = sigmoid(gi[kHidden + j] + bi[kHidden + j] + gh[kHidden + j] + bh[kHidden + j]);
    const float n =
        std::tanh(gi[2 * kHidden + j] + bi[2 * kHidden + j] + q * (gh[2 * kHidden + j] + bh[2 * kHidden + j]));
    // z is the share of the old state that is kept: at z = 1 nothing changes, at z = 0 the
    // candidate replaces it.
    h[j] = (1.f - z) * n + z * h[j];
  }
}

// A decoder's input layer and its two stacked recurrent layers: the tensors follow `linearIn` in
// table order (w, r, b of the first layer, then of the second).
void DecoderGru(HighContext& ctx, Tensor linearIn, float* h0, float* h1) {
  float* x = ctx.frame.vec[1];
  GroupedLinear(ctx, linearIn, ctx.frame.emb, x);
  for (int i = 0; i < kHidden; ++i) x[i] = relu(x[i]);
  const auto at = [linearIn](int k) { return Tensor(linearIn + k); };
  GruStep(ctx, at(1), at(2), at(3), x, h0);
  // The second layer's input is the first layer's state as just updated for this frame.
  GruStep(ctx, at(4), at(5), at(6), h0, h1);
}

// p = ReLU(skip * scale + bias) + d, per channel.
void SkipPathway(const HighContext& ctx, Tensor scale, Tensor bias, const float* skip, const float* d, int width,
                 float* p) {
  const float* s = plain(ctx, scale);
  const float* b = plain(ctx, bias);
  for (int i = 0; i < width; ++i) {
    for (int c = 0; c < kChannels; ++c) {
      p[i * kChannels + c] = relu(skip[i * kChannels + c] * s[c] + b[c]) + d[i * kChannels + c];
    }
  }
}

}  // namespace

// Multiplies a matrix stored in tiles of four rows, each tile eight columns wide for half floats
// and four for floats. Tiles run along the columns first, then to the next four rows. Thus `rows`
// must be a multiple of 4 and `inputs` of the tile width, or the loops run past the buffers. With
// 16 half-float inputs, row 5 column 9 is at 64 + 32 + 9 = 105. `out` must not overlap `in`.
void TiledMatVec(const void* matrix, uint32_t kind, int rows, int inputs, const float* in, float* out) {
  if (kind == kTiledHalf) {
    const auto* m = static_cast<const uint16_t*>(matrix);
    for (int rb = 0; rb < rows; rb += 4) {
      float acc[4][8] = {};
      for (int ib = 0; ib < inputs; ib += 8, m += 32) {
        const float* x = in + ib;
        for (int r = 0; r < 4; ++r) {
          for (int t = 0; t < 8; ++t) acc[r][t] += halfToFloat(m[r * 8 + t]) * x[t];
        }
      }
      for (int r = 0; r < 4; ++r) {
        float s = 0.f;
        // The lanes are added in a fixed order; another order could change the last bits of the
        // result.
        for (int t = 0; t < 8; ++t) s += acc[r][t];
        out[rb + r] = s;
      }
    }
  } else {
    const auto* m = static_cast<const float*>(matrix);
    for (int rb = 0; rb < rows; rb += 4) {
      float acc[4][4] = {};
      for (int ib = 0; ib < inputs; ib += 4, m += 16) {
        const float* x = in + ib;
        for (int r = 0; r < 4; ++r) {
          for (int t = 0; t < 4; ++t) acc[r][t] += m[r * 4 + t] * x[t];
        }
      }
      for (int r = 0; r < 4; ++r) out[rb + r] = (acc[r][0] + acc[r][1]) + (acc[r][2] + acc[r][3]);
    }
  }
}

float HighEncoder(HighContext& ctx, const float* erbFeatures, const float (*dfFeatures)[2]) {
  NetworkState& s = ctx.net;
  NetworkFrame& fr = ctx.frame;
  float* a = fr.work[0];

  // Two stored frames and the current one, oldest first. The pointers refer to the history itself,
  // so it may only be shifted after the convolution.
  const float* erbFrames[3] = {s.erbHistory[0], s.erbHistory[1], erbFeatures};
  InputConvErb(plain(ctx, kEncErbConv0Taps), erbFrames, kErbBands, fr.e0);
  const float* b0 = plain(ctx, kEncErbConv0Bias);
  for (int f = 0; f < kErbBands; ++f) {
    for (int c = 0; c < kChannels; ++c) fr.e0[f * kChannels + c] = relu(fr.e0[f * kChannels + c] + b0[c]);
  }
  std::memcpy(s.erbHistory[0], s.erbHistory[1], sizeof s.erbHistory[0]);
  std::memcpy(s.erbHistory[1], erbFeatures, sizeof s.erbHistory[1]);

  // The band axis shrinks from 32 to 16 to 8 and then stays at 8. Each result is kept apart from
  // the scratch map because ErbDecoder adds it back in as a skip.
  int w = DepthwiseConv(plain(ctx, kEncErbConv1Dw), fr.e0, 32, 2, a);
  PointwiseConv(ctx, kEncErbConv1Pw, kEncErbConv1Bias, a, w, fr.e1);
  w = DepthwiseConv(plain(ctx, kEncErbConv2Dw), fr.e1, 16, 2, a);
  PointwiseConv(ctx, kEncErbConv2Pw, kEncErbConv2Bias, a, w, fr.e2);
  w = DepthwiseConv(plain(ctx, kEncErbConv3Dw), fr.e2, 8, 1, a);
  PointwiseConv(ctx, kEncErbConv3Pw, kEncErbConv3Bias, a, w, fr.e3);

  const float(*dfFrames[3])[2] = {s.dfHistory[0], s.dfHistory[1], dfFeatures};
  InputConvDf(plain(ctx, kEncDfConv0Taps), dfFrames, kDfBins, a);
  // c0 stays in the frame for DfDecoder, which needs it at full width, while c1 below is only a
  // step towards the embedding.
  PointwiseConv(ctx, kEncDfConv0Pw, kEncDfConv0Bias, a, kDfBins, fr.c0);
  std::memcpy(s.dfHistory[0], s.dfHistory[1], sizeof s.dfHistory[0]);
  std::memcpy(s.dfHistory[1], dfFeatures, sizeof s.dfHistory[1]);

  float* c1 = fr.work[1];
  w = DepthwiseConv(plain(ctx, kEncDfConv1Dw), fr.c0, kDfBins, 2, a);
  PointwiseConv(ctx, kEncDfConv1Pw, kEncDfConv1Bias, a, w, c1);

  float* m = fr.vec[0];
  // Reads the 48 x 64 map c1 as one flat vector and brings it down to 512 values, the size of e3
  // (8 x 64), so that the two can be added.
  GroupedLinear(ctx, kEncDfFcEmb, c1, m);
  for (int i = 0; i < 512; ++i) m[i] = fr.e3[i] + relu(m[i]);

  float* x = fr.vec[1];
  GroupedLinear(ctx, kEncGruLinearIn, m, x);
  for (int i = 0; i < kHidden; ++i) x[i] = relu(x[i]);
  GruStep(ctx, kEncGruW, kEncGruR, kEncGruB, x, s.encHidden);

  GroupedLinear(ctx, kEncGruLinearOut, s.encHidden, fr.emb);
  for (int i = 0; i < 512; ++i) fr.emb[i] = relu(fr.emb[i]);

  const float* lw = plain(ctx, kEncLsnrW);
  float sum = 0.f;
  for (int k = 0; k < 512; ++k) sum += lw[k] * fr.emb[k];
  // Maps the sigmoid to the range -15 to 35, the scale the stage thresholds use; a raw sum of 0
  // gives 10.
  return sigmoid(sum + plain(ctx, kEncLsnrBias)[0]) * 50.f - 15.f;
}

void ErbDecoder(HighContext& ctx, float* gains) {
  NetworkState& s = ctx.net;
  NetworkFrame& fr = ctx.frame;
  // Runs before d is filled, and takes the embedding directly from the frame.
  DecoderGru(ctx, kErbGruLinearIn, s.erbHidden0, s.erbHidden1);

  float* d = fr.vec[0];
  GroupedLinear(ctx, kErbGruLinearOut, s.erbHidden1, d);
  for (int i = 0; i < 512; ++i) d[i] = relu(d[i]);

  float* p = fr.work[0];
  float* t = fr.work[1];
  // From here the width climbs back from 8 to 32, and at each level the matching encoder map is
  // added. The buffers p, t and d swap roles because no convolution may write over its own input,
  // so reordering these calls can destroy a map still in use.
  SkipPathway(ctx, kErbConv3pScale, kErbConv3pBias, fr.e3, d, 8, p);
  int w = DepthwiseConv(plain(ctx, kErbConvt3Dw), p, 8, 1, t);
  PointwiseConv(ctx, kErbConvt3Pw, kErbConvt3Bias, t, w, d);  // d3 (8 x 64) replaces d

  SkipPathway(ctx, kErbConv2pScale, kErbConv2pBias, fr.e2, d, 8, p);
  w = DepthwiseConvTransposed(plain(ctx, kErbConvt2Dw), p, 8, t);
  PointwiseConv(ctx, kErbConvt2Pw, kErbConvt2Bias, t, w, p);  // d2, 16 x 64, where p was

  SkipPathway(ctx, kErbConv1pScale, kErbConv1pBias, fr.e1, p, 16, t);
  w = DepthwiseConvTransposed(plain(ctx, kErbConvt1Dw), t, 16, p);
  PointwiseConv(ctx, kErbConvt1Pw, kErbConvt1Bias, p, w, t);  // d1, 32 x 64

  SkipPathway(ctx, kErbConv0pScale, kErbConv0pBias, fr.e0, t, 32, p);

  const float* taps = plain(ctx, kErbConv0OutTaps);
  const float bias = plain(ctx, kErbConv0OutBias)[0];
  for (int f = 0; f < kErbBands; ++f) {
    float sum = 0.f;
    for (int k = 0; k < 3; ++k) {
      const int at = f + k - 1;
      if (at < 0 || at >= kErbBands) continue;
      for (int c = 0; c < kChannels; ++c) sum += taps[k * kChannels + c] * p[at * kChannels + c];
    }
    // The sigmoid keeps each gain between 0 and 1, so a band can be lowered but not raised.
    gains[f] = sigmoid(sum + bias);
  }
}

void DfDecoder(HighContext& ctx, float* coefficients) {
  NetworkState& s = ctx.net;
  NetworkFrame& fr = ctx.frame;
  DecoderGru(ctx, kDfGruLinearIn, s.dfHidden0, s.dfHidden1);

  float* c = fr.vec[0];
  GroupedLinear(ctx, kDfSkip, fr.emb, c);
  // The embedding also reaches the output through a linear path that bypasses the recurrent
  // layers.
  for (int i = 0; i < kHidden; ++i) c[i] += s.dfHidden1[i];

  // Pathway over the last five c0 maps, oldest first; the current one is stored afterwards.
  const float* taps = plain(ctx, kDfConvpTaps);
  const float* pw = plain(ctx, kDfConvpPw);
  const float* pb = plain(ctx, kDfConvpBias);
  const float* maps[5];
  // c0Index marks the oldest map. With index 2 the slots are read as 2, 3, 0, 1, and the current
  // map follows as the fifth.
  for (int t = 0; t < 4; ++t) maps[t] = s.c0History[(s.c0Index + t) % 4];
  maps[4] = fr.c0;
  float* v = fr.work[0];  // 96 x 10
  for (int f = 0; f < kDfBins; ++f) {
    float u[10];
    for (int k = 0; k < 10; ++k) {
      float sum = 0.f;
      // Each of the ten kernels covers 5 frames of 32 channels, 160 taps. Kernels 0 to 4 read
      // channels 0 to 31 and kernels 5 to 9 read 32 to 63: k = 7 starts at channel 32.
      const float* tk = taps + k * 160;
      const int channel0 = 32 * (k / 5);
      for (int t = 0; t < 5; ++t) {
        const float* cm = maps[t] + f * kChannels + channel0;
        for (int m = 0; m < 32; ++m) sum += tk[32 * t + m] * cm[m];
      }
      u[k] = sum;
    }
    // Mixes the ten sums of one bin with each other; bins stay separate.
    for (int k2 = 0; k2 < 10; ++k2) {
      float sum = pb[k2];
      for (int k = 0; k < 10; ++k) sum += pw[k2 * 10 + k] * u[k];
      v[f * 10 + k2] = relu(sum);
    }
  }
  // Overwrites the oldest map, which the loop above has finished reading, and then moves the index
  // on. Storing earlier would feed the current map in twice and lose the oldest.
  std::memcpy(s.c0History[s.c0Index], fr.c0, sizeof s.c0History[0]);
  s.c0Index = (s.c0Index + 1) % 4;

  GroupedLinear(ctx, kDfOut, c, coefficients);
  // Ten values per bin, used by Synthesise as five real and imaginary pairs, oldest frame first.
  // The tanh part lies within -1 to 1 and v is never negative, so the sum has a lower limit of -1
  // but no fixed upper one.
  for (int i = 0; i < kDfBins * 10; ++i) coefficients[i] = std::tanh(coefficients[i]) + v[i];
}

}  // namespace ravok_noise_suppression
