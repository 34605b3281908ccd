// The effects' slots of the game's fx record: the particle layers' start,
// frame and end, particle groups and their reference matrices, colliders and
// entity links (with the calls that take them back), the player's linked
// segments, and the shell's normalise.
#pragma once

// Fills the effects' slots of the record already installed (other slots keep
// what they hold).
void FX_installGameHooks();
