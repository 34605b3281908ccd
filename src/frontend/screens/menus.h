// The menu screens besides the load-game screen: LevelSelect (any level
// started directly, reached from a script), CREDITS (a still page), DEMO
// (the end-of-demo page) and END (the end of the game: the level resources
// go and the credits movie plays). Main thread only.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"

struct UiScreen;

UiScreen* SCREEN_registerLevelSelect();
UiScreen* SCREEN_registerCredits();
UiScreen* SCREEN_registerDemo();
UiScreen* SCREEN_registerEnd();

// The save system calls of LevelSelect's slot clear, which the tests
// replace. SCREEN_setLevelSelectSaveOps(null) restores the real ones; an
// empty slot takes the real one.
#define LEVELSELECT_SAVE_OPS_SLOTS(X)                      \
  X(void, enable, (int on))                                \
  X(int, requestClearSlot, (int32_t device, int32_t slot)) \
  X(int, update, ())                                       \
  X(int, isIdle, ())

struct LevelSelectSaveOps {
  LEVELSELECT_SAVE_OPS_SLOTS(HOOK_SLOT)
};
HOOK_TABLE(LevelSelectSaveOps, LEVELSELECT_SAVE_OPS_SLOTS(HOOK_ROW))
void SCREEN_setLevelSelectSaveOps(const LevelSelectSaveOps* ops);
// The calls in use.
const LevelSelectSaveOps* SCREEN_levelSelectSaveOps();

enum : int32_t {
  LEVELSELECT_MAX_ITEMS = 17,
  // Frames LevelSelect waits for the slot clear before it goes on without it.
  LEVELSELECT_CLEAR_FRAMES = 600,
};
// END fades out once its count of thirtieths of a second of game time
// passes this.
constexpr float END_FADE_COUNT = 1000.0f;

// LevelSelect: confirm (unless a passive cut-scene animation runs) clears
// slot 2 of device 0, one save-queue step a frame until the queue is idle,
// then starts the chosen level through "loading"; back returns to the
// previous screen with the active pad forgotten.
void SCREEN_levelSelectEnter(UiScreen* screen);
void SCREEN_levelSelectExit(UiScreen* screen);
void SCREEN_levelSelectUpdate(UiScreen* screen, int32_t modal);
// 1 while the slot clear runs.
int32_t SCREEN_levelSelectClearing();

void SCREEN_creditsEnter(UiScreen* screen);

// DEMO: fades in on real time with every voice stopped; any button fades
// out (once) and ends the phase.
void SCREEN_demoEnter(UiScreen* screen);
void SCREEN_demoUpdate(UiScreen* screen, int32_t modal);

// END: entering takes every loaded leaf location down and clears the game's
// players, saved packets, enemies and breakable types; after 1000
// thirtieths of game time the screen fades out into the credits movie and
// ends the phase.
void SCREEN_endEnter(UiScreen* screen);
void SCREEN_endUpdate(UiScreen* screen, int32_t modal);
float SCREEN_endCounter();

// Calls visit with every string id of the level select screen, for the check
// that each language has them all.
void SCREEN_levelSelectStringIds(void (*visit)(int32_t id, void* user), void* user);
