// Loading a particle library of 128 groups of 4 systems, each with a shape,
// a sprite with its six curves and 16 frames, an emission curve and a force,
// against reading the same file whole with FILE_load in the same run: the
// loader should cost at most three times the plain read.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fx/particles/library.h"
#include "fx/particles/maths.h"
#include "fx/particles/memory.h"
#include "headless_device.h"
#include "psy_writer.h"
#include "shell/core/memory.h"
#include "shell/file/env.h"
#include "shell/file/file.h"
#include "standalone.h"
#include "streamfile.h"
#include "wim_writer.h"

namespace {

constexpr uint32_t kParticleBytes = 64u << 20;

// Spaces the points evenly over 0 to 1 while the second value falls by 0.1 a point: four points
// sit at 0, 1/3, 2/3 and 1 with 1.0, 0.9, 0.8 and 0.7. It needs at least two points, as one would
// divide zero by zero.
PsyCurve curve(uint32_t type, int32_t points) {
  PsyCurve c;
  c.type = type;
  c.rangeEnd = 1.0f;
  for (int32_t k = 0; k < points; ++k)
    c.points.push_back({static_cast<float>(k) / static_cast<float>(points - 1), 1.0f - 0.1f * k, 0.5f, k});
  return c;
}

PsyLibrary benchLibrary() {
  PsyLibrary lib;
  lib.name = "bench";
  const uint32_t shapes[] = {1, 2, 3, 4, 5, 6, 7, 9, 10};
  for (int g = 0; g < 128; ++g) {
    PsyGroup group;
    group.name = "group" + std::to_string(g);
    for (int s = 0; s < 4; ++s) {
      PsySystem sys;
      sys.name = "system" + std::to_string(s);
      sys.count = 50;
      PsyShape shape;
      // The index runs on across the groups, so the nine types take turns over all 512 systems:
      // group 2, system 1 gives 9 % 9 = 0 and starts the list again.
      shape.type = shapes[(g * 4 + s) % 9];
      shape.points.assign(8, {1, 2, 3});
      shape.pointCount = 8;
      sys.shape = shape;
      PsySprite sp;
      sp.texture = "spark";
      sp.size = sp.scale = curve(2, 4);
      sp.red = sp.green = sp.blue = sp.alpha = curve(0, 3);
      sp.frames.resize(16);
      PsyRender r;
      r.sprite = sp;
      sys.render = r;
      sys.emission = curve(0, 4);
      PsyForce f;
      f.type = static_cast<uint32_t>(s);
      f.segments = 4;
      sys.force = f;
      group.systems.push_back(sys);
    }
    lib.groups.push_back(group);
  }
  return lib;
}

struct Rig {
  std::string dir;
  std::string file;
  size_t bytes = 0;

  Rig() {
    standalone::startFilesInTempFolder("ember-bench-psy", 256u << 20);
    standalone::startHeadlessRenderer(64u << 20);
    dir = std::filesystem::current_path().string();
    ENV_set("HX", dir.c_str());
    ENV_set("RENDER", dir.c_str());
    WIM_writeBaseTextures(dir);
    std::filesystem::create_directories(dir + "/Textures");
    WimDesc spark;
    spark.width = spark.height = 8;
    spark.images.push_back(WIM_solid(spark, 0xffffffffu));
    TOOLS_writeFile((dir + "/Textures/spark.wim").c_str(), WIM_write(spark));
    const std::vector<uint8_t> psy = PSY_build(benchLibrary());
    bytes = psy.size();
    file = dir + "/bench.psy";
    if (!TOOLS_writeFile(file.c_str(), psy)) std::abort();
    if (PART_memInit(kParticleBytes) != kParticleBytes) std::abort();
    PART_initTables();
    // The timed load passes the bare name bench.psy, so the folder it was written to is set here,
    // with its closing slash.
    PART_setBasePath((dir + "/").c_str());
  }
};

// Built on the first call and shared by both benchmarks, which call this before their loops, so
// the set-up stays out of the timing.
Rig& rig() {
  static Rig r;
  return r;
}

void BM_PsyLoadLibrary(benchmark::State& state) {
  Rig& r = rig();
  int32_t groups = 0;
  for (auto _ : state) {
    // Gives back the library of the iteration before, so that loads don't pile up in the fixed 64
    // MB; the freeing is part of the timed work.
    PART_memFreeAll();
    PartGroup* head = PART_loadLibrary("bench.psy");
    if (!head) std::abort();
    benchmark::DoNotOptimize(head);
    // Counted afresh each time, so the counter shows one library's 128 groups and not a sum over
    // the iterations.
    groups = 0;
    for (PartGroup* g = head; g; g = g->next) ++groups;
  }
  state.counters["groups"] = groups;
  state.counters["bytes"] = static_cast<double>(r.bytes);
}
BENCHMARK(BM_PsyLoadLibrary)->Unit(benchmark::kMicrosecond);

// The reference: the same file read whole.
void BM_PsyFileLoadReference(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) {
    void* block = FILE_load(r.file.c_str(), 0);
    if (!block) std::abort();
    benchmark::DoNotOptimize(block);
    // Freed within the iteration, so the reference pays for releasing its block too.
    MEM_free(block);
  }
  state.counters["bytes"] = static_cast<double>(r.bytes);
}
BENCHMARK(BM_PsyFileLoadReference)->Unit(benchmark::kMicrosecond);

}  // namespace
