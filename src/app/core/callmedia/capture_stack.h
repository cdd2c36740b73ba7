#pragma once
// The engine's audio stack as the noise-suppression plug-in reaches it: one process-wide stack
// whose audio processing takes one capture post-processor, run on every captured 10 ms frame of
// every microphone before the talk gate and the encoder. The app library exports the C accessor
// RavokAudioStackSharedInstance of capture_hook.h.
//
// Threads: the processor is installed from any thread and run on capture threads; installation
// and processing are serialised, so a processor is never swapped in the middle of a frame (the
// lock is a SeenLock: the main thread may install it from inside Qt's dispatch).

#include <cstdint>
#include <mutex>

#include "capture_hook.h"

namespace ravok::callmedia {

class CaptureStack final : public ravok_noise_suppression::AudioStack,
                           public ravok_noise_suppression::AudioProcessingHandle {
 public:
  static CaptureStack& instance();

  ravok_noise_suppression::AudioProcessingHandle* AudioProcessing() override;
  void AddRef() override {}
  void Release() override {}
  void SetCapturePostProcessor(ravok_noise_suppression::CapturePostProcessor* processor) override;

  // One captured frame of 16-bit samples, changed in place by the processor if one is installed.
  void process(std::int16_t* samples, int samplesPerChannel, int channels, int sampleRate);
  // Tells the processor its stream ended (a chain went away).
  void streamEnded();

 private:
  CaptureStack() = default;
  ~CaptureStack() override = default;

  std::mutex mutex_;
  ravok_noise_suppression::CapturePostProcessor* processor_ = nullptr;
  int initializedRate_ = 0;
  int initializedChannels_ = 0;
};

}  // namespace ravok::callmedia
