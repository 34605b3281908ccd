/*
 * Keeps, for each of two boss families, a list of sounds tied to animation frames and one shared
 * sound bank. The family's table must be published and its list made before sounds are added,
 * because names are turned into animation ids on adding. A boss then goes through load at
 * creation, bind at each animation and release at freeing. The items' banks are counted by living
 * bosses, the shared bank by its own takers, and the two counts do not affect each other.
 */
#include "enemies/boss/animsounds.h"

#include <cstring>
#include <strings.h>

#include "enemies/boss/boss.h"
#include "game/anim/animtable.h"
#include "game/hooks/hooks.h"
#include "shell/core/memory.h"

namespace {

// The table is only borrowed and never freed here; the list and its texts are owned.
struct BossFamily {
  AnimTable* table;
  BossAnimSoundList* sounds;
  int32_t liveBosses;  // bosses whose creation opened the items' banks
  void* bank;
  int32_t bankUsers;
};
BossFamily g_families[2] = {};

// Script-given sizes beyond these are refused rather than allocated.
constexpr size_t kMaxText = 4096;
constexpr int32_t kMaxItems = 4096;

bool validFamily(int32_t family) { return family == 0 || family == 1; }

// Null when the text is too long or memory runs out. The limit includes the terminator, so the
// longest text has 4095 characters.
char* copyText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  if (n > kMaxText) return nullptr;
  char* copy = static_cast<char*>(MEM_alloc(static_cast<uint32_t>(n), 0));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// The file-name part of an entry name (after its last separator).
const char* fileNamePart(const char* name) {
  // "a/b/run" gives "run", and a name without a separator is returned whole.
  const char* part = name;
  for (const char* c = name; *c; ++c)
    if (*c == '/' || *c == '\\') part = c + 1;
  return part;
}

// Clearing the pointer makes a second release harmless and lets the next BOSS_loadAnimSounds open
// the bank again.
void releaseBanks(BossAnimSoundList* list) {
  for (int32_t i = 0; list && i < list->count; ++i) {
    BossAnimSound& item = list->items[i];
    if (item.bank) g_gameHooks.front.AUDIO_bankRelease(item.bank);
    item.bank = nullptr;
    item.cue = -1;
  }
}

void freeList(BossAnimSoundList* list) {
  if (!list) return;
  // The banks go first, while the items that hold them still exist.
  releaseBanks(list);
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->items[i].bankName) MEM_free(list->items[i].bankName);
    if (list->items[i].cueName) MEM_free(list->items[i].cueName);
  }
  if (list->items) MEM_free(list->items);
  MEM_free(list);
}

}  // namespace

void BOSS_setFamilyAnimTable(int32_t family, AnimTable* table) {
  if (validFamily(family)) g_families[family].table = table;
}

int32_t BOSS_familyOf(EntityRec* boss) {
  BossDataBlock* d = BOSS_data(boss);
  // A boss without a table is turned away here; otherwise its null would match a family whose
  // table is not set.
  if (!d || !d->animTable) return -1;
  for (int32_t f = 0; f < 2; ++f)
    if (g_families[f].table == d->animTable) return f;
  return -1;
}

BossAnimSoundList* BOSS_familyAnimSounds(int32_t family) {
  return validFamily(family) ? g_families[family].sounds : nullptr;
}

// The new list is complete before the old one is freed, so a failed allocation leaves the family
// with the list it had.
int BOSS_initAnimSounds(int32_t family, int32_t capacity, int32_t entityCapacity) {
  if (!validFamily(family) || capacity <= 0 || capacity > kMaxItems) return 0;
  BossAnimSoundList* list = static_cast<BossAnimSoundList*>(MEM_alloc(static_cast<uint32_t>(sizeof(BossAnimSoundList)), MEM_ZERO_FILL));
  if (!list) return 0;
  list->items = static_cast<BossAnimSound*>(MEM_alloc(static_cast<uint32_t>(sizeof(BossAnimSound)) * static_cast<uint32_t>(capacity), MEM_ZERO_FILL));
  if (!list->items) {
    MEM_free(list);
    return 0;
  }
  list->capacity = capacity;
  list->entityCapacity = entityCapacity;
  // Also releases the old items' banks; the new items get theirs at the next BOSS_loadAnimSounds.
  freeList(g_families[family].sounds);
  g_families[family].sounds = list;
  return 1;
}

int BOSS_addAnimSound(int32_t family, const char* animName, const char* bank, const char* cue, int32_t frame) {
  BossAnimSoundList* list = BOSS_familyAnimSounds(family);
  AnimTable* table = validFamily(family) ? g_families[family].table : nullptr;
  if (!list || list->count >= list->capacity || !animName || !bank || !cue || !table) return 0;
  for (int32_t i = 0; i < table->count; ++i) {
    const AnimTableEntry& entry = table->entries[i];
    // The first entry that matches is used, and later ones of the same name are not looked at.
    if (!entry.name || strcasecmp(fileNamePart(entry.name), animName) != 0) continue;
    BossAnimSound& item = list->items[list->count];
    item = BossAnimSound{};
    item.animId = entry.id;
    item.bankName = copyText(bank);
    item.cueName = copyText(cue);
    item.frame = frame;
    item.cue = -1;
    // One copy may have succeeded without the other. It is freed and the slot zeroed, and as count
    // has not moved yet, the next call uses the same slot.
    if (!item.bankName || !item.cueName) {
      if (item.bankName) MEM_free(item.bankName);
      if (item.cueName) MEM_free(item.cueName);
      item = BossAnimSound{};
      return 0;
    }
    list->count++;
    return 1;
  }
  return 0;
}

// Resets both user counts too, so a later BOSS_releaseAnimSounds or BOSS_dropFamilyBank finds
// nothing to give back.
void BOSS_clearAnimSounds() {
  for (BossFamily& f : g_families) {
    freeList(f.sounds);
    if (f.bank) g_gameHooks.front.AUDIO_bankForceRelease(f.bank);
    f = BossFamily{};
  }
}

void BOSS_loadAnimSounds(EntityRec* boss) {
  const int32_t family = BOSS_familyOf(boss);
  if (family < 0) return;
  BossFamily& f = g_families[family];
  BossAnimSoundList* list = f.sounds;
  if (!list) return;
  g_gameHooks.level.GAMENT_initAnimSounds(boss, list->entityCapacity);
  // Counted only when the family has a list.
  f.liveBosses++;
  for (int32_t i = 0; i < list->count; ++i) {
    BossAnimSound& item = list->items[i];
    // Each item holds its bank once however many bosses live, which matches the single release in
    // releaseBanks. An item whose bank is still null is tried again with the next boss.
    if (!item.bank) item.bank = g_gameHooks.front.AUDIO_bankGet(item.bankName);
    item.useCount = 0;
  }
}

void BOSS_bindAnimSounds(EntityRec* boss, int32_t animId) {
  const int32_t family = BOSS_familyOf(boss);
  BossAnimSoundList* list = family < 0 ? nullptr : g_families[family].sounds;
  if (!list) return;
  // Emptied before any item is compared, so an animation without sounds does not keep those of the
  // one before.
  g_gameHooks.level.GAMENT_clearAnimSounds(boss);
  for (int32_t i = 0; i < list->count; ++i) {
    BossAnimSound& item = list->items[i];
    if (item.disabled || !item.bank || item.animId != animId) continue;
    g_gameHooks.level.GAMENT_addAnimSound(boss, item.bankName, item.cueName, static_cast<float>(item.frame));
    item.useCount++;
  }
}

// The family is found through the boss's animation table, so this must run while the boss still
// has it and the family still publishes it.
void BOSS_releaseAnimSounds(EntityRec* boss) {
  const int32_t family = BOSS_familyOf(boss);
  if (family < 0) return;
  BossFamily& f = g_families[family];
  // Keeps a surplus release from driving the count below zero.
  if (f.liveBosses <= 0) return;
  // Every boss of the family shares the items' banks: the last one gives
  // them back.
  if (--f.liveBosses == 0) releaseBanks(f.sounds);
}

void BOSS_takeFamilyBank(int32_t family) {
  if (!validFamily(family)) return;
  BossFamily& f = g_families[family];
  // Only the first taker loads. The count rises even if no bank results, so another load is tried
  // only after every taker has dropped it.
  if (f.bankUsers++ == 0) f.bank = g_gameHooks.front.AUDIO_bankLoadByIndex(kBossFamilyBankIndex[family]);
}

void BOSS_dropFamilyBank(int32_t family) {
  if (!validFamily(family)) return;
  BossFamily& f = g_families[family];
  if (f.bankUsers <= 0) return;
  // With two takers the first drop leaves the bank loaded and the second frees it.
  if (--f.bankUsers == 0) {
    if (f.bank) g_gameHooks.front.AUDIO_bankForceRelease(f.bank);
    f.bank = nullptr;
  }
}

void* BOSS_familyBank(int32_t family) { return validFamily(family) ? g_families[family].bank : nullptr; }
