// The particle simulation: once per frame PART_update moves every particle
// of every running group and its copies, ends those whose life is over,
// emits new ones at the rate of each system's emission curve and keeps the
// bounds used for culling. Particles only move between a system's free and
// live lists: nothing is allocated.
//
// Time: the particle clock (PART_particleClock) counts rendered frames; the
// step factor of a frame is the game clock's 60 x frame time clamped to
// 0.5 .. 2.0, so 1 at 60 frames per second.
#pragma once
#include <cstdint>

#include "fx/particles/records.h"

// This frame's step factor.
float PART_stepFactor();
// One simulation step of all groups.
void PART_update();
// Sets up a particle just taken from the free list: age (pre-aged), size,
// position and velocity from the emitter shape at a speed of its range,
// frame, angle and spin; `step` is the frame's step factor.
void PART_spawnParticle(PartSystem* system, PartParticle* particle, float step);
