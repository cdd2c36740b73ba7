/*
 * Converts 10 ms frames of 80, 160 or 320 samples to 480 and back with windowed-sinc filters.
 * InitResamplerTables must run before the first conversion. Each ResamplerBlock keeps the tail of
 * both directions, so the frames of one stream join without gaps.
 */
#include "resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace ravok_noise_suppression {
namespace {

float g_tableA[144];
float g_tableB[288];
std::once_flag g_tablesOnce;

// The cutoff is 0.45 / factor of the 48 kHz rate, 7.2 kHz for factor 3. `taps` must be even: with
// 144, m is 71.5, so t is never zero in the division. Dividing by the sum gives unit gain at DC.
void DesignKaiserLowpass(int factor, int taps, float* out) {
  const double m = (taps - 1) / 2.0;
  double h[288];
  double sum = 0;
  for (int i = 0; i < taps; ++i) {
    const double t = i - m;
    const double ratio = t / m;
    h[i] = std::sin(2 * M_PI * (0.45 / factor) * t) / (M_PI * t) * BesselI0(8 * std::sqrt(1 - ratio * ratio)) /
           BesselI0(8);
    sum += h[i];
  }
  for (int i = 0; i < taps; ++i) out[i] = float(h[i] / sum);
}

struct Factors {
  const float* table;
  int e, f;  // up: interpolate by e, decimate by f
  int b, a;  // down: interpolate by b, decimate by a
};

bool FactorsFor(int n, Factors& out) {
  switch (n) {
    case 80:
      out = {g_tableB, 6, 1, 1, 6};
      return true;
    case 160:
      out = {g_tableA, 3, 1, 1, 3};
      return true;
    case 320:
      out = {g_tableA, 3, 2, 2, 3};
      return true;
    default:
      return false;
  }
}

// Old samples at another rate would be filtered into the new frame, so a size change starts from
// silence.
void FollowSize(ResamplerBlock& block, int n) {
  if (block.lastN == n) return;
  std::memset(block.upHistory, 0, sizeof block.upHistory);
  std::memset(block.downHistory, 0, sizeof block.downHistory);
  block.lastN = n;
}

}  // namespace

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k <= 99; ++k) {
    term *= (x / 2) / k;
    const double add = term * term;
    sum += add;
    if (add < 1e-12 * sum) break;
  }
  return sum;
}

bool IsResampledSize(int n) { return n == 80 || n == 160 || n == 320; }

void InitResamplerTables() {
  std::call_once(g_tablesOnce, [] {
    DesignKaiserLowpass(3, 144, g_tableA);
    DesignKaiserLowpass(6, 288, g_tableB);
  });
}

const float* ResamplerTableA() { return g_tableA; }
const float* ResamplerTableB() { return g_tableB; }

void Upsample(ResamplerBlock& block, int n, const float* in, float* out) {
  Factors k;
  if (!FactorsFor(n, k)) return;
  FollowSize(block, n);
  float x[47 + 320];
  std::memcpy(x, block.upHistory, sizeof block.upHistory);
  std::memcpy(x + 47, in, sizeof(float) * n);
  for (int i = 0; i < 480; ++i) {
    // Output i lies at i * f on a grid e times finer. For n = 320, i = 2 gives s = 4: phase 1,
    // newest input 1. Skipping the grid's zeros costs a factor e, restored below.
    const int s = i * k.f;
    const int phase = s % k.e, g = s / k.e;
    float sum = 0;
    for (int j = 0; j < 48; ++j) sum += k.table[phase + j * k.e] * x[47 + g - j];
    out[i] = float(k.e) * sum;
  }
  std::memcpy(block.upHistory, x + n, sizeof block.upHistory);
}

void Downsample(ResamplerBlock& block, int n, const float* in, float* out) {
  Factors k;
  if (!FactorsFor(n, k)) return;
  FollowSize(block, n);
  float y[287 + 480];
  std::memcpy(y, block.downHistory, sizeof block.downHistory);
  std::memcpy(y + 287, in, sizeof(float) * 480);
  const int taps = 48 * k.a;
  for (int i = 0; i < n; ++i) {
    // Steps of b keep p - g divisible by b: for n = 320, i = 319 gives p = 959, g starts at 1 and
    // reads the newest sample, 479.
    const int p = k.a * i + k.a - 1;
    float sum = 0;
    for (int g = p % k.b; g < taps; g += k.b) sum += k.table[g] * y[287 + (p - g) / k.b];
    out[i] = std::clamp(float(k.b) * sum, -32768.f, 32767.f);
  }
  std::memcpy(block.downHistory, y + 480, sizeof block.downHistory);
}

}  // namespace ravok_noise_suppression
