// Colliders: collision volumes of the game (a boss's hit volumes) that a
// system's particles are tested against, every period-th live particle a
// frame, with a hit flag per collider that tells the owner whether any
// particle reached the volume this frame. The volume stays its owner's: the
// owner takes it back with PART_removeCollider before freeing it.
#pragma once
#include <cstdint>

#include "fx/particles/records.h"

// Appends a collider (entry from particle memory) to the end of the system's
// list; a period of 0 or less becomes 1. 1 when added; 0 for a null system or
// volume, or when the system holds its 20 colliders already.
int32_t PART_addCollider(PartSystem* system, const CollVolume* volume, void* user, uint32_t kill, int32_t period,
                         float lookAhead);
// Unlinks every collider of the system on that volume; answers how many.
int32_t PART_removeCollider(PartSystem* system, const CollVolume* volume);
// Tests one particle: the segment from position + velocity x look-ahead along
// the velocity against the collider's volume; a hit at a fraction in (0, 1]
// calls PART_colliderHit with the hit point and, with the kill switch, ends
// the particle. A segment that starts inside the volume is no hit. 1 on a
// hit.
int32_t PART_collideParticle(PartGroup* group, PartSystem* system, PartParticle* particle, PartCollider* collider);

// The effects layer's answers to the collider pass: a hit sets the
// collider's flag, a frame in which nothing hit it clears the flag.
void PART_colliderHit(PartGroup* group, PartSystem* system, PartParticle* particle, const VEC3* hit,
                      PartCollider* collider);
void PART_colliderNoHit(PartGroup* group, PartSystem* system, PartCollider* collider);
// The hit flag of the system's first collider on that volume; 0 when none.
int32_t PART_getColliderHits(const PartSystem* system, const CollVolume* volume);
