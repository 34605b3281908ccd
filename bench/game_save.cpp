// The game's save packets: the six writers (taken into the in-memory copy)
// and one restore pump handing them back, over 20 locations, 200 saved
// entities (100 breakables and 100 gates, half of them open, all in the
// active location) and 256 flags. The argument is the number of broken
// breakables: a restore breaks each again, which sets its broken model. The location layer is made by hand: its
// blocks are the 20 locations, and a restart of the active one answers its
// hook at once, as the layer does once the location is back.
// The reference writes and reads the same bytes through the save system
// alone: six modules hand out packets of the game packets' sizes and take
// them back untouched. Target: at most 3 times the reference's time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "headless_device.h"
#include "level/entities/breakables.h"
#include "level/entities/gates.h"
#include "level/rules/flags.h"
#include "level/rules/pickups.h"
#include "level/rules/save.h"
#include "level_rig.h"
#include "ratio.h"
#include "script/lua4/luamem.h"
#include "shell/core/blocklist.h"
#include "shell/core/str.h"
#include "shell/file/env.h"
#include "shell/msg/msg.h"
#include "standalone.h"
#include "world/anim/animcache.h"
#include "world/clock/gameclock.h"
#include "world/loc/locint.h"
#include "world/loc/location.h"
#include "world/save/save.h"
#include "world/save/savestate.h"

namespace {

constexpr int kLocations = 20;
constexpr int kBreakables = 100;
constexpr int kGates = 100;
constexpr int kFlags = 256;
const char* const kNames[6] = {"IVBE", "BENT", "FLAG", "PLAY", "GAST", "PUPS"};
const uint32_t kTags[6] = {SAVE_tag("IVBE"), SAVE_tag("BENT"), SAVE_tag("FLAG"),
                           SAVE_tag("PLAY"), SAVE_tag("GAST"), SAVE_tag("PUPS")};

// The hook a restart of the active location answers.
BeHookCallback g_restartHook = nullptr;

int onHookRestart(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_restartHook = args ? reinterpret_cast<BeHookCallback>(MSG_argPtr(args, 0)) : nullptr;
  return 0;
}
int onRestartTP(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (g_restartHook) g_restartHook(g_be.current, nullptr);
  return 0;
}

// The reference's modules: packets of the game packets' sizes.
std::vector<uint8_t> g_refData[6];
template <int I>
int refWrite(SavePacketRecord* p) {
  if (g_refData[I].empty()) return 1;
  p->data = g_refData[I].data();
  p->size = static_cast<uint32_t>(g_refData[I].size());
  return 1;
}
int refRead(SaveRestoreRecord*) { return SAVE_STATE_DONE; }
const SaveWriteFn kRefWrite[6] = {refWrite<0>, refWrite<1>, refWrite<2>, refWrite<3>, refWrite<4>, refWrite<5>};

struct Rig {
  std::string dir;
  MemSizeClass rows[LUAMEM_GAME_CLASS_COUNT];
  uint64_t bytes = 0;
  std::vector<EntityRec*> breakables;

  Rig() {
    dir = standalone::startFilesIn("/tmp/ember-bench-gamesave-XXXXXX", 256u << 20);
    if (dir.empty()) std::abort();
    standalone::startHeadlessRenderer(64u << 20);
    standalone::startMessages();
    if (!ANM_init(0, 1000, 64, 300)) std::abort();
    CLOCK_setRate(60.0f);
    ANM_setFrameTime(g_clockTiming.step);
    ENV_set("GLOBAL", dir.c_str());
    writeFiles();
    benchlevel::start(rows, 400, 64);
    makeLocations();
    makeEntities();
    makeFlags();
    PUP_create();
    // The layer's two messages a restart of the active location takes.
    const uint32_t pointer = MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0);
    if (!MSG_declare(BE_HOOK_RESTART, nullptr, pointer, MSG_IMMEDIATE) ||
        !MSG_declare(BE_LOC_RESTART_TP, nullptr, pointer, MSG_IMMEDIATE) ||
        !MSG_addHandler(onHookRestart, BE_HOOK_RESTART, MSG_HANDLER_RAW) ||
        !MSG_addHandler(onRestartTP, BE_LOC_RESTART_TP, MSG_HANDLER_RAW))
      std::abort();
    measure();
  }

  void writeFiles() const {
    std::filesystem::create_directories(dir + "/breakables");
    for (const char* name :
         {"breakables/clayvase01", "breakables/clayvase01_breaking", "breakables/clayvase01_broken", "gate"})
      benchlevel::writeModel(dir, name, true, 30);
    for (const char* name : {"breakables/clayvase01_wobble", "gate_open", "gate_close"})
      benchlevel::writeModel(dir, name, false, 30);
  }

  // The 20 locations of one level, the first active and current.
  static void makeLocations() {
    g_be.userDataSize = 64;
    g_be.blockSize = static_cast<uint32_t>(sizeof(LocationBlock)) + g_be.userDataSize;
    g_be.steps = 4;
    g_be.blocks = BLOCKLIST_createNamed(nullptr, kLocations, g_be.blockSize, 0, 4, 0, "BENCH_LOCATIONS");
    for (int i = 0; i < kLocations; ++i) {
      auto* b = static_cast<LocationBlock*>(BLOCKLIST_alloc(g_be.blocks));
      if (!b) std::abort();
      std::memset(b, 0, g_be.blockSize);
      b->flags = BE_LOC_LEAF;
      b->state = i == 0 ? BE_STATE_ACTIVE : BE_STATE_DORMANT;
      STR_copyN(b->stepNames[0], "Game", BE_NAME_CHARS);
      STR_copyN(b->stepNames[1], "Rome", BE_NAME_CHARS);
      STR_copyN(b->stepNames[2], "SoR", BE_NAME_CHARS);
      std::snprintf(b->stepNames[3], BE_NAME_CHARS, "CX%02d", i);
      STR_copyN(b->startTP, "TP0", BE_NAME_CHARS);
      if (i == 0) g_be.current = b;
    }
  }

  void makeEntities() {
    for (int i = 0; i < kBreakables; ++i)
      breakables.push_back(benchlevel::make("BreakableClass", "brk" + std::to_string(i), {"Type", "Clay Vase1"}));
    const std::string gateModel = dir + "/gate";
    for (int i = 0; i < kGates; ++i) {
      EntityRec* e = benchlevel::make("GateClass", "gate" + std::to_string(i), {"modelFile", gateModel.c_str()});
      GATE_setState(e, i % 2 ? GATE_OPEN : GATE_CLOSED);
    }
  }

  static void makeFlags() {
    FLAG_create();
    const SeCommandDef& create = FLAG_commands[1];
    const SeCommandDef& end = FLAG_commands[0];
    std::vector<std::string> names;
    for (int i = 0; i < kFlags; ++i) names.push_back("flag" + std::to_string(i));
    for (int i = 0; i < kFlags; ++i) {
      SeArg args[4] = {{'S', {.s = names[i].c_str()}}, {'I', {.i = i % 3}}, {'I', {.i = i}}, {'I', {.i = 0}}};
      create.func(args, 4);
    }
    end.func(nullptr, 0);
    if (FLAG_count() != kFlags) std::abort();
  }

  // The game packets' sizes, for the reference.
  void measure() {
    IV_saveInit();
    for (int i = 0; i < 6; ++i) {
      SavePacketRecord p = {};
      const SaveModule& m = save_state()->modules[i];
      if (m.tag != kTags[i]) std::abort();
      if (!m.save(&p)) std::abort();
      g_refData[i].assign(p.size, static_cast<uint8_t>(i));
      bytes += p.size;
      if (p.freeData) MEM_free(p.data);
    }
    IV_saveShutdown();
    if (g_refData[1].empty() || g_refData[0].empty()) std::abort();
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

// Takes every packet into the in-memory copy, then hands them back: the
// restore command at the frame sync, the pump first in each frame, until no
// packet waits.
template <typename Frame>
void saveAndRestore(Frame frame) {
  SAVE_enable(1);
  if (!SAVE_capture() || !SAVE_requestRestore()) std::abort();
  SAVE_handBack();
  int frames = 0;
  while (SAVE_hasLoadedPackets()) {
    frame();
    SAVE_handBack();
    if (++frames > 100) {
      for (int i = 0; i < save_state()->moduleCount; ++i)
        std::fprintf(stderr, "%s state %d\n", save_state()->modules[i].name, save_state()->modules[i].state);
      std::fprintf(stderr, "IVBE step %d\n", IV_backEndStep());
      std::abort();
    }
  }
}

void BM_GameSave(benchmark::State& state) {
  Rig& r = rig();
  for (int i = 0; i < kBreakables; ++i) BRK_setState(r.breakables[i], i < state.range(0) ? BRK_BROKEN : BRK_IDLE);
  IV_saveInit();
  for (auto _ : state) saveAndRestore([] { IV_checkpointRestore(); });
  IV_saveShutdown();
  state.counters["bytes"] = static_cast<double>(r.bytes);
}
BENCHMARK(BM_GameSave)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_SaveSystemOnly(benchmark::State& state) {
  Rig& r = rig();
  SaveConfig config = {};
  config.slotDataSize = IV_SAVE_SLOT_SIZE;
  config.slotCount = IV_SAVE_SLOT_COUNT;
  config.slotFolder = "$(GLOBAL)/save";
  config.userBlockSize = IV_SAVE_SUMMARY_SIZE;
  SAVE_init(&config);
  for (int i = 0; i < 6; ++i) SAVE_registerPacket(kTags[i], kNames[i], kRefWrite[i], refRead);
  // The least hand-back: every packet asked for once a frame.
  for (auto _ : state)
    saveAndRestore([] {
      for (uint32_t tag : kTags) SAVE_restorePacket(tag);
    });
  SAVE_shutdown();
  state.counters["bytes"] = static_cast<double>(r.bytes);
}
BENCHMARK(BM_SaveSystemOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_GameSave/0", "BM_SaveSystemOnly"}, {"BM_GameSave/50", "BM_SaveSystemOnly"}});
  benchmark::Shutdown();
  return 0;
}
