// SSE4.1 and AVX2 builds of the network kernels. Each function carries its own target, so nothing
// else in the program is compiled for instructions the processor may lack; BestKernels() calls
// them only after checking the processor.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>

#include "rnnoise_kernels.h"
#include "rnnoise_model_layout.h"

namespace ravok_noise_suppression::rnnoise {
namespace {

// tanh of the rational approximation, four or eight values at a time, in the scalar operation order.
#define RAVOK_TANH_BODY(P, SUF)                                                                                        \
  const P x2 = _mm##SUF##_mul_ps(x, x);                                                                                \
  const P num =                                                                                                        \
      _mm##SUF##_add_ps(_mm##SUF##_mul_ps(_mm##SUF##_add_ps(_mm##SUF##_mul_ps(x2, _mm##SUF##_set1_ps(0x1.379e68p-1f)), \
                                                            _mm##SUF##_set1_ps(0x1.8191c6p+6f)),                       \
                                          x2),                                                                         \
                        _mm##SUF##_set1_ps(0x1.dc4396p+9f));                                                           \
  const P den =                                                                                                        \
      _mm##SUF##_add_ps(_mm##SUF##_mul_ps(_mm##SUF##_add_ps(_mm##SUF##_mul_ps(x2, _mm##SUF##_set1_ps(0x1.7c5a3p+3f)),  \
                                                            _mm##SUF##_set1_ps(0x1.9d5e36p+8f)),                       \
                                          x2),                                                                         \
                        _mm##SUF##_set1_ps(0x1.dc5cacp+9f));                                                           \
  const P y = _mm##SUF##_div_ps(_mm##SUF##_mul_ps(x, num), den);                                                       \
  /* min/max return their second operand for NaN, as the scalar comparisons do */                                      \
  return _mm##SUF##_max_ps(_mm##SUF##_set1_ps(-1.f), _mm##SUF##_min_ps(_mm##SUF##_set1_ps(1.f), y));

// The empty suffix pastes to _mm_ intrinsics, and 256 in the next function pastes to _mm256_.
__attribute__((target("sse4.1"))) inline __m128 tanh4(__m128 x) { RAVOK_TANH_BODY(__m128, ) }
__attribute__((target("avx2"))) inline __m256 tanh8(__m256 x) { RAVOK_TANH_BODY(__m256, 256) }
#undef RAVOK_TANH_BODY

// Copies through memcpy because the bytes are not an int32_t object and p need not be suitably
// aligned for one.
inline int32_t load4(const int8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// --- SSE4.1 ---------------------------------------------------------------------------------------

// One block of 8 rows by 4 columns into two sums of 4 rows. |x| as unsigned times w with x's sign:
// pairs stay below 2 * 128 * 127, inside 16 bits.
__attribute__((target("sse4.1"))) inline void blockSse41(const int8_t* q, const int8_t* w, int column, __m128i& lo,
                                                         __m128i& hi) {
  // Multiplying by ones and adding neighbours is how madd widens 16-bit pair sums to 32 bits.
  const __m128i ones = _mm_set1_epi16(1);
  // Every row of the block uses the same four inputs, so they are repeated in all four 32-bit
  // lanes.
  const __m128i xb = _mm_set1_epi32(load4(q + column));
  // The absolute value of -128 stays 0x80, which maddubs reads as unsigned 128, so the full input
  // range works.
  const __m128i xa = _mm_abs_epi8(xb);
  // The block is stored row by row, four weights each: the first 16 bytes are rows 0-3, the next
  // 16 rows 4-7.
  const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
  const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16));
  // maddubs needs one unsigned operand, so the sign of x moves to the weight: x = -3 and w = 5
  // become 3 * -5 = -15. Weights must stay within -127..127, since -128 has no negation in a
  // signed byte. The result is two pair sums per row, which madd joins into one.
  lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_maddubs_epi16(xa, _mm_sign_epi8(w0, xb)), ones));
  hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_maddubs_epi16(xa, _mm_sign_epi8(w1, xb)), ones));
}

__attribute__((target("sse4.1"))) void int8GemvSse41(float* out, const int8_t* w, const int32_t* index,
                                                     const float* scale, int rows, int cols, const float* x) {
  // Bounds the layer width: cols may not exceed 1024. The int8 layers of the built-in model have
  // 384 inputs.
  alignas(64) int8_t q[1024];
  QuantizeInputs(q, x, cols);
  for (int r = 0; r < rows; r += kBlockRows) {
    __m128i lo0 = _mm_setzero_si128(), hi0 = lo0, lo1 = lo0, hi1 = lo0;
    const int blocks = index ? *index++ : cols / kBlockCols;
    int b = 0;
    // Takes blocks in pairs into separate sums; w moves 64 bytes per pair whether or not there is
    // an index, because only the stored blocks are present in the weights.
    for (; b + 2 <= blocks; b += 2, w += 2 * kBlockRows * kBlockCols) {
      blockSse41(q, w, index ? index[0] : b * kBlockCols, lo0, hi0);
      blockSse41(q, w + kBlockRows * kBlockCols, index ? index[1] : (b + 1) * kBlockCols, lo1, hi1);
      // Moves past the two columns just used, so that the stream ends this group exactly on the
      // next group's block count.
      if (index) index += 2;
    }
    // Handles the last block when the count is odd. The index advances inside the call, and w only
    // afterwards.
    for (; b < blocks; ++b, w += kBlockRows * kBlockCols) blockSse41(q, w, index ? *index++ : b * kBlockCols, lo0, hi0);
    // Integer addition is exact, so splitting the blocks over two sums cannot change the total;
    // float sums could not be split this way.
    const __m128i lo = _mm_add_epi32(lo0, lo1), hi = _mm_add_epi32(hi0, hi1);
    _mm_storeu_ps(out + r, _mm_mul_ps(_mm_cvtepi32_ps(lo), _mm_loadu_ps(scale + r)));
    _mm_storeu_ps(out + r + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), _mm_loadu_ps(scale + r + 4)));
  }
}

// Works on 16 outputs per sweep over all inputs, holding their sums in registers instead of
// reloading out for each column as the portable loop does. Each output still adds its terms in
// order of j, so the rounding is the same. With 128 rows there are eight sweeps and no tail.
__attribute__((target("sse4.1"))) void floatGemvSse41(float* out, const float* w, int rows, int cols, const float* x) {
  int r = 0;
  for (; r + 16 <= rows; r += 16) {
    __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (int j = 0; j < cols; ++j) {
      // Columns are stored whole, one after another, so the same rows of the next input lie `rows`
      // floats further on.
      const float* wj = w + j * rows + r;
      const __m128 xj = _mm_set1_ps(x[j]);
      a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(wj), xj));
      a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(wj + 4), xj));
      a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_loadu_ps(wj + 8), xj));
      a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_loadu_ps(wj + 12), xj));
    }
    _mm_storeu_ps(out + r, a0);
    _mm_storeu_ps(out + r + 4, a1);
    _mm_storeu_ps(out + r + 8, a2);
    _mm_storeu_ps(out + r + 12, a3);
  }
  // Rows beyond the last full 16 are summed one at a time in the same order; a layer with a single
  // output runs entirely here.
  for (; r < rows; ++r) {
    float sum = 0;
    for (int j = 0; j < cols; ++j) sum = sum + w[j * rows + r] * x[j];
    out[r] = sum;
  }
}

__attribute__((target("sse4.1"))) void tanhSse41(float* y, const float* x, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(y + i, tanh4(_mm_loadu_ps(x + i)));
  // TanhApprox does the same operations in the same order, so a value's result does not depend on
  // whether it falls in a vector or in the tail. For n = 10, eight values go through vectors and
  // two come here.
  for (; i < n; ++i) y[i] = TanhApprox(x[i]);
}

__attribute__((target("sse4.1"))) void sigmoidSse41(float* y, const float* x, int n) {
  // Serves as input scale, output scale and offset, since the sigmoid is tanh(x / 2) / 2 + 1 / 2.
  const __m128 half = _mm_set1_ps(.5f);
  int i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_ps(y + i, _mm_add_ps(_mm_mul_ps(tanh4(_mm_mul_ps(_mm_loadu_ps(x + i), half)), half), half));
  for (; i < n; ++i) y[i] = SigmoidApprox(x[i]);
}

// --- AVX2 -----------------------------------------------------------------------------------------

__attribute__((target("avx2"))) void int8GemvAvx2(float* out, const int8_t* w, const int32_t* index, const float* scale,
                                                  int rows, int cols, const float* x) {
  // The same 1024-column limit as in the other builds applies.
  alignas(64) int8_t q[1024];
  QuantizeInputs(q, x, cols);
  const __m256i ones = _mm256_set1_epi16(1);
  for (int r = 0; r < rows; r += kBlockRows) {
    // One block of 8 rows by 4 columns fills a register; two sums hide the adds' latency.
    __m256i acc0 = _mm256_setzero_si256(), acc1 = acc0;
    const int blocks = index ? *index++ : cols / kBlockCols;
    int b = 0;
    for (; b + 2 <= blocks; b += 2, w += 2 * kBlockRows * kBlockCols) {
      // Without an index, block b starts at column 4 * b, so the pair b = 2 reads from columns 8
      // and 12.
      const int p0 = index ? index[0] : b * kBlockCols;
      const int p1 = index ? index[1] : (b + 1) * kBlockCols;
      if (index) index += 2;
      const __m256i x0 = _mm256_set1_epi32(load4(q + p0));
      const __m256i x1 = _mm256_set1_epi32(load4(q + p1));
      const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
      const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 32));
      // The sign transfer of blockSse41 on all eight rows at once. No step moves data between
      // 32-bit lanes, so lane k ends up as the sum for row k and needs no shuffle before the
      // store.
      acc0 = _mm256_add_epi32(
          acc0, _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_abs_epi8(x0), _mm256_sign_epi8(w0, x0)), ones));
      acc1 = _mm256_add_epi32(
          acc1, _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_abs_epi8(x1), _mm256_sign_epi8(w1, x1)), ones));
    }
    // Runs at most once per group, for an odd block count, and adds to acc0 alone.
    for (; b < blocks; ++b, w += kBlockRows * kBlockCols) {
      const __m256i x0 = _mm256_set1_epi32(load4(q + (index ? *index++ : b * kBlockCols)));
      const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
      acc0 = _mm256_add_epi32(
          acc0, _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_abs_epi8(x0), _mm256_sign_epi8(w0, x0)), ones));
    }
    // The two integer sums are joined before the conversion, so the only roundings are the
    // conversion to float and the multiplication by the scale, as in the portable kernel.
    const __m256 sum = _mm256_cvtepi32_ps(_mm256_add_epi32(acc0, acc1));
    _mm256_storeu_ps(out + r, _mm256_mul_ps(sum, _mm256_loadu_ps(scale + r)));
  }
}

// Goes through the outputs in steps of 32, then 8, then 1: 41 rows take one pass of each. Multiply
// and add stay separate instructions because a fused one rounds once instead of twice and would
// change the last bits.
__attribute__((target("avx2"))) void floatGemvAvx2(float* out, const float* w, int rows, int cols, const float* x) {
  int r = 0;
  for (; r + 32 <= rows; r += 32) {
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (int j = 0; j < cols; ++j) {
      const float* wj = w + j * rows + r;
      const __m256 xj = _mm256_set1_ps(x[j]);
      a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(wj), xj));
      a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu_ps(wj + 8), xj));
      a2 = _mm256_add_ps(a2, _mm256_mul_ps(_mm256_loadu_ps(wj + 16), xj));
      a3 = _mm256_add_ps(a3, _mm256_mul_ps(_mm256_loadu_ps(wj + 24), xj));
    }
    _mm256_storeu_ps(out + r, a0);
    _mm256_storeu_ps(out + r + 8, a1);
    _mm256_storeu_ps(out + r + 16, a2);
    _mm256_storeu_ps(out + r + 24, a3);
  }
  // Takes the remaining groups of eight with a single register; at most three are left after the
  // wide loop.
  for (; r + 8 <= rows; r += 8) {
    __m256 a = _mm256_setzero_ps();
    for (int j = 0; j < cols; ++j)
      a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_loadu_ps(w + j * rows + r), _mm256_set1_ps(x[j])));
    _mm256_storeu_ps(out + r, a);
  }
  for (; r < rows; ++r) {
    float sum = 0;
    for (int j = 0; j < cols; ++j) sum = sum + w[j * rows + r] * x[j];
    out[r] = sum;
  }
}

__attribute__((target("avx2"))) void tanhAvx2(float* y, const float* x, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(y + i, tanh8(_mm256_loadu_ps(x + i)));
  // Up to seven values remain here, and the scalar form gives them the same bits as a vector lane
  // would.
  for (; i < n; ++i) y[i] = TanhApprox(x[i]);
}

__attribute__((target("avx2"))) void sigmoidAvx2(float* y, const float* x, int n) {
  const __m256 half = _mm256_set1_ps(.5f);
  int i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_ps(y + i,
                     _mm256_add_ps(_mm256_mul_ps(tanh8(_mm256_mul_ps(_mm256_loadu_ps(x + i), half)), half), half));
  for (; i < n; ++i) y[i] = SigmoidApprox(x[i]);
}

}  // namespace

namespace detail {
// The initialisers are positional and must follow the member order of Kernels; the two activations
// have the same signature, so the compiler would not notice a swap. The extern declarations in the
// header give these const objects external linkage.
const Kernels kSse41Kernels = {int8GemvSse41, floatGemvSse41, tanhSse41, sigmoidSse41};
const Kernels kAvx2Kernels = {int8GemvAvx2, floatGemvAvx2, tanhAvx2, sigmoidAvx2};
}  // namespace detail

}  // namespace ravok_noise_suppression::rnnoise

#endif
