/*
 * Runs one installed processor over captured 16-bit audio, in place. Installing, processing and
 * ending a stream take the same mutex, so a call into the processor has finished before another
 * can be installed. The rate and channel count last given to Initialize decide whether it runs
 * again before the next frame.
 */
#include "core/callmedia/capture_stack.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/callmedia/thread_handoff.h"

namespace ravok::callmedia {

CaptureStack& CaptureStack::instance() {
  static CaptureStack* stack = new CaptureStack();  // lives as long as the process: plug-ins hold it
  return *stack;
}

ravok_noise_suppression::AudioProcessingHandle* CaptureStack::AudioProcessing() { return this; }

// The pointer is kept, not owned. Null turns processing off. Zeroing the format makes process()
// initialize the new processor before its first frame.
void CaptureStack::SetCapturePostProcessor(ravok_noise_suppression::CapturePostProcessor* processor) {
  const SeenLock lock(mutex_);
  processor_ = processor;
  initializedRate_ = 0;
  initializedChannels_ = 0;
}

void CaptureStack::process(std::int16_t* samples, int samplesPerChannel, int channels, int sampleRate) {
  const SeenLock lock(mutex_);
  if (!processor_) return;
  if (initializedRate_ != sampleRate || initializedChannels_ != channels) {
    processor_->Initialize(sampleRate, channels);
    initializedRate_ = sampleRate;
    initializedChannels_ = channels;
  }
  const int count = samplesPerChannel * channels;
  thread_local std::vector<float> scratch;
  scratch.resize(std::size_t(count));
  for (int i = 0; i < count; ++i) scratch[std::size_t(i)] = float(samples[i]);
  processor_->Process(1, samplesPerChannel, channels, scratch.data());
  for (int i = 0; i < count; ++i) {
    // Samples keep their 16-bit scale as floats, so the processor may overshoot: 40000.6 rounds to
    // 40001 and is stored as 32767 instead of wrapping negative.
    samples[i] = std::int16_t(std::clamp(std::lround(scratch[std::size_t(i)]), -32768L, 32767L));
  }
}

void CaptureStack::streamEnded() {
  const SeenLock lock(mutex_);
  if (processor_) processor_->OnStreamEnd();
  // A rate of zero matches no real stream, so the next frame initializes again even in the same
  // format.
  initializedRate_ = 0;
}

}  // namespace ravok::callmedia

// The accessor the noise-suppression plug-in looks up in the running process.
extern "C" __attribute__((visibility("default"))) ravok_noise_suppression::AudioStack* RavokAudioStackSharedInstance() {
  return &ravok::callmedia::CaptureStack::instance();
}
