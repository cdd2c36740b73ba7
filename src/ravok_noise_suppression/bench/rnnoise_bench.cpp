// CPU cost of the medium level's denoiser: the WebAssembly module translated to C (the reference)
// against the native one, alternately in one run on one core, in the thread's own CPU time.
// Run by hand: ravok_rnnoise_bench [--frames N] [--rounds N] [--cpu N]
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "rnnoise_denoiser.h"
#include "rnnoise_module.h"
#include "thread_cpu_time.h"

using namespace ravok_noise_suppression;

namespace {

// A voiced signal with a gliding pitch over noise, loud enough that no frame counts as silent.
std::vector<float> testSignal(int frames) {
  std::vector<float> x(std::size_t(frames) * 480);
  std::mt19937 gen(7);
  std::normal_distribution<float> noise(0.f, 600.f);
  double phase = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = double(i) / 48000;
    phase += 2 * M_PI * (140 + 40 * std::sin(2 * M_PI * 0.7 * t)) / 48000;
    double voice = 0;
    for (int h = 1; h <= 12; ++h) voice += std::sin(h * phase) / h;
    const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 1.3 * t);
    x[i] = float(4000 * envelope * voice) + noise(gen);
  }
  return x;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Native {
  rnnoise::DenoiseState state;
  explicit Native(const rnnoise::Kernels& k) { rnnoise::rnnoise_init(&state, k); }
  void run(float* frame) { rnnoise::rnnoise_process_frame(&state, frame, frame); }
};

struct Reference {
  uint32_t state = ravok_rnnoise_create();
  void run(float* frame) { ravok_rnnoise_process_frame(state, frame); }
};

// Milliseconds of thread CPU time per frame over `signal`, output written to `out`.
template <typename Denoiser>
double timeFrames(Denoiser& d, const std::vector<float>& signal, std::vector<float>& out) {
  out = signal;
  const double t0 = ThreadCpuMs();
  for (std::size_t j = 0; j < out.size() / 480; ++j) d.run(out.data() + j * 480);
  return (ThreadCpuMs() - t0) / double(out.size() / 480);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 500, rounds = 9, cpu = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (key == "--frames")
      frames = std::max(1, value);
    else if (key == "--rounds")
      rounds = std::max(1, value);
    else if (key == "--cpu")
      cpu = value;
    else
      return std::fprintf(stderr, "usage: ravok_rnnoise_bench [--frames N] [--rounds N] [--cpu N]\n"), 2;
  }
  if (cpu < 0) cpu = sched_getcpu();
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) return std::perror("sched_setaffinity"), 1;
  if (ravok_rnnoise_setup() != 0) return std::fprintf(stderr, "the reference module did not start\n"), 1;

  const std::vector<float> signal = testSignal(frames);
  struct Path {
    const char* name;
    const rnnoise::Kernels* kernels;  // null: the reference
    std::vector<double> ms;
  };
  std::vector<Path> paths = {{"reference (translated module)", nullptr, {}}};
  const std::pair<rnnoise::Isa, const char*> isas[] = {{rnnoise::Isa::Avx2, "native, AVX2"},
                                                       {rnnoise::Isa::Sse41, "native, SSE4.1"},
                                                       {rnnoise::Isa::Portable, "native, portable"}};
  for (const auto& [isa, name] : isas)
    if (const rnnoise::Kernels* k = rnnoise::KernelsFor(isa)) paths.push_back({name, k, {}});

  std::vector<float> expected, out;
  long long differing = 0;
  for (int r = 0; r < rounds; ++r) {
    // Alternate the order each round so that drift in the machine's load falls on every path alike.
    for (std::size_t n = 0; n < paths.size(); ++n) {
      Path& p = paths[r % 2 ? paths.size() - 1 - n : n];
      if (!p.kernels) {
        Reference d;
        p.ms.push_back(timeFrames(d, signal, out));
        expected = out;
        ravok_rnnoise_destroy(d.state);
      } else {
        auto d = std::make_unique<Native>(*p.kernels);
        p.ms.push_back(timeFrames(*d, signal, out));
        if (!expected.empty())
          differing += std::count_if(out.begin(), out.end(), [&, i = std::size_t(0)](float v) mutable {
            return std::memcmp(&v, &expected[i++], sizeof v) != 0;
          });
      }
    }
  }
  std::printf("%d rounds of %d frames (10 ms at 48 kHz) on CPU %d; medians of thread CPU time:\n", rounds, frames, cpu);
  const double reference = median(paths[0].ms);
  for (const Path& p : paths) {
    const double m = median(p.ms);
    std::printf("  %-30s %8.4f ms/frame  %6.2f%% of a core  %6.1fx faster than the reference\n", p.name, m,
                m / 10.0 * 100.0, reference / m);
  }
  std::printf("native samples differing from the reference's: %lld\n", differing);
  return 0;
}
