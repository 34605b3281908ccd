// The band the budget of a call from the game must keep, for the benchmarks
// that run loops that never end until the budget stops them: no call that
// runs under 0.3 s is stopped, and nothing holds the game past 1.5 s.
#pragma once
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "script/core/script.h"

namespace budgetband {

constexpr double kFloor = 0.3;
constexpr double kCeiling = 1.5;

// The thread's own processor time: on a machine shared with other work the
// wall clock also counts the time the thread waited for a core; alone, the
// two are the same.
inline double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The times of one loop's runs: the least and most processor time, the most
// wall time, and whether the budget stopped every run.
struct Times {
  double least = 1e9;
  double most = 0;
  double mostWall = 0;
  bool stopped = true;
};

// Runs the chunk as a call from the game until the budget stops it (its
// line goes to the log) and adds its times; answers the processor time.
inline double runToStop(const char* chunk, Times* times) {
  const auto start = std::chrono::steady_clock::now();
  const double startCpu = threadSeconds();
  const int result = SCRIPT_runString(chunk, "=loop");
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double took = threadSeconds() - startCpu;
  if (result == 0 || !std::strstr(lua_lasterror(), "ran past")) times->stopped = false;
  if (took < times->least) times->least = took;
  if (took > times->most) times->most = took;
  if (wall > times->mostWall) times->mostWall = wall;
  return took;
}

// The counters, and the benchmark's error when a run was not stopped by the
// budget or its time lies outside the band.
inline void report(benchmark::State& state, const Times& times) {
  state.counters["least_s"] = times.least;
  state.counters["most_s"] = times.most;
  state.counters["most_wall_s"] = times.mostWall;
  static char text[160];
  if (!times.stopped) {
    state.SkipWithError("the loop was not stopped by the budget");
  } else if (times.least < kFloor || times.most > kCeiling) {
    std::snprintf(text, sizeof text, "stopped after %.3f to %.3f s, outside the band of %.1f to %.1f s", times.least,
                  times.most, kFloor, kCeiling);
    state.SkipWithError(text);
  }
}

}  // namespace budgetband
