/*
 * Provides the portable kernels, the input quantisation that the SIMD builds also call, and the
 * choice between builds. Callers take a Kernels table from BestKernels or KernelsFor and go
 * through its function pointers.
 */
#include "rnnoise_kernels.h"

#include <cmath>
#include <initializer_list>
#include <limits>

#include "rnnoise_model_layout.h"

namespace ravok_noise_suppression::rnnoise {

void QuantizeInputs(int8_t* q, const float* x, int n) {
  for (int i = 0; i < n; ++i) {
    // The module converts with saturation to 32 bits and keeps the low byte.
    const double v = std::floor(double(x[i] * 127.f) + .5);
    // Converting an out-of-range or NaN double to int32_t is undefined in C++, so those cases are
    // settled by hand: NaN gives 0 and large values clamp.
    int32_t whole;
    if (std::isnan(v))
      whole = 0;
    else if (v <= double(std::numeric_limits<int32_t>::min()))
      whole = std::numeric_limits<int32_t>::min();
    else if (v >= double(std::numeric_limits<int32_t>::max()))
      whole = std::numeric_limits<int32_t>::max();
    else
      whole = int32_t(v);
    // Keeping the low byte wraps instead of clamping: x = 1 gives 127, but x = 1.01 gives 128,
    // which is stored as -128.
    q[i] = int8_t(uint8_t(uint32_t(whole) & 0xff));
  }
}

namespace {

void int8Gemv(float* out, const int8_t* w, const int32_t* index, const float* scale, int rows, int cols,
              const float* x) {
  alignas(64) int8_t q[1024];
  QuantizeInputs(q, x, cols);
  for (int r = 0; r < rows; r += kBlockRows) {
    int32_t acc[kBlockRows] = {};
    // The index is one running stream: 2, 0, 8 means two blocks, reading columns 0-3 and 8-11, and
    // the next group's count follows directly.
    const int blocks = index ? *index++ : cols / kBlockCols;
    for (int b = 0; b < blocks; ++b) {
      const int8_t* xq = q + (index ? *index++ : b * kBlockCols);
      for (int k = 0; k < kBlockRows; ++k) {
        acc[k] += w[0] * xq[0] + w[1] * xq[1] + w[2] * xq[2] + w[3] * xq[3];
        w += kBlockCols;
      }
    }
    for (int k = 0; k < kBlockRows; ++k) out[r + k] = float(acc[k]) * scale[r + k];
  }
}

void floatGemv(float* out, const float* w, int rows, int cols, const float* x) {
  for (int r = 0; r < rows; ++r) out[r] = 0;
  for (int j = 0; j < cols; ++j) {
    const float xj = x[j];
    const float* wj = w + j * rows;
    // Each output gains one term per input, so its additions stay in order of j even if the
    // compiler vectorises this loop.
    for (int r = 0; r < rows; ++r) out[r] = out[r] + wj[r] * xj;
  }
}

void tanhAll(float* y, const float* x, int n) {
  for (int i = 0; i < n; ++i) y[i] = TanhApprox(x[i]);
}

void sigmoidAll(float* y, const float* x, int n) {
  for (int i = 0; i < n; ++i) y[i] = SigmoidApprox(x[i]);
}

}  // namespace

namespace detail {
const Kernels kPortableKernels = {int8Gemv, floatGemv, tanhAll, sigmoidAll};
}

const Kernels* KernelsFor(Isa isa) {
#if defined(__x86_64__) || defined(__i386__)
  switch (isa) {
    case Isa::Portable:
      return &detail::kPortableKernels;
    case Isa::Sse41:
      return __builtin_cpu_supports("sse4.1") ? &detail::kSse41Kernels : nullptr;
    case Isa::Avx2:
      return __builtin_cpu_supports("avx2") ? &detail::kAvx2Kernels : nullptr;
  }
  return nullptr;
#else
  // The SSE4.1 and AVX2 tables are defined only in x86 builds, so naming them here would fail to
  // link.
  return isa == Isa::Portable ? &detail::kPortableKernels : nullptr;
#endif
}

const Kernels& BestKernels() {
  // A function-local static is initialised once, even with concurrent first callers; the processor
  // is not queried again.
  static const Kernels* best = [] {
    for (Isa isa : {Isa::Avx2, Isa::Sse41})
      if (const Kernels* k = KernelsFor(isa)) return k;
    return &detail::kPortableKernels;
  }();
  return *best;
}

}  // namespace ravok_noise_suppression::rnnoise
