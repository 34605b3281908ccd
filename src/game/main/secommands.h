// The game's scripted-event commands: the game's command table (96 rows under
// their own module prefixes), its enumerations and its two globals, the
// location hooks that end the processes and events of a restarted or freed
// location, the start-up scripts run once and the resident scripts.
//
// Rows whose behaviour belongs to the enemies, the level objects, the text
// module or the save flow call through the slots of the game's hook records,
// so they do nothing until those areas fill them.
#pragma once
#include <cstdint>

#include "script/se/command.h"
#include "shell/core/maths.h"

struct EntityRec;
struct LocationBlock;

enum {
  IV_SE_COMMAND_COUNT = 96,
  IV_SE_RESIDENT_COUNT = 27,
  IV_SE_STARTUP_COUNT = 3,
};

// The game's command table, in registration order.
extern const SeCommandDef IV_seCommands[IV_SE_COMMAND_COUNT];
// The resident scripts, in load order, and the start-up scripts.
extern const char* const IV_seResidentScripts[IV_SE_RESIDENT_COUNT];
extern const char* const IV_seStartupScripts[IV_SE_STARTUP_COUNT];

// The renderer's feedback value set by hx.feedback; the game main draws the
// feedback pass while it is above 0.
extern float IV_hxFeedback;

// Registers the table, the enumerations and the globals "player" (E) and
// "deathRestart" (I), adds the restart and free hooks for any location, then
// runs each start-up script once as a global process and unloads it.
void IV_registerSeCommands();
// Clears every scripted-event global, adds the two game globals again and
// runs "$(SE)/Globals.se" once.
void IV_resetSeGlobals();
// Removes the two location hooks.
void IV_removeSeHooks();
// Location hooks: a restarted game location loses its processes that are not
// global; a freed one also loses the events loaded for it that are not
// resident.
void IV_seRestartHook(LocationBlock* block, void* userData);
void IV_seFreeHook(LocationBlock* block, void* userData);
// Loads the resident scripts.
void IV_preloadSeScripts();
// The matrix of an entity: a helper's own matrix, a game entity's model root;
// null when it has none. Another physical list is fatal.
MTX* IV_getEntityMatrix(EntityRec* entity);
// 1 while the player lies dead (no player: 0).
int32_t IV_isPlayerDead();
// Forgets the game module's state (tests, shut-down).
void IV_seCommandsClear();
