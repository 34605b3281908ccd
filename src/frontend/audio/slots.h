// Sound slots and the animation-frame sound lists of game audio. A slot is
// kept by its owner (an entity, a helper, a gate); game audio fills it: a
// bank reference, a cue, the voice playing it and the one it played before
// its bank or sound changed, and own copies of both names.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "game/hooks/front.h"

enum {
  AUDIO_LIST_HEADERS = 25,  // headers in a block of the header pool
  AUDIO_LIST_SLOTS = 100,   // slots in a block of the slot pool
  AUDIO_LIST_CAPACITY = 255,
};

void AUDIO_slotInit(SoundSlot* slot);
// The current voice becomes the previous one; the old bank's reference is
// dropped and the named bank's taken (none for a null or empty name). The
// cue stays.
void AUDIO_slotSetBank(SoundSlot* slot, const char* name);
const char* AUDIO_slotGetBank(const SoundSlot* slot);
// The current voice becomes the previous one; the cue of the name in the
// slot's bank (-1 when absent or for no name).
void AUDIO_slotSetSound(SoundSlot* slot, const char* name);
// Plays the cue at the matrix's position (not following it) unless the
// current voice still plays.
void AUDIO_slotPlay3D(const MTX* matrix, SoundSlot* slot);
// Stops both voices and plays the cue again at the matrix's position.
void AUDIO_slotPlayAt(const MTX* matrix, SoundSlot* slot);
// Stops both voices with their fade-out and forgets them.
void AUDIO_slotStop(SoundSlot* slot);
// Frees both names and drops the bank's reference; the voices are forgotten,
// not stopped.
void AUDIO_slotFree(SoundSlot* slot);

// The pools of the lists' headers and slot runs (the game's start); the
// shut-down gives them back.
void AUDIO_createSlotPools();
void AUDIO_freeSlotPools();
// An empty list of `capacity` slots (1 to 255); null otherwise or when
// memory is short. A run longer than a pool block comes from the memory
// manager.
AnimSoundList* AUDIO_newSoundList(int32_t capacity);
// Frees the used slots as AUDIO_slotFree does and gives the run and the
// header back.
void AUDIO_freeSoundList(AnimSoundList* list);
// The pools (tests): header pool and slot pool, null before their creation.
struct ElemPool;
ElemPool* audio_headerPool();
ElemPool* audio_slotPool();
