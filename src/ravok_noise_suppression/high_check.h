#pragma once
// Whether this machine runs the loaded high model fast enough for live audio: a burst of 1000
// frames for the mean cost, then 400 frames paced at the real frame rate for lateness.

#include <cstdint>
#include <functional>

namespace ravok_noise_suppression {

struct RavokNsHighCheck {
  int32_t passed;
  int32_t burstFrames;
  double burstMeanMs;
  int32_t pacedFrames;
  int32_t pacedLate;
  double pacedWorstMs;
  int32_t silentFrames;
  char build[80];
};

// Fills the record; 0, -1 without a loaded model, or the check context's error code.
int RunHighCheck(RavokNsHighCheck& record);

// The verdict: a mean of at most 2.5 ms per frame and no paced frame more than 10 ms late.
bool HighCheckPassed(double burstMeanMs, int pacedLate);

// Runs the check on a detached thread at the highest priority the system grants; `done` is called
// there exactly once with the record, or with null when the check did not run. False when the
// thread could not be started (`done` is then not called).
bool StartHighCheck(std::function<void(const RavokNsHighCheck*)> done);

// The synthetic voice the check feeds the model: a gliding harmonic tone with a tremolo and a
// little noise, deterministic from its fixed seed.
class SyntheticVoice {
 public:
  void Fill(float* frame, int n = 480);

 private:
  uint64_t index_ = 0;
  double phase_ = 0;
  uint32_t random_ = 0x2545F491u;
};

}  // namespace ravok_noise_suppression
