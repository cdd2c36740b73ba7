#pragma once
// The medium level's denoiser: RNNoise with its built-in model, as native code. The signal path
// (high-pass, windowed FFT, band energies, pitch analysis and pitch filter, gain smoothing,
// overlap-add) and the network reproduce the npm package's module bit for bit; only the network's
// arithmetic runs on SIMD kernels chosen at run time. The translated module stays in the tests as
// the reference it is checked against.
//
// Threads: a state belongs to one thread at a time; the model is shared read-only. Nothing here
// allocates, locks or installs handlers.

#include <cstddef>

#include "rnnoise_fft.h"
#include "rnnoise_kernels.h"
#include "rnnoise_network.h"

namespace ravok_noise_suppression::rnnoise {

struct DenoiseState {
  float analysisMemory[kFrameSize];
  float synthesisMemory[kFrameSize];
  float pitchBuffer[kWindowSize + 768];
  float lastGain;
  int lastPeriod;
  float highPass[2];
  float lastBandGain[kBands];
  NetworkState network;
  // The gains of a frame are applied one frame late, to the spectrum kept here.
  Complex delayedX[kFreqSize];
  Complex delayedP[kFreqSize];
  float delayedEx[kBands];
  float delayedEp[kBands];
  float delayedExp[kBands];
  const Kernels* kernels;
};

int rnnoise_get_frame_size();
std::size_t rnnoise_get_size();
// Brings `state` to its first form with the built-in model and the best kernels; 0 on success.
int rnnoise_init(DenoiseState* state);
// Same, on the given kernels (tests compare the kernel builds).
int rnnoise_init(DenoiseState* state, const Kernels& kernels);
// Denoises kFrameSize samples on the 16-bit scale; `out` may be `in`. Returns the voice probability.
float rnnoise_process_frame(DenoiseState* state, float* out, const float* in);

}  // namespace ravok_noise_suppression::rnnoise
