// The per-frame upkeep of an entity list of 1,000 entities, each frame with
// 10% of them re-prioritised and 5% killed (their objects collected between
// frames) and made again through ET_NEW; and the cost of one ET_NEW.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "script/core/script.h"
#include "script_rig.h"
#include "script/lua4/luamem.h"
#include "shell/core/rand.h"
#include "shell/msg/msg.h"
#include "script_rig.h"
#include "standalone.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

// Both benchmarks work on one World, built once, whose entities are made by name through ET_NEW.
// An entity is killed by clearing ENTITY_LIVE and running ENTITY_updateList, and only then is its
// name made again. Garbage is collected while the timer is paused.
constexpr int kEntities = 1000;

struct World {
  MemSizeClass rows[LUAMEM_GAME_CLASS_COUNT];
  EntityList* list = nullptr;
  std::vector<std::string> names;
  World() {
    standalone::startMemory(PF_allocRoot, 32u << 20);
    msg_clear();
    MSG_init();
    benchscript::start(rows);
    ENTITY_init(64);
    list = ENTITY_newList(kEntities, 256, sizeof(EntityRec) + 64, "EntityClass", 0);
    for (int i = 0; i < kEntities; ++i) {
      names.push_back("bench" + std::to_string(i));
      MSG_send(ET_NEW, names.back().c_str(), "EntityClass", static_cast<const char*>(nullptr));
    }
    // A fixed seed gives each run the same sequence of draws.
    RAND_seed(1234);
  }
};

World& world() {
  static World w;  // once: the root block is never given back
  return w;
}

// Walks the links from the head, so it is called only while timing is paused. An n past the end
// gives the last entity: with 950 in the list, 980 gives number 949. Only an empty list gives
// null.
EntityRec* nth(EntityList* list, uint32_t n) {
  EntityRec* e = list->first;
  while (n-- && e && e->next) e = e->next;
  return e;
}

void BM_EntityUpkeep(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kEntities / 10; ++i)
      ENTITY_setPriority(nth(w.list, RAND_next() % kEntities), static_cast<int32_t>(RAND_next() % 2000));
    std::vector<std::string> killed;
    for (int i = 0; i < kEntities / 20; ++i) {
      EntityRec* e = nth(w.list, RAND_next() % kEntities);
      // The same entity can be drawn twice; skipping a dead one keeps its name from being listed
      // and made again twice. So at most 50 die per frame.
      if (!(e->flags & ENTITY_LIVE)) continue;
      e->flags &= ~ENTITY_LIVE;
      // The name is copied now, as the record is not to be relied on after the update.
      killed.push_back(e->name);
    }
    state.ResumeTiming();
    ENTITY_updateList(w.list);
    state.PauseTiming();
    for (const std::string& n : killed)
      MSG_send(ET_NEW, n.c_str(), "EntityClass", static_cast<const char*>(nullptr));
    SCRIPT_checkGarbage();
    SCRIPT_collectGarbage();
    state.ResumeTiming();
  }
  // Counted after the last frame's entities were made again, so it shows whether the population
  // held.
  int live = 0;
  for (EntityRec* e = w.list->first; e; e = e->next) live += (e->flags & ENTITY_LIVE) ? 1 : 0;
  state.counters["live"] = live;
}
BENCHMARK(BM_EntityUpkeep)->Unit(benchmark::kMicrosecond);

void BM_EntityNew(benchmark::State& state) {
  World& w = world();
  int i = 0;
  for (auto _ : state) {
    // Names cycle through 64, and each entity is killed before its name returns. Building the
    // string is part of the timed work.
    std::string name = "made" + std::to_string(i++ % 64);
    MSG_send(ET_NEW, name.c_str(), "EntityClass", static_cast<const char*>(nullptr));
    state.PauseTiming();
    EntityRec* e = ENTITY_findGlobal(name.c_str());
    if (e) e->flags &= ~ENTITY_LIVE;
    ENTITY_updateList(w.list);
    // i has already been advanced, so this runs after made63, once per full cycle of names.
    if (i % 64 == 0) {
      SCRIPT_checkGarbage();
      SCRIPT_collectGarbage();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EntityNew)->Unit(benchmark::kMicrosecond);

}  // namespace
