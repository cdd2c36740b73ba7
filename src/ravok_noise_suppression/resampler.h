#pragma once
// Lifts 10 ms frames of 8, 16 and 32 kHz to 48 kHz for the denoisers and brings them back, with
// Kaiser-windowed low-pass filters and polyphase interpolation and decimation.

namespace ravok_noise_suppression {

struct ResamplerBlock {
  int lastN;  // the frame size the histories belong to
  float upHistory[47];
  float downHistory[287];
  float work[480];  // the frame at 48 kHz
};

bool IsResampledSize(int n);
// Designs the two filter tables once per process (thread-safe).
void InitResamplerTables();
void Upsample(ResamplerBlock& block, int n, const float* in, float* out);
void Downsample(ResamplerBlock& block, int n, const float* in, float* out);

// The designed tables (for tests): A has 144 taps (factor 3), B 288 (factor 6).
const float* ResamplerTableA();
const float* ResamplerTableB();
double BesselI0(double x);

}  // namespace ravok_noise_suppression
