// The attack choice of a think step: the attack delay, the choice of a
// sequence among those of the enemy's level that reach the target (weighted
// by their probability), and the start of its first attack once the enemy's
// patience and the number of attackers allow it. Main thread only.
#pragma once

struct EntityRec;

// At most this many sequences are candidates of one choice.
enum { ENEMY_MAX_CANDIDATES = 15 };

// Chooses a sequence anew (none when no candidate is drawn).
void ENEMY_chooseSequence(EntityRec* enemy);
// The whole step (also run at the end of the hurt and block states).
void ENEMY_chooseAttack(EntityRec* enemy);
