#pragma once
// The call engine's audio stack, as the plug-in sees it. The stack owns the capture pipeline and
// lets one post-processor see every captured 10 ms frame before it is encoded.
//
// The plug-in finds the stack through the C symbol RavokAudioStackSharedInstance, looked up in the
// running process (the call engine's library exports it); no symbol, or a null result, means there
// is no stack to attach to.

namespace ravok_noise_suppression {

// Called on the stack's audio capture thread.
class CapturePostProcessor {
 public:
  virtual void Initialize(int sampleRateHz, int channels) = 0;
  // One frame of `samplesPerChannel` 32-bit float samples on the 16-bit scale, modified in place.
  virtual void Process(int bands, int samplesPerChannel, int channels, float* samples) = 0;
  virtual void SetRuntimeSetting(int setting) = 0;
  virtual void OnStreamEnd() = 0;
  virtual ~CapturePostProcessor() = default;
};

// The stack's audio-processing object, reference-counted.
class AudioProcessingHandle {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  // Installs the capture post-processor; the stack does not own it.
  virtual void SetCapturePostProcessor(CapturePostProcessor* processor) = 0;

 protected:
  virtual ~AudioProcessingHandle() = default;
};

class AudioStack {
 public:
  // A referenced handle to the audio-processing object (the caller releases it), or null.
  virtual AudioProcessingHandle* AudioProcessing() = 0;

 protected:
  virtual ~AudioStack() = default;
};

}  // namespace ravok_noise_suppression

extern "C" {
// Signature of the accessor the call engine exports.
typedef ravok_noise_suppression::AudioStack* (*RavokAudioStackSharedInstanceFn)(void);
}

inline constexpr const char* kRavokAudioStackSymbol = "RavokAudioStackSharedInstance";
