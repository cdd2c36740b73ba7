/*
 * Measures how long the loaded high model takes per frame, on a context created just for the run.
 * RunHighCheck feeds it a generated voice, first flat out and then against fixed 10 ms deadlines,
 * and HighCheckPassed turns the two results into the verdict. StartHighCheck runs this on a
 * detached thread and hands the record to the callback. A model has to be loaded first, otherwise
 * the record is left unfilled.
 */
#include "high_check.h"

#include <pthread.h>
#include <sched.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "denoise_engine.h"
#include "high_model.h"
#include "steady_clock.h"

namespace ravok_noise_suppression {
namespace {

constexpr int kBurstFrames = 1000;
constexpr int kPacedFrames = 400;

// Linux has no multimedia class scheduler or timer resolution to ask for; the closest is a
// real-time scheduling class, which unprivileged processes are usually refused. Best effort.
void RaiseThreadPriority() {
  sched_param param{};
  param.sched_priority = sched_get_priority_max(SCHED_FIFO);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

void SleepUntil(double deadlineMs) {
  for (double now = SteadyNowMs(); now < deadlineMs; now = SteadyNowMs()) {
    // Rounding up turns a remaining 0.3 ms into a 1 ms sleep; truncating would give 0 and spin.
    // The overshoot ends up in the caller's lateness.
    double wait = std::ceil(deadlineMs - now);
    if (wait > 86400000.0) wait = 86400000.0;
    std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(wait)));
  }
}

}  // namespace

void SyntheticVoice::Fill(float* frame, int n) {
  constexpr double kTwoPi = 2 * M_PI;
  for (int i = 0; i < n; ++i) {
    const double t = double(index_) / 48000.0;
    const double f0 = 140 + 30 * std::sin(kTwoPi * 0.7 * t) + 10 * std::sin(kTwoPi * 3.1 * t);
    // Summing the phase step by step lets the pitch move between 100 and 180 Hz without jumps. One
    // subtraction is enough to wrap it, as a step is far below a full turn.
    phase_ += kTwoPi * f0 / 48000.0;
    if (phase_ > kTwoPi) phase_ -= kTwoPi;
    double harmonics = 0;
    for (int j = 1; j <= 20; ++j) harmonics += std::sin(j * phase_) / j;
    random_ = random_ * 1664525u + 1013904223u;
    // The top 24 random bits map to [-1, 1) before scaling to 0.03.
    const double noise = (double(random_ >> 8) * 0x1p-23 - 1.0) * 0.03;
    frame[i] = float((0.6 + 0.4 * std::sin(kTwoPi * 4 * t)) * 0.12 * harmonics + noise);
    ++index_;
  }
}

bool HighCheckPassed(double burstMeanMs, int pacedLate) { return burstMeanMs <= 2.5 && pacedLate == 0; }

int RunHighCheck(RavokNsHighCheck& record) {
  HighModel* model = LoadedHighModel();
  if (!model) return -1;
  HighContext* context = nullptr;
  if (const int r = CreateCheckContext(model, &context); r != 0) return r;
  std::memset(&record, 0, sizeof record);
  SyntheticVoice voice;
  float frame[kFrame];
  double burstSum = 0;
  for (int i = 0; i < kBurstFrames; ++i) {
    voice.Fill(frame);
    const double t0 = SteadyNowMs();
    if (RunHighFrame(context, frame, frame) == 1) ++record.silentFrames;
    burstSum += SteadyNowMs() - t0;
  }
  const double start = SteadyNowMs();
  for (int i = 0; i < kPacedFrames; ++i) {
    // Deadlines count from the common start, so the delay of a slow frame carries over into the
    // next ones instead of being forgiven.
    const double deadline = start + 10.0 + 10.0 * i;
    SleepUntil(deadline);
    voice.Fill(frame);
    if (RunHighFrame(context, frame, frame) == 1) ++record.silentFrames;
    const double lateness = SteadyNowMs() - deadline;
    if (lateness > 10.0) ++record.pacedLate;
    if (lateness > record.pacedWorstMs) record.pacedWorstMs = lateness;
    ++record.pacedFrames;
  }
  FreeHighContext(context);
  record.burstMeanMs = burstSum / kBurstFrames;
  record.passed = HighCheckPassed(record.burstMeanMs, record.pacedLate) ? 1 : 0;
  record.burstFrames = kBurstFrames;
  std::memcpy(record.build, LoadedHighBuildText(), sizeof record.build);
  return 0;
}

bool StartHighCheck(std::function<void(const RavokNsHighCheck*)> done) {
  try {
    std::thread([done = std::move(done)] {
      RaiseThreadPriority();
      RavokNsHighCheck record;
      const int r = RunHighCheck(record);
      // The record lives on this thread's stack, so the pointer is valid only during the call.
      done(r == 0 ? &record : nullptr);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace ravok_noise_suppression
