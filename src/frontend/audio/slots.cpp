/*
 * Plays named cues through slots that belong to the caller, and hands out lists of such slots from
 * two shared pools. Setting a bank takes a reference and notes the row's generation; setting a
 * sound looks its cue up in that bank. Both play functions compare the generation first, so a bank
 * unloaded in between is not played through its old handle. The bank has to be set before the
 * sound, because a change of bank does not search for the cue again.
 */
#include "frontend/audio/slots.h"

#include <cstring>

#include "frontend/audio/banks.h"
#include "shell/core/memory.h"
#include "shell/sound/sound.h"
#include "world/collision/pool.h"

namespace {

struct SlotPools {
  ElemPool* headers;
  ElemPool* slots;
};

SlotPools g_pools = {};

// An empty name counts as no name and gives null, as does a failed allocation. The caller owns the
// copy and gives it back through freeName.
char* copyName(const char* name) {
  if (!name || !name[0]) return nullptr;
  const uint32_t n = static_cast<uint32_t>(std::strlen(name)) + 1;
  char* copy = static_cast<char*>(MEM_alloc(n, 0));
  if (copy) std::memcpy(copy, name, n);
  return copy;
}

void freeName(char** name) {
  MEM_free(*name);
  *name = nullptr;
}

// Whether the slot's reference is still the one its row holds: a row
// unloaded or loaded again since voided it (its count was cleared).
bool referenceHolds(const SoundSlot* slot) {
  const AudioBank* row = AUDIO_bankRow(slot->bankRow);
  return row && row->generation == slot->bankGeneration;
}

void dropBank(SoundSlot* slot) {
  // A void reference is not released: the row's count was cleared, so a release would take away a
  // reference that somebody else holds.
  if (slot->bank && referenceHolds(slot)) AUDIO_bankRelease(static_cast<SoundBank*>(slot->bank));
  slot->bank = nullptr;
  slot->bankRow = -1;
  slot->bankGeneration = 0;
}

int32_t findCue(SoundSlot* slot) {
  return slot->bank && slot->soundName ? SOUND_findCue(static_cast<SoundBank*>(slot->bank), slot->soundName) : -1;
}

// The bank the slot may play from: its own while its reference holds; after
// the row was unloaded, a fresh reference when the row is loaded again (its
// cue found anew), else none. Never the old handle.
SoundBank* playableBank(SoundSlot* slot) {
  if (slot->bankRow < 0) return nullptr;
  if (referenceHolds(slot)) return static_cast<SoundBank*>(slot->bank);
  // The row number stays in the slot when the bank is not loaded, so a later call tries again and
  // the sound comes back after a reload.
  const AudioBank* row = AUDIO_bankRow(slot->bankRow);
  slot->bank = nullptr;
  slot->cue = -1;
  if (!row->loaded || !row->handle) return nullptr;
  slot->bank = AUDIO_bankTake(slot->bankRow);
  slot->bankGeneration = row->generation;
  slot->cue = findCue(slot);
  return static_cast<SoundBank*>(slot->bank);
}

void moveVoiceToPrevious(SoundSlot* slot) {
  slot->previousVoice = slot->voice;
  slot->voice = 0;
}

int32_t playAt(SoundBank* bank, const SoundSlot* slot, const MTX* matrix) {
  // Row 3 of the matrix is its translation, read once as the start position. A key of zero or less
  // becomes 0, the slot's mark for no voice.
  const int32_t key = SOUND_play3D(bank, slot->cue, &matrix->m[3][0], 0);
  return key > 0 ? key : 0;
}

// Allocation and freeing must both decide by this test: a run of 100 slots comes from the pool,
// one of 101 from the memory manager.
bool pooledRun(uint32_t capacity) { return capacity <= AUDIO_LIST_SLOTS; }

}  // namespace

void AUDIO_slotInit(SoundSlot* slot) {
  if (!slot) return;
  *slot = SoundSlot();
  slot->cue = -1;
  slot->bankRow = -1;
}

void AUDIO_slotSetBank(SoundSlot* slot, const char* name) {
  if (!slot) return;
  moveVoiceToPrevious(slot);
  freeName(&slot->bankName);
  dropBank(slot);
  slot->bankName = copyName(name);
  if (!slot->bankName) return;
  const int32_t row = AUDIO_bankRowOf(slot->bankName);
  // Without a reference bankRow stays -1, so the slot keeps its name but is silent until a bank is
  // set again.
  slot->bank = AUDIO_bankTake(row);
  if (!slot->bank) return;
  slot->bankRow = row;
  slot->bankGeneration = AUDIO_bankRow(row)->generation;
}

// The pointer is the slot's own copy, good only until the bank is set again or the slot is freed.
const char* AUDIO_slotGetBank(const SoundSlot* slot) { return slot ? slot->bankName : nullptr; }

void AUDIO_slotSetSound(SoundSlot* slot, const char* name) {
  if (!slot) return;
  moveVoiceToPrevious(slot);
  freeName(&slot->soundName);
  slot->cue = -1;
  slot->soundName = copyName(name);
  if (slot->soundName && playableBank(slot)) slot->cue = findCue(slot);
}

void AUDIO_slotPlay3D(const MTX* matrix, SoundSlot* slot) {
  if (!slot || !matrix) return;
  SoundBank* bank = playableBank(slot);
  if (!bank || slot->cue < 0) return;
  if (slot->voice && !SOUND_isPlaying(static_cast<int32_t>(slot->voice))) slot->voice = 0;
  if (slot->voice) return;
  slot->voice = static_cast<uint32_t>(playAt(bank, slot, matrix));
}

void AUDIO_slotPlayAt(const MTX* matrix, SoundSlot* slot) {
  if (!slot || !matrix) return;
  SoundBank* bank = playableBank(slot);
  if (!bank || slot->cue < 0) return;
  // Stopping comes after the checks, so a slot that has no bank or cue leaves its voices sounding.
  AUDIO_slotStop(slot);
  slot->voice = static_cast<uint32_t>(playAt(bank, slot, matrix));
}

void AUDIO_slotStop(SoundSlot* slot) {
  if (!slot) return;
  if (slot->voice) SOUND_stop(static_cast<int32_t>(slot->voice));
  if (slot->previousVoice) SOUND_stop(static_cast<int32_t>(slot->previousVoice));
  slot->voice = slot->previousVoice = 0;
}

void AUDIO_slotFree(SoundSlot* slot) {
  if (!slot) return;
  freeName(&slot->bankName);
  freeName(&slot->soundName);
  dropBank(slot);
  slot->cue = -1;
  slot->voice = slot->previousVoice = 0;
}

void AUDIO_createSlotPools() {
  if (!g_pools.headers) g_pools.headers = POOL_create(sizeof(AnimSoundList), AUDIO_LIST_HEADERS);
  if (!g_pools.slots) g_pools.slots = POOL_create(sizeof(SoundSlot), AUDIO_LIST_SLOTS);
}

void AUDIO_freeSlotPools() {
  if (g_pools.headers) POOL_destroy(g_pools.headers);
  if (g_pools.slots) POOL_destroy(g_pools.slots);
  g_pools = SlotPools();
}

AnimSoundList* AUDIO_newSoundList(int32_t capacity) {
  if (capacity <= 0 || capacity > AUDIO_LIST_CAPACITY || !g_pools.headers || !g_pools.slots) return nullptr;
  const auto n = static_cast<uint32_t>(capacity);
  auto* list = static_cast<AnimSoundList*>(POOL_alloc(g_pools.headers));
  if (!list) return nullptr;
  void* run = pooledRun(n) ? POOL_allocRun(g_pools.slots, n) : MEM_alloc(n * static_cast<uint32_t>(sizeof(SoundSlot)), 0);
  if (!run) {
    POOL_free(g_pools.headers, list);
    return nullptr;
  }
  *list = AnimSoundList();
  list->slots = static_cast<SoundSlot*>(run);
  list->capacity = static_cast<uint16_t>(n);
  for (uint32_t i = 0; i < n; ++i) AUDIO_slotInit(&list->slots[i]);
  return list;
}

void AUDIO_freeSoundList(AnimSoundList* list) {
  if (!list) return;
  // Only the first `count` slots are released; the run itself goes back by `capacity`, the size it
  // was taken with.
  for (uint32_t i = 0; i < list->count; ++i) AUDIO_slotFree(&list->slots[i]);
  if (pooledRun(list->capacity))
    POOL_freeRun(g_pools.slots, list->slots, list->capacity);
  else
    MEM_free(list->slots);
  // The header goes last, since the run's address and size are read from it.
  POOL_free(g_pools.headers, list);
}

ElemPool* audio_headerPool() { return g_pools.headers; }
ElemPool* audio_slotPool() { return g_pools.slots; }
