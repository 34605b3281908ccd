// The game's own answers in slots of the hook records whose areas are not
// built: the start screens and the title ask for the next screen in their
// first frame, the game entities' passes run, the level-0 warp
// activates the first segment, the in-game save start-up sets the save
// system up with the game's packets, the location rules load each segment
// (rules.h), one camera follows the player (camera.h) and models are shown
// in the render contexts of their entities.
#pragma once
#include <cstdint>

// Puts the default answers into the hook records (the other slots keep
// whatever they hold).
void GAME_installDefaultHooks();
struct EntityRec;

// The default slots themselves.
void* GAME_defaultGotoScreen(const char* name);
void GAME_defaultWarpToLevel(int32_t level);
// The loading screen counts as faded in at once.
int32_t GAME_defaultBeLoadingFaded();
void GAME_defaultSaveInit();
void GAME_defaultSaveShutdown();
// A feedback sequence ends at once: its done function is called with the
// user value, and the answer is not null.
void* GAME_defaultFeedbackRun(int32_t key, void* done, void* user);
// The autosave: save requests enabled, the packets captured and a save of
// slot 0 asked (which keeps its packets as the in-memory copy). The autoload: a load of slot 0 asked.
void GAME_defaultAutoSave(int32_t pause);
void GAME_defaultAutoLoad();
// The passes of the game entities (list 1): the immediate messages
// GAMENT_action, GAMENT_interaction and GAMENT_brains in turn, each walking
// the list in a first-pass handler (every action, every interaction, every
// brains), so that handlers of later passes run after every callback (the
// collision resolve, the enemies' frame list).
void GAME_defaultEntityUpdate();
// Declares the three messages and adds their first-pass handlers (again
// after a shut-down); the shut-down removes the handlers.
void GAME_entityPassesInit();
void GAME_entityPassesShutdown();
// An entity's render contexts (bits 0 to 2: the contexts of ids 0 to 2) and
// its model shown in each of them or taken out of them.
void GAME_defaultEntityAddContext(EntityRec* entity, int32_t bit);
void GAME_defaultEntityShow(EntityRec* entity, int32_t show);
// Takes the model out of the bit's context and clears the bit, or adds it.
void GAME_defaultEntityToggleContext(EntityRec* entity, int32_t bit);
