#pragma once
// Real audio for the denoiser tests: a sentence from the espeak-ng speech synthesiser, at 48 kHz,
// with 2 s of padding on both sides and pink noise from sox mixed over all of it.
//
// Runs the two programs synchronously; on any failure it records a test failure and returns empty
// signals.

#include <vector>

namespace ravok_noise_suppression::test {

struct SpeechInNoise {
  std::vector<float> clean;  // mono samples on the 16-bit scale
  std::vector<float> mixed;
};

SpeechInNoise MakeSpeechInNoise();

}  // namespace ravok_noise_suppression::test
