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
// The think step's decision: without a target no movement requests; while
// attacking, face the target; else chase (hunt) or circle (lock move); and
// with a target ask the player's side for an attack slot.
void ENEMY_decide(EntityRec* enemy);
