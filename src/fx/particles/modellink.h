// Linked segments of an emitter shape (type 10): pairs of live positions the
// particles are emitted between, wherever the positions are at the moment.
// A pair either references two positions directly or names two bones of an
// entity's model; the bones' positions are read only while that entity (by
// its serial) is live, and the pairs of an entity go when it is freed.
#pragma once
#include <cstdint>

#include "fx/particles/records.h"

// Adds a segment between two live positions to the system's linked-segments
// shape: 1; -1 when its 32 pairs are taken; 0 when it has no such shape.
int32_t PART_addModelLink(PartSystem* system, const VEC3* first, const VEC3* second);
// Gives each system of the group the segment between the two bones of the
// entity's first bone pair (its weapon tip) on the entity's model; answers
// how many systems took it. A pair with a bone below 0 adds nothing.
int32_t PART_addEntityModelLink(PartGroup* group, const int32_t (*bonePairs)[2], EntityRec* entity);
// Removes every pair of the entity from the groups of the list and their
// copies.
void PART_removeModelLink(EntityRec* entity);

// The two ends of a pair as they are now; 0 when an entity's pair has no
// live model or bone to read.
int32_t part_linkEnds(const PartLinkPair* pair, VEC3* first, VEC3* second);
