// One frame of character collision: 30 characters milling in a crowd on a
// 5,000-triangle mesh, each walking round the crowd's centre (half of them
// each way) and pulled back when it strays more than 4 units from it.
// Timed: the frame list, the resolve of GAMENT_interaction and
// ECOLL_worldUpdate for all of them. The volume update of the same
// characters, which every frame makes anyway, is timed apart as a reference.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/combat/contact.h"
#include "walker_rig.h"

namespace {

constexpr int kCharacters = 30;

struct Rig {
  std::string dir;
  std::vector<EntityRec*> records;  // the characters' records
  alignas(16) unsigned char location[sizeof(LocationBlock)] = {};
  EcollLevel level = {};

  Rig() {
    auto* loc = reinterpret_cast<LocationBlock*>(location);
    dir = benchrig::startCrowdGround("/tmp/ember-bench-ecoll-XXXXXX", loc, &level);
    benchrig::writeWalker(dir);
    for (int i = 0; i < kCharacters; ++i)
      records.push_back(benchrig::spawnCrowdMember(dir, loc, i, i % 3 ? 2 : 1)->rec);
  }
};

Rig& rig() {
  static Rig r;  // once: the root block is never given back
  return r;
}

void BM_CollisionFrame(benchmark::State& state) {
  Rig& r = rig();
  double passes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    benchrig::walkCrowd(r.records);
    state.ResumeTiming();
    benchrig::collideFrame(r.records);
    passes += ECOLL_lastPassCount();
  }
  state.counters["passes/frame"] = benchmark::Counter(passes / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CollisionFrame)->Unit(benchmark::kMicrosecond);

// Reference: the volume update of the same 30 characters.
void BM_VolumeUpdate(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state)
    for (EntityRec* e : r.records) ECOLL_updateVolumes(e);
}
BENCHMARK(BM_VolumeUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
