// CPU cost of one 10 ms frame at the medium and high levels, as a fraction of real time on one
// core. Measured in the thread's own CPU time, so other load on the machine does not count.
// Run by hand: ravok_noise_bench [frames]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "denoise_engine.h"
#include "high_model.h"
#include "thread_cpu_time.h"
#include "weights_writer.h"

using namespace ravok_noise_suppression;

namespace {

double measure(int level, int frames, int n) {
  ResetFramePathForTesting();
  SetDenoiseLevel(level);
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> dist(-6000.f, 6000.f);
  std::vector<float> frame(static_cast<std::size_t>(n));
  float* ch[1] = {frame.data()};
  for (int j = 0; j < 20; ++j) {  // past the warm-up and cross-fade
    for (float& s : frame) s = dist(gen);
    ProcessCaptureFrame(ch, 1, n);
  }
  double total = 0;
  for (int j = 0; j < frames; ++j) {
    for (float& s : frame) s = dist(gen);
    const double t0 = ThreadCpuMs();
    ProcessCaptureFrame(ch, 1, n);
    total += ThreadCpuMs() - t0;
  }
  return total / frames;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
  if (!InitDenoiseEngine()) return std::fprintf(stderr, "the engine did not start\n"), 1;
  for (uint32_t precision : {16u, 32u}) {
    UnloadHighModelForTesting();
    const auto weights = MakeWeightsFile(WeightsFill::Random, precision, 1);
    if (LoadHighModel(weights.data(), weights.size()) != 0) return std::fprintf(stderr, "weights refused\n"), 1;
    for (int n : {480, 160}) {
      const double medium = measure(kMedium, frames, n);
      const double high = measure(kHigh, frames, n);
      std::printf(
          "%u-bit weights, %3d-sample frames: medium %.3f ms/frame (%.1f%% of real time), "
          "high %.3f ms/frame (%.1f%%)\n",
          precision, n, medium, medium * 10.0, high, high * 10.0);
    }
  }
  const EngineCounters c = ReadCounters();
  if (c.dropsLate || c.dropsBad)
    std::printf("fall-backs during the run: late %llu, bad %llu\n", (unsigned long long)c.dropsLate,
                (unsigned long long)c.dropsBad);
  return 0;
}
