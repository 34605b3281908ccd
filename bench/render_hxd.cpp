// Loading a writer-built model file of 40 objects x 4 batches x 2,000
// vertices through the resource database on the headless device:
// synchronously (bytes per second, beside the reference of reading the same
// file's bytes alone) and step by step as the frame sync pumps it (the
// longest single step, in milliseconds, as a counter).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "hxd_writer.h"
#include "platform/thread.h"
#include "render/resources/database.h"
#include "render/resources/stream.h"
#include "render/resources/texture.h"
#include "shell/core/memory.h"
#include "shell/file/env.h"
#include "headless_device.h"
#include "standalone.h"
#include "wim_writer.h"

namespace {

struct Rig {
  std::string dir;
  std::string name;
  uint32_t bytes = 0;

  Rig() {
    dir = standalone::startFilesIn("/tmp/ember-bench-hxd-XXXXXX", 512u << 20);
    if (dir.empty()) std::abort();
    standalone::startHeadlessRenderer(256u << 20);
    ENV_set("HX", dir.c_str());
    ENV_set("RENDER", dir.c_str());
    WIM_writeBaseTextures(dir);

    WimDesc t;
    t.width = t.height = 64;
    t.images.push_back(WIM_pattern(t, 3));
    write("bark.wim", WIM_write(t));
    HxdDesc d;
    d.textures = {"bark"};
    d.materials = {HXD_simpleMaterial("bark", 0)};
    d.objectsPresent = true;
    for (int o = 0; o < 40; ++o) {
      HxdObject obj;
      obj.name = "part" + std::to_string(o);
      std::vector<HxdBatch> level;
      for (int b = 0; b < 4; ++b) level.push_back(HXD_triangleBatch("bark", 2000, 1000));
      obj.levels = {level};
      d.objects.push_back(obj);
    }
    const std::vector<uint8_t> file = HXD_write(d);
    // Size of the model file alone, without the texture; all three benchmarks base their byte rate
    // on it, so the rates compare directly.
    bytes = static_cast<uint32_t>(file.size());
    write("model.hxd", file);
    // Kept without the extension, as the database calls are given it; the plain read adds .hxd
    // itself.
    name = dir + "/model";
  }
  void write(const char* file, const std::vector<uint8_t>& data) {
    FILE* f = std::fopen((dir + "/" + file).c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  // Back to an empty database.
  void reset() {
    // The models go first, then the textures, and only then is the database shut down and started
    // again, so that the next load does its full work instead of finding the model already there.
    HXD_releaseAll();
    hx_texturesFreeAll();
    DB_shutdown();
    DB_init();
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

void BM_ReadHxdBytes(benchmark::State& state) {
  Rig& r = rig();
  const std::string file = r.name + ".hxd";
  for (auto _ : state) {
    void* data = FILE_load(file.c_str(), 0);
    benchmark::DoNotOptimize(data);
    MEM_free(data);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * r.bytes);
}

void BM_LoadHxdSync(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) {
    if (DB_loadHxd(r.name.c_str(), 1) != 1) std::abort();
    // Emptying the database is needed between loads but is not loading, so the clock stands still
    // for it.
    state.PauseTiming();
    r.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * r.bytes);
}

void BM_LoadHxdAsyncSteps(benchmark::State& state) {
  Rig& r = rig();
  double longest = 0;
  int32_t longestStep = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    int32_t id = -1;
    DB_loadHxdAsync(r.name.c_str(), 1, &id, nullptr, nullptr);
    for (;;) {
      // Looked up anew on each turn, so no entry pointer is held across a pump. The loop ends once
      // the entry is complete or is no longer found.
      const HXDInfo* e = DB_findHxd(r.name.c_str());
      if (!e || e->complete) break;
      // Read before the pump, which may move the entry on, so that the time is charged to the step
      // that was run.
      const int32_t step = e->step;
      // Polled ahead of the inner clock: stream work counts towards the iteration's time but not
      // towards the longest step.
      HX_streamPoll();
      const auto t0 = std::chrono::steady_clock::now();
      DB_hxdAsyncPump();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      // Kept over all iterations, not per load; on a tie the earlier step stays.
      if (ms > longest) longest = ms, longestStep = step;
      steps++;
    }
    state.PauseTiming();
    r.reset();
    state.ResumeTiming();
  }
  state.counters["longest_step_ms"] = longest;
  state.counters["longest_step"] = longestStep;
  // Averaged by the benchmark library: 600 pumps over 20 iterations show as 30, while the longest
  // step is a single value for the run.
  state.counters["pump_calls"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * r.bytes);
}

}  // namespace

BENCHMARK(BM_ReadHxdBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadHxdSync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadHxdAsyncSteps)->Unit(benchmark::kMillisecond);
