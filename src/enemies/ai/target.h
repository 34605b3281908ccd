// Whom an enemy fights: the search for the best player near it, the
// per-think re-check and upkeep of its target, and the relay of the target
// to enemies nearby. Main thread only.
#pragma once

struct EntityRec;

// The score of a candidate player (lower is better): 1 when a candidate is
// scored, with the score in *score; 0 when it is no candidate (not a player
// with game flags 0x1 and 0x2, outside the cone and beyond the audio range,
// or either has no model).
int ENEMY_scoreCandidate(EntityRec* enemy, EntityRec* candidate, float* score);
// The best-scored player among the shapes near the enemy's hit volumes (the
// first of equal scores), or none; nothing without hit volumes.
EntityRec* ENEMY_findTarget(EntityRec* enemy);
// Whether the enemy keeps a target by the re-check: a live player with game
// flags 0x1, 0x2 and 0x4 within the visual range and the height difference,
// or beyond them while the enemy's next route node is usable.
int ENEMY_keepsTarget(EntityRec* enemy, EntityRec* target);
// The think step's target upkeep: re-check or search, then the look-at, the
// direction and distance, the goal terms and the yaw error.
void ENEMY_updateTarget(EntityRec* enemy);
// Counts the alert timer down and, when it has run out, gives the target to
// the first enemy nearby that has none and would keep it.
void ENEMY_alertOthers(EntityRec* enemy);
