#pragma once
// The arithmetic kernels of RNNoise's network in three builds: portable C++, SSE4.1 and AVX2, the
// best that the processor offers chosen once at run time. All three give the same bits as the
// translated module: int8 products are summed exactly in 32-bit integers, float sums run over the
// inputs in order (only the outputs are computed side by side), and the activations use the same
// rational approximation with exact division.
//
// Stateless; safe on any thread.

#include <cstdint>

namespace ravok_noise_suppression::rnnoise {

enum class Isa { Portable, Sse41, Avx2 };

struct Kernels {
  // out[r] = scale[r] * sum of w x q(x) over the row's blocks, where q(x) = floor(127 x + 0.5) as a
  // signed byte. `index` lists, per group of 8 rows, the block count and each block's first
  // column; null means every column in order. rows is a multiple of 8, cols of 4.
  void (*int8Gemv)(float* out, const int8_t* w, const int32_t* index, const float* scale, int rows, int cols,
                   const float* x);
  // out[r] = sum over j of w[j * rows + r] * x[j], summed in order of j.
  void (*floatGemv)(float* out, const float* w, int rows, int cols, const float* x);
  void (*tanh)(float* y, const float* x, int n);
  void (*sigmoid)(float* y, const float* x, int n);
};

// The kernels of `isa`, or null when this build or this processor lacks it.
const Kernels* KernelsFor(Isa isa);
// The fastest kernels this processor runs.
const Kernels& BestKernels();

// Shared by the builds: the input quantisation of the int8 layers.
void QuantizeInputs(int8_t* q, const float* x, int n);

// The activation on one value (the SIMD builds use it for their tails).
inline float TanhApprox(float x) {
  const float x2 = x * x;
  const float num = (x2 * 0x1.379e68p-1f + 0x1.8191c6p+6f) * x2 + 0x1.dc4396p+9f;
  const float den = (x2 * 0x1.7c5a3p+3f + 0x1.9d5e36p+8f) * x2 + 0x1.dc5cacp+9f;
  float y = x * num / den;
  y = y > 1.f ? 1.f : y;
  return y < -1.f ? -1.f : y;
}
inline float SigmoidApprox(float x) { return TanhApprox(x * .5f) * .5f + .5f; }

namespace detail {
extern const Kernels kPortableKernels;
extern const Kernels kSse41Kernels;
extern const Kernels kAvx2Kernels;
}  // namespace detail

}  // namespace ravok_noise_suppression::rnnoise
