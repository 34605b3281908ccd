// The load-game screen: three save slots of a device, chosen to load a game
// or to start a new one. Main thread only.
#pragma once
#include <cstdint>

struct UiScreen;

UiScreen* SCREEN_registerLoadGame();

// Called by the title before it goes to "LOADGAME": 1 for a new game, 0 to
// load a saved one.
void SCREEN_loadGameSetNew(int32_t isNew);
