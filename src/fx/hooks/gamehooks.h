// The effects' slots of the game's fx record: particle groups and their
// reference matrices, the player's linked segments, and the shell's
// normalise.
#pragma once

// Fills the effects' slots of the record already installed (other slots keep
// what they hold).
void FX_installGameHooks();
