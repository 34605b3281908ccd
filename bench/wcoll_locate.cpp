// Locating movers on a world collision mesh of 20,000 triangles (a 100 x 100
// grid of unit squares on a gently tilted plane): 100 movers walk 0.1 units
// a frame in their own directions, turning back at the rim. Each frame every
// mover is located with WCOLL_locate from the face it stood on, against the
// same movers located by a full search over all faces every frame. One
// benchmark iteration is one frame of all 100 movers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "shell/file/file.h"
#include "standalone.h"
#include "streamfile.h"
#include "wcd_writer.h"
#include "world/collision/wcoll.h"

namespace {

constexpr int kSide = 100;
constexpr int kMovers = 100;
constexpr float kStep = 0.1f;

struct Mover {
  VEC3 pos;
  float dx, dy;
  WorldCollideState state;
};

struct Setup {
  WcollMesh* mesh = nullptr;
};

Setup& setup() {
  static Setup s;
  if (s.mesh) return s;
  standalone::startFilesInTempFolder("ember-bench-wcoll", 64u << 20);
  const WcdMesh grid = WCD_gridMesh(kSide, kSide, 1.0f, 0.0f, 0.05f, 0.02f);
  if (!TOOLS_writeFile("level.wcd", WCD_build(grid))) std::abort();
  s.mesh = WCOLL_load("level");
  if (!s.mesh || s.mesh->faceCount != 2 * kSide * kSide) std::abort();
  return s;
}

std::vector<Mover> makeMovers() {
  std::mt19937 rng(100);
  std::uniform_real_distribution<float> where(1.0f, kSide - 1.0f);
  std::uniform_real_distribution<float> heading(0.0f, 6.2831853f);
  std::vector<Mover> movers(kMovers);
  for (Mover& m : movers) {
    m.pos = VEC3{where(rng), where(rng), 0.0f};
    const float a = heading(rng);
    m.dx = std::cos(a) * kStep;
    m.dy = std::sin(a) * kStep;
    std::memset(&m.state, 0, sizeof m.state);
  }
  return movers;
}

void advance(Mover* m) {
  if (m->pos.x + m->dx < 0.5f || m->pos.x + m->dx > kSide - 0.5f) m->dx = -m->dx;
  if (m->pos.y + m->dy < 0.5f || m->pos.y + m->dy > kSide - 0.5f) m->dy = -m->dy;
  m->pos.x += m->dx;
  m->pos.y += m->dy;
}

// Seconds per located mover.
void perMover(benchmark::State& st) {
  st.counters["per_mover"] = benchmark::Counter(static_cast<double>(st.iterations()) * kMovers,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CachedWalk(benchmark::State& st) {
  WcollMesh* mesh = setup().mesh;
  std::vector<Mover> movers = makeMovers();
  for (Mover& m : movers) WCOLL_locate(mesh, &m.state, &m.state.result, &m.pos);
  for (auto _ : st) {
    for (Mover& m : movers) {
      advance(&m);
      benchmark::DoNotOptimize(WCOLL_locate(mesh, &m.state, &m.state.result, &m.pos));
    }
  }
  for (const Mover& m : movers)
    if (!m.state.face) st.SkipWithError("a mover lost its face");
  perMover(st);
}

void BM_FullSearchEveryFrame(benchmark::State& st) {
  WcollMesh* mesh = setup().mesh;
  std::vector<Mover> movers = makeMovers();
  for (auto _ : st) {
    for (Mover& m : movers) {
      advance(&m);
      m.state.face = nullptr;  // forgets its face: a full search
      benchmark::DoNotOptimize(WCOLL_locate(mesh, &m.state, &m.state.result, &m.pos));
    }
  }
  perMover(st);
}

BENCHMARK(BM_CachedWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullSearchEveryFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
