// The enemies' slots of the game's enemy record.
#pragma once

// Fills the enemies' slots of the record already installed (other slots,
// the bosses' among them, keep what they hold) and hands it to the game.
void ENEMY_installGameHooks();
