/*
 * Lets the level scripts set a Diemos encounter up, light its arena and close it. The setupDone
 * word of the shared module record works as a lock: a set-up leaves when it is non-zero, and a
 * close goes on only when it holds that close's own number, so a stray close can't tear down
 * another encounter. Scripts run the set-up, the lights' init, the lights' close and then the
 * close, because the close drops the light pointer without freeing the lights.
 */
#include "enemies/diemos/diemoslib.h"

#include "enemies/boss/arenacam.h"
#include "enemies/boss/arenalights.h"
#include "enemies/boss/encounterkit.h"
#include "enemies/diemos/diemos.h"
#include "enemies/diemos/internal.h"
#include "enemies/diemos/encounters.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/player/magic.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/core/scriptmsg.h"
#include "script/se/event.h"
#include "shell/msg/msg.h"
#include "world/entity/entity.h"

namespace {

// DIEMOS_addHandlers and DIEMOS_removeHandlers pick their tables by these same numbers, so the
// values 1 to 3 must not change.
enum : int32_t { kNone = 0, kSetup1 = 1, kSetup2 = 2, kSetup3 = 3 };

// The set-up loads and the close unloads from the same array, so an event added here is covered at
// both ends.
const char* const kEvents1[] = {DIEMOS_EVENT_TR_LIGHT, DIEMOS_EVENT_TR_END};
const char* const kEvents2[] = {DIEMOS_EVENT_G2_LIGHT, DIEMOS_EVENT_G2_BIG_LIGHT, DIEMOS_EVENT_G2_END};

// What the Diemos1 and Diemos2 set-ups share.
void commonSetup(int32_t setup) {
  DIEMOS_globals()->setupDone = setup;
  BOSS_declareScriptMessage(DIEMOS_MSG_LIGHT, BOSS_LIGHT_SIGNATURE, "=efe");
  DIEMOS_addHandlers(setup);
  BOSS_alignCameraWithPlayer(DIEMOS_player());
  g_gameHooks.front.GCAM_addSpecialCamera(BOSS_ARENA_CAM, BOSS_arenaCamUpdate);
}

// What every close undoes; false when the set-up in force is not this one.
bool closeSetup(int32_t setup) {
  DiemosGlobals* g = DIEMOS_globals();
  if (g->setupDone != setup) return false;
  DIEMOS_removeHandlers(setup);
  MSG_undeclare(DIEMOS_MSG_LIGHT);
  // The group goes with the encounter, so the scripts have to give it again for the next one.
  ENEMY_refSet(&g->enemiesGroup, nullptr);
  g_gameHooks.front.GCAM_removeSpecialCamera(BOSS_ARENA_CAM);
  g->setupDone = kNone;
  g->arenaLights = nullptr;
  return true;
}

// The lights kept in the module record.
void lightsInit(int32_t count) {
  DiemosGlobals* g = DIEMOS_globals();
  g->arenaLights = BOSS_lightsCreate(count, 0);
}

// Clearing the pointer after the free keeps later light calls from reaching freed lights through
// the record.
void lightsClose() {
  DiemosGlobals* g = DIEMOS_globals();
  BOSS_lightsFree(g->arenaLights);
  g->arenaLights = nullptr;
}

// Reads an argument, so it can't go through BOSS_luaCall like the other entries. The 0 tells Lua
// that there are no results.
int luaSetEnemiesGroup(lua_State* L) {
  EntityRec* group = nullptr;
  SCRIPT_getArgs(L, "E", &group);
  DIEMOS_setEnemiesGroup(group);
  return 0;
}

}  // namespace

void DIEMOS_diemos1Setup() {
  if (DIEMOS_globals()->setupDone) return;
  commonSetup(kSetup1);
  g_gameHooks.front.GCAM_addSpecialCamera(DIEMOS1_DIE_CAM, DIEMOS_diemos1DieCam);
  BOSS_setArenaCamParams(0.5f, 109.0f, 112.0f, 60, 10, 37, 0.0f, 2.5f, -12.0f);
  BOSS_setArenaCentre(0.0f, 100.0f, 0.0f);
  if (EntityRec* bridge = ENTITY_findGlobal("bridge")) g_gameHooks.level.GAMENT_setAnim(bridge, "$(SEGMENT)/bridge_open");
  BOSS_loadEvents(kEvents1, true);
}

void DIEMOS_diemos2Setup() {
  if (DIEMOS_globals()->setupDone) return;
  commonSetup(kSetup2);
  g_gameHooks.front.GCAM_addSpecialCamera(DIEMOS2_DIE_CAM, DIEMOS_diemos2DieCam);
  BOSS_setArenaCamParams(0.5f, 109.0f, 112.0f, 60, 10, 37, 0.0f, 2.5f, -12.0f);
  BOSS_setArenaCentre(0.0f, 0.0f, 0.0f);
  BOSS_declareScriptMessage(DIEMOS_MSG_LIGHT_OFF, BOSS_LIGHT_SIGNATURE, "=");
  BOSS_loadEvents(kEvents2, true);
}

void DIEMOS_diemos3Setup() {
  DiemosGlobals* g = DIEMOS_globals();
  if (g->setupDone) return;
  // Does without commonSetup: this encounter adds no arena camera, doesn't align the camera and
  // loads no events.
  g->setupDone = kSetup3;
  BOSS_declareScriptMessage(DIEMOS_MSG_LIGHT, BOSS_LIGHT_SIGNATURE, "=efe");
  DIEMOS_addHandlers(kSetup3);
  g->arenaLights = nullptr;
}

void DIEMOS_diemos1Close() {
  if (!closeSetup(kSetup1)) return;
  BOSS_loadEvents(kEvents1, false);
  // Undoes DIEMOS_diemos1Switch, which sets this level to 0 when the switch breaks.
  PLAYER_setMagicFxLevel(DIEMOS_player(), 1.0f);
  g_gameHooks.front.GCAM_removeSpecialCamera(DIEMOS1_DIE_CAM);
}

void DIEMOS_diemos2Close() {
  if (!closeSetup(kSetup2)) return;
  BOSS_loadEvents(kEvents2, false);
  // Declared by the second set-up alone, so closeSetup doesn't cover it.
  MSG_undeclare(DIEMOS_MSG_LIGHT_OFF);
  g_gameHooks.front.GCAM_removeSpecialCamera(DIEMOS2_DIE_CAM);
}

void DIEMOS_diemos3Close() { closeSetup(kSetup3); }

void DIEMOS_setEnemiesGroup(EntityRec* group) { ENEMY_refSet(&DIEMOS_globals()->enemiesGroup, group); }

void DIEMOS_diemos1LightsInit() { lightsInit(1); }
void DIEMOS_diemos2LightsInit() { lightsInit(4); }
void DIEMOS_diemos1LightsClose() { lightsClose(); }
void DIEMOS_diemos2LightsClose() { lightsClose(); }

void DIEMOS_registerLib() {
  static const ScriptLibEntry library[] = {
      {"diemos1Setup", BOSS_luaCall<DIEMOS_diemos1Setup>},
      {"diemos2Setup", BOSS_luaCall<DIEMOS_diemos2Setup>},
      {"diemos3Setup", BOSS_luaCall<DIEMOS_diemos3Setup>},
      {"diemos1Close", BOSS_luaCall<DIEMOS_diemos1Close>},
      {"diemos2Close", BOSS_luaCall<DIEMOS_diemos2Close>},
      {"diemos3Close", BOSS_luaCall<DIEMOS_diemos3Close>},
      {"setEnemiesGroup", luaSetEnemiesGroup},
      {"diemos1LightsInit", BOSS_luaCall<DIEMOS_diemos1LightsInit>},
      {"diemos2LightsInit", BOSS_luaCall<DIEMOS_diemos2LightsInit>},
      {"diemos1LightsClose", BOSS_luaCall<DIEMOS_diemos1LightsClose>},
      {"diemos2LightsClose", BOSS_luaCall<DIEMOS_diemos2LightsClose>},
  };
  // Without a script state the registration is skipped, but the unlock still runs to pair with the
  // lock.
  lua_State* L = SCRIPT_lock();
  if (L) SCRIPT_registerLibrary(L, "DiemosLib", library, static_cast<int>(sizeof library / sizeof library[0]));
  SCRIPT_unlock();
}
