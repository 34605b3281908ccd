// The in-game utilities shared by the game's screens, the in-game loop and
// the game modules: the utilities' start-up and level-active flag, pooled
// string copies, readers of script table fields, the start-button pause,
// the autosave permission test, quitting, movies, the button bars of
// message screens and the language-mask test. Main thread only.
//
// The calls that leave the front end (movies, the player's set-up, pickups,
// flags, the save flow) go through UtilOps, which the tests replace.
#pragma once
#include <cstdint>

#include "script/core/script.h"
#include "shell/core/hookslots.h"

struct EntityRec;
struct UiObject;
struct UiScreen;

// The calls the utilities make into other modules. UTIL_setOps(null)
// restores the real ones; a table given replaces every slot (an empty slot
// does nothing and answers 0).
#define UTIL_OPS_SLOTS(X)                                                                 \
  X(int32_t, playMovie, (const char* name, uint32_t flags))                               \
  X(void, pauseAudio, ())                                                                 \
  X(void, resumeAudio, ())                                                                \
  X(void, setWeaponOwned, (EntityRec * player, int32_t kind, int on))                     \
  X(void, setMagicOwned, (EntityRec * player, int32_t kind, int on))                      \
  X(void, helmet, (EntityRec * player, int32_t on))                                       \
  X(int32_t, give, (int32_t type, int32_t object, EntityRec* owner, EntityRec* data))     \
  X(void, setFlag, (const char* name, int32_t on))                                        \
  X(int32_t, flagValue, (const char* name))                                               \
  X(int, isAttackablePlayer, (EntityRec * entity))                                        \
  /* The entity of the scripted-event global "player", null for none. */                  \
  X(EntityRec*, playerGlobal, ())                                                         \
  /* The save system and the save flow, used by the autosave and autoload. */             \
  X(int, measurePackets, ())                                                              \
  X(void, releaseMeasure, ())                                                             \
  /* 1 while a load is asked for or under way (its packets not all restored). */          \
  X(int32_t, loadUnderWay, ())                                                            \
  /* 1 while the player lies dead. */                                                     \
  X(int32_t, playerDead, ())                                                              \
  X(void, saveEnable, (int on))                                                           \
  X(int, requestLoad, (int32_t device, int32_t slot, int32_t capture))                    \
  X(void, saveFlowEnter, ())                                                              \
  X(void, saveFlowStartAutoSave, (UiObject * icon))                                       \
  X(int32_t, saveFlowUpdate, (UiScreen * screen, int32_t flag))                           \
  X(void, saveFlowExit, ())                                                               \
  /* An autosave finished at once: the flow's messages need not stay their least time, */ \
  /* and the save queue is served without a frame. */                                     \
  X(void, saveFlowSkipWait, ())                                                           \
  X(int, serveSaveQueue, ())                                                              \
  /* Quitting: the sound silenced and the game main asked to stop. */                     \
  X(void, stopSound, ())                                                                  \
  X(void, stopRunning, ())

struct UtilOps {
  UTIL_OPS_SLOTS(HOOK_SLOT)
};
HOOK_TABLE(UtilOps, UTIL_OPS_SLOTS(HOOK_ROW))
void UTIL_setOps(const UtilOps* ops);
const UtilOps& util_ops();

// Start-up: clears the state, resets the render-context stack, makes the
// hidden autosave icon on the UI root (when the interface is up) and adds
// the level and location activation handlers. Again after a shut-down.
void UTIL_init();
// Removes the handlers and the level hook, and frees every live timer.
void UTIL_shutdown();
// The location hook that marks the level active and lets the pause button
// work once a location has activated; it stays installed.
void UTIL_registerLevelHook();
void UTIL_setLevelActive(int32_t active);
int32_t UTIL_isLevelActive();
// Clears the game main's pause-allowed flag.
void UTIL_clearPauseState();

// A copy in the default pool; null stays null. MEM_free releases it.
char* UTIL_strDup(const char* text);
char16_t* UTIL_strDupW(const char16_t* text);

// Script table fields. The table is the referenced one; nothing is left on
// the stack and no reference is kept.
// True with the number (or its integer part when asFloat is 0) when the
// field is a number; false for a dead reference or any other value.
bool UTIL_luaGetNumber(lua_State* L, ScriptRef table, const char* field, float* out, int32_t asFloat);
// The field's text (held by the script until the next garbage check), null
// when it is not a string.
const char* UTIL_luaGetString(lua_State* L, ScriptRef table, const char* field);
// Item i + 1 of the table: a tagged value. A string is copied into `text`
// (cut to its size, always terminated).
enum : int32_t { UTIL_ITEM_NONE = 0, UTIL_ITEM_INTEGER = 1, UTIL_ITEM_STRING = 2 };
struct UtilArrayItem {
  int32_t kind;
  int32_t integer;
  char text[128];
};
UtilArrayItem UTIL_luaGetArrayItem(lua_State* L, ScriptRef table, int32_t i);

// Each in-game frame: the start button pauses (or skips a passive cut-scene)
// while the game is in a state to pause.
void UTIL_checkPauseButton();
// 1 when an autosave may be made now (the pause screen's return-to-hub test).
int32_t UTIL_canAutoSave();

// Pads always count as connected: these change nothing.
void UTIL_checkController(int32_t flag, int32_t quiet);
void UTIL_updatePause();
void UTIL_closeControllerMessage();

// Ends the game: the sound stops, the game main is asked to stop and the
// interface takes no more input; the game then ends in order within the
// frame.
void UTIL_quitGame();

// Kinds 0 "intro", 1 "attract", 2 "cred", 3 "dorrannvidia", full screen and
// skippable with the game audio paused, while showFMV is non-zero.
void UTIL_playMovie(int32_t kind);
// Hides the screen's button-bar objects and loads the kind's bar layout.
void UTIL_setupMessageBox(UiScreen* screen, int32_t kind);
// 1 when i is 0 to 12 and bit i of the mask is set.
int32_t UTIL_maskHasIndex(int32_t i, uint32_t mask);

// The debug HUD switch (F1), only in debug mode.
void UTIL_setDebugMode(int32_t on);
void UTIL_debugHudToggle();

// Fills the utilities' slots of the game's front-end record.
void UTIL_installFrontHooks();
