#pragma once
// What the media tests read of 48 kHz mono 16-bit sound: how cleanly a tone fills it, how loud one
// frequency is in a stretch of it (a Hann window keeps the other tones of a sink out), and its RMS.

#include <QVector>
#include <algorithm>
#include <cmath>

#include "support/task_helpers.h"

namespace ravok::callmedia::test {

struct ToneFit {
  double worstR = 0;  // the lowest correlation of the 100 ms windows
  double amplitude = 0;
  int windows = 0;
  QVector<double> rs;  // each window's correlation, in order
};

// Fits a·sin + b·cos + c at `frequency` to each 100 ms window of the last `seconds` of 48 kHz
// samples and reports the worst correlation.
inline ToneFit fitTone(const QVector<qint16>& samples, double frequency, double seconds) {
  constexpr int kRate = 48000;
  constexpr int kWindow = kRate / 10;
  ToneFit fit;
  fit.worstR = 1.0;
  const qsizetype wanted = qsizetype(seconds * kRate);
  if (samples.size() < wanted) {
    fit.worstR = 0;
    return fit;
  }
  const qsizetype start = samples.size() - wanted;
  double amplitudes = 0;
  for (qsizetype at = start; at + kWindow <= samples.size(); at += kWindow) {
    // Least squares over [sin, cos, 1] by the normal equations (3×3).
    double m[3][3] = {};
    double v[3] = {};
    double mean = 0;
    for (int i = 0; i < kWindow; ++i) mean += samples[at + i];
    mean /= kWindow;
    for (int i = 0; i < kWindow; ++i) {
      const double t = double(i) / kRate;
      const double basis[3] = {std::sin(2 * M_PI * frequency * t), std::cos(2 * M_PI * frequency * t), 1.0};
      for (int r = 0; r < 3; ++r) {
        v[r] += basis[r] * samples[at + i];
        for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
      }
    }
    // Gaussian elimination.
    for (int p = 0; p < 3; ++p) {
      for (int r = p + 1; r < 3; ++r) {
        const double f = m[r][p] / m[p][p];
        for (int c = p; c < 3; ++c) m[r][c] -= f * m[p][c];
        v[r] -= f * v[p];
      }
    }
    double x[3];
    for (int r = 2; r >= 0; --r) {
      double sum = v[r];
      for (int c = r + 1; c < 3; ++c) sum -= m[r][c] * x[c];
      x[r] = sum / m[r][r];
    }
    double residual = 0;
    double total = 0;
    for (int i = 0; i < kWindow; ++i) {
      const double t = double(i) / kRate;
      const double model = x[0] * std::sin(2 * M_PI * frequency * t) + x[1] * std::cos(2 * M_PI * frequency * t) + x[2];
      residual += (samples[at + i] - model) * (samples[at + i] - model);
      total += (samples[at + i] - mean) * (samples[at + i] - mean);
    }
    const double r = total > 0 ? std::sqrt(std::max(0.0, 1.0 - residual / total)) : 0.0;
    fit.worstR = std::min(fit.worstR, r);
    fit.rs.append(r);
    amplitudes += std::hypot(x[0], x[1]);
    ++fit.windows;
  }
  fit.amplitude = fit.windows ? amplitudes / fit.windows : 0;
  return fit;
}

// The fit of the last `seconds` once they hold the tone cleanly (every window above r 0.99), or the
// last fit after `timeoutMs`. A decoder starved by a loaded machine conceals a packet now and then,
// which one window shows; a wrong key, codec or source never gives a clean stretch.
// It fits again only once another window's worth came: the streaming threads it waits for need
// the CPU more than a fit of what was fitted already.
template <typename Heard>
ToneFit cleanToneWithin(Heard heard, double frequency, double seconds, int timeoutMs = 20000) {
  ToneFit fit;
  qsizetype fitted = -1;
  ravok::test::waitUntil(
      [&] {
        const QVector<qint16> samples = heard();
        if (fitted >= 0 && samples.size() < fitted + 48000 / 10) return false;
        fitted = samples.size();
        fit = fitTone(samples, frequency, seconds);
        return fit.worstR > 0.99;
      },
      timeoutMs);
  return fit;
}

// The amplitude (of full scale 32768) of `frequency` in `count` samples from `from`, through a Hann
// window: a tone 30 Hz or more away over 100 ms adds little, a tone 100 Hz away next to nothing.
inline double toneLevel(const QVector<qint16>& samples, qsizetype from, qsizetype count, double frequency) {
  from = std::clamp<qsizetype>(from, 0, samples.size());
  count = std::clamp<qsizetype>(count, 0, samples.size() - from);
  if (count < 2) return 0.0;
  double re = 0, im = 0, weights = 0;
  for (qsizetype i = 0; i < count; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(count - 1));
    const double phase = 2 * M_PI * frequency * double(i) / 48000.0;
    re += w * samples[from + i] * std::cos(phase);
    im += w * samples[from + i] * std::sin(phase);
    weights += w;
  }
  return 2.0 * std::hypot(re, im) / weights;
}

// The RMS of samples [from, to) as a share of full scale; 0 for none.
inline double rmsOf(const QVector<qint16>& samples, qsizetype from, qsizetype to) {
  from = std::clamp<qsizetype>(from, 0, samples.size());
  to = std::clamp<qsizetype>(to, from, samples.size());
  if (to == from) return 0.0;
  double sum = 0;
  for (qsizetype i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / double(to - from)) / 32768.0;
}

}  // namespace ravok::callmedia::test
