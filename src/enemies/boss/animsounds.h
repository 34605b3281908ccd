// The bosses' sounds at animation frames: one list per family, filled by the
// character scripts (BossLib.initBossAnimSounds, addBossAnimSound) against
// the family's animation table, bound to a boss's own anim-sound list on
// every animation it plays; and each family's shared sound bank, taken by
// reference count while its resources are loaded.
//
// Main thread only.
#pragma once
#include <cstdint>

struct AnimTable;
struct EntityRec;

struct BossAnimSound {
  int32_t animId;
  char* bankName;  // own copy
  char* cueName;   // own copy
  int32_t frame;
  int32_t useCount;
  int32_t spare;
  int32_t disabled;
  void* bank;  // held through AUDIO_bankGet while bosses of the family live
  int32_t cue;
};

struct BossAnimSoundList {
  BossAnimSound* items;
  int32_t capacity;
  int32_t count;
  int32_t entityCapacity;  // the room of each boss's own anim-sound list
};

// The bank table index of each family's shared bank.
constexpr int32_t kBossFamilyBankIndex[2] = {40, 39};

// Publishes a family's animation table (0 Phobos, 1 Diemos; null takes it
// away). The family of a boss is the one whose table it plays from.
void BOSS_setFamilyAnimTable(int32_t family, AnimTable* table);
// The family of a boss, or -1.
int32_t BOSS_familyOf(EntityRec* boss);
// The family's list, or none before initBossAnimSounds.
BossAnimSoundList* BOSS_familyAnimSounds(int32_t family);

// Allocates the family's list anew (nothing for a capacity of 0 or less):
// 1, or 0 when nothing was made.
int BOSS_initAnimSounds(int32_t family, int32_t capacity, int32_t entityCapacity);
// Appends {the id of the table entry whose file name equals animName without
// case, copies of the names, frame}: 1, or 0 when the list is full or
// missing, a name is missing or no entry matches.
int BOSS_addAnimSound(int32_t family, const char* animName, const char* bank, const char* cue, int32_t frame);
// Frees every family list (banks released) and forgets the tables.
void BOSS_clearAnimSounds();

// At boss creation (after its animation table is set): the boss's own list
// made, the family items' banks opened, use counts cleared.
void BOSS_loadAnimSounds(EntityRec* boss);
// At every animation the boss plays: its list emptied and refilled with the
// enabled items of that id whose bank is open, each counted.
void BOSS_bindAnimSounds(EntityRec* boss, int32_t animId);
// At boss freeing: the items' banks released once no boss of the family is
// left.
void BOSS_releaseAnimSounds(EntityRec* boss);

// The family's shared bank: loaded by index on the first take, force-
// released when the last taker drops it.
void BOSS_takeFamilyBank(int32_t family);
void BOSS_dropFamilyBank(int32_t family);
void* BOSS_familyBank(int32_t family);
