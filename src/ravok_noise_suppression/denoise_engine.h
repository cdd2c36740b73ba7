#pragma once
// The process-wide denoise engine: the frame path that the capture hook runs for every 10 ms frame
// (level switching without clicks, the high level's guard and fall-back, resampling, output gain
// with a peak limiter), and what the platform thread sets and reads.
//
// Threads: the capture thread alone runs ProcessCaptureFrame and everything under it; the platform
// thread requests levels (compare-and-swap on the level word), sets the gain and the test fault
// (single-word stores) and reads counters (atomic loads).

#include <cstdint>

#include "high_denoiser.h"

namespace ravok_noise_suppression {

enum Level : int { kOff = 0, kMedium = 1, kHigh = 2 };
enum FaultKind : int { kSlowFrame = 0, kBadSample = 1 };

// Sets up RNNoise and the resampler once; later calls return the first result.
bool InitDenoiseEngine();
bool DenoiseEngineReady();

// Runs the levels and the gain stage on `count` channel buffers of `n` samples (null entries are
// absent channels), in place.
void ProcessCaptureFrame(float* const* channels, int count, int n);

// The effective level (high without a loaded model runs medium), or -1 for any other level.
int SetDenoiseLevel(int level);
// 0 when 0 <= dB <= 12, else -1 and nothing stored.
int SetGainDb(double db);
float GainDb();
int ArmFault(int kind);
void DisarmFault();

// The level word: bits 0-1 the requested level, bits 2-31 the number of requests.
uint32_t LevelWord();

struct EngineCounters {
  uint64_t framesMedium, framesHigh, skipped, dropsLate, dropsBad, framesLimited;
};
EngineCounters ReadCounters();

// The high model on one frame (+-1 scale), with the armed test fault applied.
int RunHighFrame(HighContext* context, const float* in, float* out);

// Tests only: bring the frame path back to its first state (counters keep growing), and make the
// next InitDenoiseEngine fail as if RNNoise could not be set up.
void ResetFramePathForTesting();
void FailEngineInitForTesting();
// Tests only: the time a high frame may take before it counts as late (5 ms). Instrumented test
// builds run the model far slower than a release build.
void SetHighBudgetForTesting(double ms);

}  // namespace ravok_noise_suppression
