#pragma once
// The high model's weights file: a 32-byte header, a fixed table of 64 tensors, 64-byte aligned
// data. Shared by the loader and the generator of weights files.

#include <array>
#include <cstddef>
#include <cstdint>

namespace ravok_noise_suppression {

inline constexpr char kWeightsMagic[8] = {'R', 'a', 'v', 'o', 'k', 'D', 'F', '3'};
inline constexpr uint32_t kWeightsVersion = 1;
inline constexpr uint32_t kTensorCount = 64;
inline constexpr uint32_t kHeaderSize = 32;
inline constexpr uint32_t kTableEntrySize = 64;
inline constexpr uint32_t kDataOffset = 4160;
inline constexpr uint32_t kNameSize = 40;
inline constexpr uint32_t kHalfFileSize = 4366016;
inline constexpr uint32_t kSingleFileSize = 8541888;

// The first word after the tensor table, in the 32 bytes before the data that the layout leaves
// free: what the set is. Zero for a trained set, so a file from any converter that keeps the gap
// zero counts as one.
inline constexpr uint32_t kSetFlagsOffset = kHeaderSize + kTensorCount * kTableEntrySize;
// The neutral set: band gains of about 1 and a centre-tap filter, which passes audio through and
// cleans nothing. The loader refuses it, so that High is never offered for it.
inline constexpr uint32_t kNeutralSetFlag = 1u;
static_assert(kSetFlagsOffset + 4 <= kDataOffset, "the set's flags lie before the data");

// Kinds as written in the file. A tiled linear or recurrent matrix is written as kTiledHalf in a
// half-precision file and as kTiledSingle in a single-precision one.
inline constexpr uint32_t kPlainArray = 1;
inline constexpr uint32_t kTiledSingle = 2;
inline constexpr uint32_t kTiledHalf = 3;

struct TensorSpec {
  const char* name;
  uint32_t kind;  // 1, 2, or 3 (a matrix that follows the file's precision)
  std::array<uint32_t, 3> dims;
  uint32_t count() const { return dims[0] * dims[1] * dims[2]; }
};

// Tensor positions, in table order.
enum Tensor : int {
  kEncErbConv0Taps,
  kEncErbConv0Bias,
  kEncErbConv1Dw,
  kEncErbConv1Pw,
  kEncErbConv1Bias,
  kEncErbConv2Dw,
  kEncErbConv2Pw,
  kEncErbConv2Bias,
  kEncErbConv3Dw,
  kEncErbConv3Pw,
  kEncErbConv3Bias,
  kEncDfConv0Taps,
  kEncDfConv0Pw,
  kEncDfConv0Bias,
  kEncDfConv1Dw,
  kEncDfConv1Pw,
  kEncDfConv1Bias,
  kEncDfFcEmb,
  kEncGruLinearIn,
  kEncGruW,
  kEncGruR,
  kEncGruB,
  kEncGruLinearOut,
  kEncLsnrW,
  kEncLsnrBias,
  kErbGruLinearIn,
  kErbGru0W,
  kErbGru0R,
  kErbGru0B,
  kErbGru1W,
  kErbGru1R,
  kErbGru1B,
  kErbGruLinearOut,
  kErbConv3pScale,
  kErbConv3pBias,
  kErbConvt3Dw,
  kErbConvt3Pw,
  kErbConvt3Bias,
  kErbConv2pScale,
  kErbConv2pBias,
  kErbConvt2Dw,
  kErbConvt2Pw,
  kErbConvt2Bias,
  kErbConv1pScale,
  kErbConv1pBias,
  kErbConvt1Dw,
  kErbConvt1Pw,
  kErbConvt1Bias,
  kErbConv0pScale,
  kErbConv0pBias,
  kErbConv0OutTaps,
  kErbConv0OutBias,
  kDfGruLinearIn,
  kDfGru0W,
  kDfGru0R,
  kDfGru0B,
  kDfGru1W,
  kDfGru1R,
  kDfGru1B,
  kDfSkip,
  kDfConvpTaps,
  kDfConvpPw,
  kDfConvpBias,
  kDfOut,
};

const std::array<TensorSpec, kTensorCount>& tensorTable();

// Kind written in a file of `elementType` (16 or 32) for tensor `tensor`.
uint32_t writtenKind(const TensorSpec& tensor, uint32_t elementType);
// Bytes of one element of a tensor of written kind `kind`.
inline uint32_t elementSize(uint32_t kind) { return kind == kTiledHalf ? 2 : 4; }
inline uint32_t raise64(uint32_t n) { return (n + 63u) & ~63u; }

// Tile shape of a stored matrix: 4 rows by 4 inputs in single precision, 4 by 8 in half.
inline uint32_t tileInputs(uint32_t kind) { return kind == kTiledHalf ? 8 : 4; }
// Position of element (row, input) of one group's rows x inputs matrix in its tiled storage.
inline std::size_t tiledIndex(uint32_t row, uint32_t input, uint32_t inputs, uint32_t tile) {
  return std::size_t(row / 4) * 4 * inputs + std::size_t(input / tile) * 4 * tile + (row % 4) * tile + input % tile;
}

// IEEE half to single precision for normal numbers and zeros (the file holds no others).
inline float halfToFloat(uint16_t h) {
  const uint32_t bits = (uint32_t(h & 0x8000u) << 16) | (uint32_t(h & 0x7fffu) << 13);
  float f;
  __builtin_memcpy(&f, &bits, 4);
  return f * 0x1p112f;
}

inline uint32_t readU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace ravok_noise_suppression

static_assert(ravok_noise_suppression::kErbGru1B == ravok_noise_suppression::kErbGruLinearIn + 6 &&
                  ravok_noise_suppression::kDfGru1B == ravok_noise_suppression::kDfGruLinearIn + 6,
              "a decoder's recurrent tensors follow its input layer");
