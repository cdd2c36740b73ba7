#pragma once
// Writes weights files for the high model from logical tensor values. Trained weights do not exist
// here; the generator makes all-zero, seeded random and neutral sets. The neutral set passes audio
// through nearly unchanged: band gains of about 1 and a deep filter that keeps only the centre tap;
// its file carries the neutral mark, which the loader refuses.

#include <cstdint>
#include <vector>

#include "weights_format.h"

namespace ravok_noise_suppression {

enum class WeightsFill { Zero, Random, Neutral };

// Logical values of tensor `index`: row-major [dim0][dim1][dim2] (matrices: group, row, input).
// Random values are multiples of 2^-12 below 0.5 in magnitude, so half and single precision files
// hold them exactly.
std::vector<float> TensorValues(int index, WeightsFill fill, uint32_t seed);

// A complete file of `elementType` 16 or 32 holding `values[i]` for tensor i, with the set's
// `flags` (kNeutralSetFlag or 0) in their word.
std::vector<uint8_t> EncodeWeightsFile(const std::vector<std::vector<float>>& values, uint32_t elementType,
                                       uint32_t flags = 0);

// The neutral set is marked as such; the zero and random sets are not.
std::vector<uint8_t> MakeWeightsFile(WeightsFill fill, uint32_t elementType, uint32_t seed = 1);

// IEEE half bits of `value` (rounded to nearest; values too small for a normal half become zero).
uint16_t FloatToHalf(float value);

}  // namespace ravok_noise_suppression
