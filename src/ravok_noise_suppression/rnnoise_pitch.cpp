/*
 * Estimates the pitch period of a signal and how strongly the signal repeats at it.
 * PitchDownsample halves the rate and flattens the spectrum with a filter derived from linear
 * prediction. PitchSearch works on that signal and picks the lag with the best normalised
 * correlation, first coarsely and then finely. RemoveDoubling tests whether a fraction of a period
 * fits well enough to replace it, favouring fractions close to the previous period, which the
 * caller has to carry from frame to frame along with its gain.
 */
#include "rnnoise_pitch.h"

#include <cmath>
#include <cstdlib>

#include "rnnoise_model.h"

namespace ravok_noise_suppression::rnnoise {
namespace {

// Sums run front to back in single precision: the order is part of the result.
float innerProduct(const float* x, const float* y, int n) {
  float sum = 0;
  for (int i = 0; i < n; ++i) sum = sum + x[i] * y[i];
  return sum;
}

void dualInnerProduct(const float* x, const float* y1, const float* y2, int n, float* xy1, float* xy2) {
  float a = 0, b = 0;
  for (int i = 0; i < n; ++i) {
    a = a + x[i] * y1[i];
    b = b + x[i] * y2[i];
  }
  *xy1 = a;
  *xy2 = b;
}

// xcorr[lag] = sum over i of x[i] * y[lag + i], each in front-to-back order; four lags at a time.
void pitchXcorr(const float* x, const float* y, float* xcorr, int len, int maxPitch) {
  int lag = 0;
  // Each lag has its own accumulator, so the result equals four separate inner products while x is
  // read only once.
  for (; lag + 4 <= maxPitch; lag += 4) {
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    const float* yy = y + lag;
    for (int i = 0; i < len; ++i) {
      const float xi = x[i];
      s0 = s0 + xi * yy[i];
      s1 = s1 + xi * yy[i + 1];
      s2 = s2 + xi * yy[i + 2];
      s3 = s3 + xi * yy[i + 3];
    }
    xcorr[lag] = s0;
    xcorr[lag + 1] = s1;
    xcorr[lag + 2] = s2;
    xcorr[lag + 3] = s3;
  }
  for (; lag < maxPitch; ++lag) xcorr[lag] = innerProduct(x, y + lag, len);
}

void autocorrelation(const float* x, float* ac, int lag, int n) {
  const int fastN = n - lag;
  // The shared pass stops at n - lag products so that no lag reads past the end; the loop below
  // adds the rest. With n = 10 and lag = 4, lag 1 gets x[0..5] * x[1..6] here and i = 7..9 there.
  pitchXcorr(x, x, ac, fastN, lag + 1);
  for (int k = 0; k <= lag; ++k) {
    float d = 0;
    for (int i = k + fastN; i < n; ++i) d = d + x[i] * x[i - k];
    ac[k] = ac[k] + d;
  }
}

void lpc(float* out, const float* ac, int p) {
  float error = ac[0];
  for (int i = 0; i < p; ++i) out[i] = 0;
  // A silent signal would divide by zero below; its coefficients stay 0.
  if (ac[0] == 0) return;
  for (int i = 0; i < p; ++i) {
    float rr = 0;
    for (int j = 0; j < i; ++j) rr = rr + out[j] * ac[i - j];
    rr = rr + ac[i + 1];
    const float r = -rr / error;
    out[i] = r;
    // Updates the coefficients in pairs from both ends. For odd i the last pair is one and the
    // same middle element, and both writes give it the same value.
    for (int j = 0; j < (i + 1) >> 1; ++j) {
      const float a = out[j], b = out[i - 1 - j];
      out[j] = a + r * b;
      out[i - 1 - j] = b + r * a;
    }
    error = error - r * r * error;
    // Stops once the prediction error is below a thousandth of the energy; the remaining
    // coefficients stay 0.
    if (error < .001f * ac[0]) break;
  }
}

void fir5(float* x, const float* num, int n) {
  float m0 = 0, m1 = 0, m2 = 0, m3 = 0, m4 = 0;
  for (int i = 0; i < n; ++i) {
    float sum = x[i];
    sum = sum + num[0] * m0;
    sum = sum + num[1] * m1;
    sum = sum + num[2] * m2;
    sum = sum + num[3] * m3;
    sum = sum + num[4] * m4;
    m4 = m3;
    m3 = m2;
    m2 = m1;
    m1 = m0;
    // The history must hold the unfiltered input, so it is saved before the output overwrites it.
    m0 = x[i];
    x[i] = sum;
  }
}

// Keeps the two lags with the largest xcorr² / energy, best first. Lags whose correlation is not
// positive are ignored, and y must hold len + maxPitch samples.
void findBestPitch(const float* xcorr, const float* y, int len, int maxPitch, int* best) {
  float syy = 1;
  float bestNum[2] = {-1, -1}, bestDen[2] = {0, 0};
  best[0] = 0;
  best[1] = 1;
  for (int j = 0; j < len; ++j) syy = syy + y[j] * y[j];
  for (int i = 0; i < maxPitch; ++i) {
    if (xcorr[i] > 0) {
      const float x16 = xcorr[i] * 1e-12f;  // keeps the square inside the float range
      const float num = x16 * x16;
      // Compares fractions by cross-multiplying, without a division. The starting values -1 and 0
      // let the first positive lag in. A lag that does not beat the second place cannot beat the
      // first.
      if (num * bestDen[1] > bestNum[1] * syy) {
        if (num * bestDen[0] > bestNum[0] * syy) {
          bestNum[1] = bestNum[0];
          bestDen[1] = bestDen[0];
          best[1] = best[0];
          bestNum[0] = num;
          bestDen[0] = syy;
          best[0] = i;
        } else {
          bestNum[1] = num;
          bestDen[1] = syy;
          best[1] = i;
        }
      }
    }
    // Slides the energy window by one sample. The floor of 1 below keeps rounding errors from
    // making the energy zero or negative.
    syy = syy + (y[i + len] * y[i + len] - y[i] * y[i]);
    syy = syy < 1 ? 1 : syy;
  }
}

// The added 1 keeps silence from dividing by zero.
float pitchGain(float xy, float xx, float yy) { return float(double(xy) / std::sqrt(double(1 + xx * yy))); }

}  // namespace

void PitchDownsample(const float* x, float* xLp, int len) {
  const int half = len >> 1;
  for (int i = 1; i < half; ++i) xLp[i] = .5f * (.5f * (x[2 * i - 1] + x[2 * i + 1]) + x[2 * i]);
  // The first sample has no left neighbour, which counts as 0.
  xLp[0] = .5f * (.5f * x[1] + x[0]);
  float ac[5];
  autocorrelation(xLp, ac, 4, half);
  ac[0] *= 1.0001f;               // noise floor at -40 dB
  for (int i = 1; i <= 4; ++i) {  // lag windowing
    const float w = .008f * float(i);
    ac[i] = ac[i] - ac[i] * w * w;
  }
  float a[4];
  lpc(a, ac, 4);
  float tmp = 1.f;
  for (int i = 0; i < 4; ++i) {
    tmp = .9f * tmp;
    // Scales the coefficients by .9, .81, .729 and .6561, which softens the filter's peaks and
    // dips.
    a[i] = a[i] * tmp;
  }
  const float c1 = .8f;
  // The product of the prediction filter and (1 + .8 z^-1), hence five taps from four
  // coefficients.
  const float num[5] = {a[0] + .8f, a[1] + c1 * a[0], a[2] + c1 * a[1], a[3] + c1 * a[2], c1 * a[3]};
  fir5(xLp, num, half);
}

int PitchSearch(const float* xLp, const float* y, int len, int maxPitch) {
  constexpr int kMaxLen = kWindowSize / 2, kMaxLag = 768;
  // These sizes limit len to kWindowSize and maxPitch to 768, since the fine pass fills maxPitch /
  // 2 of the 384 correlations.
  float x4[kMaxLen / 2], y4[(kMaxLen + kMaxLag) / 2], xcorr[kMaxLag / 2];
  const int lag = len + maxPitch;
  for (int j = 0; j < len >> 2; ++j) x4[j] = xLp[2 * j];
  for (int j = 0; j < lag >> 2; ++j) y4[j] = y[2 * j];
  int best[2] = {0, 0};
  pitchXcorr(x4, y4, xcorr, len >> 2, maxPitch >> 2);
  findBestPitch(xcorr, y4, len >> 2, maxPitch >> 2, best);
  // Finer search at half the rate, near the two coarse candidates only.
  for (int i = 0; i < maxPitch >> 1; ++i) {
    xcorr[i] = 0;
    // Coarse lags count in steps twice as long, so a candidate of 50 admits the fine lags 98 to
    // 102. The others stay 0, which findBestPitch skips.
    if (std::abs(i - 2 * best[0]) > 2 && std::abs(i - 2 * best[1]) > 2) continue;
    const float sum = innerProduct(xLp, y + i, len >> 1);
    xcorr[i] = sum < -1 ? -1 : sum;
  }
  findBestPitch(xcorr, y, len >> 1, maxPitch >> 1, best);
  int offset = 0;
  // Both neighbours must lie inside the searched range.
  if (best[0] > 0 && best[0] < (maxPitch >> 1) - 1) {  // pseudo-interpolation
    const float a = xcorr[best[0] - 1], b = xcorr[best[0]], c = xcorr[best[0] + 1];
    if ((c - a) > .7f * (b - a))
      offset = 1;
    else if ((a - c) > .7f * (b - c))
      offset = -1;
  }
  return 2 * best[0] - offset;
}

float RemoveDoubling(const float* x, int maxPeriod, int minPeriod, int n, int* period, int previousPeriod,
                     float previousGain) {
  const int* secondCheck = BuiltInModel().secondCheck;
  const int minPeriod0 = minPeriod;
  maxPeriod /= 2;
  minPeriod /= 2;
  *period /= 2;
  previousPeriod /= 2;
  n /= 2;
  // From here x points at the current frame and negative indices reach into the past, so the
  // buffer must hold maxPeriod + n samples at the halved rate.
  x += maxPeriod;
  if (*period >= maxPeriod) *period = maxPeriod - 1;
  int t = *period;
  const int t0 = t;
  float yyLookup[768 / 2 + 1];
  float xx, xy;
  dualInnerProduct(x, x, x - t0, n, &xx, &xy);
  yyLookup[0] = xx;
  float yy = xx;
  for (int i = 1; i <= maxPeriod; ++i) {
    // Entry i is the energy of the n samples starting i earlier: one sample enters at the front
    // and one leaves at the back.
    yy = yy + x[-i] * x[-i] - x[n - i] * x[n - i];
    yyLookup[i] = yy < 0 ? 0 : yy;
  }
  yy = yyLookup[t0];
  float bestXy = xy, bestYy = yy;
  const float g0 = pitchGain(xy, xx, yy);
  float g = g0;
  for (int k = 2; k <= 15; ++k) {
    // t0 / k, rounded to nearest: t0 = 300 gives 150 for k = 2 and 100 for k = 3.
    const int t1 = (2 * t0 + k) / (2 * k);
    if (t1 < minPeriod) break;
    int t1b;
    // A true period also repeats at its multiples, so a second lag is tested and averaged in. For
    // t0 = 300 and k = 2 that is 450, or t0 itself when 450 exceeds maxPeriod.
    if (k == 2)
      t1b = t1 + t0 > maxPeriod ? t0 : t0 + t1;
    else
      t1b = (2 * secondCheck[k] * t0 + k) / (2 * k);
    float xy2;
    dualInnerProduct(x, &x[-t1], &x[-t1b], n, &xy, &xy2);
    xy = .5f * (xy + xy2);
    yy = .5f * (yyLookup[t1] + yyLookup[t1b]);
    const float g1 = pitchGain(xy, xx, yy);
    float cont;
    // Staying near the previous period lowers the bar. With g0 = .8 and a previous gain of .3, the
    // threshold falls from .56 to the floor of .3.
    if (std::abs(t1 - previousPeriod) <= 1)
      cont = previousGain;
    else if (std::abs(t1 - previousPeriod) <= 2 && 5 * k * k < t0)
      cont = .5f * previousGain;
    else
      cont = 0;
    float thresh = std::fmax(.3f, .7f * g0 - cont);
    if (t1 < 3 * minPeriod) thresh = std::fmax(.4f, .85f * g0 - cont);  // against very short periods
    // The threshold comes from g0 and not from the best gain so far, so the last fraction to pass
    // wins, which is the shortest period.
    if (g1 > thresh) {
      bestXy = xy;
      bestYy = yy;
      t = t1;
      g = g1;
    }
  }
  bestXy = bestXy < 0 ? 0 : bestXy;
  float pg = bestYy <= bestXy ? 1.f : bestXy / (bestYy + 1);
  float xcorr[3];
  for (int k = 0; k < 3; ++k) xcorr[k] = innerProduct(x, x - (t + k - 1), n);
  int offset = 0;
  if ((xcorr[2] - xcorr[0]) > .7f * (xcorr[1] - xcorr[0]))
    offset = 1;
  else if ((xcorr[0] - xcorr[2]) > .7f * (xcorr[1] - xcorr[2]))
    offset = -1;
  if (pg > g) pg = g;
  *period = 2 * t + offset;
  // The offset can take one off the doubled period, so the caller's unhalved minimum is applied
  // again.
  if (*period < minPeriod0) *period = minPeriod0;
  return pg;
}

}  // namespace ravok_noise_suppression::rnnoise
