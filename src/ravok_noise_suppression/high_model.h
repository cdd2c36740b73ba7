#pragma once
// The high model's weights file: validation with numbered refusals, loading once per process, and
// the build text that names the loaded weights.

#include <cstddef>
#include <cstdint>

#include "high_denoiser.h"

namespace ravok_noise_suppression {

using HighModel = HighContext;  // the live streaming context, owning the weight block

// Error codes of the engine's functions.
inline constexpr int kErrNull = -1;
inline constexpr int kErrNoMemory = -2;
inline constexpr int kErrMagic = -10;
inline constexpr int kErrVersion = -11;
inline constexpr int kErrElementType = -12;
inline constexpr int kErrLayout = -13;
inline constexpr int kErrSize = -14;
inline constexpr int kErrValue = -15;
// A valid file of the neutral set, which would run High without cleaning anything.
inline constexpr int kErrNeutral = -16;

inline constexpr std::size_t kBuildTextSize = 80;

int ValidateHighWeights(const uint8_t* bytes, std::size_t size);
// Whether a file of at least the table's length carries the neutral set's mark.
bool IsNeutralWeights(const uint8_t* bytes, std::size_t size);
int CreateHighModel(const uint8_t* bytes, std::size_t size, HighModel** out);
// "high-r1-" and the SHA-256 of the bytes in lowercase hex, zero-terminated (72 characters).
int HighBuildText(const uint8_t* bytes, std::size_t size, char* buffer, std::size_t capacity);

// Loads the process's model once; later calls succeed without reading their bytes. The neutral
// set is refused (kErrNeutral): a model that cleans nothing must not pass for High.
int LoadHighModel(const uint8_t* bytes, std::size_t size);
// The loaded model (null until loaded); published with release ordering, read with acquire.
HighModel* LoadedHighModel();
// The loaded model's 80-byte build text; valid once LoadedHighModel() is not null.
const char* LoadedHighBuildText();

// Tests only: forget the loaded model (it is leaked, as readers may still hold it).
void UnloadHighModelForTesting();

}  // namespace ravok_noise_suppression
