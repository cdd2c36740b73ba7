/*
 * Computes a 960-point forward transform in five in-place passes. ForwardFft scatters the scaled
 * input into digit-reversed order, then each pass merges the short transforms left by the one
 * before into longer ones, so the calls cannot be reordered. The butterflies share the model's
 * single twiddle table and step through it by fstride, with fstride * m * radix equal to 960 in
 * every pass.
 */
#include "rnnoise_fft.h"

#include "rnnoise_model.h"

namespace ravok_noise_suppression::rnnoise {
namespace {

// Every operation below keeps the order of the module's transform: a different but equivalent
// order would change the last bits of the spectrum.
inline Complex mul(Complex a, Complex b) { return {a.r * b.r - a.i * b.i, a.r * b.i + a.i * b.r}; }
inline Complex add(Complex a, Complex b) { return {a.r + b.r, a.i + b.i}; }
inline Complex sub(Complex a, Complex b) { return {a.r - b.r, a.i - b.i}; }

// Relies on Complex being two adjacent floats, which matches the table's real-then-imaginary
// order.
const Complex* twiddles() { return reinterpret_cast<const Complex*>(BuiltInModel().fftTwiddles); }

void butterfly4(Complex* out, int fstride, int m, int n, int mm) {
  const Complex* tw = twiddles();
  // With single-point inputs the only twiddle index would be 0, a factor of one, so this pass
  // skips the multiplications and the table.
  if (m == 1) {
    for (int i = 0; i < n; ++i, out += 4) {
      const Complex s0 = sub(out[0], out[2]);
      out[0] = add(out[0], out[2]);
      Complex s1 = add(out[1], out[3]);
      out[2] = sub(out[0], s1);
      out[0] = add(out[0], s1);
      s1 = sub(out[1], out[3]);
      // Output 1 is s0 - i * s1 and output 3 is s0 + i * s1; multiplying by i only swaps the parts
      // and flips a sign.
      out[1] = {s0.r + s1.i, s0.i - s1.r};
      out[3] = {s0.r - s1.i, s0.i + s1.r};
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    Complex* f = out + i * mm;
    for (int j = 0; j < m; ++j, ++f) {
      const Complex s0 = mul(f[m], tw[j * fstride]);
      const Complex s1 = mul(f[2 * m], tw[2 * j * fstride]);
      const Complex s2 = mul(f[3 * m], tw[3 * j * fstride]);
      const Complex s5 = sub(f[0], s1);
      f[0] = add(f[0], s1);
      const Complex s3 = add(s0, s2);
      const Complex s4 = sub(s0, s2);
      // f[0] holds the sum of inputs 0 and 2 here, so f[2 * m] has to be taken before the next
      // line overwrites it.
      f[2 * m] = sub(f[0], s3);
      f[0] = add(f[0], s3);
      f[m] = {s5.r + s4.i, s5.i - s4.r};
      f[3 * m] = {s5.r - s4.i, s5.i + s4.r};
    }
  }
}

void butterfly3(Complex* out, int fstride, int m, int n, int mm) {
  const Complex* tw = twiddles();
  // fstride * m is 5 * 64 = 320, a third of a turn; the real part there is -1/2, which appears
  // below as the .5f factors.
  const float epi3 = tw[fstride * m].i;
  for (int i = 0; i < n; ++i) {
    Complex* f = out + i * mm;
    for (int k = 0; k < m; ++k, ++f) {
      const Complex s1 = mul(f[m], tw[k * fstride]);
      const Complex s2 = mul(f[2 * m], tw[2 * k * fstride]);
      const Complex s3 = add(s1, s2);
      Complex s0 = sub(s1, s2);
      f[m] = {f[0].r - s3.r * .5f, f[0].i - s3.i * .5f};
      s0 = {s0.r * epi3, s0.i * epi3};
      f[0] = add(f[0], s3);
      // f[m] still holds the shared term f[0] - s3 / 2, so this output must be written before f[m]
      // is replaced.
      f[2 * m] = {f[m].r + s0.i, f[m].i - s0.r};
      f[m] = {f[m].r - s0.i, f[m].i + s0.r};
    }
  }
}

void butterfly5(Complex* out, int fstride, int m, int n, int mm) {
  const Complex* tw = twiddles();
  const Complex ya = tw[fstride * m];
  const Complex yb = tw[fstride * 2 * m];
  for (int i = 0; i < n; ++i) {
    Complex* f0 = out + i * mm;
    Complex *f1 = f0 + m, *f2 = f0 + 2 * m, *f3 = f0 + 3 * m, *f4 = f0 + 4 * m;
    for (int u = 0; u < m; ++u) {
      // Kept as a copy because f0[u] is overwritten before s5 and s11 need the old value.
      const Complex s0 = f0[u];
      const Complex s1 = mul(f1[u], tw[u * fstride]);
      const Complex s2 = mul(f2[u], tw[2 * u * fstride]);
      const Complex s3 = mul(f3[u], tw[3 * u * fstride]);
      const Complex s4 = mul(f4[u], tw[4 * u * fstride]);
      const Complex s7 = add(s1, s4), s10 = sub(s1, s4), s8 = add(s2, s3), s9 = sub(s2, s3);
      f0[u] = {f0[u].r + (s7.r + s8.r), f0[u].i + (s7.i + s8.i)};
      // Outputs 1 and 4 share s5 and differ only in the sign of s6; outputs 2 and 3 do the same
      // with s11 and s12.
      const Complex s5 = {s0.r + (s7.r * ya.r + s8.r * yb.r), s0.i + (s7.i * ya.r + s8.i * yb.r)};
      const Complex s6 = {s10.i * ya.i + s9.i * yb.i, -(s10.r * ya.i + s9.r * yb.i)};
      f1[u] = sub(s5, s6);
      f4[u] = add(s5, s6);
      const Complex s11 = {s0.r + (s7.r * yb.r + s8.r * ya.r), s0.i + (s7.i * yb.r + s8.i * ya.r)};
      const Complex s12 = {s9.i * ya.i - s10.i * yb.i, s10.r * yb.i - s9.r * ya.i};
      f2[u] = add(s11, s12);
      f3[u] = sub(s11, s12);
    }
  }
}

}  // namespace

void ForwardFft(const Complex* in, Complex* out) {
  const Model& model = BuiltInModel();
  const float scale = model.fftScale;
  // Writing through the permutation would destroy inputs not yet read if in and out were the same
  // array.
  for (int i = 0; i < kWindowSize; ++i) out[model.fftBitrev[i]] = {scale * in[i].r, scale * in[i].i};
  // Stages from the last factor to the first: radix 4 (m = 1), 4, 4, 3, then 5.
  butterfly4(out, 240, 1, 240, 4);
  butterfly4(out, 60, 4, 60, 16);
  butterfly4(out, 15, 16, 15, 64);
  butterfly3(out, 5, 64, 5, 192);
  butterfly5(out, 1, 192, 1, 1);
}

}  // namespace ravok_noise_suppression::rnnoise
