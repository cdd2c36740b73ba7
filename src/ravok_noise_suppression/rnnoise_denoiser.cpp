/*
 * Removes noise frame by frame: a high-pass filter, a windowed spectrum, band energies and pitch
 * features feed a network whose band gains shape the spectrum before overlap-add turns it back
 * into samples. The gains come from the current frame's features but are applied to the spectrum
 * of the previous call, so the output lags and the network looks one frame ahead. DenoiseState
 * holds all memory between calls, so one stream's frames go in order through one initialised
 * state.
 */
#include "rnnoise_denoiser.h"

#include <cmath>
#include <cstring>

#include "rnnoise_pitch.h"

namespace ravok_noise_suppression::rnnoise {
namespace {

constexpr int kPitchMinPeriod = 60;
constexpr int kPitchMaxPeriod = 768;
constexpr int kPitchFrameSize = kWindowSize;
constexpr int kPitchBufferSize = kPitchMaxPeriod + kPitchFrameSize;
static_assert(sizeof(DenoiseState::pitchBuffer) == kPitchBufferSize * sizeof(float));

// Mixed single and double precision below is deliberate: each step rounds where the module's does.

void applyWindow(float* x) {
  // The window is symmetric, so one stored half serves both ends.
  const float* w = BuiltInModel().window;
  for (int i = 0; i < kFrameSize; ++i) {
    x[i] = w[i] * x[i];
    x[kWindowSize - 1 - i] = w[i] * x[kWindowSize - 1 - i];
  }
}

void forwardTransform(Complex* out, const float* in) {
  Complex x[kWindowSize], y[kWindowSize];
  for (int i = 0; i < kWindowSize; ++i) x[i] = {in[i], 0.f};
  ForwardFft(x, y);
  // The input is real, so the upper bins mirror the lower ones and only the first kFreqSize are
  // kept.
  std::memcpy(out, y, sizeof(Complex) * kFreqSize);
}

void inverseTransform(float* out, const Complex* in) {
  Complex x[kWindowSize], y[kWindowSize];
  std::memcpy(x, in, sizeof(Complex) * kFreqSize);
  // Rebuilds the upper half as complex conjugates of the lower, which makes the result real.
  for (int i = kFreqSize; i < kWindowSize; ++i) x[i] = {x[kWindowSize - i].r, -x[kWindowSize - i].i};
  ForwardFft(x, y);
  out[0] = float(kWindowSize) * y[0].r;  // the reversed order makes the forward FFT an inverse one
  for (int i = 1; i < kWindowSize; ++i) out[i] = float(kWindowSize) * y[kWindowSize - i].r;
}

// Triangular bands: each bin counts towards its two nearest band centres.
template <typename Power>
void bandSums(float* bandE, Power power) {
  const int32_t* b = BuiltInModel().bands;
  float sum[kBands + 2] = {};
  for (int i = 0; i < kBands + 1; ++i) {
    const int size = b[i + 1] - b[i];
    for (int j = 0; j < size; ++j) {
      // In a 4-bin gap, bin j = 1 has frac 0.25: it gives 0.75 of its power to the lower centre
      // and 0.25 to the upper.
      const float frac = float(j) / float(size);
      const float tmp = power(b[i] + j);
      sum[i] = sum[i] + (1 - frac) * tmp;
      sum[i + 1] = sum[i + 1] + frac * tmp;
    }
  }
  // The outermost centres have no band of their own; their sums are folded into the neighbouring
  // band and scaled, turning kBands + 2 sums into kBands values.
  sum[1] = (sum[0] + sum[1]) * 2 / 3;
  sum[kBands] = (sum[kBands] + sum[kBands + 1]) * 2 / 3;
  for (int i = 0; i < kBands; ++i) bandE[i] = sum[i + 1];
}

void bandEnergy(float* bandE, const Complex* X) {
  bandSums(bandE, [X](int k) { return X[k].r * X[k].r + X[k].i * X[k].i; });
}

void bandCorrelation(float* bandE, const Complex* X, const Complex* P) {
  bandSums(bandE, [X, P](int k) { return X[k].r * P[k].r + X[k].i * P[k].i; });
}

// Spreads band values over the bins up to the last band edge; bins above it keep what `g` held.
void interpolateBandGain(float* g, const float* bandE) {
  const int32_t* b = BuiltInModel().bands;
  for (int i = 1; i < kBands; ++i) {
    const int size = b[i + 1] - b[i];
    for (int j = 0; j < size; ++j) {
      const float frac = float(j) / float(size);
      g[b[i] + j] = (1 - frac) * bandE[i - 1] + frac * bandE[i];
    }
  }
  // Outside the first and last centres there is nothing to interpolate between, so the edge value
  // is held.
  for (int i = 0; i < b[1]; ++i) g[i] = bandE[0];
  for (int i = b[kBands]; i < b[kBands + 1]; ++i) g[i] = bandE[kBands - 1];
}

void dct(float* out, const float* in) {
  const float* table = BuiltInModel().dct;
  for (int i = 0; i < kBands; ++i) {
    float sum = 0;
    for (int j = 0; j < kBands; ++j) sum = sum + in[j] * table[j * kBands + i];
    out[i] = float(double(sum) * 0x1.34bf63d156826p-2);
  }
}

void frameAnalysis(DenoiseState& st, Complex* X, float* Ex, const float* in) {
  float x[kWindowSize];
  // The window is the previous frame followed by this one; the memory must be read before it is
  // overwritten.
  std::memcpy(x, st.analysisMemory, sizeof st.analysisMemory);
  std::memcpy(x + kFrameSize, in, sizeof(float) * kFrameSize);
  std::memcpy(st.analysisMemory, in, sizeof st.analysisMemory);
  applyWindow(x);
  forwardTransform(X, x);
  bandEnergy(Ex, X);
}

// Returns true for a silent frame, whose features are all zero.
bool frameFeatures(DenoiseState& st, Complex* X, Complex* P, float* Ex, float* Ep, float* Exp, float* features,
                   const float* in) {
  frameAnalysis(st, X, Ex, in);
  std::memmove(st.pitchBuffer, st.pitchBuffer + kFrameSize, sizeof(float) * (kPitchBufferSize - kFrameSize));
  std::memcpy(st.pitchBuffer + kPitchBufferSize - kFrameSize, in, sizeof(float) * kFrameSize);
  float pitchBuf[kPitchBufferSize / 2];
  PitchDownsample(st.pitchBuffer, pitchBuf, kPitchBufferSize);
  int pitchIndex =
      PitchSearch(pitchBuf + kPitchMaxPeriod / 2, pitchBuf, kPitchFrameSize, kPitchMaxPeriod - 3 * kPitchMinPeriod);
  // The search counts from the longest lag, so index 100 means a period of 668 samples.
  pitchIndex = kPitchMaxPeriod - pitchIndex;
  const float gain = RemoveDoubling(pitchBuf, kPitchMaxPeriod, kPitchMinPeriod, kPitchFrameSize, &pitchIndex,
                                    st.lastPeriod, st.lastGain);
  st.lastPeriod = pitchIndex;
  st.lastGain = gain;
  float p[kWindowSize];
  // Takes the window that lies one pitch period before the newest one. At the longest period, 768,
  // it starts exactly at the buffer's beginning, so a longer one would read before it.
  std::memcpy(p, st.pitchBuffer + kPitchBufferSize - kWindowSize - pitchIndex, sizeof p);
  applyWindow(p);
  forwardTransform(P, p);
  bandEnergy(Ep, P);
  bandCorrelation(Exp, X, P);
  // Normalises the correlation by both energies; the .001 avoids dividing by zero in an empty
  // band.
  for (int i = 0; i < kBands; ++i) Exp[i] = float(double(Exp[i]) / std::sqrt(.001 + double(Ex[i] * Ep[i])));
  dct(features + kBands, Exp);
  features[2 * kBands] = float(double(pitchIndex - 300) * .01);
  float ly[kBands];
  float logMax = -2, follow = -2, e = 0;
  for (int i = 0; i < kBands; ++i) {
    // A band's log energy is held to at most 1.5 below the follower and 7 below the loudest so
    // far. After a band at 3, one at -5 is raised to 1.5.
    const double floor1 = double(follow) - 1.5;
    const double level = double(float(std::log10(1e-2 + double(Ex[i]))));
    const double inner = floor1 > level ? floor1 : level;
    const float floor2 = logMax - 7;
    ly[i] = float(double(floor2) > inner ? double(floor2) : inner);
    logMax = logMax > ly[i] ? logMax : ly[i];
    follow = float(floor1 > double(ly[i]) ? floor1 : double(ly[i]));
    e = e + Ex[i];
  }
  // The pitch history has already moved on at this point; only the features are cleared, and the
  // caller then skips the network.
  if (double(e) < .04) {
    std::memset(features, 0, sizeof(float) * kFeatures);
    return true;
  }
  dct(features, ly);
  features[0] -= 12;
  features[1] -= 4;
  return false;
}

// Puts back the periodic part that the band gains would remove (comb filtering with the pitch).
void pitchFilter(Complex* X, const Complex* P, const float* Ex, const float* Ep, const float* Exp, const float* g) {
  float r[kBands];
  for (int i = 0; i < kBands; ++i) {
    float ri;
    // Where the pitch correlation exceeds the gain, the full periodic part is added. Otherwise,
    // for Exp 0.5 and g 0.8, the ratio is 0.09 / 0.481, about 0.19, and its root 0.43. The factor
    // below matches the pitch spectrum's level to the band's.
    if (Exp[i] > g[i]) {
      ri = 1;
    } else {
      const float e2 = Exp[i] * Exp[i], g2 = g[i] * g[i];
      ri = float(double(e2 * (1 - g2)) / (.001 + double(g2 * (1 - e2))));
    }
    ri = ri < 0 ? 0 : ri;
    ri = ri > 1 ? 1 : ri;
    ri = float(std::sqrt(double(ri)));
    r[i] = float(double(ri) * std::sqrt(double(Ex[i]) / (1e-8 + double(Ep[i]))));
  }
  float rf[kFreqSize] = {};
  interpolateBandGain(rf, r);
  for (int i = 0; i < kFreqSize; ++i) {
    X[i].r = X[i].r + rf[i] * P[i].r;
    X[i].i = X[i].i + rf[i] * P[i].i;
  }
  float newE[kBands], norm[kBands];
  bandEnergy(newE, X);
  // Adding the pitch spectrum changes the band energies; this scales each band back to about Ex,
  // leaving the level to the network's gains.
  for (int i = 0; i < kBands; ++i) norm[i] = float(std::sqrt(double(Ex[i]) / (1e-8 + double(newE[i]))));
  float normf[kFreqSize] = {};
  interpolateBandGain(normf, norm);
  for (int i = 0; i < kFreqSize; ++i) {
    X[i].r *= normf[i];
    X[i].i *= normf[i];
  }
}

void frameSynthesis(DenoiseState& st, float* out, const Complex* y) {
  float x[kWindowSize];
  inverseTransform(x, y);
  applyWindow(x);
  // Overlap-add: the first half is completed by the tail saved last time, and the second half
  // waits for the next call.
  for (int i = 0; i < kFrameSize; ++i) out[i] = x[i] + st.synthesisMemory[i];
  std::memcpy(st.synthesisMemory, x + kFrameSize, sizeof st.synthesisMemory);
}

}  // namespace

int rnnoise_get_frame_size() { return kFrameSize; }

std::size_t rnnoise_get_size() { return sizeof(DenoiseState); }

// Zeroing clears every history, so the first frame put out is silence. The state keeps a pointer
// to `kernels`, which must outlive it.
int rnnoise_init(DenoiseState* state, const Kernels& kernels) {
  if (!state) return -1;
  std::memset(state, 0, sizeof *state);
  state->kernels = &kernels;
  return 0;
}

int rnnoise_init(DenoiseState* state) { return rnnoise_init(state, BestKernels()); }

// `in` is read completely before `out` is written, so both may be the same buffer. Returns the
// network's voice estimate, or 0 for a silent frame.
float rnnoise_process_frame(DenoiseState* st, float* out, const float* in) {
  float x[kFrameSize];
  // High-pass at about 15 Hz; the coefficients are the module's single-precision ones.
  float mem0 = st->highPass[0], mem1 = st->highPass[1];
  for (int i = 0; i < kFrameSize; ++i) {
    const double xi = in[i];
    const float yi = in[i] + mem0;
    const double yd = yi;
    const float nextMem1 = float(xi + yd * -0x1.fdf3b6p-1);
    mem0 = float(yd * 0x1.fef934p+0 - (xi + xi) + double(mem1));
    mem1 = nextMem1;
    x[i] = yi;
  }
  st->highPass[0] = mem0;
  st->highPass[1] = mem1;

  Complex X[kFreqSize], P[kFreqSize];
  float Ex[kBands], Ep[kBands], Exp[kBands], features[kFeatures];
  float vad = 0;
  // On a silent frame the network and the kept gains stay untouched, and the delayed spectrum goes
  // out unshaped.
  if (!frameFeatures(*st, X, P, Ex, Ep, Exp, features, x)) {
    float g[kBands];
    RunNetwork(*st->kernels, st->network, features, g, &vad);
    pitchFilter(st->delayedX, st->delayedP, st->delayedEx, st->delayedEp, st->delayedExp, g);
    for (int i = 0; i < kBands; ++i) {
      // The gain falls by at most 0.6 per frame (an RT60 of 135 ms); what is kept for the next
      // frame is corrected for the change of energy across the delay.
      const float floor = .6f * st->lastBandGain[i];
      g[i] = g[i] > floor ? g[i] : floor;
      // With gain 0.5, delayed energy 1 and current energy 4, about 0.125 is kept; with the
      // energies swapped it would be 2 and is capped at 1.
      const double kept = (double(st->delayedEx[i]) + .001) * double(g[i]) / (double(Ex[i]) + .001);
      st->lastBandGain[i] = float(kept >= 1. ? 1. : kept);
    }
    float gf[kFreqSize] = {};
    interpolateBandGain(gf, g);
    for (int i = 0; i < kFreqSize; ++i) {
      st->delayedX[i].r *= gf[i];
      st->delayedX[i].i *= gf[i];
    }
  }
  frameSynthesis(*st, out, st->delayedX);
  // Stored only after synthesis, since the delayed spectrum is the one being put out in this call.
  std::memcpy(st->delayedX, X, sizeof X);
  std::memcpy(st->delayedP, P, sizeof P);
  std::memcpy(st->delayedEx, Ex, sizeof Ex);
  std::memcpy(st->delayedEp, Ep, sizeof Ep);
  std::memcpy(st->delayedExp, Exp, sizeof Exp);
  return vad;
}

}  // namespace ravok_noise_suppression::rnnoise
