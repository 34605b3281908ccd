// The bosses' slots of the game's enemy record.
#pragma once

struct EntityRec;
struct GameEnemyHooks;

// Puts the boss class init, the module shut-down and the bosses' damage
// modifier into the record, and makes the arbitration's attack queries
// answer for bosses (other kinds keep the answers the record held).
void BOSS_fillGameHooks(GameEnemyHooks* rec);
// A boss's damage modifier (its level's "Damage Modifier"; 1 for others).
float BOSS_getDamageModifier(EntityRec* boss);
