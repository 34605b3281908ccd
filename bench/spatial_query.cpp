// Spatial lists against a brute-force test of every pair: 500 bounding
// spheres that each move a little every frame, as entities do. One frame is
// 500 moves and 500 neighbour queries; the brute force moves the same node
// records and tests every pair once with the list's own touch test, telling
// both ends through the same callback. Both find the same neighbours: checked
// over every frame of motion before the first figure. Also the cost of one
// call of each swept test.
//
// The world: a level with 500 entities (bounding spheres of radius 0.5 to 2,
// a unit being a metre) on its ground, spread evenly over a square:
//   200 x 200   crowded, one entity per 80 m^2: about 16 others inside a
//               query's x window, a node touches 0.26 others on average;
//   500 x 500   one entity per 500 m^2: about 6.5 inside the x window, a
//               node touches 0.03 others on average;
//   1000 x 1000 open, one entity per 2000 m^2: about 3 inside the x window,
//               a node touches 0.004 others on average.
// Each entity moves up to 0.25 along x and y per frame (15 m/s at 60 Hz).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "standalone.h"
#include "world/collision/spatial.h"
#include "world/collision/sweep.h"

namespace {

constexpr int kNodes = 500;
constexpr int kSteps = 64;  // frames of precomputed motion, repeated

void startMemory() {
  static bool started = false;
  if (started) return;
  started = true;
  standalone::startMemory(PF_allocRoot, 16u << 20);
}

struct Scene {
  std::vector<VEC3> start;
  std::vector<float> radius;
  std::vector<VEC3> step;  // kSteps x kNodes small offsets that sum to zero
  explicit Scene(float side) {
    std::mt19937 rng(500);
    std::uniform_real_distribution<float> where(0, side), size(0.5f, 2.0f), move(-0.25f, 0.25f);
    for (int i = 0; i < kNodes; ++i) {
      start.push_back({where(rng), where(rng), 0});
      radius.push_back(size(rng));
    }
    // Half the frames go one way and the other half come back, so the
    // crowd keeps its density however long the benchmark runs.
    step.resize(kSteps * kNodes);
    for (int f = 0; f < kSteps / 2; ++f)
      for (int i = 0; i < kNodes; ++i) {
        const VEC3 d = {move(rng), move(rng), 0};
        step[f * kNodes + i] = d;
        step[(kSteps - 1 - f) * kNodes + i] = {-d.x, -d.y, 0};
      }
  }
  const VEC3* frame(int f) const { return &step[(f % kSteps) * kNodes]; }
};

constexpr int64_t kSides[] = {200, 500, 1000};

const Scene& scene(int64_t side) {
  static Scene scenes[] = {Scene(kSides[0]), Scene(kSides[1]), Scene(kSides[2])};
  for (int i = 0; i < 3; ++i)
    if (kSides[i] == side) return scenes[i];
  return scenes[0];
}

VEC3 moved(const SpatialNode& n, const VEC3& d) {
  return {n.position.x + d.x, n.position.y + d.y, n.position.z + d.z};
}

// One frame of the list: every node moved, then every node queried.
void listFrame(SpatialList* list, std::vector<SpatialNode>& nodes, const VEC3* d, SpatialCallback callback,
               void* user) {
  for (int i = 0; i < kNodes; ++i) {
    const VEC3 p = moved(nodes[i], d[i]);
    COLL_spatialMove(list, &nodes[i], &p);
  }
  for (int i = 0; i < kNodes; ++i) COLL_spatialQueryNode(list, &nodes[i], 0, callback, user);
}

// One frame of the brute force: every node moved, then every pair tested
// once with the list's exact test (the squared distance strictly below the
// squared sum of the radii), both ends told.
void bruteForceFrame(std::vector<SpatialNode>& nodes, const VEC3* d, SpatialCallback callback, void* user) {
  for (int i = 0; i < kNodes; ++i) nodes[i].position = moved(nodes[i], d[i]);
  for (int i = 0; i < kNodes; ++i) {
    SpatialNode& a = nodes[i];
    for (int j = i + 1; j < kNodes; ++j) {
      SpatialNode& b = nodes[j];
      const float dx = b.position.x - a.position.x, dy = b.position.y - a.position.y,
                  dz = b.position.z - a.position.z, touch = a.radius + b.radius;
      if (dx * dx + dy * dy + dz * dz < touch * touch) {
        callback(&b, &a, user);
        callback(&a, &b, user);
      }
    }
  }
}

int countTouch(SpatialNode*, SpatialNode*, void* user) {
  ++*static_cast<int64_t*>(user);
  return 0;
}

// Nodes placed at the scene's start: in the list when one is given.
std::vector<SpatialNode> placeNodes(const Scene& s, SpatialList* list) {
  std::vector<SpatialNode> nodes(kNodes);
  for (int i = 0; i < kNodes; ++i) {
    if (list) {
      COLL_spatialInsert(list, s.radius[i], &s.start[i], &nodes[i]);
    } else {
      nodes[i].position = s.start[i];
      nodes[i].radius = s.radius[i];
    }
  }
  return nodes;
}

// Every frame of motion through both, comparing the (query, found) pairs.
bool sameNeighbours(const Scene& s) {
  struct Found {
    const SpatialNode* base;
    std::vector<std::pair<int, int>> pairs;
    static int add(SpatialNode* found, SpatialNode* query, void* user) {
      Found* f = static_cast<Found*>(user);
      f->pairs.emplace_back(static_cast<int>(query - f->base), static_cast<int>(found - f->base));
      return 0;
    }
  };
  SpatialList* list = COLL_spatialCreate();
  std::vector<SpatialNode> listed = placeNodes(s, list), loose = placeNodes(s, nullptr);
  bool same = true;
  for (int f = 0; f < kSteps && same; ++f) {
    Found byList = {listed.data(), {}}, byPairs = {loose.data(), {}};
    listFrame(list, listed, s.frame(f), Found::add, &byList);
    bruteForceFrame(loose, s.frame(f), Found::add, &byPairs);
    std::sort(byList.pairs.begin(), byList.pairs.end());
    std::sort(byPairs.pairs.begin(), byPairs.pairs.end());
    same = byList.pairs == byPairs.pairs;
  }
  COLL_spatialFree(list);
  return same;
}

bool checkNeighbours(benchmark::State& state, const Scene& s) {
  static bool checked[3] = {false, false, false};
  bool& done = checked[&s - &scene(kSides[0])];
  if (done) return true;
  if (!sameNeighbours(s)) {
    state.SkipWithError("the list and the brute force found different neighbours");
    return false;
  }
  done = true;
  return true;
}

void BM_spatialMoveAndQuery(benchmark::State& state) {
  startMemory();
  const Scene& s = scene(state.range(0));
  if (!checkNeighbours(state, s)) return;
  SpatialList* list = COLL_spatialCreate();
  std::vector<SpatialNode> nodes = placeNodes(s, list);
  SpatialCallback callback = countTouch;
  int64_t touches = 0;
  int frame = 0;
  for (auto _ : state) listFrame(list, nodes, s.frame(frame++), callback, &touches);
  state.counters["touches/frame"] = static_cast<double>(touches) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kNodes);
  COLL_spatialFree(list);
}

void BM_bruteForce(benchmark::State& state) {
  startMemory();
  const Scene& s = scene(state.range(0));
  if (!checkNeighbours(state, s)) return;
  std::vector<SpatialNode> nodes = placeNodes(s, nullptr);
  // Called through a pointer, as the list calls it.
  SpatialCallback callback = countTouch;
  benchmark::DoNotOptimize(callback);
  int64_t touches = 0;
  int frame = 0;
  for (auto _ : state) {
    bruteForceFrame(nodes, s.frame(frame++), callback, &touches);
    benchmark::ClobberMemory();
  }
  state.counters["touches/frame"] = static_cast<double>(touches) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kNodes);
}

// ---- Swept tests, one call each over varied inputs -------------------------

constexpr int kInputs = 256;

struct SweepInputs {
  std::vector<CollVolume> segments, spheresA, endsA;
  std::vector<VEC3> velocities;
  SweepInputs() {
    std::mt19937 rng(35);
    std::uniform_real_distribution<float> at(-3, 3);
    for (int i = 0; i < kInputs; ++i) {
      CollVolume seg = {};
      COLL_volumeInit(&seg, COLL_SEGMENT);
      seg.pos = {at(rng), at(rng), at(rng)};
      seg.end = {at(rng), at(rng), at(rng)};
      segments.push_back(seg);
      CollVolume a = {};
      COLL_volumeInit(&a, COLL_SPHERE);
      a.pos = seg.pos;
      a.dims.x = 0.5f;
      spheresA.push_back(a);
      a.pos = seg.end;
      endsA.push_back(a);
      velocities.push_back({at(rng) * 10, at(rng) * 10, at(rng) * 10});
    }
  }
};

const SweepInputs& inputs() {
  static SweepInputs in;
  return in;
}

template <typename F>
void perCall(benchmark::State& state, F call) {
  SweepResult r;
  int i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    call(i, &r);
    hits += r.count;
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (kInputs - 1);
  }
  state.counters["contacts/call"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

MTX placement() {
  MTX r, t, m;
  MTX_rotationXYZ(0.3f, 0.2f, 0.7f, &r);
  MTX_translation(0.5f, -0.25f, 0.1f, &t);
  MTX_multiply(&r, &t, &m);
  return m;
}

void BM_sweepSegmentSphere(benchmark::State& state) {
  const SweepInputs& in = inputs();
  MTX m = placement();
  CollVolume s = {};
  COLL_volumeInit(&s, COLL_SPHERE);
  s.dims.x = 1.5f;
  s.matrix = &m;
  perCall(state, [&](int i, SweepResult* r) { COLL_sweepSegmentSphere(&in.segments[i], &s, r); });
}

void BM_sweepSegmentCylinder(benchmark::State& state) {
  const SweepInputs& in = inputs();
  MTX m = placement();
  CollVolume c = {};
  COLL_volumeInit(&c, COLL_CYLINDER);
  c.dims = {3, 1.5f, 0};
  c.matrix = &m;
  perCall(state, [&](int i, SweepResult* r) { COLL_sweepSegmentCylinder(&in.segments[i], &c, r); });
}

void BM_sweepSegmentBox(benchmark::State& state) {
  const SweepInputs& in = inputs();
  MTX m = placement();
  CollVolume b = {};
  COLL_volumeInit(&b, COLL_OBOX);
  b.ext = {1.5f, 1, 3};
  b.matrix = &m;
  perCall(state, [&](int i, SweepResult* r) { COLL_sweepSegmentBox(&in.segments[i], &b, r); });
}

void BM_sweepSpheres(benchmark::State& state) {
  const SweepInputs& in = inputs();
  perCall(state, [&](int i, SweepResult* r) {
    const int j = (i + 97) & (kInputs - 1);
    COLL_sweepSpheres(&in.spheresA[i], &in.endsA[i], &in.spheresA[j], &in.endsA[j], r);
  });
}

void BM_boxBoxSweep(benchmark::State& state) {
  const SweepInputs& in = inputs();
  MTX m = placement();
  CollVolume a = {}, b = {};
  COLL_volumeInit(&a, COLL_OBOX);
  COLL_volumeInit(&b, COLL_OBOX);
  a.ext = {0.5f, 0.5f, 2};
  b.ext = {0.3f, 0.3f, 1};
  b.matrix = &m;
  int i = 0;
  int64_t touching = 0;
  for (auto _ : state) {
    b.pos = in.segments[i].pos;
    touching += COLL_boxBoxSweep(1.0f / 30, &a, &in.velocities[i], &b, &in.velocities[(i + 1) & (kInputs - 1)]);
    i = (i + 1) & (kInputs - 1);
  }
  benchmark::DoNotOptimize(touching);
}

}  // namespace

// Argument: the side of the square the nodes are spread over.
BENCHMARK(BM_spatialMoveAndQuery)->Unit(benchmark::kMicrosecond)->Arg(200)->Arg(500)->Arg(1000);
BENCHMARK(BM_bruteForce)->Unit(benchmark::kMicrosecond)->Arg(200)->Arg(500)->Arg(1000);
BENCHMARK(BM_sweepSegmentSphere);
BENCHMARK(BM_sweepSegmentCylinder);
BENCHMARK(BM_sweepSegmentBox);
BENCHMARK(BM_sweepSpheres);
BENCHMARK(BM_boxBoxSweep);
