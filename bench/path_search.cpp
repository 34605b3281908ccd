// Route planning on a 50 x 50 grid network (2,500 nodes one apart in 25
// regions of 10 x 10, 20% of the nodes blocked): PATH_routeTo between random
// pairs of nodes at least 40 apart, against the same routes searched flat
// over the nodes alone. Each route starts fresh on its start node, as a mover
// put down on a node does. The counters give the median time of one route.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "shell/file/file.h"
#include "standalone.h"
#include "streamfile.h"
#include "wnd_writer.h"
#include "world/collision/pool.h"
#include "world/path/network.h"
#include "world/path/nodes.h"
#include "world/path/route.h"
#include "world/path/search.h"

namespace {

constexpr int kSide = 50;
constexpr int kRoutes = 256;

struct Setup {
  PathNetwork* net = nullptr;
  std::vector<std::pair<int32_t, int32_t>> routes;  // start, target
};

Setup& setup() {
  static Setup s;
  if (s.net) return s;
  standalone::startFilesInTempFolder("ember-bench-path", 16u << 20);
  PATH_init();

  WndNetwork w = WND_gridNetwork(kSide, kSide, 1.0f, 10, 4.0f);
  std::vector<bool> representative(w.nodes.size(), false);
  for (const WndRecord& r : w.regions) representative[r.index] = true;
  std::mt19937 rng(2500);
  std::vector<int32_t> open;
  for (size_t i = 0; i < w.nodes.size(); ++i) open.push_back(static_cast<int32_t>(i));
  std::shuffle(open.begin(), open.end(), rng);
  // 500 blocked nodes, none of them a region's representative.
  int blocked = 0;
  std::vector<int32_t> free;
  for (int32_t i : open) {
    if (blocked < kSide * kSide / 5 && !representative[i]) {
      w.nodes[i].block = 1.0f;
      ++blocked;
    } else {
      free.push_back(i);
    }
  }
  if (!TOOLS_writeFile("grid.wnd", WND_build(w))) std::abort();
  s.net = PATH_load("grid");
  if (!s.net) std::abort();
  std::uniform_int_distribution<size_t> pick(0, free.size() - 1);
  while (s.routes.size() < kRoutes) {
    const int32_t a = free[pick(rng)], b = free[pick(rng)];
    if (std::abs(a % kSide - b % kSide) + std::abs(a / kSide - b / kSide) >= 40) s.routes.push_back({a, b});
  }
  return s;
}

// Runs `route` (start, target) -> 1 when it failed over the routes in turn,
// timing each call; the median and the failures become counters.
template <typename Route>
void timeRoutes(benchmark::State& state, const Setup& s, Route route) {
  std::vector<double> times;
  size_t i = 0;
  int64_t failed = 0;
  for (auto _ : state) {
    const auto& r = s.routes[i++ % s.routes.size()];
    const auto t0 = std::chrono::steady_clock::now();
    failed += route(r.first, r.second);
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  state.counters["median_us"] = times.empty() ? 0.0 : times[times.size() / 2];
  state.counters["failed"] = static_cast<double>(failed);
}

void BM_RouteTo(benchmark::State& state) {
  Setup& s = setup();
  PathRoute route;
  PATH_routeReset(&route);
  route.flags = 0;
  route.moverSize = 0.5f;
  PATH_routeInit(s.net, &route, 0);
  timeRoutes(state, s, [&](int32_t start, int32_t target) {
    PATH_routeSetNode(s.net, &route, start);
    PATH_routeTo(s.net, &route, target);
    return (route.flags & PATH_ROUTE_STATE) == PATH_ROUTE_FAILED ? 1 : 0;
  });
  PATH_routeFree(s.net, &route);
}
BENCHMARK(BM_RouteTo);

void BM_FlatSearch(benchmark::State& state) {
  Setup& s = setup();
  PathSearch search = {0.5f, -1, POOL_listCreate(g_pathPools.listRecords, g_pathPools.listNodes, 2),
                       POOL_listCreate(g_pathPools.listRecords, g_pathPools.listNodes, 2)};
  timeRoutes(state, s, [&](int32_t start, int32_t target) {
    return PATH_search(s.net->nodes, s.net->nodeCount, nullptr, &search, target, start, 0.5f) < 0.0f ? 1 : 0;
  });
  POOL_listDestroy(search.open);
  POOL_listDestroy(search.path);
}
BENCHMARK(BM_FlatSearch);

}  // namespace
