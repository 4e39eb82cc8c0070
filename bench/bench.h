// The benchmark registry: QK_BENCH(name) { ... } defines a benchmark that prints its figures.
#pragma once

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Gathers benchmarks into one process-wide list without a central table. The macro defines a
// static registrar whose constructor appends the name and function during static initialisation,
// so a runner can later walk the list. The timing helper reads the performance counter around each
// call.
struct QkBenchEntry {
  const char *name;
  void (*run)();
};

std::vector<QkBenchEntry> &QkBenchRegistry();

struct QkBenchRegistrar {
  QkBenchRegistrar(const char *name, void (*run)()) { QkBenchRegistry().push_back({name, run}); }
};

#define QK_BENCH(name)                                                     \
  static void QkBench_##name();                                            \
  static QkBenchRegistrar qkBenchRegistrar_##name(#name, &QkBench_##name); \
  static void QkBench_##name()

// Seconds taken by fn, the median of `repeats` runs.
inline double QkMedianSeconds(int repeats, const std::function<void()> &fn) {
  LARGE_INTEGER freq;
  QueryPerformanceFrequency(&freq);
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    fn();
    QueryPerformanceCounter(&b);
    times.push_back(static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(freq.QuadPart));
  }
  std::sort(times.begin(), times.end());
  // With 5 runs this takes index 2, with 4 the upper of the two middle ones; repeats must be at
  // least 1.
  return times[times.size() / 2];
}
