// The game's own answers in slots of the hook records whose areas are not
// built: the start screens and the title ask for the next screen in their
// first frame, the game entities' passes run, the level-0 warp
// activates the first segment, the in-game save start-up sets the save
// system up with the game's packets, the location rules load each segment
// (rules.h) and one camera follows the player (camera.h).
#pragma once
#include <cstdint>

// Puts the default answers into the hook records (the other slots keep
// whatever they hold).
void GAME_installDefaultHooks();
// The default slots themselves.
void* GAME_defaultGotoScreen(const char* name);
void GAME_defaultWarpToLevel(int32_t level);
void GAME_defaultSaveInit();
void GAME_defaultSaveShutdown();
// The passes of the game entities (list 1): every action, every interaction,
// the message GAMENT_interaction (the collision resolve), every brains.
void GAME_defaultEntityUpdate();
