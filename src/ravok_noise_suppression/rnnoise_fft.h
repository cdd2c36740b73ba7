#pragma once
// The 960-point complex FFT of RNNoise's signal path (mixed radix 5, 3, 4, 4, 4, scaled by 1/960),
// with the module's own twiddles and digit-reversal table, so that its spectra match the translated
// module's to the last bit.
//
// Stateless apart from the immutable model tables; safe on any thread.

namespace ravok_noise_suppression::rnnoise {

struct Complex {
  float r, i;
};

// out = FFT(in) / 960; in and out are kWindowSize values and must not overlap.
void ForwardFft(const Complex* in, Complex* out);

}  // namespace ravok_noise_suppression::rnnoise
