// The bosses of the current fight: the active list (at most two, in
// order), the registry of one boss per identity, the two families'
// resource slots, and random picks of usable waypoints for placing bosses
// and effects.
//
// Bosses are kept as references: a boss released since it was listed
// counts as none.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "enemies/boss/boss.h"

int BOSS_addActive(EntityRec* boss);
int BOSS_removeActive(EntityRec* boss);
// The listed boss at a place (0 or 1), none when empty or released.
EntityRec* BOSS_activeAt(int32_t index);
void BOSS_register(EntityRec* boss);
void BOSS_unregister(EntityRec* boss);
EntityRec* BOSS_findRegistered(int32_t key);

// 1 for the Diemos kinds' class names, 0 for any other (any case).
int32_t BOSS_classIndex(const char* className);
void BOSS_registerResourceSlot(int32_t slot, BossSlotFn load, BossSlotFn unload);
void BOSS_loadResourceSlot(int32_t slot);
void BOSS_unloadResourceSlot(int32_t slot);
// Both families' slots, as boss.unload and BossLib.flushAll.
void BOSS_unloadAllResourceSlots();
int32_t BOSS_isResourceSlotLoaded(int32_t slot);
void BOSS_resourceSlotAddUser(int32_t slot);
void BOSS_resourceSlotReleaseUser(int32_t slot);

// The usable nodes of the current network, shuffled; the count (0 without
// a network). `out` has room for one index per node.
int32_t BOSS_listUsableNodes(int32_t* out);
// A random usable node at a squared distance within [rMin^2, rMax^2] of the
// point (-1 for none); outPos holds the position of the last node looked at,
// so the chosen node's when one is found.
int32_t BOSS_randomNodeInRing(float x, float y, float z, float rMin, float rMax, VEC3* outPos);
int32_t BOSS_randomNodeWithin(float x, float y, float z, float r, VEC3* outPos);
