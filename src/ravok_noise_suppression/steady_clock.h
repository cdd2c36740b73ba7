#pragma once

#include <time.h>

namespace ravok_noise_suppression {

// The monotonic high-resolution clock in milliseconds.
inline double SteadyNowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec) / 1e6;
}

}  // namespace ravok_noise_suppression
