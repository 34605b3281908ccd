// Forces that steer a system's particles. The wander force gives every
// particle its own wander vector when the particles are made.
#pragma once
#include <cstdint>

#include "fx/particles/records.h"

// Makes the system's force an enabled wander force (payload and table of one
// vector per particle from particle memory when missing or too small) and
// gives each particle of the live list, then of the free list, the next
// table entry: jitter x (cos t sin p, sin t sin p, cos p) with t and p drawn
// over a turn and a half turn.
void PART_wanderSetup(PartSystem* system, float strength, float jitter, int32_t period);
