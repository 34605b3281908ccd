// The cut-scene manager: registered scenes (entries) and running instances
// of them, advanced from the frame sync. Each running scene walks its
// script's timeline in frames (30 per second) of game time, or of real time
// for scenes started while real-time start is set, and fires the events that
// fall due. Passive scenes take over the game; one plays at a time, and the
// player can skip one he has seen before. Main thread only.
#pragma once
#include <cstdint>

#include "game/hooks/ui.h"
#include "ui/cutscene/csmscript.h"

struct CamAnim;

typedef void (*CsmDoneFn)(void* user);

// Running scene states.
enum {
  CSM_STATE_DONE = 0,
  CSM_STATE_STARTED = 1,
  CSM_STATE_PLAYING = 2,
  CSM_STATE_FINISHING = 3,
  CSM_STATE_LOOPING = 4,
  CSM_STATE_FINISHED = 5,
  CSM_STATE_STOP_REQUESTED = 6,
  CSM_STATE_STOPPING = 7,
};

// A registered scene and a running instance of one share this layout.
struct CsmRunningScene {
  CsmRunningScene* next;
  float time;      // frames since the start
  float timeBase;  // the frame events count from (relative scenes move it)
  CsmScene* scene;
  CsmEvent* nextEvent;
  int32_t state;
  int32_t relative;
  int32_t passive;
  int32_t childOfPassive;
  int32_t skipRequested;
  int32_t skipForced;
  CamAnim* camAnim;
  float camStart;
  CsmRunningScene* entry;  // a running scene's entry
  int32_t runningCount;    // an entry's running instances
  int32_t freeWhenDone;    // an entry freed with its scene after its last instance
  int32_t skippable;
  CsmDoneFn done;
  void* user;
  int32_t realTime;
  int32_t handle;  // a running scene's number for scripts (never 0)
};
typedef CsmRunningScene CsmSceneEntry;

enum { CSM_SEEN_SLOTS = 50 };

// Clears the state. CSM_start adds the frame handler, the message "cutscene"
// and the script library; CSM_stop removes them and clears the state (the
// running scenes and entries are freed).
void CSM_init();
void CSM_start();
void CSM_stop();

// A new entry for the scene (owned by it from now on); null while disabled
// or without a scene.
CsmSceneEntry* CSM_registerScene(CsmScene* scene);
// A new running scene of the entry; null without an entry, or for a passive
// scene while another passive scene plays. Scenes started during an update
// are first updated by the next one.
CsmRunningScene* CSM_startScene(CsmSceneEntry* entry, CsmDoneFn done, void* user, int32_t skippable);
// Fetches, registers (freed after its last instance) and starts the file's
// scene. A skippable request is honoured only from the file's second showing.
// Null while disabled or when the script cannot be read.
CsmRunningScene* CSM_runScene(const char* file, CsmDoneFn done, void* user, int32_t skippable);
// A playing scene is asked to stop.
void CSM_stopScene(CsmRunningScene* scene);
// Ends every listed scene started from the entry at its next update, without
// firing what is left of its timeline and without a fade; its end runs as
// any scene end does (entities given back, done function).
void csm_endScenesOf(const CsmSceneEntry* entry);
// Asks every passive scene (or child of one) that is skippable, or any with
// `force`, to stop; 1 when one was asked.
int CSM_skip(int32_t force);
int CSM_isPassiveAnimationActive();
// 1 while the scene is listed with a state other than done and finished.
int CSM_isSceneRunning(const CsmRunningScene* scene);
void CSM_setRealTimeStart(int32_t flag);
// Scenes and feedback sequences off (nonzero) or on.
void CSM_setDisabled(int32_t flag);
int32_t CSM_isDisabled();

// One step of every running scene (the frame handler's work).
void CSM_frameUpdate();

// The game's entity functions.
void CSM_setModelFunc(CsmModelFn fn);
void CSM_setAnimPlayerFunc(CsmAnimPlayerFn fn);
void CSM_setAnimUpdateFunc(CsmAnimUpdateFn fn);
void CSM_setMatrixFunc(CsmMatrixFn fn);
void CSM_setSwapModelFunc(CsmSwapModelFn fn);
void CSM_setEntityInfoFunc(CsmEntityInfoFn fn);

// The running (or just started) scene of a handle; null once it is gone.
CsmRunningScene* csm_sceneOfHandle(int32_t handle);
// Puts the cut-scene services into the scripted events' hook record.
void CSM_installSeHooks();

// Tests: the running list, the registered list, the seen table's use.
CsmRunningScene* csm_runningScenes();
CsmSceneEntry* csm_registeredScenes();
int32_t csm_seenCount();
// How many times the purges ran.
int32_t csm_purgesRun();
// Whether scenes started now run on the real clock (CSM_setRealTimeStart).
int32_t csm_realTimeStart();
