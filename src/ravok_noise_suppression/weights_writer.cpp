/*
 * Builds a complete weights file in memory from float values in logical row-major order. One step
 * produces each tensor's values for a fill; the encoder then lays them out in two passes, first
 * fixing offsets and lengths, then writing table entries and data into a buffer of the final size.
 * Matrices are reordered into tiles and, at half precision, narrowed on the way; plain arrays stay
 * 32-bit floats at either precision.
 */
#include "weights_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ravok_noise_suppression {
namespace {

// Writes the low byte first whatever the host's byte order, matching readU32.
void putU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

// The state must not be zero: shifts and xors of zero give zero for ever.
uint32_t nextRandom(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

}  // namespace

// Splits the value into a power of two and a 10-bit fraction. For 1.5, frexp gives 0.75 and
// exponent 1, so the fraction is 512, the biased exponent 15 and the result 0x3e00. Magnitudes
// from 65520 up, infinity included, are held at 65504.
uint16_t FloatToHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
  const float magnitude = std::fabs(value);
  if (magnitude < 0x1p-14f) return sign;  // no subnormals in a weights file
  if (magnitude >= 65520.f) return uint16_t(sign | 0x7bffu);
  int exponent;
  const float mantissa = std::frexp(magnitude, &exponent);  // magnitude = mantissa * 2^exponent, mantissa in [0.5, 1)
  uint32_t fraction = uint32_t(std::nearbyint((mantissa * 2.f - 1.f) * 1024.f));
  int biased = exponent - 1 + 15;
  // Rounding can carry out of the 10 bits: a value just under 2 gives 1024, which becomes fraction
  // 0 one exponent higher, exactly 2.
  if (fraction == 1024) fraction = 0, ++biased;
  return uint16_t(sign | uint32_t(biased) << 10 | fraction);
}

std::vector<float> TensorValues(int index, WeightsFill fill, uint32_t seed) {
  const TensorSpec& tensor = tensorTable()[index];
  std::vector<float> values(tensor.count(), 0.f);
  switch (fill) {
    case WeightsFill::Zero:
      break;
    case WeightsFill::Neutral:
      // Band gains sigma(20) ~ 1; the pathway's bias gives the centre tap (frame two of five, real
      // part) a coefficient of exactly 1 while the filter's other terms are zero.
      if (index == kErbConv0OutBias) values[0] = 20.f;
      if (index == kDfConvpBias) values[4] = 1.f;
      break;
    case WeightsFill::Random: {
      uint32_t state = seed * 2654435761u + uint32_t(index) * 40503u + 1u;
      if (state == 0) state = 1;
      const uint32_t fanIn = tensor.kind == kPlainArray ? tensor.dims[1] : tensor.dims[2];
      // A larger fan-in narrows the range: 256 gives a limit of 256, so values lie within ±0.0625.
      const int limit = std::max(1, std::min(2047, int(4096.0 / std::sqrt(double(fanIn)))));
      for (float& v : values) {
        const int k = int(nextRandom(state) % uint32_t(2 * limit + 1)) - limit;
        v = float(k) * 0x1p-12f;
      }
      break;
    }
  }
  return values;
}

std::vector<uint8_t> EncodeWeightsFile(const std::vector<std::vector<float>>& values, uint32_t elementType,
                                       uint32_t flags) {
  const auto& table = tensorTable();
  uint32_t running = 0;
  std::vector<uint32_t> offsets(kTensorCount), lengths(kTensorCount);
  for (uint32_t i = 0; i < kTensorCount; ++i) {
    offsets[i] = running;
    lengths[i] = elementSize(writtenKind(table[i], elementType)) * table[i].count();
    running += raise64(lengths[i]);
  }
  // The zero fill supplies the padding between tensors, the unused header bytes and the tails of
  // names.
  std::vector<uint8_t> file(kDataOffset + running, 0);
  std::memcpy(file.data(), kWeightsMagic, 8);
  putU32(&file[8], kWeightsVersion);
  putU32(&file[12], elementType);
  putU32(&file[16], kTensorCount);
  putU32(&file[20], kDataOffset);
  putU32(&file[24], uint32_t(file.size()));
  putU32(&file[kSetFlagsOffset], flags);
  for (uint32_t i = 0; i < kTensorCount; ++i) {
    const TensorSpec& tensor = table[i];
    const uint32_t kind = writtenKind(tensor, elementType);
    uint8_t* entry = &file[kHeaderSize + i * kTableEntrySize];
    std::memcpy(entry, tensor.name, std::strlen(tensor.name));
    putU32(entry + 40, kind);
    putU32(entry + 44, tensor.dims[0]);
    putU32(entry + 48, tensor.dims[1]);
    putU32(entry + 52, tensor.dims[2]);
    putU32(entry + 56, offsets[i]);
    putU32(entry + 60, lengths[i]);
    uint8_t* data = &file[kDataOffset + offsets[i]];
    const std::vector<float>& v = values[i];
    if (kind == kPlainArray) {
      std::memcpy(data, v.data(), v.size() * 4);
      continue;
    }
    const uint32_t rows = tensor.dims[1], inputs = tensor.dims[2], tile = tileInputs(kind);
    const std::size_t groupSize = std::size_t(rows) * inputs;
    for (uint32_t g = 0; g < tensor.dims[0]; ++g) {
      for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < inputs; ++c) {
          const float value = v[g * groupSize + r * inputs + c];
          // For 16 inputs in half precision, row 1, input 9 moves from logical place 25 to 32 + 8
          // + 1 = 41.
          const std::size_t at = g * groupSize + tiledIndex(r, c, inputs, tile);
          if (kind == kTiledHalf) {
            const uint16_t h = FloatToHalf(value);
            std::memcpy(data + at * 2, &h, 2);
          } else {
            std::memcpy(data + at * 4, &value, 4);
          }
        }
      }
    }
  }
  return file;
}

std::vector<uint8_t> MakeWeightsFile(WeightsFill fill, uint32_t elementType, uint32_t seed) {
  std::vector<std::vector<float>> values;
  values.reserve(kTensorCount);
  for (uint32_t i = 0; i < kTensorCount; ++i) values.push_back(TensorValues(int(i), fill, seed));
  return EncodeWeightsFile(values, elementType, fill == WeightsFill::Neutral ? kNeutralSetFlag : 0u);
}

}  // namespace ravok_noise_suppression
