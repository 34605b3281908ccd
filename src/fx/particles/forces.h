// Forces that steer a system's particles, the floor bounce, and the links
// through which game code hands forces their live targets. Targets are
// positions the game owns (bones, entities, helpers): the force references
// them until the owner takes them back with PART_clearEntityLink.
#pragma once
#include <cstdint>

#include "fx/particles/records.h"

// Makes the system's force an enabled wander force (payload and table of one
// vector per particle from particle memory when missing or too small) and
// gives each particle of the live list, then of the free list, the next
// table entry: jitter x (cos t sin p, sin t sin p, cos p) with t and p drawn
// over a turn and a half turn.
void PART_wanderSetup(PartSystem* system, float strength, float jitter, int32_t period);

// One force step for one particle; 1 when the force acted (or ended the
// particle), 0 when it left the particle alone. A force whose references are
// not set does nothing. The path force reads the group for its matrix.
int32_t PART_forcePath(PartGroup* group, PartSystem* system, PartParticle* particle);
int32_t PART_forceAttract(PartSystem* system, PartParticle* particle);
int32_t PART_forceAttractLine(PartSystem* system, PartParticle* particle);
int32_t PART_forceWander(PartSystem* system, PartParticle* particle);
int32_t PART_forceVortex(PartSystem* system, PartParticle* particle);
// Runs the system's force on the particle when it is enabled: every frame,
// a wander force when the truncated age is a multiple of its period.
void part_applyForce(PartGroup* group, PartSystem* system, PartParticle* particle);
// After a frame's particles: attractors remember where their targets are.
void part_forceFollowUp(PartSystem* system);

// Gives a system without a force an enabled attractor toward the live
// position (its previous position starts as the current one); a system that
// has a force keeps it.
void PART_setEntityLink(PartSystem* system, const VEC3* target, float strength, float range, float lead,
                        uint32_t moving, uint32_t kill, float killRadius);
// Takes a live position back: every reference of the system's force to it
// (attractor target, line ends, vortex axis ends, path points) is cleared,
// so the force stops reading it. Answers how many references were cleared.
int32_t PART_clearEntityLink(PartSystem* system, const VEC3* target);
// Stores point reference i (0 .. segment count) of the system's path force:
// 1, or 0 without a path table or with i outside that range.
int32_t PART_setEmitterPoint(PartSystem* system, int32_t i, const VEC3* position);
// When the step crosses the floor strictly, mirrors the overshoot and
// reflects the velocity about the up axis at 0.95 of its speed: 1; else 0.
int32_t PART_bounceFloor(PartSystem* system, PartParticle* particle, VEC3* step, float floor);
