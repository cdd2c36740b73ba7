/*
 * Runs each 10 ms capture frame in place through a noise-suppression level, then through an output
 * gain with a limiter. SetDenoiseLevel packs the level and a request count into one atomic word;
 * RunLevels compares that count with the last one it acted on, warms the new level up on a copy
 * and cross-fades to it. Late or bad high frames set a flag, from which GuardCheck restarts high
 * or rewrites the word to medium. Until InitDenoiseEngine has succeeded, frames pass untouched.
 * Plain fields belong to the capture thread; settings and counters cross threads as atomics.
 */
#include "denoise_engine.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "high_model.h"
#include "resampler.h"
#include "rnnoise_denoiser.h"
#include "steady_clock.h"

namespace ravok_noise_suppression {
namespace {

constexpr int kMaxChannels = 2;
constexpr float kLimitCeiling = 29204.f;  // about -1 dBFS
// One request adds 4, which steps the count held above the two level bits and leaves the level
// alone.
constexpr uint32_t kCountStep = 4;
constexpr uint32_t kLevelBits = 3;

// Frame numbers of the last `N` guard events.
template <int N>
struct History {
  uint64_t frames[N];
  int size = 0;
  void clear() { size = 0; }
  void push(uint64_t frame) {
    // A full history drops its first entry, so frames[0] stays the oldest and its distance from
    // now is the span of N events.
    if (size == N) {
      std::memmove(frames, frames + 1, sizeof(uint64_t) * (N - 1));
      --size;
    }
    frames[size++] = frame;
  }
  bool full() const { return size == N; }
  uint64_t oldest() const { return frames[0]; }
};

struct Engine {
  std::atomic<bool> ready{false};
  bool failInit = false;
  rnnoise::DenoiseState* rnnoise[kMaxChannels] = {};

  // Level and count share one word so that a single compare-and-swap changes both; asking for the
  // same level again still shows as a new count.
  std::atomic<uint32_t> levelWord{0};

  // Capture thread only.
  uint32_t lastCount = 0;
  int current = kOff;
  // -1 means no transition, while kOff is a real target: the fade back to the untouched signal.
  int incoming = -1;
  int warmUp = 0;
  int fadeIndex = 0;
  int lastChannels = 0;
  int lastSize = 0;
  bool wasActive = false;
  float lastSample[kMaxChannels] = {};
  uint64_t frameNumber = 0;
  float scratch[kMaxChannels][kFrame];
  float highCopy[kFrame];
  bool highCopyValid = false;
  float inputCopy[kFrame];
  // Separate blocks let two levels resample the same frame during a cross-fade without sharing
  // state.
  ResamplerBlock blocks[2][kMaxChannels] = {};  // per level (medium, high) and channel
  int guardFlag = 0;
  History<5> lateHistory;
  History<3> badHistory;
  float lastDb = 0.f;
  float target = 1.f;
  float currentGain = 1.f;
  float envelope = 0.f;

  std::atomic<uint64_t> framesMedium{0}, framesHigh{0}, skipped{0}, dropsLate{0}, dropsBad{0}, framesLimited{0};
  std::atomic<float> gainDb{0.f};
  std::atomic<int> faultKind{kSlowFrame};
  std::atomic<uint64_t> faultFrames{0};
  std::atomic<double> highBudgetMs{5.0};  // half of a 10 ms frame
};

Engine& engine() {
  static Engine* e = new Engine;  // process-wide, never freed: the capture thread may outlive statics
  return *e;
}

void StartLevel(Engine& e, int level);

void ResetLevelState(Engine& e, int level) {
  if (level == kMedium) {
    for (rnnoise::DenoiseState* state : e.rnnoise) rnnoise::rnnoise_init(state);
  } else if (level == kHigh) {
    HighModel* model = LoadedHighModel();
    if (!model) return;
    ResetHighState(*model);
  } else {
    return;
  }
  std::memset(e.blocks[level - 1], 0, sizeof e.blocks[level - 1]);
}

// Begins a transition and leaves e.current to be heard meanwhile. High runs three frames unheard,
// cross-fades over the fourth and fifth and plays alone from the sixth; medium warms up for two
// frames.
void StartLevel(Engine& e, int level) {
  e.incoming = level;
  ResetLevelState(e, level);
  e.warmUp = level == kMedium ? 2 : 3;
  e.fadeIndex = 0;
}

bool AllFinite(const float* frame) {
  for (int i = 0; i < kFrame; ++i) {
    if (!std::isfinite(frame[i])) return false;
  }
  return true;
}

void ProcessFrame48k(Engine& e, int level, int channel, float* frame) {
  if (level == kMedium) {
    rnnoise::rnnoise_process_frame(e.rnnoise[channel], frame, frame);
    return;
  }
  HighModel* model = LoadedHighModel();
  if (!model) return;
  // The model writes over its input, so this copy is what a bad frame falls back to.
  std::memcpy(e.inputCopy, frame, sizeof e.inputCopy);
  // The model works on the +-1 scale: 16384 becomes 0.5, and the factor 32768 below brings it
  // back.
  for (int i = 0; i < kFrame; ++i) frame[i] *= 0x1p-15f;
  const double t0 = SteadyNowMs();
  const int r = RunHighFrame(model, frame, frame);
  const double t1 = SteadyNowMs();
  if (r < 0 || !AllFinite(frame)) {
    std::memcpy(frame, e.inputCopy, sizeof e.inputCopy);
    e.guardFlag = 2;
    return;
  }
  for (int i = 0; i < kFrame; ++i) frame[i] *= 32768.f;
  // A late frame is still played; only its lateness is noted for GuardCheck.
  if (t1 - t0 > e.highBudgetMs.load(std::memory_order_relaxed)) e.guardFlag = 1;
}

void ProcessLevel(Engine& e, int level, int channel, float* buffer, int n) {
  if (level != kMedium && level != kHigh) return;
  // There is one high model state, so channel 0 alone goes through it and the second channel
  // receives a copy of its output. If channel 0 is absent, nothing is copied and the second
  // channel stays as it was.
  if (level == kHigh && channel > 0) {
    if (e.highCopyValid) std::memcpy(buffer, e.highCopy, sizeof(float) * n);
    return;
  }
  if (n == kFrame) {
    ProcessFrame48k(e, level, channel, buffer);
  } else {
    ResamplerBlock& block = e.blocks[level - 1][channel];
    Upsample(block, n, buffer, block.work);
    ProcessFrame48k(e, level, channel, block.work);
    Downsample(block, n, block.work, buffer);
  }
  if (level == kHigh) {
    std::memcpy(e.highCopy, buffer, sizeof(float) * n);
    e.highCopyValid = true;
  }
}

// Lowers the word only while it still asks for high, so a change to another level made meanwhile
// by the platform thread wins. A word of 10 (count 2, high) becomes 13 (count 3, medium);
// RunLevels acts on the new count in a later frame.
void FallToMedium(Engine& e, std::atomic<uint64_t>& counter) {
  uint32_t old = e.levelWord.load(std::memory_order_acquire);
  while ((old & kLevelBits) == kHigh) {
    const uint32_t next = (old & ~kLevelBits) + kCountStep + kMedium;
    if (e.levelWord.compare_exchange_weak(old, next, std::memory_order_acq_rel)) {
      counter.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
}

void RestartHigh(Engine& e) {
  if (HighModel* model = LoadedHighModel()) {
    ResetHighState(*model);
    std::memset(e.blocks[kHigh - 1], 0, sizeof e.blocks[kHigh - 1]);
  }
  e.warmUp = 3;
  e.fadeIndex = 0;
}

// Five late frames cause the fall to medium when the first and fifth are under 200 frames (2 s)
// apart: 100 and 299 qualify, 100 and 300 do not. A bad frame restarts high, until three lie under
// 6000 frames (60 s) apart.
void GuardCheck(Engine& e) {
  const int flag = e.guardFlag;
  e.guardFlag = 0;
  if (flag == 1) {
    e.lateHistory.push(e.frameNumber);
    if (e.lateHistory.full() && e.frameNumber - e.lateHistory.oldest() < 200) FallToMedium(e, e.dropsLate);
  } else if (flag == 2) {
    e.badHistory.push(e.frameNumber);
    const bool limit = e.badHistory.full() && e.frameNumber - e.badHistory.oldest() < 6000;
    if (e.incoming == kHigh) {
      if (limit) {
        e.incoming = -1;
        FallToMedium(e, e.dropsBad);
      } else {
        RestartHigh(e);
      }
    } else if (e.current == kHigh) {
      // The untouched signal takes over while high warms up again; a fade already under way to
      // another level simply carries on from it.
      e.current = kOff;
      if (limit) {
        FallToMedium(e, e.dropsBad);
      } else if (e.incoming == -1) {
        e.incoming = kHigh;
        RestartHigh(e);
      }
    } else if (limit) {
      FallToMedium(e, e.dropsBad);
    }
  }
}

void CountFrame(Engine& e, int level) {
  // During a transition both levels run and both are counted, so the two totals can exceed the
  // number of frames.
  if (level == kMedium) e.framesMedium.fetch_add(1, std::memory_order_relaxed);
  if (level == kHigh) e.framesHigh.fetch_add(1, std::memory_order_relaxed);
}

void RunLevels(Engine& e, float* const* channels, int count, int n) {
  const uint32_t w = e.levelWord.load(std::memory_order_acquire);
  const int requested = int(w & kLevelBits);
  const uint32_t changeCount = w >> 2;
  // An unsupported size passes through the levels unprocessed. Storing it in lastSize makes the
  // next supported frame look like a layout change, which restarts the level from reset state.
  if (n != kFrame && !IsResampledSize(n)) {
    if (requested != kOff || e.current != kOff || e.incoming != -1) e.skipped.fetch_add(1, std::memory_order_relaxed);
    e.wasActive = false;
    e.lastSize = n;
    return;
  }
  const int c = count < kMaxChannels ? count : kMaxChannels;
  ++e.frameNumber;
  e.highCopyValid = false;
  int rampChannels = 0;

  // New channel count or frame size: the running state no longer fits, so the transition's target,
  // or a newer request, starts afresh from the untouched signal. Channels that were being
  // processed get a ramp to hide the jump.
  if (c != e.lastChannels || n != e.lastSize) {
    if (e.incoming != -1) e.current = e.incoming;
    int u = e.current;
    if (changeCount != e.lastCount) {
      u = requested;
      e.lateHistory.clear();
      e.badHistory.clear();
      e.lastCount = changeCount;
    }
    e.current = kOff;
    rampChannels = e.wasActive ? e.lastChannels : 0;
    e.incoming = -1;
    if (u != kOff) StartLevel(e, u);
    e.lastSize = n;
    e.lastChannels = c;
  }

  // A request that arrives during a transition waits until it ends; of several, only the latest
  // level is started.
  if (e.incoming == -1 && changeCount != e.lastCount) {
    e.lateHistory.clear();
    e.badHistory.clear();
    e.lastCount = changeCount;
    const int u = requested;
    if (u != kOff) {
      if (u == e.current) e.current = kOff;  // a restart: the untouched signal plays until its cross-fade
      StartLevel(e, u);
    } else if (e.current != kOff) {
      e.incoming = kOff;
      e.warmUp = 0;
      e.fadeIndex = 0;
    }
  }

  const bool active = e.current != kOff || e.incoming != -1;

  if (e.incoming == -1) {
    if (e.current != kOff) {
      for (int i = 0; i < c; ++i) {
        if (channels[i]) ProcessLevel(e, e.current, i, channels[i], n);
      }
      CountFrame(e, e.current);
    }
  } else {
    const bool fading = e.warmUp < 1;
    const float denominator = float(2 * n);
    for (int i = 0; i < c; ++i) {
      float* buffer = channels[i];
      if (!buffer) continue;
      float* copy = e.scratch[i];
      std::memcpy(copy, buffer, sizeof(float) * n);
      ProcessLevel(e, e.current, i, buffer, n);
      ProcessLevel(e, e.incoming, i, copy, n);
      if (fading) {
        // The weight rises across two frames: with n = 480 the first goes from 1/960 to 480/960,
        // the second from 481/960 to 1.
        for (int k = 0; k < n; ++k) {
          buffer[k] += (copy[k] - buffer[k]) * float(e.fadeIndex * n + k + 1) / denominator;
        }
      }
    }
    CountFrame(e, e.current);
    CountFrame(e, e.incoming);
    if (fading) {
      if (++e.fadeIndex == 2) {
        e.current = e.incoming;
        e.incoming = -1;
      }
    } else {
      --e.warmUp;
    }
  }

  // Runs after the mix, so its changes of level take effect from the next frame.
  GuardCheck(e);

  for (int i = 0; i < c; ++i) {
    float* buffer = channels[i];
    if (!buffer) continue;
    if (i < rampChannels) {
      const float last = e.lastSample[i];
      // Starts near the last sample played and reaches the new signal exactly at the end of the
      // frame.
      for (int k = 0; k < n; ++k) buffer[k] = last + (buffer[k] - last) * float(k + 1) / float(n);
    }
    e.lastSample[i] = buffer[n - 1];
  }
  e.wasActive = active;
}

// Applies one gain to all channels, which keeps their balance. The gain moves linearly to its
// target within a frame, and the limiter lowers it further wherever the envelope passes the
// ceiling.
void ApplyOutputGain(Engine& e, float* const* channels, int count, int n) {
  const float gainDb = e.gainDb.load(std::memory_order_relaxed);
  if (gainDb != e.lastDb) {
    e.lastDb = gainDb;
    e.target = std::pow(10.f, gainDb / 20.f);
  }
  // At unity gain the samples stay untouched and the limiter is bypassed too.
  if (n < 1 || (e.currentGain == 1.f && e.target == 1.f)) {
    e.envelope = 0.f;
    return;
  }
  // n * 100 is the sample rate and the time constant is 100 ms: at n = 480 the envelope falls to
  // about 37% in 4800 samples.
  const float decay = std::exp(-1000.f / (float(n) * 100.f * 100.f));
  bool limited = false;
  for (int i = 0; i < n; ++i) {
    float g = e.currentGain + (e.target - e.currentGain) * float(i + 1) / float(n);
    float peak = 0.f;
    for (int ch = 0; ch < count; ++ch) {
      if (channels[ch]) peak = std::fmax(peak, std::fabs(g * channels[ch][i]));
    }
    // The envelope jumps to a peak at once and decays slowly, so no sample exceeds the ceiling:
    // 20000 at +6 dB would be about 39905 and comes out as 29204.
    e.envelope = std::fmax(peak, e.envelope * decay);
    if (e.envelope > kLimitCeiling) {
      g *= kLimitCeiling / e.envelope;
      limited = true;
    }
    for (int ch = 0; ch < count; ++ch) {
      if (channels[ch]) channels[ch][i] *= g;
    }
  }
  e.currentGain = e.target;
  if (limited) e.framesLimited.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

bool InitDenoiseEngine() {
  // The static initialiser runs once, so a failure is as final as a success.
  static const bool ready = [] {
    Engine& e = engine();
    if (e.failInit || rnnoise::rnnoise_get_frame_size() != kFrame) return false;
    for (rnnoise::DenoiseState*& state : e.rnnoise) {
      state = static_cast<rnnoise::DenoiseState*>(std::malloc(rnnoise::rnnoise_get_size()));  // never freed
      if (!state || rnnoise::rnnoise_init(state) != 0) return false;
    }
    InitResamplerTables();
    // Stored last with release order: a capture thread that reads true also sees the finished
    // states and tables.
    e.ready.store(true, std::memory_order_release);
    return true;
  }();
  return ready;
}

bool DenoiseEngineReady() { return engine().ready.load(std::memory_order_acquire); }

void ProcessCaptureFrame(float* const* channels, int count, int n) {
  Engine& e = engine();
  if (!e.ready.load(std::memory_order_acquire) || !channels || count < 1) return;
  RunLevels(e, channels, count, n);
  ApplyOutputGain(e, channels, count, n);
}

int SetDenoiseLevel(int level) {
  // Only 0, 1 and 2 may reach the level word: any other value would corrupt its count bits.
  if (level < kOff || level > kHigh) return -1;
  // Without a model the request itself is stored as medium, so loading one later does not raise
  // the level until high is asked for again.
  if (level == kHigh && !LoadedHighModel()) level = kMedium;
  std::atomic<uint32_t>& word = engine().levelWord;
  uint32_t old = word.load(std::memory_order_relaxed);
  while (!word.compare_exchange_weak(old, uint32_t(level) | ((old & ~kLevelBits) + kCountStep),
                                     std::memory_order_acq_rel)) {
  }
  return level;
}

int SetGainDb(double db) {
  if (!(db >= 0.0 && db <= 12.0)) return -1;  // also refuses NaN
  engine().gainDb.store(float(db), std::memory_order_relaxed);
  return 0;
}

float GainDb() { return engine().gainDb.load(std::memory_order_relaxed); }

// The counts match the guard's histories: three bad or five slow frames in succession are enough
// for a fall to medium. The kind is stored before the count that publishes it.
int ArmFault(int kind) {
  Engine& e = engine();
  e.faultKind.store(kind == kBadSample ? kBadSample : kSlowFrame, std::memory_order_relaxed);
  e.faultFrames.store(kind == kBadSample ? 3 : 5, std::memory_order_release);
  return 0;
}

void DisarmFault() { engine().faultFrames.store(0, std::memory_order_release); }

uint32_t LevelWord() { return engine().levelWord.load(std::memory_order_acquire); }

EngineCounters ReadCounters() {
  const Engine& e = engine();
  return {e.framesMedium.load(), e.framesHigh.load(), e.skipped.load(),
          e.dropsLate.load(),    e.dropsBad.load(),   e.framesLimited.load()};
}

int RunHighFrame(HighContext* context, const float* in, float* out) {
  const int r = ProcessHighFrame(context, in, out);
  Engine& e = engine();
  uint64_t left = e.faultFrames.load(std::memory_order_acquire);
  while (left != 0) {
    // The exchange takes one faulty frame at a time and never goes below zero, even if DisarmFault
    // clears the count in between.
    if (e.faultFrames.compare_exchange_weak(left, left - 1, std::memory_order_acq_rel)) {
      if (e.faultKind.load(std::memory_order_relaxed) == kSlowFrame) {
        // 12 ms of spinning exceeds the default 5 ms budget, so the frame counts as late.
        const double until = SteadyNowMs() + 12.0;
        while (SteadyNowMs() < until) {
        }
      } else if (out) {
        out[240] = std::numeric_limits<float>::quiet_NaN();
      }
      break;
    }
  }
  return r;
}

void ResetFramePathForTesting() {
  Engine& e = engine();
  // The word and lastCount go to zero together; otherwise the next frame would see a request. The
  // capture thread must not be running frames here, as most of these fields are plain.
  e.levelWord.store(0);
  e.lastCount = 0;
  e.current = kOff;
  e.incoming = -1;
  e.warmUp = e.fadeIndex = 0;
  e.lastChannels = e.lastSize = 0;
  e.wasActive = false;
  std::memset(e.lastSample, 0, sizeof e.lastSample);
  e.highCopyValid = false;
  std::memset(e.blocks, 0, sizeof e.blocks);
  e.guardFlag = 0;
  e.lateHistory.clear();
  e.badHistory.clear();
  e.gainDb.store(0.f);
  e.lastDb = 0.f;
  e.target = e.currentGain = 1.f;
  e.envelope = 0.f;
  e.faultFrames.store(0);
  // Before a successful init the RNNoise states may still be null.
  if (e.ready.load()) ResetLevelState(e, kMedium);
  if (HighModel* model = LoadedHighModel()) ResetHighState(*model);
}

// Has an effect only before the first InitDenoiseEngine call, whose result is kept.
void FailEngineInitForTesting() { engine().failInit = true; }

void SetHighBudgetForTesting(double ms) { engine().highBudgetMs.store(ms); }

}  // namespace ravok_noise_suppression
