// Triggers in a frame: 300 trigger helpers (100 boxes, 100 spheres, 100
// planes; every other one a switch) laid over the ground where 30 characters
// mill round a centre on a 5,000-triangle mesh. Timed: each character's
// trigger contacts (ECOLL_triggerContacts) and the location's frame message
// that ends the contacts no longer seen (the leave watches). The reference,
// in the same run: the entity collision pass of the same 30 characters with
// the triggers taken out of the spatial list. Target: a ratio of at most 1.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "level/helpers/helper.h"
#include "ratio.h"
#include "script/lua4/luamem.h"
#include "script/se/system.h"
#include "script_rig.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "walker_rig.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/entity/entityscript.h"
#include "world/loc/location.h"

namespace {

constexpr int kCharacters = 30;
constexpr int kTriggers = 300;
constexpr int kTriggerColumns = 20;
constexpr float kTriggerSpacing = 0.75f;
const char kFrameMessage[] = "benchTriggerFrame";

int countSend(MsgHandle, MsgHandlerHandle, MsgWord*);
int64_t g_sends = 0;

struct Rig {
  std::string dir;
  MemSizeClass rows[LUAMEM_GAME_CLASS_COUNT];
  std::vector<EntityRec*> records;
  std::vector<EntityRec*> triggers;
  alignas(16) unsigned char location[sizeof(LocationBlock)] = {};
  EcollLevel level = {};

  Rig() {
    auto* loc = reinterpret_cast<LocationBlock*>(location);
    dir = benchrig::startCrowdGround("/tmp/ember-bench-triggers-XXXXXX", loc, &level);
    std::snprintf(loc->frameSyncMsg, sizeof loc->frameSyncMsg, "%s", kFrameMessage);
    if (!MSG_declare(kFrameMessage, nullptr, 0, MSG_IMMEDIATE)) std::abort();

    benchscript::start(rows);
    SE_init(8);
    if (!ENTITY_init(64)) std::abort();
    IV_globals.helperList = ENTITY_newList(kTriggers, 64, GAME_ENTITY_RECORD_SIZE, "HelperClass", 0);
    if (!IV_globals.helperList) std::abort();
    HELPER_init();
    makeTriggers();

    benchrig::writeWalker(dir);
    // Enemies: a player needs the player module's record.
    for (int i = 0; i < kCharacters; ++i) records.push_back(benchrig::spawnCrowdMember(dir, loc, i, 2)->rec);
  }

  // Boxes, spheres and planes in turn on a grid over the crowd's ground;
  // every other one a switch, all sent to a counting handler.
  void makeTriggers() {
    const char* const classes[] = {"BoxClass", "SphereClass", "PlaneClass"};
    const float left = benchrig::kCrowdCentre - kTriggerColumns * kTriggerSpacing * 0.5f;
    const float bottom = benchrig::kCrowdCentre - (kTriggers / kTriggerColumns) * kTriggerSpacing * 0.5f;
    for (int i = 0; i < kTriggers; ++i) {
      const std::string name = "trigger" + std::to_string(i);
      entity_scriptNewFields(name.c_str(), classes[i % 3], nullptr, nullptr, 0);
      EntityRec* e = ENTITY_findGlobal(name.c_str());
      if (!e) std::abort();
      e->location = reinterpret_cast<LocationBlock*>(location);
      HelperBase* h = HELPER_base(e);
      h->flags = HELPER_ACTIVE | (i % 2 ? static_cast<uint32_t>(HELPER_SWITCH) : 0u);
      float* at = h->link.local.m[3];
      at[0] = left + static_cast<float>(i % kTriggerColumns) * kTriggerSpacing;
      at[1] = bottom + static_cast<float>(i / kTriggerColumns) * kTriggerSpacing;
      // On the sloped ground, where the characters' trigger segments run.
      at[2] = benchrig::kCrowdSlopeX * at[0] + benchrig::kCrowdSlopeY * at[1];
      TRIGGER_updateBounds(e);
      if (!TRIGGER_collision(e) || !TRIGGER_collision(e)->node.inList) std::abort();
      MSG_addHandler(countSend, TRIGGER_messageName(e), MSG_HANDLER_RAW);
      triggers.push_back(e);
    }
  }

  // The triggers in or out of the spatial list.
  void listTriggers(bool in) {
    for (EntityRec* t : triggers) {
      HitVolumeSet* set = TRIGGER_collision(t);
      if (in && !set->node.inList)
        TRIGGER_updateBounds(t);
      else if (!in && set->node.inList)
        ECOLL_spatialRemove(set);
    }
  }
};

int countSend(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ++g_sends;
  return 0;
}

Rig& rig() {
  static Rig r;  // once: the root block is never given back
  return r;
}

// Ours: the trigger contacts of every character and the frame's leave
// watches; the collision of the frame runs untimed.
void BM_TriggerContacts(benchmark::State& state) {
  Rig& r = rig();
  r.listTriggers(true);
  g_sends = 0;
  for (auto _ : state) {
    state.PauseTiming();
    benchrig::walkCrowd(r.records);
    benchrig::collideFrame(r.records);
    state.ResumeTiming();
    for (EntityRec* e : r.records) ECOLL_triggerContacts(e);
    MSG_send(kFrameMessage);
    state.PauseTiming();
    SYS_frameSync();
    state.ResumeTiming();
  }
  state.counters["sends/frame"] = benchmark::Counter(static_cast<double>(g_sends) / state.iterations());
}
BENCHMARK(BM_TriggerContacts)->Unit(benchmark::kMicrosecond);

// Reference: the entity collision pass of the same characters, without the
// triggers in the list.
void BM_CollisionPass(benchmark::State& state) {
  Rig& r = rig();
  r.listTriggers(false);
  for (auto _ : state) {
    state.PauseTiming();
    benchrig::walkCrowd(r.records);
    state.ResumeTiming();
    benchrig::collideFrame(r.records);
    state.PauseTiming();
    SYS_frameSync();
    state.ResumeTiming();
  }
  r.listTriggers(true);
}
BENCHMARK(BM_CollisionPass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_TriggerContacts", "BM_CollisionPass"}});
  benchmark::Shutdown();
  return 0;
}
