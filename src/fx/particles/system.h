// A particle system's two lists: its particles live in one fixed table and
// move between the free list and the live list, so nothing is allocated
// while effects run.
#pragma once
#include <cstdint>

#include "fx/particles/records.h"

// Pushes the particle on the front of the live list (0) or the free list
// (1); any other list does nothing. The counts are the caller's.
void PART_particleLink(PartParticle* particle, PartSystem* system, int32_t list);
// Bits active, finishing, paused, second orientation and the renderer's two
// cleared; every particle cleared and on the free list; the loop bit set
// for a system with a restart mode.
void PART_systemReset(PartSystem* system);
// Zeroes every field but the wander reference and the renderer's word.
void PART_particleClear(PartParticle* particle);

// Takes a table of n particles from particle memory (the memory's fatal text
// when it has not that many bytes), indices n down to 1, each pushed on the
// free list so that index 1 leads it; with `fromToCreate` each one counts
// off the system's particles still to create.
void part_systemAddParticles(PartSystem* system, int32_t n, int fromToCreate);

// 0 for a null system or when any of the bits is set already; else sets them
// and answers 1.
int32_t PART_systemAddFlag(PartSystem* system, uint32_t bits);
// 0 for a null system or when the bit is not set; else clears it, 1.
int32_t PART_systemRemoveFlag(PartSystem* system, uint32_t bit);
// 1 when any of the bits is set.
int32_t PART_systemTestFlag(const PartSystem* system, uint32_t bits);
