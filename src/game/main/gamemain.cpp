/*
 * Runs the game from module start to shutdown: staged initialisation, the start screens, then a
 * cycle of title screen, segment entry, in-game frame loop and segment leave. The loops are
 * steered by shared flags in IV_mainState, such as running, nextScreenRequested and pictureHeld,
 * which are tested at fixed points of a frame. Most of the work is reached through IV_mainSteps
 * and g_gameHooks, so what this code mainly fixes is the order of the calls. An entered segment is
 * left through a drain that waits until its locations are free before the next title screen.
 */
#include "game/main/gamemain.h"

#include <cstring>
#include <string>

#include "game/anim/animtable.h"
#include "game/combat/death.h"
#include "game/combat/fight.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "game/main/secommands.h"
#include "game/main/settings.h"
#include "game/main/setup.h"
#include "game/player/gauge.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "render/resources/database.h"
#include "script/core/script.h"
#include "script/se/process.h"
#include "script/se/system.h"
#include "shell/core/debug.h"
#include "shell/msg/timer.h"
#include "world/anim/animcache.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"
#include "world/path/network.h"
#include "world/save/save.h"

namespace {

struct ScreenRow {
  const char* name;
  // Compared with screenPhase, which is 0 for the start screens, 1 for the title and 2 inside a
  // segment.
  int32_t phase;
};
// Rows must stay sorted by rising phase, because IV_nextScreen gives up at the first row beyond
// the wanted phase.
const ScreenRow kScreens[] = {{"LangSelect", 0}, {"Logo", 0}, {"Title", 1}, {"Hud", 2}, {nullptr, 0}};

// The fight messages whose waiting copies segment leave drops.
const char* const kFightMessages[] = {"FMESS_DAMAGED", "FMESS_DAMAGED_INFO", "FIGHT:ATTACK_REQUEST",
                                      "FIGHT:ATTACKER_COUNT_NOTIFY"};

const char kChangingSeg[] = "IV_CHANGING_SEG";

// The three names the segment-change handler handed to the activation hook.
MsgWord g_changeNames[3];

// Called in each drain pass and once more after the last one, since the final frame can itself
// queue new copies.
void dropFightMessages() {
  for (const char* name : kFightMessages) MSG_makeImmediate(name);
}

// The rumble motors of the active pad off.
void rumbleOff() {
  g_gameHooks.front.UTIL_activePadRumble(-1, 0, 0.0f);
  g_gameHooks.front.UTIL_activePadRumble(-1, 1, 0.0f);
}

void skipPassiveCutscene() {
  if (!g_gameHooks.ui.CSM_isPassiveAnimationActive()) return;
  g_gameHooks.ui.CSM_skip(1);
  // Both callers go on to tear down locations; these syncs give the forced skip time to take
  // effect first.
  for (int i = 0; i < 3; ++i) IV_mainSteps.frameSync();
}

// One front-end frame loop: until running ends or a request stays unserved.
// `withParticles`: the start screens render the particle queue.
void frontEndLoop(const char* name, bool withParticles) {
  GameMainState& s = IV_mainState;
  while (s.running) {
    if (!withParticles) TIME_getMs();
    if (!s.pictureHeld) IV_mainSteps.beginFrame();
    IV_mainSteps.frameSync();
    if (withParticles) IV_mainSteps.particleRender();
    IV_mainSteps.runTasks();
    IV_renderFrame();
    IV_mainSteps.clockUpdate();
    // With phase 0, a request on LangSelect moves to Logo and is cleared. A request on Logo finds
    // Title, whose phase is 1, so the answer is null, the request stays set and the break below
    // ends the loop.
    if (s.nextScreenRequested) {
      name = IV_nextScreen(1);
      if (name) {
        g_gameHooks.ui.UI_gotoScreen(name);
        s.nextScreenRequested = 0;
      }
    }
    // The hold is lifted only after the begin and render tests of this frame, so the release can't
    // cause a frame to be rendered that was not begun.
    if (s.pictureRelease) {
      s.pictureHeld = 0;
      s.pictureRelease = 0;
    }
    if (s.nextScreenRequested) break;
  }
}

// Any state other than not loaded counts, including states for which IV_sendLeaveCommands has no
// free command yet; such a leaf keeps the drain going until it settles.
bool stillLoaded(const LocationBlock* b) { return (b->flags & BE_LOC_LEAF) && b->state != BE_STATE_NOT_LOADED; }

bool anyLoaded() {
  int32_t index = 0;
  LocationBlock* b = nullptr;
  while (IV_mainSteps.iterLocBlocks(&index, &b))
    if (stillLoaded(b)) return true;
  return false;
}

// Sends each loaded leaf's commands and runs the queue before the next leaf's,
// so that no command is dropped by a full queue. The current leaf comes last
// and its commands stay queued for the next run of the queue: the players,
// who live there, are removed before it goes dormant. Answers whether any
// leaf was still loaded.
bool sendLeaveCommandsAll() {
  LocationBlock* current = BE_getCurrentLoc();
  bool any = false;
  for (int round = 0; round < 2; ++round) {
    int32_t index = 0;
    LocationBlock* b = nullptr;
    while (IV_mainSteps.iterLocBlocks(&index, &b)) {
      // Round 0 takes every loaded leaf but the current one, round 1 the current one alone. With
      // no current location, round 0 has already covered them all.
      if (!stillLoaded(b) || (b == current) != (round == 1)) continue;
      // Flushing before a leaf rather than after it is what leaves the last one queued: for leaves
      // A, B and the current C the sequence is A, flush, B, flush, C.
      if (any) IV_mainSteps.flushDeferred();
      any = true;
      IV_sendLeaveCommands(b);
    }
  }
  return any;
}

[[noreturn]] void drainFailed() {
  std::string names;
  int32_t index = 0;
  LocationBlock* b = nullptr;
  while (IV_mainSteps.iterLocBlocks(&index, &b)) {
    if (!stillLoaded(b)) continue;
    if (!names.empty()) names += ", ";
    names += std::string(b->stepNames[1]) + "/" + b->stepNames[2] + "/" + b->stepNames[3];
  }
  // The function is marked noreturn, so this abort must not come back; returning from here would
  // be undefined behaviour.
  DEBUG_ABORT("Locations still loaded after %d passes of segment leave: %s", IV_LEAVE_DRAIN_PASSES, names.c_str());
}

// One frame without rendering.
void leaveFrame() {
  // Keeps the order of updates of the in-game loop, without its death update, gauge events, HUD
  // timer and context rendering. The deferred queue is not run here; the drain flushes it just
  // before.
  IV_mainSteps.frameSync();
  IV_mainSteps.updateScripts();
  IV_mainSteps.seUpdate();
  g_gameHooks.level.GAMENT_update();
  g_gameHooks.enemies.ENEMY_frameBegin();
  IV_mainSteps.updateEntityLists();
  g_gameHooks.front.GCAM_update();
  IV_mainSteps.particleRender();
  IV_mainSteps.runTasks();
  IV_mainSteps.beginFrame();
}

}  // namespace

// The commands are chosen by the state at the time of sending, not when they run. A locked active
// leaf gets unlock, dormant, free; a dormant one needs only free. A leaf in any other state gets
// at most the unlock, and a later drain pass has to ask again.
void IV_sendLeaveCommands(LocationBlock* b) {
  const char* w = b->stepNames[1];
  const char* l = b->stepNames[2];
  const char* g = b->stepNames[3];
  if (b->flags & BE_LOC_LOCKED) MSG_send(BE_UNLOCK, w, l, g);
  if (b->state == BE_STATE_DORMANT) {
    MSG_send(BE_LOC_FREE, w, l, g);
  } else if (b->state == BE_STATE_ACTIVE) {
    MSG_send(BE_LOC_DORMANT, w, l, g);
    MSG_send(BE_LOC_FREE, w, l, g);
  }
}

// Answers the next screen of the current phase, or null when there is none. The index is stored
// even when the row found belongs to a later phase: leaving Logo stores 2 and answers null, and
// once the phase is 1 a call with `advance` 0 answers Title from that same index.
const char* IV_nextScreen(int32_t advance) {
  GameMainState& s = IV_mainState;
  int32_t i = s.screenIndex + (advance ? 1 : 0);
  for (;;) {
    if (i < 0 || i >= static_cast<int32_t>(sizeof kScreens / sizeof kScreens[0]) || !kScreens[i].name) return nullptr;
    s.screenIndex = i;
    if (kScreens[i].phase == s.screenPhase) return kScreens[i].name;
    if (kScreens[i].phase > s.screenPhase) return nullptr;
    ++i;
  }
}

void IV_renderFrame() {
  if (IV_mainState.pictureHeld) return;
  IV_mainSteps.renderContexts();
}

int IV_locActivatedHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  IV_globals.locationActivated = 1;
  return 0;
}

// The three names are kept because IV_segmentActivatedHook must remove itself with the same
// function and names it was installed with. The activated flag is cleared before the hook is sent,
// so it can't still be set from an earlier change.
int IV_changingSegHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  IV_mainState.segmentChanging = 1;
  IV_mainState.segmentActivated = 0;
  for (int i = 0; i < 3; ++i) g_changeNames[i] = args ? args[i] : 0;
  MSG_send(BE_HOOK_ACTIVATE, reinterpret_cast<void*>(IV_segmentActivatedHook), reinterpret_cast<void*>(g_changeNames[0]),
           reinterpret_cast<void*>(g_changeNames[1]), reinterpret_cast<void*>(g_changeNames[2]));
  return 0;
}

// Removes itself first, so it serves one segment change; the game loop then sees both flags set
// and ends the change.
void IV_segmentActivatedHook(LocationBlock*, void*) {
  MSG_send(BE_HOOK_REMOVE, reinterpret_cast<void*>(IV_segmentActivatedHook), reinterpret_cast<void*>(g_changeNames[0]),
           reinterpret_cast<void*>(g_changeNames[1]), reinterpret_cast<void*>(g_changeNames[2]));
  IV_mainState.segmentActivated = 1;
}

// Runs a stage at most once; a number out of range or a stage already done returns at once. The
// numbers are not the running order, which IV_gameMain sets.
void IV_initStage(int32_t stage) {
  if (stage < 0 || stage >= GAME_INIT_STAGES || IV_mainState.initStageDone[stage]) return;
  GameLevelHooks& lv = g_gameHooks.level;
  GameFrontHooks& fr = g_gameHooks.front;
  GameEnemyHooks& en = g_gameHooks.enemies;
  switch (stage) {
    case 0: {
      IV_mainState.nextScreenRequested = 0;
      IV_mainSteps.purgeResources();
      lv.IV_rulesInit();
      MSG_send(BE_ENTER);
      fr.UTIL_registerLevelHook();
      ENTITY_registerEditLib();
      // Zeroed first, so any field not assigned below is 0.
      SeConfig config = {};
      // Twice the memory of the 32-bit layout: the records here hold 64-bit
      // pointers.
      config.poolBytes = 0xa0000;
      config.dictBytes = 0x10000;
      config.dictGrowBytes = 0x2000;
      config.eventCount = 0x58;
      config.eventGrowth = 0x10;
      config.commandCount = 0x158;
      config.enumCount = 0x36;
      config.globalCount = 0x1e;
      config.globalGrowth = 8;
      config.eventHashEntries = 0x58;
      config.commandHashEntries = 0x168;
      config.dictHashEntries = 0x1388;
      config.globalHashEntries = 0x1c;
      SE_configure(&config);
      SE_init(8);
      // The scripted events reach entities and the current location
      // through their hook record.
      ENTITY_installSeHooks();
      BE_installSeHooks();
      lv.FLAG_registerCommands();
      IV_registerSeCommands();
      fr.GFX_registerCommands();
      ANIMTAB_footNoteInit();
      FIGHT_messagesInit();
      DEATH_reset();
      break;
    }
    case 1:
      fr.AUDIO_loadStreamBanks();
      fr.MUSIC_init();
      fr.AUDIO_init();
      fr.MOOD_init();
      fr.MUSIC_registerCommands();
      fr.AUDIO_loadVoBanks();
      fr.AUDIO_loadCutsceneBank();
      fr.VO_init();
      break;
    case 2:
      lv.GAMENT_init();
      lv.HELPER_init();
      IV_registerPlayerClass();
      en.ENEMY_classInit();
      en.ENEMY_setAggression(0.95f);
      en.BOSS_classInit();
      PATH_init();
      break;
    case 3:
      IV_globalScriptTable();
      IV_animNoteInit();
      break;
    case 4:
      g_gameHooks.fx.SFX_registerScriptLib();
      g_gameHooks.fx.PART_HX_init();
      BE_runGlobalScripts();
      break;
    case 5:
    case 6:
    case 7:
      // Stages 5, 6 and 7 become module steps 0, 1 and 2.
      PLAYER_moduleInit(stage - 5);
      break;
    case 8: {
      lv.CHAL_init();
      lv.RES_init();
      lv.PUP_start();
      IV_preloadSeScripts();
      // The message is declared before its handler is added; IV_shutdownStages undoes the two in
      // reverse.
      MSG_declare(kChangingSeg, nullptr, 0x30303, MSG_IMMEDIATE);
      MSG_addHandler(IV_changingSegHandler, kChangingSeg, 0);
      IV_globals.locationActivated = 0;
      const EnemyDeathDefaults defaults = {8, 10.0f, 4, 6, 1, 1, 4};
      en.ENEMY_setDeathDefaults(&defaults);
      en.ENEMY_deathRestoreDefaults();
      fr.HUD_initMessages(g_gameHooks.ui.UI_findScreen("hud"));
      fr.SCREEN_registerOverlays();
      break;
    }
  }
  IV_mainState.initStageDone[stage] = 1;
}

void IV_segmentEnter() {
  GameMainState& s = IV_mainState;
  s.nextScreenRequested = 0;
  s.screenPhase = 2;
  s.levelActive = 1;
  g_gameHooks.front.HUD_setFightGaugeHidden(0);
  g_gameHooks.enemies.ENEMY_calcDifficulty();
  // Packets that are already loaded count as an activated location. Otherwise the handler,
  // attached only around the developer hook, notes whether that hook activated one. The warp to
  // the selected level is made only if neither happened.
  IV_globals.locationActivated = IV_mainSteps.hasLoadedPackets() ? 1 : 0;
  MSG_addHandler(IV_locActivatedHandler, BE_LOC_ACTIVATE, 0);
  IV_mainSteps.developerHook();
  MSG_removeHandler(IV_locActivatedHandler, BE_LOC_ACTIVATE);
  if (!IV_globals.locationActivated) g_gameHooks.front.UTIL_warpToLevel(s.selectedLevel);
}

void IV_runSegment() {
  GameMainState& s = IV_mainState;
  GameFrontHooks& fr = g_gameHooks.front;
  GameUiHooks& ui = g_gameHooks.ui;
  s.inGameLoop = 1;
  IV_mainSteps.clockUpdate();
  if (IV_settings.screenText != -1) DEBUG_enablePrint(IV_settings.screenText);
  ui.UI_showOverlay(nullptr, nullptr, 0);
  while (s.running && !s.nextScreenRequested) {
    g_gameHooks.level.IV_checkpointRestore();
    if (!s.pictureHeld) IV_mainSteps.beginFrame();
    if (ui.CSM_isPassiveAnimationActive()) ui.UI_expireOverlay();
    IV_mainSteps.flushDeferred();
    IV_mainSteps.contextCommand(22, 0x19000);
    IV_mainSteps.resetMoveHelp();
    IV_mainSteps.frameSync();
    // setPaused is called only when the state changes, and rumble is stopped only on the way into
    // a pause. A change made by UTIL_updatePause late in a frame therefore takes effect in the
    // next one.
    if (s.paused != s.lastPaused) {
      s.lastPaused = s.paused;
      IV_mainSteps.setPaused(s.paused);
      if (s.paused) rumbleOff();
    }
    IV_mainSteps.updateScripts();
    // A pause stops scripted events and deaths here, while scripts, entity lists, camera and
    // rendering are still called.
    if (!s.paused) {
      IV_mainSteps.seUpdate();
      DEATH_update();
    }
    g_gameHooks.level.GAMENT_update();
    g_gameHooks.enemies.ENEMY_frameBegin();
    IV_mainSteps.updateEntityLists();
    fr.GCAM_update();
    IV_mainSteps.particleRender();
    if (!s.pictureHeld) IV_mainSteps.fxFeedback();
    fr.GCAM_publishSnapshot();
    PLAYER_gaugeEventsUpdate();
    IV_mainSteps.runTasks();
    if (!s.pictureHeld) IV_mainSteps.renderContexts();
    fr.HUD_updateHoldTimer();
    IV_mainSteps.clockUpdate();
    // Needs both the change message and the activation hook. segmentActivated stays set until the
    // next change clears it.
    if (s.segmentChanging && s.segmentActivated) s.segmentChanging = 0;
    fr.UTIL_debugHudToggle();
    if (s.pictureRelease) {
      s.pictureHeld = 0;
      s.pictureRelease = 0;
    }
    fr.UTIL_updatePause();
    if (s.hubReturnRequested) {
      // Cleared before the work, so a request made during the frame syncs of the cut-scene skip is
      // kept for the next frame.
      s.hubReturnRequested = 0;
      skipPassiveCutscene();
      IV_mainSteps.resetLocStack();
      g_gameHooks.level.CHAL_reset();
      fr.AUDIO_stopAll();
      g_gameHooks.level.GAMENT_unfreezeAll();
      IV_mainSteps.freeLoadedPackets();
      // Sent after the old packets are released. The loop simply goes on, so the hub is reached
      // without passing through IV_segmentLeave.
      MSG_send(BE_LEVEL_ACTIVATE, "Deroriz", "Hub", "E01", "TP0");
    }
    fr.UTIL_checkPauseButton();
  }
  s.inGameLoop = 0;
}

void IV_segmentLeave() {
  GameMainState& s = IV_mainState;
  GameLevelHooks& lv = g_gameHooks.level;
  GameFrontHooks& fr = g_gameHooks.front;
  GameEnemyHooks& en = g_gameHooks.enemies;
  s.levelActive = 0;
  s.paused = 0;
  // Called directly because the loop's comparison with lastPaused no longer runs at this point.
  IV_mainSteps.setPaused(0);
  rumbleOff();
  skipPassiveCutscene();
  IV_mainSteps.resetLocStack();
  lv.PUP_reset();
  // The current leaf's commands are still queued after this. Nothing may flush the queue before
  // removePlayers below; the first drain pass then runs them.
  sendLeaveCommandsAll();
  lv.GAMENT_freezeAll();
  lv.CHAL_reset();
  IV_mainSteps.freeLoadedPackets();
  IV_mainSteps.removePlayers();
  en.ENEMY_killAll();
  for (int32_t t = 0; t < 49; ++t) lv.BRK_clearTypeLoaded(t);
  fr.GFX_envResetToLevel();

  // Drain: run non-rendering frames until every leaf is free again, sending
  // the commands of the leaves still loaded again in each pass; a leaf that
  // never frees ends the game with its names.
  for (int32_t pass = 0;; ++pass) {
    // Read once at the top of the pass, so the pass that first finds nothing loaded still flushes
    // and runs a whole frame before the loop ends. At least one such frame runs even if no leaf
    // was loaded.
    const bool loaded = anyLoaded();
    if (loaded && pass >= IV_LEAVE_DRAIN_PASSES) drainFailed();
    // Pass 0 sends nothing, as the commands went out above. Later passes ask again because a leaf
    // may only now have reached a state that has commands.
    if (loaded && pass > 0) sendLeaveCommandsAll();
    for (int32_t g = 0; g < 6; ++g) en.ENEMY_flushGroupAllTypes(g);
    lv.BRK_flushTypes();
    IV_mainSteps.flushDeferred();
    dropFightMessages();
    leaveFrame();
    if (!loaded) break;
  }
  dropFightMessages();

  IV_mainSteps.resetScriptedEvents();
  DEATH_reset();
  lv.GAMENT_gateFlushPreloads();
  lv.FLAG_resetAll();
  fr.AUDIO_stopAll();
  fr.MUSIC_resetStack();
  // Undoes the freeze made before the drain, which holds through all the drain frames.
  lv.GAMENT_unfreezeAll();
  IV_mainSteps.dropLevelInfo();
  IV_mainSteps.contextCommand(23, 0);
  IV_mainSteps.purgeResources();
  fr.UTIL_clearPauseState();
  fr.UTIL_setLevelActive(1);
  g_gameHooks.ui.UI_unlockOverlays();
  g_gameHooks.ui.UI_showOverlay(nullptr, nullptr, 0);
}

// Takes down the modules that the init stages brought up, ending with BE_LEAVE as the counterpart
// of stage 0's BE_ENTER. The done marks of the stages are not cleared, so IV_initStage would not
// set them up again.
void IV_shutdownStages() {
  GameLevelHooks& lv = g_gameHooks.level;
  GameFrontHooks& fr = g_gameHooks.front;
  lv.PUP_stop();
  lv.RES_clear();
  lv.CHAL_shutdown();
  g_gameHooks.fx.PART_HX_shutdown();
  g_gameHooks.fx.SFX_shutdown();
  IV_animNoteShutdown();
  g_gameHooks.enemies.BOSS_moduleShutdown();
  g_gameHooks.enemies.ENEMY_moduleShutdown();
  IV_playerClassShutdown();
  lv.HELPER_shutdown();
  lv.GAMENT_shutdown();
  fr.VO_shutdown();
  fr.MUSIC_shutdown();
  fr.MOOD_shutdown();
  fr.AUDIO_shutdown();
  PATH_shutdown();
  FIGHT_messagesShutdown();
  ANIMTAB_footNoteShutdown();
  IV_removeSeHooks();
  lv.FLAG_shutdown();
  SE_shutdown();
  PLAYER_moduleShutdown();
  MSG_removeHandler(IV_changingSegHandler, kChangingSeg);
  MSG_undeclare(kChangingSeg);
  fr.HUD_shutdown();
  lv.IV_rulesShutdown();
  MSG_send(BE_LEAVE);
}

void IV_gameMain() {
  GameMainState& s = IV_mainState;
  IV_mainSteps.startModules();

  IV_initStage(0);
  s.nextScreenRequested = 0;
  s.screenPhase = 0;
  g_gameHooks.front.UTIL_resetActivePad();
  IV_mainSteps.registerFrontEnd();

  // With `advance` 0 the stored row itself may be the answer, so the first screen is not skipped.
  if (const char* name = IV_nextScreen(0)) {
    g_gameHooks.ui.UI_gotoScreen(name);
    IV_mainSteps.clockUpdate();
    frontEndLoop(name, true);
    IV_mainSteps.stateReset();
  }
  // Stage 1 waits until the player modules of stages 5 to 7 are done. The stages run even after
  // quitting from the start screens, so the shutdown below finds them set up.
  for (int32_t stage : {2, 3, 4, 5, 6, 7, 1, 8}) IV_initStage(stage);

  while (s.running) {
    s.nextScreenRequested = 0;
    s.screenPhase = 1;
    g_gameHooks.front.UTIL_resetActivePad();
    s.selectedLevel = 0;
    if (const char* name = IV_nextScreen(0)) {
      g_gameHooks.ui.UI_gotoScreen(name);
      IV_mainSteps.clearDefaultPool();
      g_gameHooks.front.AUDIO_releaseLevelBank();
      IV_mainSteps.clockUpdate();
      frontEndLoop(name, false);
    }
    // Quitting from the front end ends the game here: entering the level
    // would load a segment that the leave below, run before the warp's
    // activation arrives, could no longer free.
    if (!s.running) break;
    IV_segmentEnter();
    IV_runSegment();
    // An orderly end finishes an autosave that has started while the
    // segment whose packets it writes is still there: no later frame would.
    if (!s.running) g_gameHooks.front.UTIL_finishAutoSave();
    IV_segmentLeave();
    // Without this the index would stay on Hud, whose phase 2 lies beyond phase 1, and the next
    // title screen would be skipped. From 0, IV_nextScreen passes over the two phase 0 rows and
    // reaches Title.
    s.screenIndex = 0;
  }
  g_gameHooks.ui.UI_gotoScreen("NULL");
  // The syncs give work queued by the screen change a chance to run while the modules still exist.
  IV_mainSteps.frameSync();
  IV_mainSteps.frameSync();
  IV_mainSteps.shutdownStages();
  IV_mainSteps.shutdownModules();
}
