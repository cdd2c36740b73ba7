#pragma once
// RNNoise's network: two convolutions over the last three feature frames, three stacked GRUs, and
// dense layers giving 32 band gains and a voice probability. Runs on the kernels chosen for this
// processor (rnnoise_kernels.h).
//
// The state belongs to one denoiser and one thread at a time.

#include "rnnoise_kernels.h"
#include "rnnoise_model.h"

namespace ravok_noise_suppression::rnnoise {

struct NetworkState {
  float conv1[(kConvKernel - 1) * kFeatures];
  float conv2[(kConvKernel - 1) * kConv1Out];
  float gru[3][kGruSize];
};

void RunNetwork(const Kernels& kernels, NetworkState& state, const float* features, float* gains, float* vad);

}  // namespace ravok_noise_suppression::rnnoise
