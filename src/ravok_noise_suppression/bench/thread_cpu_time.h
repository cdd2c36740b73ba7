#pragma once
// The calling thread's CPU time, for the benchmarks: other load on the machine does not count.

#include <time.h>

namespace ravok_noise_suppression {

inline double ThreadCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

}  // namespace ravok_noise_suppression
