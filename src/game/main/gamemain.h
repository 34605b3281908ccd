// The game main: start-up of the modules, the one-time init stages, the front
// end's screen phases, the play cycles (title, segment enter, the in-game
// frame loop, segment leave) and the shut-down in reverse order. Everything
// runs on the main thread.
#pragma once
#include <cstdint>

#include "shell/msg/msg.h"

struct SavePacketRecord;
struct SaveRestoreRecord;
struct LocationBlock;

// Passes of the segment-leave drain before the game gives up on locations
// that never free.
enum { IV_LEAVE_DRAIN_PASSES = 600 };

// The engine calls of the game main's loops, so that each can be watched or
// replaced on its own. Every slot starts with the engine's own call.
struct GameMainSteps {
  // The module start-up (before the first init stage) and the module
  // shut-down (after IV_shutdownStages).
  void (*startModules)();
  void (*shutdownModules)();
  // Begin a renderer frame: plot depth, plot reset, immediate-mode swap.
  void (*beginFrame)();
  void (*frameSync)();
  void (*particleRender)();
  void (*runTasks)();
  // The particle engine's step, then every render context.
  void (*renderContexts)();
  void (*clockUpdate)();
  void (*stateReset)();
  void (*clearDefaultPool)();
  void (*flushDeferred)();
  void (*contextCommand)(int32_t kind, intptr_t value);
  // Clock, trails, particles and pause clocks paused or running.
  void (*setPaused)(int32_t paused);
  // The script state machines and the garbage check.
  void (*updateScripts)();
  void (*seUpdate)();
  // ENTITY_updateList on the first, then the second physical list.
  void (*updateEntityLists)();
  void (*fxFeedback)();
  void (*resetMoveHelp)();
  // The next location block of the game (BE_iterLocBlocks without filter).
  int (*iterLocBlocks)(int32_t* index, LocationBlock** block);
  // Whether saved packets wait to be restored; frees them.
  int (*hasLoadedPackets)();
  void (*freeLoadedPackets)();
  void (*resetLocStack)();
  // The developer hook of segment enter.
  void (*developerHook)();
  // Segment leave's resets: the players removed, the weapons' animation
  // tables back to their defaults, the save modules cleared.
  void (*removePlayers)();
  // The scripted-event processes killed and the game's scripted-event state
  // reset; then, after the level objects' resets, the level info dropped and
  // the script garbage collected.
  void (*resetScriptedEvents)();
  void (*dropLevelInfo)();
  // Models, animations and materials no longer used are freed.
  void (*purgeResources)();
  // The front end's screens, overlays and feedback files registered.
  void (*registerFrontEnd)();
  // The first half of the shut-down (IV_shutdownStages).
  void (*shutdownStages)();
};

extern GameMainSteps IV_mainSteps;
// Every slot back to the engine's own call.
void IV_resetMainSteps();

// The whole game; returns when running is 0 and everything is shut down.
void IV_gameMain();
// Runs init stage 0 to 8 once; a stage already done, or above 8, does nothing.
void IV_initStage(int32_t stage);
// The next screen name of the current phase, or null.
const char* IV_nextScreen(int32_t advance);
// The steps of the game main.
void IV_runSegment();
void IV_renderFrame();
void IV_segmentEnter();
void IV_segmentLeave();
void IV_shutdownStages();
// The commands that take one loaded leaf down: unlock a locked one, then
// free a dormant one, or make an active one dormant and free it.
void IV_sendLeaveCommands(LocationBlock* block);

// The handlers of the location activation and the segment change.
int IV_locActivatedHandler(MsgHandle message, MsgHandlerHandle handler, MsgWord* args);
int IV_changingSegHandler(MsgHandle message, MsgHandlerHandle handler, MsgWord* args);
// Fires once, when the next location activates after a segment change.
void IV_segmentActivatedHook(LocationBlock* block, void* userData);

// The GAST packet: one little-endian word, bit 0 the game-state bit.
int IV_gameStateWrite(SavePacketRecord* packet);
int IV_gameStateRead(SaveRestoreRecord* packet);

// The script table GLOBAL.
void IV_globalScriptTable();
