// The game main's module start-up and shut-down, its engine steps, the GAST
// save packet and the script table GLOBAL.
#include <cstring>

#include "game/hooks/hooks.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/options.h"
#include "game/main/prewindow.h"
#include "game/main/secommands.h"
#include "game/main/settings.h"
#include "game/main/setup.h"
#include "game/player/magic.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "render/draw/bloom.h"
#include "render/draw/imm.h"
#include "render/draw/plot.h"
#include "render/draw/renderstate.h"
#include "render/particles/particles.h"
#include "render/resources/database.h"
#include "render/scriptlib/lightlib.h"
#include "render/scene/context.h"
#include "render/scene/stdcontext.h"
#include "render/world/worldcontext.h"
#include "script/core/script.h"
#include "script/lib/inputlib.h"
#include "script/se/process.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/input/pad.h"
#include "shell/msg/sysmsg.h"
#include "shell/sound/sound.h"
#include "shell/sys/appinfo.h"
#include "shell/sys/plat.h"
#include "world/anim/animcache.h"
#include "world/clock/gameclock.h"
#include "world/clock/task.h"
#include "world/collision/pool.h"
#include "world/collision/shapeset.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"
#include "world/path/network.h"
#include "world/save/save.h"

namespace {

// The command function for contexts that take no commands: every command is answered with null.
void* noCommand(HX_CONTEXT*, int32_t, void*) { return nullptr; }

// The HX_contextSet calls take no id and act on the selected context, so the new one is selected
// before they run. It also stays selected on return, which startModules relies on.
int32_t makeContext(const char* name, HxContextCreateFn create, HxContextFn gather, HxContextFn render,
                    HxContextFn destroy, HxContextCommandFn command) {
  const int32_t id = HX_contextCreate(name);
  HX_contextSelect(id);
  HX_contextSetCreateFn(create);
  HX_contextSetGatherFn(gather);
  HX_contextSetRenderFn(render);
  HX_contextSetFinishFn(HX_contextFinish);
  HX_contextSetDestroyFn(destroy);
  HX_contextSetCommandFn(command);
  return id;
}

// Null before startModules has made the engine and again after shutdownModules, so the per-frame
// callers test it first.
HxPeEngine* engine() { return static_cast<HxPeEngine*>(IV_mainState.particleEngine); }

void startModules() {
  GameMainState& s = IV_mainState;
  GameUiHooks& ui = g_gameHooks.ui;
  GameFrontHooks& fr = g_gameHooks.front;
  // A setting of -1 counts as not given and becomes 0; any other value passes through unchanged.
  s.instagib = IV_settings.instagib == -1 ? 0 : IV_settings.instagib;
  s.smartbomb = IV_settings.smartbomb == -1 ? 0 : IV_settings.smartbomb;
  DEBUG_setOrigin(40, 40);
  DB_setShaderPaths("data/vertex shaders.mfs", "vertex shaders", "$(GLOBAL)/pixel shaders");
  HX_immInit(96, 0x90000, 0x40000, 0, 0, 0, 256);
  HX_immSwapBuffers();
  HX_plotInit(0, 0, 0);

  HX_contextInit();
  s.gameContext = makeContext("Vextarion", HX_worldContextCreate, HX_worldContextGather, HX_worldContextRender,
                              HX_worldContextDestroy, HX_worldContextCommand);
  s.fxContext = makeContext("FX", HX_fxContextCreate, HX_fxContextGather, HX_fxContextRender, HX_fxContextDestroy,
                            noCommand);
  // The selected context is still "FX" here, because makeContext leaves its context selected.
  // Moving this line below the next makeContext would hand the plot module "uiScreens" instead.
  HX_plotSetContext(HX_contextGetCurrent());
  s.uiContext = makeContext("uiScreens", HX_plainContextCreate, HX_plainContextGather, HX_plainContextRender,
                            HX_plainContextDestroy, noCommand);
  // Making "uiScreens" left it selected, so the game context is selected again before the create
  // functions run.
  HX_contextSelect(s.gameContext);
  HX_contextCreateAll();

  s.cameraNear = 1.0f;
  s.cameraFar = 1000.0f;
  SCRIPT_init(IV_getScriptBlockLists(), IV_SCRIPT_BLOCK_LISTS);
  COLL_initShapeSets();
  s.particleEngine = HX_PE_engineCreate();
  // The interface's effect objects live in the same engine.
  s.uiParticleEngine = s.particleEngine;
  // The magic code gets its own copy of the engine pointer, which shutdownModules must take back
  // before it destroys the engine.
  MAGIC_setParticleEngine(engine());
  g_gameHooks.level.IV_saveInit();
  ENTITY_registerEditLib();
  // Scripts make and find the renderer's lights through the "Light" library.
  SCRIPT_openLightLib();
  fr.GCAM_init(s.cameraNear, s.cameraFar);

  PLAT_showCursor(1);
  SOUND_setEnabled(IV_settings.audio != 0);
  SOUND_init(0x1900000);
  CLOCK_reset();
  CLOCK_start();

  ui.LANG_start();
  ui.LANG_initFallback();
  ui.FONT_init();
  ui.FONT_start();
  ui.TEXT_init(s.uiContext);
  ui.TEXT_start();
  IV_setLanguage(SYS_getLanguage());

  // The bank is loaded while the arguments are evaluated, so both SOUND_init and the making of the
  // "uiScreens" context have to come earlier.
  ui.UI_init(s.uiContext, SOUND_loadResidentBank("$(AUDIO)/UI"));
  fr.AUDIO_createSlotPools();
  ui.UI_start();
  ui.UI_setInputFunc(fr.UTIL_activePadPressed);

  TASK_init();
  TASK_start();
  fr.GFX_init();
  PAD_update();
  SCRIPT_openInputLib();
  fr.GCAM_reset();

  ui.CSM_init();
  IV_installCsmCallbacks();
  ui.CSM_start();

  ui.FEEDBACK_openScriptLib();
  ui.FEEDBACK_start();
  ui.FEEDBACK_setRumbleQueryFunc(fr.UTIL_activePadGetRumble);
  ui.FEEDBACK_setRumbleFunc(fr.UTIL_activePadRumble);

  fr.UTIL_init();
  g_gameHooks.level.PUP_create();
  g_gameHooks.level.FLAG_create();
  ANM_init(0, 500, 16, 300);
  // About 1/240 of a second. It serves until the first clockUpdate replaces it with the measured
  // step.
  ANM_setFrameTime(0.004166f);
  GameOptions options;
  IV_defaultOptions(&options);
  IV_applyOptions(&options);
  if (IV_settings.camButtons == 0) PAD_setStickAsButtons(-1, 0, 1);
}

// Frees whatever the model, animation and material databases hold with no
// reference left.
void purgeResources() {
  DB_purgeModels();
  DB_purgeAnims();
  DB_purgeMaterials();
}

// Takes the modules down in an order set by who still uses whom, not in a strict mirror of
// startModules. Users of the particle engine, the contexts and the databases go before the thing
// they use, so check both neighbours before moving a line.
void shutdownModules() {
  GameUiHooks& ui = g_gameHooks.ui;
  GameFrontHooks& fr = g_gameHooks.front;
  fr.MUSIC_freeLocations();
  fr.AUDIO_freeStreamBanks();
  g_gameHooks.level.FLAG_clear();
  g_gameHooks.level.PUP_free();
  fr.UTIL_shutdown();
  ui.FEEDBACK_shutdown();
  ui.CSM_stop();
  ui.LANG_shutdown();
  ui.TEXT_shutdown();
  CLOCK_clear();
  // The particle engine follows the render camera: it lets go of it before
  // the game camera frees it (the effects' own shut-down comes later).
  if (HxPeEngine* pe = engine()) HX_PE_setCamera(pe, nullptr);
  fr.GCAM_shutdown();
  PATH_shutdown();
  g_gameHooks.level.IV_saveShutdown();
  // Has to come before SCRIPT_shutdown, while there is still a script state to release the class
  // scripts from.
  ENTITY_releaseClassScripts();
  SCRIPT_shutdown();
  COLL_shutdownShapeSets();
  ANM_shutdown();
  fr.SCREEN_shutdown();
  ui.UI_shutdown();
  // The language's font goes with the interface that drew with it, and the
  // models, animations, materials and textures nobody holds any more (the
  // gibs' and the pickups' models) leave the databases: the renderer's
  // textures end with the references they started with.
  if (ui.FONT_find(0)) ui.FONT_unload(0);
  ui.FONT_shutdown();
  // Called directly and not through IV_mainSteps, so replacing the purgeResources slot does not
  // change the shut-down.
  purgeResources();
  TASK_shutdown();
  fr.GFX_shutdown();
  // The magic code loses its pointer first, so it never holds one to a destroyed engine.
  MAGIC_setParticleEngine(nullptr);
  HX_PE_engineDestroy(engine());
  // Both fields name the one engine, which is destroyed once; both are cleared so that engine()
  // answers null from here on.
  IV_mainState.particleEngine = nullptr;
  IV_mainState.uiParticleEngine = nullptr;
  HX_contextShutdown();
  HX_immShutdown();
  // The sound engine's thread mixes from the shell's memory and locks: it is
  // stopped, its device closed and the banks still cached released before
  // the shell's pools and locks are taken down.
  SOUND_shutdown();
  // Every element pool is gone by now: their memory block goes back before
  // the shell's memory does.
  POOL_shutdown();
}

void beginFrame() {
  HX_plotUseDepth();
  HX_plotReset();
  HX_immSwapBuffers();
}

void frameSync() { SYS_frameSync(); }
// The hook is looked up at each call, so one installed later takes effect without a change to the
// step table.
void particleRender() { g_gameHooks.fx.PART_HX_render(); }

// The particles are stepped before the contexts render, so the frame shows their new state.
// Without an engine the step is skipped and the contexts still render.
void renderContexts() {
  if (HxPeEngine* pe = engine()) {
    pe->step = g_clockTiming.step30;
    HX_PE_update(pe);
  }
  HX_contextSelect(IV_mainState.gameContext);
  HX_contextRenderAll();
}

// The clock goes first, so that the animations take the step of this frame; the other way round
// they would run one frame behind.
void clockUpdate() {
  CLOCK_update(nullptr);
  ANM_setFrameTime(g_clockTiming.step);
}

void clearDefaultPool() { MEM_clearDefaultPool(1); }
// The value is an integer wide enough for a pointer, so one slot serves commands that carry a
// number and commands that carry an address.
void contextCommand(int32_t kind, intptr_t value) { HX_contextCommand(kind, reinterpret_cast<void*>(value)); }

// Passes the flag to the four clocks but leaves IV_mainState.paused alone. Scripts read that field
// through GLOBAL's paused, so the caller has to keep the two in step.
void setPaused(int32_t paused) {
  CLOCK_pause(paused);
  g_gameHooks.fx.SFX_pauseAll(paused);
  g_gameHooks.fx.PART_pause(paused);
  TIME_setPaused(paused);
}

void updateScripts() {
  SCRIPT_updateStateMachines();
  SCRIPT_checkGarbage();
}

// The helper list is updated before the main one. Either pointer may be null, as both are until
// the lists are made, and is then skipped.
void updateEntityLists() {
  if (IV_globals.helperList) ENTITY_updateList(IV_globals.helperList);
  if (IV_globals.entityList) ENTITY_updateList(IV_globals.entityList);
}

void fxFeedback() {
  // A strength of 0 or less means no feedback, and the effect is not run at all.
  if (IV_hxFeedback > 0.0f) HX_fxFeedback(IV_hxFeedback);
}

// The three null arguments ask for every block. The caller's index carries the position from call
// to call, and the block's user value is dropped because the slot has no place for it.
int iterLocBlocks(int32_t* index, LocationBlock** block) {
  void* user = nullptr;
  return BE_iterLocBlocks(nullptr, nullptr, nullptr, index, block, &user);
}

void removePlayers() {
  IV_removePlayers();
  WEAPON_restoreBaseAnims();
  SAVE_clearModules();
}

// The processes die first, so none is left to write into the state after it has been reset.
void resetScriptedEvents() {
  SE_killAllProcesses();
  IV_resetSeGlobals();
}

// Setting the global to nil only drops a reference; the collection after it frees what that
// reference alone kept. In the other order the level info would stay in memory until some later
// collection.
void dropLevelInfo() {
  SCRIPT_runString("beLevelInfo = nil", "segment leave");
  SCRIPT_collectGarbage();
}

void registerFrontEnd() {
  IV_registerScreens();
  IV_loadFeedback();
}

// The entries are matched to the fields of GameMainSteps by position. Many slots share the type
// void (*)(), so two swapped entries would still compile and run the wrong step; a new field needs
// its entry at the same place.
const GameMainSteps kSteps = {
    startModules,     shutdownModules, beginFrame,     frameSync,          particleRender,
    TASK_runAll,      renderContexts,  clockUpdate,    HX_stateReset,      clearDefaultPool,
    BE_flushDeferred, contextCommand,  setPaused,      updateScripts,      SE_update,
    updateEntityLists, fxFeedback,     HELP_resetLine, iterLocBlocks,      SAVE_hasLoadedPackets,
    SAVE_freeLoadedPackets, BE_resetLocStack, USER_hookSegmentEnter, removePlayers, resetScriptedEvents,
    dropLevelInfo, purgeResources, registerFrontEnd, IV_shutdownStages,
};

// Answers 1 or nil rather than 1 or 0, because Lua treats the number 0 as true.
int luaPaused(lua_State* L) {
  if (IV_mainState.paused)
    lua_pushnumber(L, 1);
  else
    lua_pushnil(L);
  return 1;
}
// Always nil, so a script that asks takes its branch for a game already started.
int luaIsInStartup(lua_State* L) {
  lua_pushnil(L);
  return 1;
}
// Ignores its arguments and returns nothing; the entry lets scripts that call it run on.
int luaSetColliders(lua_State*) { return 0; }
// Overrides the value startModules took from the settings. lua_tonumber gives 0 for a missing or
// non-numeric argument, which turns the flag off, and a fraction is cut: 1.9 becomes 1.
int luaSetInstagib(lua_State* L) {
  IV_mainState.instagib = static_cast<int32_t>(lua_tonumber(L, 1));
  return 0;
}

}  // namespace

// A copy of kSteps, so replaced slots leave the defaults intact for IV_resetMainSteps.
GameMainSteps IV_mainSteps = kSteps;

void IV_resetMainSteps() { IV_mainSteps = kSteps; }

// Answers 0 and leaves the packet untouched when the allocation fails. Otherwise freeData marks
// the new block as one to be freed along with the packet. A set bit is stored as the bytes 1, 0,
// 0, 0; the shifts fix that order whatever the machine's own is.
int IV_gameStateWrite(SavePacketRecord* packet) {
  uint8_t* block = static_cast<uint8_t*>(MEM_alloc(4, 0));
  if (!block) return 0;
  const uint32_t word = static_cast<uint32_t>(IV_mainState.gameStateBit & 1);
  for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(word >> (8 * i));
  packet->data = block;
  packet->size = 4;
  packet->freeData = 1;
  packet->valueA = 0;
  packet->valueB = 0;
  return 1;
}

// An empty packet keeps the current bit, and the answer is 2 either way. A packet shorter than
// four bytes is filled up with zeros, and bits above bit 0 are dropped: a word of 3 gives 1.
int IV_gameStateRead(SaveRestoreRecord* packet) {
  if (packet->data && packet->size) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    std::memcpy(bytes, packet->data, packet->size < 4 ? packet->size : 4);
    // The top byte is widened to unsigned before the shift, since 0x80 or more shifted by 24 would
    // not fit a signed int.
    const uint32_t word = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    IV_mainState.gameStateBit = static_cast<int32_t>(word & 1);
  }
  return 2;
}

void IV_globalScriptTable() {
  // The count passed to SCRIPT_registerLibrary below is written by hand and must grow with this
  // table, or the added entries stay unregistered.
  static const ScriptLibEntry kGlobal[] = {
      {"paused", luaPaused}, {"isInStartup", luaIsInStartup}, {"setColliders", luaSetColliders},
      {"setInstagib", luaSetInstagib}};
  lua_State* L = SCRIPT_lock();
  if (L) SCRIPT_registerLibrary(L, "GLOBAL", kGlobal, 4);
  SCRIPT_unlock();
}
