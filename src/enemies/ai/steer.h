// Approach and circling: the hunt toward the attack goal with its walk and
// run speeds, and the lock-move choice around the target. Main thread only.
#pragma once

struct EntityRec;

// With a valid goal: moves along the move vector at the tuning's speeds
// (request 0x1 only).
void ENEMY_hunt(EntityRec* enemy);
// Counts the lock-move timer and, at 0 and after 20 frames, chooses the
// next lock move (in, out, left, right or none) from the move vector.
void ENEMY_chooseLockMove(EntityRec* enemy);
