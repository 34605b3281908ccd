// The pause menu "Pause": resume, options, controls, return to the hub,
// quit the level and quit the game, with the collected pickups and weapon
// levels. The game audio is paused and the pause ambience plays from the
// first entry until play resumes or the level is left, also while OPTIONS or
// "control" is open on top of the menu. Main thread only.
#pragma once
#include <cstdint>

struct UiScreen;

UiScreen* SCREEN_registerPause();
void SCREEN_pauseEnter(UiScreen* screen);
void SCREEN_pauseUpdate(UiScreen* screen, int32_t modal);
void SCREEN_pauseExit(UiScreen* screen);

// The answers to "returnDeroriz" and "quit" (1 goes on) and the ends of
// their fades to black: back to the hub level, and the level ended.
void SCREEN_pauseReturnResult(int32_t result);
void SCREEN_pauseReturnDone(void* user);
void SCREEN_pauseQuitResult(int32_t result);
void SCREEN_pauseQuitDone(void* user);

// Tests: 1 while the pause sound state is on.
int32_t pause_audioPaused();

// Calls visit with every string id of the pause screen's counters, for the
// check that each language has them all.
void SCREEN_pauseStringIds(void (*visit)(int32_t id, void* user), void* user);
