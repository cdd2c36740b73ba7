#pragma once
// RNNoise's built-in model and the tables of its signal path, read from the blob that the build
// takes out of the npm package's module (rnnoise_model_layout.h). The blob is linked into the
// plug-in, so the model needs no loading and cannot fail.
//
// Immutable data: any thread may read it at any time.

#include <cstdint>

#include "rnnoise_model_layout.h"

namespace ravok_noise_suppression::rnnoise {

// An int8 matrix in blocks of 8 rows by 4 columns (see kBlockRows), with a scale per output row.
struct Int8Layer {
  const int8_t* weights;
  const int32_t* index;
  const float* scale;
  const float* bias;
  const float* diag;  // recurrent layers only: a float weight from each input to its own three gates
  int inputs, outputs;
};

// A float matrix stored column by column: weights[input * outputs + output].
struct FloatLayer {
  const float* weights;
  const float* bias;
  int inputs, outputs;
};

struct Model {
  FloatLayer conv1;
  Int8Layer conv2;
  Int8Layer gruInput[3];
  Int8Layer gruRecurrent[3];
  FloatLayer denseOut;
  FloatLayer vadDense;
  const float* window;         // the first half of the symmetric analysis window
  const float* dct;            // dct[input * kBands + output]
  const int32_t* bands;        // kBands + 2 band edges in FFT bins
  const int32_t* secondCheck;  // pitch doubling multipliers by divisor
  const int32_t* fftBitrev;    // kWindowSize entries
  const float* fftTwiddles;    // kWindowSize complex values, real then imaginary
  float fftScale;              // 1 / kWindowSize as the module stores it
};

const Model& BuiltInModel();

}  // namespace ravok_noise_suppression::rnnoise
