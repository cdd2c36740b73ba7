#pragma once
// Pitch analysis of RNNoise's signal path: decimation with a short whitening filter, a coarse then
// fine correlation search, and the removal of period doubling. Operation order follows the
// translated module, so the chosen periods and gains match it exactly.
//
// Stateless; safe on any thread.

namespace ravok_noise_suppression::rnnoise {

// Halves `x` (len samples) into `xLp` (len / 2) and whitens it.
void PitchDownsample(const float* x, float* xLp, int len);

// Best period of `y` against `xLp` (len samples of the decimated signal), over maxPitch lags.
int PitchSearch(const float* xLp, const float* y, int len, int maxPitch);

// Refines `*period` (in input samples) by checking its integer fractions; returns the pitch gain.
float RemoveDoubling(const float* x, int maxPeriod, int minPeriod, int n, int* period, int previousPeriod,
                     float previousGain);

}  // namespace ravok_noise_suppression::rnnoise
