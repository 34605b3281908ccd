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
