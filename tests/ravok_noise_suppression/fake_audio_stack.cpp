/*
 * Keeps the fake stack as one process-wide object, so the exported accessor and the tests see the
 * same processor pointer and reference count.
 */
#include "fake_audio_stack.h"

namespace ravok::test {

FakeAudioStack& FakeAudioStack::instance() {
  static FakeAudioStack stack;
  return stack;
}

// Each call adds a reference that the caller must give back with Release().
ravok_noise_suppression::AudioProcessingHandle* FakeAudioStack::AudioProcessing() {
  AddRef();
  return this;
}

bool FakeAudioStack::capture(float* samples, int n) {
  auto* p = processor.load();
  if (!p) return false;
  p->Process(1, n, 1, samples);
  return true;
}

}  // namespace ravok::test

extern "C" __attribute__((visibility("default"))) ravok_noise_suppression::AudioStack* RavokAudioStackSharedInstance() {
  auto& stack = ravok::test::FakeAudioStack::instance();
  return stack.present ? &stack : nullptr;
}
