// The level objects' slots of the game's level record.
#pragma once

// Starts from the record already installed (the game's defaults and what
// lower areas added) and fills the level objects' slots; the game's own
// entity start-up and shut-down it replaces are kept and run inside the
// level objects' own.
void LEVEL_installGameHooks();
