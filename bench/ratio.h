// The console report of a benchmark program that compares pairs run side by
// side: it keeps each benchmark's adjusted real time per iteration and its
// counters, and printRatios prints "ratio A / B" for every pair that ran, of
// their times or, given a counter's name, of that counter.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration) {
        times[r.benchmark_name()] = r.GetAdjustedRealTime();
        for (const auto &c : r.counters)
          counters[r.benchmark_name()][c.first] = c.second.value;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  void
  printRatios(const std::vector<std::pair<const char *, const char *>> &pairs,
              const char *counter = nullptr) const {
    for (const auto &p : pairs) {
      double a = 0, b = 0;
      if (!value(p.first, counter, &a) || !value(p.second, counter, &b) ||
          b <= 0)
        continue;
      if (counter)
        std::printf("ratio %s / %s (%s): %.2f\n", p.first, p.second, counter,
                    a / b);
      else
        std::printf("ratio %s / %s: %.1f\n", p.first, p.second, a / b);
    }
  }
  std::map<std::string, double> times;
  std::map<std::string, std::map<std::string, double>> counters;

private:
  bool value(const std::string &name, const char *counter, double *out) const {
    if (!counter) {
      const auto t = times.find(name);
      if (t == times.end())
        return false;
      *out = t->second;
      return true;
    }
    const auto run = counters.find(name);
    if (run == counters.end())
      return false;
    const auto c = run->second.find(counter);
    if (c == run->second.end())
      return false;
    *out = c->second;
    return true;
  }
};
