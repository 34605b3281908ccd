// The console report of a benchmark program that compares pairs run side by
// side: it keeps each benchmark's adjusted real time per iteration, and
// printRatios prints "ratio A / B" for every pair that ran.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatios(const std::vector<std::pair<const char*, const char*>>& pairs) const {
    for (const auto& p : pairs) {
      const auto a = times.find(p.first), b = times.find(p.second);
      if (a != times.end() && b != times.end() && b->second > 0)
        std::printf("ratio %s / %s: %.1f\n", p.first, p.second, a->second / b->second);
    }
  }
  std::map<std::string, double> times;
};
