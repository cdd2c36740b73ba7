#pragma once
// Stands in for the call engine's audio stack: hands out a reference-counted audio-processing
// handle, keeps the capture post-processor installed on it, and plays frames into it as the
// capture thread would.

#include <atomic>

#include "capture_hook.h"

namespace ravok::test {

class FakeAudioStack : public ravok_noise_suppression::AudioStack,
                       public ravok_noise_suppression::AudioProcessingHandle {
 public:
  static FakeAudioStack& instance();

  // Whether the stack is there at all (the accessor returns null otherwise).
  std::atomic<bool> present{true};
  std::atomic<int> references{0};
  std::atomic<ravok_noise_suppression::CapturePostProcessor*> processor{nullptr};

  AudioProcessingHandle* AudioProcessing() override;
  void AddRef() override { ++references; }
  void Release() override { --references; }
  void SetCapturePostProcessor(ravok_noise_suppression::CapturePostProcessor* p) override { processor = p; }

  // One capture frame through the installed processor; false when none is installed.
  bool capture(float* samples, int n);
};

}  // namespace ravok::test
