/*
 * Runs one frame of features through the network and updates the recurrent state in place. The
 * features pass two convolutions, then three GRUs, each reading the state its predecessor has just
 * updated. The second convolution's output and the three new states are joined for the two dense
 * layers. What is remembered between frames lives in NetworkState, so frames must arrive in order
 * and separate streams need separate states.
 */
#include "rnnoise_network.h"

#include <cstring>

namespace ravok_noise_suppression::rnnoise {
namespace {

void linear(const Kernels& k, const FloatLayer& layer, float* out, const float* in) {
  k.floatGemv(out, layer.weights, layer.outputs, layer.inputs, in);
  for (int i = 0; i < layer.outputs; ++i) out[i] = out[i] + layer.bias[i];
}

void linear(const Kernels& k, const Int8Layer& layer, float* out, const float* in) {
  k.int8Gemv(out, layer.weights, layer.index, layer.scale, layer.outputs, layer.inputs, in);
  for (int i = 0; i < layer.outputs; ++i) out[i] = out[i] + layer.bias[i];
  // The diagonal holds three runs of n weights, one per gate, so a layer that has it must have
  // outputs equal to 3 * inputs.
  if (layer.diag) {
    const int n = layer.inputs;
    for (int i = 0; i < n; ++i) {
      out[i] = out[i] + layer.diag[i] * in[i];
      out[i + n] = out[i + n] + layer.diag[i + n] * in[i];
      out[i + 2 * n] = out[i + 2 * n] + layer.diag[i + 2 * n] * in[i];
    }
  }
}

// A causal convolution over the last three frames: the layer sees [memory, input] as one vector.
template <typename Layer>
void convolution(const Kernels& k, const Layer& layer, float* out, float* memory, const float* in, int inputSize) {
  float all[kConvKernel * kConv1Out];
  const int kept = layer.inputs - inputSize;
  std::memcpy(all, memory, sizeof(float) * kept);
  std::memcpy(all + kept, in, sizeof(float) * inputSize);
  linear(k, layer, out, all);
  k.tanh(out, out, layer.outputs);
  // Drops the oldest frame: with memory [f1, f2] and input f3, the vector is [f1, f2, f3] and the
  // memory becomes [f2, f3].
  std::memcpy(memory, all + inputSize, sizeof(float) * kept);
}

void gru(const Kernels& k, const Int8Layer& input, const Int8Layer& recurrent, float* state, const float* in) {
  constexpr int n = kGruSize;
  float zrh[3 * n], recur[3 * n];
  linear(k, input, zrh, in);
  linear(k, recurrent, recur, state);
  // Only the update and reset gates take their recurrent part here. The candidate's part must
  // first be scaled by the finished reset gate.
  for (int i = 0; i < 2 * n; ++i) zrh[i] = zrh[i] + recur[i];
  k.sigmoid(zrh, zrh, 2 * n);
  float* z = zrh;
  float* r = zrh + n;
  float* h = zrh + 2 * n;
  for (int i = 0; i < n; ++i) h[i] = h[i] + recur[2 * n + i] * r[i];
  k.tanh(h, h, n);
  // An update gate near 1 keeps the old state, one near 0 takes the candidate.
  for (int i = 0; i < n; ++i) state[i] = z[i] * state[i] + (1 - z[i]) * h[i];
}

}  // namespace

void RunNetwork(const Kernels& kernels, NetworkState& state, const float* features, float* gains, float* vad) {
  const Model& m = BuiltInModel();
  float conv1[kConv1Out];
  // The dense layers read the second convolution and the three GRU states side by side.
  float all[kConv2Out + 3 * kGruSize];
  convolution(kernels, m.conv1, conv1, state.conv1, features, kFeatures);
  convolution(kernels, m.conv2, all, state.conv2, conv1, kConv1Out);
  gru(kernels, m.gruInput[0], m.gruRecurrent[0], state.gru[0], all);
  gru(kernels, m.gruInput[1], m.gruRecurrent[1], state.gru[1], state.gru[0]);
  gru(kernels, m.gruInput[2], m.gruRecurrent[2], state.gru[2], state.gru[1]);
  for (int i = 0; i < 3; ++i) std::memcpy(all + kConv2Out + i * kGruSize, state.gru[i], sizeof state.gru[i]);
  linear(kernels, m.denseOut, gains, all);
  kernels.sigmoid(gains, gains, kDenseOut);
  linear(kernels, m.vadDense, vad, all);
  kernels.sigmoid(vad, vad, 1);
}

}  // namespace ravok_noise_suppression::rnnoise
