// The title screen and its leaf layer: a particle system duplicated from the
// title's leaves effect that keeps moving on the shell's frame time behind
// the frozen in-game menus. Main thread only.
#pragma once
#include <cstdint>

struct UiScreen;

UiScreen* SCREEN_registerTitle();

// Start and stop the leaf layer's particle system (nothing when the layer
// has not been made yet).
void SCREEN_titleLeafStart();
void SCREEN_titleLeafStop();
// Frame handler: advances the leaf layer while the game is frozen.
void SCREEN_titleLeafFrame();
// The answer to "quitWindows" (from the title and the pause menu): 1 quits
// the game, any other answer does nothing.
void SCREEN_titleQuitResult(int32_t result);
