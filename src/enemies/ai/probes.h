// The ground probes: straight walks over the world collision mesh from the
// enemy's face toward the points around it, the target and the attack goal;
// a walk that meets an impassable edge sets the probe's bit (move.h).
// Main thread only.
#pragma once

struct EntityRec;

// Refreshes the enemy's probe bits (the interaction callback, each frame).
// Without a located face only the goal bit is set, when no goal is valid.
void ENEMY_probeGround(EntityRec* enemy);
