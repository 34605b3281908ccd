// Headless in-game frames of the whole program on the demo tree in the
// enemy hall EN00: the game starts in CX00, the bench activates EN00 (the
// player at the hall's start), deactivates the hall's own enemies and makes
// 20 of its own, Swordmen and Axemen in a ring around the player by the
// first bay, active and seeing it, so that they close in and fight it (the
// player's health is kept up). 1,000 frames are measured with them fighting,
// then they are deactivated and 1,000 more frames measured without them, in
// the same run. The game takes the passing start (no title). Each frame is
// measured from one frame sync to the next.
// Target: a median under 4 ms for the whole frame with the 20 enemies.
//
// Counters: median and p95 of both sets, their ratio, the enemies' own cost
// per frame (the difference of the medians), and the share of the entity
// passes (GAMENT_update) and the render in the frames with enemies.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "demo_run.h"
#include "enemies/core/enemy.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "script/core/script.h"
#include "shell/msg/msg.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"

namespace {

const int32_t kEnemies = 20;
const int32_t kWarmFrames = 120;
const int32_t kMeasuredFrames = 1000;

// The bench event: the ring of Swordmen and Axemen 3.5 units around the
// player at the hall's start, a few steps from the first bay, each seeing
// and hearing well past the ring, active.
const char* const kMakeRing =
    "local i = 0\n"
    "while i < 20 do\n"
    "  local class = \"SwordmanClass\"\n"
    "  if mod(i, 2) == 1 then class = \"AxemanClass\" end\n"
    "  local name = \"BenchEnemy\" .. i\n"
    "  Msg.send(\"ET_NEW\", name, class, \"beEN00SegmentInfo.objects\")\n"
    "  local e = beEN00SegmentInfo.objects[name]\n"
    "  if e then\n"
    "    local a = i * 18\n"
    "    e:setPos(vector(3.5 * sin(a), 3.5 * cos(a), 0))\n"
    "    e:setEditableVar(\"Visual Range\", 20)\n"
    "    e:setEditableVar(\"Audio Range\", 20)\n"
    "    e:setActive(1)\n"
    "  end\n"
    "  i = i + 1\n"
    "end\n";

using Clock = std::chrono::steady_clock;
Clock::time_point g_last;
enum Phase { kStarting, kWarmFighting, kFighting, kWarmQuiet, kQuiet, kDone };
Phase g_phase = kStarting;
int32_t g_phaseFrames = 0;
std::vector<double> g_fighting, g_quiet;
int32_t g_made = 0;     // enemies the bench event made
int32_t g_engaged = 0;  // of them, those with the player as their target at the end of the fight
int32_t g_hurtFrames = 0;  // frames of the fight in which the player lost health
double g_passSeconds = 0.0, g_renderSeconds = 0.0;
void (*g_realPasses)() = nullptr;
void (*g_realRender)() = nullptr;

void timedPasses() {
  const Clock::time_point t = Clock::now();
  g_realPasses();
  if (g_phase == kFighting) g_passSeconds += std::chrono::duration<double>(Clock::now() - t).count();
}
void timedRender() {
  const Clock::time_point t = Clock::now();
  g_realRender();
  if (g_phase == kFighting) g_renderSeconds += std::chrono::duration<double>(Clock::now() - t).count();
}

bool hallActive() {
  LocationBlock* block = nullptr;
  void* data = nullptr;
  return BE_findLocBlock(&block, &data, "Rome", "SoR", "EN00") && block->state == BE_STATE_ACTIVE;
}

// Sends `message` to the hall's own enemies (bench = false) or the bench's.
void sendToEnemies(const char* message, bool bench) {
  for (int32_t i = 0; i < kEnemies; ++i) {
    const std::string name = bench ? "BenchEnemy" + std::to_string(i) : "EN00_bay" + std::to_string(i + 1) + "_1";
    if (EntityRec* e = ENTITY_findGlobal(name.c_str())) MSG_send(message, e);
  }
}

void next(Phase p) {
  g_phase = p;
  g_phaseFrames = 0;
}

int onFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  const Clock::time_point now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - g_last).count();
  g_last = now;
  if (!IV_mainState.inGameLoop) return 0;
  EntityRec* player = IV_getPlayer();
  if (player && g_phase == kFighting && GAME_ext(player)->health < GAME_ext(player)->maxHealth) ++g_hurtFrames;
  if (player) GAME_ext(player)->health = GAME_ext(player)->maxHealth;
  ++g_phaseFrames;
  switch (g_phase) {
    case kStarting:
      if (g_phaseFrames == 2) MSG_send(BE_LOC_ACTIVATE, "Rome", "SoR", "EN00", "");
      if (hallActive() && IV_getPlayer()) {
        sendToEnemies(ENEMY_DEACTIVATE, false);
        SCRIPT_runString(kMakeRing, "enemy hall bench");
        for (int32_t i = 0; i < kEnemies; ++i)
          if (ENTITY_findGlobal(("BenchEnemy" + std::to_string(i)).c_str())) ++g_made;
        next(kWarmFighting);
      }
      break;
    case kWarmFighting:
      if (g_phaseFrames >= kWarmFrames) next(kFighting);
      break;
    case kFighting:
      g_fighting.push_back(seconds);
      if (static_cast<int32_t>(g_fighting.size()) == kMeasuredFrames) {
        for (int32_t i = 0; i < kEnemies; ++i) {
          EntityRec* e = ENTITY_findGlobal(("BenchEnemy" + std::to_string(i)).c_str());
          EnemyDataBlock* d = e ? ENEMY_data(e) : nullptr;
          if (d && player && ENEMY_refGet(&d->target) == player) ++g_engaged;
        }
        sendToEnemies(ENEMY_DEACTIVATE, true);
        next(kWarmQuiet);
      }
      break;
    case kWarmQuiet:
      if (g_phaseFrames >= kWarmFrames) next(kQuiet);
      break;
    case kQuiet:
      g_quiet.push_back(seconds);
      if (static_cast<int32_t>(g_quiet.size()) == kMeasuredFrames) {
        next(kDone);
        IV_stopRunning();
      }
      break;
    case kDone:
      break;
  }
  return 0;
}

// The entity passes and the render timed.
void installed() {
  g_realPasses = g_gameHooks.level.GAMENT_update;
  g_gameHooks.level.GAMENT_update = timedPasses;
  g_realRender = IV_mainSteps.renderContexts;
  IV_mainSteps.renderContexts = timedRender;
}

double percentile(std::vector<double> v, size_t per100) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() * per100 / 100];
}

void BM_EnemyHall(benchmark::State& state) {
  if (g_fighting.empty()) demorun::run(onFrame, installed, 1);
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(g_fighting.empty() ? 0.0 : g_fighting[i++ % g_fighting.size()]);
  const double withMedian = percentile(g_fighting, 50), withoutMedian = percentile(g_quiet, 50);
  double total = 0.0;
  for (double s : g_fighting) total += s;
  state.counters["enemies"] = g_made;
  state.counters["engaged"] = g_engaged;
  state.counters["player_hurt_frames"] = g_hurtFrames;
  state.counters["median_ms"] = withMedian * 1e3;
  state.counters["p95_ms"] = percentile(g_fighting, 95) * 1e3;
  state.counters["without_median_ms"] = withoutMedian * 1e3;
  state.counters["without_p95_ms"] = percentile(g_quiet, 95) * 1e3;
  state.counters["ratio"] = withoutMedian > 0.0 ? withMedian / withoutMedian : 0.0;
  state.counters["enemies_ms_per_frame"] = (withMedian - withoutMedian) * 1e3;
  state.counters["target_median_ms"] = 4.0;
  if (total > 0.0) {
    state.counters["share_GAMENT_update"] = 100.0 * g_passSeconds / total;
    state.counters["share_render"] = 100.0 * g_renderSeconds / total;
  }
}
BENCHMARK(BM_EnemyHall)->UseManualTime()->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
