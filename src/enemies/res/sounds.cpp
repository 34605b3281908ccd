/*
 * Holds, per enemy type, two sound banks and two anim-sound lists in one static state, and turns
 * list rows into queued or directly played cues. The banks are referenced and the lists filled by
 * type first; binding an enemy then resolves each row's names to a bank and cue, and rows without
 * a bound bank are skipped when a clip's sounds are queued. Rows are shared through the type's
 * lists, so binding one enemy rewrites the bindings and play counts that others using the same
 * list see.
 */
#include "enemies/res/sounds.h"

#include <cstring>

#include "enemies/core/enemy.h"
#include "enemies/res/resources.h"
#include "game/hooks/hooks.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "script/core/script.h"
#include "shell/core/memory.h"
#include "shell/sound/sound.h"

namespace {

// Bank table indexes by type (-1: none).
const int32_t kTypeBanks[ENEMY_TYPE_COUNT] = {29, 30, 37, 32, 33, 29, 34, 35, 35, 35, 35, 35, 36, -1, -1, 30};

// Plain pointers without a destructor: the lists are owned here and need freeList, while each
// non-null bank slot stands for one reference taken by loadBank.
struct SoundState {
  SoundBank* banks[ENEMY_TYPE_COUNT];
  SoundBank* shared[ENEMY_TYPE_COUNT];
  EnemySoundList* lists[ENEMY_TYPE_COUNT][ENEMY_SOUND_LISTS];
};
SoundState g_sounds;

// Walks to count, not capacity, because the slots past count hold no texts.
void freeList(EnemySoundList* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; ++i) {
    MEM_free(list->rows[i].bank);
    MEM_free(list->rows[i].sound);
    MEM_free(list->rows[i].path);
  }
  MEM_free(list->rows);
  MEM_free(list);
}

bool validIndex(int32_t index) { return index >= 0 && index < ENEMY_SOUND_LISTS; }

// A negative index means the type has no bank, as for types 13 and 14, and gives none without
// asking the audio layer.
SoundBank* loadBank(int32_t index) {
  return index < 0 ? nullptr : static_cast<SoundBank*>(g_gameHooks.front.AUDIO_bankLoadByIndex(index));
}

// Emptying the slot makes a second release do nothing and lets the next reference load the bank
// again.
void releaseBank(SoundBank** bank) {
  if (*bank) g_gameHooks.front.AUDIO_bankRelease(*bank);
  *bank = nullptr;
}

// The enemy's list: 1 for shade, flame and electric enemies, else 0.
EnemySoundList* enemyList(EnemyDataBlock* d) {
  const int32_t index = d->variant != ENEMY_VARIANT_NORMAL ? 1 : 0;
  // The pair carried by the enemy comes first; the type's own lists are only the fallback.
  if (d->animSounds) return d->animSounds[index];
  return ENEMY_validType(d->type) ? g_sounds.lists[d->type][index] : nullptr;
}

// Empties the entity's anim sounds and adds the bound rows that pass.
template <typename Pass>
void queueRows(EntityRec* e, Pass pass) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  const GameLevelHooks& level = g_gameHooks.level;
  // Cleared before the list is looked up, so that an enemy with no list or no matching row still
  // loses the sounds of its previous clip.
  level.GAMENT_clearAnimSounds(e);
  EnemySoundList* list = enemyList(d);
  for (int32_t i = 0; list && i < list->count; ++i) {
    const EnemySoundRow& r = list->rows[i];
    // The bound bank only decides whether the row counts; the entity's list is given the names.
    if (r.boundBank && pass(r)) level.GAMENT_addAnimSound(e, r.bank, r.sound, static_cast<float>(r.frame));
  }
}

}  // namespace

int32_t ENEMY_typeBankIndex(int32_t type) { return ENEMY_validType(type) ? kTypeBanks[type] : -1; }

void ENEMY_bankRefType(int32_t type) {
  if (!ENEMY_validType(type)) return;
  // Only an empty slot is loaded, so repeated calls hold one reference, which matches the single
  // release. A load that gave none is tried again on the next call.
  if (!g_sounds.banks[type]) g_sounds.banks[type] = loadBank(kTypeBanks[type]);
  if (!g_sounds.shared[type]) g_sounds.shared[type] = loadBank(ENEMY_SHARED_BANK);
}

void ENEMY_bankReleaseType(int32_t type) {
  if (!ENEMY_validType(type)) return;
  releaseBank(&g_sounds.banks[type]);
  releaseBank(&g_sounds.shared[type]);
}

SoundBank* ENEMY_typeBank(int32_t type) { return ENEMY_validType(type) ? g_sounds.banks[type] : nullptr; }
SoundBank* ENEMY_sharedBank(int32_t type) { return ENEMY_validType(type) ? g_sounds.shared[type] : nullptr; }

EnemySoundList** ENEMY_typeSoundLists(int32_t type) { return ENEMY_validType(type) ? g_sounds.lists[type] : nullptr; }

int ENEMY_initSoundList(int32_t type, int32_t index, int32_t capacity, int32_t value) {
  // A capacity of 0 returns before the old list is touched, so that list stays in use.
  if (!ENEMY_validType(type) || !validIndex(index) || capacity <= 0) return 0;
  EnemySoundList*& slot = g_sounds.lists[type][index];
  freeList(slot);
  // Emptied before allocating: if memory runs out below, the type has no list rather than a freed
  // one.
  slot = nullptr;
  auto* list = static_cast<EnemySoundList*>(MEM_alloc(sizeof(EnemySoundList), MEM_ZERO_FILL));
  if (!list) return 0;
  list->rows = static_cast<EnemySoundRow*>(
      MEM_alloc(static_cast<uint32_t>(sizeof(EnemySoundRow)) * static_cast<uint32_t>(capacity), MEM_ZERO_FILL));
  if (!list->rows) {
    MEM_free(list);
    return 0;
  }
  list->capacity = capacity;
  list->value = value;
  // Stored last, so the state never holds a list without rows.
  slot = list;
  return 1;
}

int ENEMY_addSoundRow(int32_t type, int32_t index, int32_t anim, uint32_t spawnHash, int32_t spawn, const char* bank,
                      const char* sound, int32_t frame, const char* path, int32_t line) {
  if (!ENEMY_validType(type) || !validIndex(index) || !bank || !sound) return 0;
  EnemySoundList* list = g_sounds.lists[type][index];
  // The array does not grow: with a capacity of 2, the third row is refused.
  if (!list || list->count >= list->capacity) return 0;
  EnemySoundRow r = {};
  r.anim = anim;
  r.spawnHash = spawnHash;
  r.spawn = spawn;
  r.frame = frame;
  r.boundCue = -1;
  r.bank = ENEMY_copyText(bank);
  r.sound = ENEMY_copyText(sound);
  r.path = path ? ENEMY_copyText(path) : nullptr;
  r.line = line;
  // The row is still local here, so a failed copy leaves the list unchanged. A missing path is a
  // failure only when one was given.
  if (!r.bank || !r.sound || (path && !r.path)) {
    MEM_free(r.bank);
    MEM_free(r.sound);
    MEM_free(r.path);
    return 0;
  }
  // The struct copy hands the three texts over to the list, which frees them in freeList.
  list->rows[list->count++] = r;
  return 1;
}

SoundBank* ENEMY_selectSoundBank(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || !ENEMY_validType(d->type)) return nullptr;
  return d->variant != ENEMY_VARIANT_NORMAL ? g_sounds.shared[d->type] : g_sounds.banks[d->type];
}

void ENEMY_bindSounds(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  // Must come before the loop, since rows naming the bank "Entity" are bound to it.
  d->soundBank = ENEMY_selectSoundBank(e);
  EnemySoundList* list = enemyList(d);
  for (int32_t i = 0; list && i < list->count; ++i) {
    EnemySoundRow& r = list->rows[i];
    // "Entity" stands for the enemy's own bank and is matched with exact case; other names are
    // looked up among the audio layer's banks.
    r.boundBank = std::strcmp(r.bank, "Entity") == 0 ? d->soundBank
                                                    : static_cast<SoundBank*>(g_gameHooks.front.AUDIO_bankGet(r.bank));
    r.boundCue = r.boundBank ? SOUND_findCue(r.boundBank, r.sound) : -1;
    r.plays = 0;
    if (r.boundBank && r.boundCue < 0 && r.path && SOUND_isActive())
      SCRIPT_reportOnceInFile(r.sound, "enemy script", r.path, r.line,
                              "the bank \"%s\" holds no sound \"%s\"; the clip plays no sound there", r.bank,
                              r.sound);
  }
}

void ENEMY_setAnimSounds(EntityRec* e, int32_t anim) {
  // Spawn rows are left out even if their animation id is equal, as they are matched by name hash
  // instead.
  queueRows(e, [anim](const EnemySoundRow& r) { return !r.spawn && r.anim == anim; });
}

void ENEMY_setSpawnSounds(EntityRec* e, uint32_t spawnHash) {
  queueRows(e, [spawnHash](const EnemySoundRow& r) { return r.spawn && r.spawnHash == spawnHash; });
}

void ENEMY_queueRoarSound(EntityRec* e, const char* cue) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || !cue) return;
  // The list takes banks by name: the name of the bank row the enemy's
  // bank was loaded from.
  const int32_t row = d->variant != ENEMY_VARIANT_NORMAL ? ENEMY_SHARED_BANK : ENEMY_typeBankIndex(d->type);
  // Added without clearing, so sounds already queued for the entity stay.
  if (const char* bank = g_gameHooks.front.AUDIO_bankRowName(row))
    g_gameHooks.level.GAMENT_addAnimSound(e, bank, cue, 0.0f);
}

void ENEMY_playSound(EntityRec* e, const char* bankName, const char* sound) {
  HX_MODEL* model = e ? GAME_ext(e)->model : nullptr;
  if (!model || !bankName || !sound) return;
  ENEMY_playBankSound(e, static_cast<SoundBank*>(g_gameHooks.front.AUDIO_bankGet(bankName)), sound);
}

int32_t ENEMY_playBankSound(EntityRec* e, SoundBank* bank, const char* sound) {
  HX_MODEL* model = e ? GAME_ext(e)->model : nullptr;
  const int32_t cue = model && bank && sound ? SOUND_findCue(bank, sound) : -1;
  // Row 3 of the root's world matrix is its translation, so the address of its first element
  // serves as the position.
  return cue >= 0 ? SOUND_play3D(bank, cue, &MODEL_getRootLink(model)->world.m[3][0], 0) : -1;
}

void ENEMY_soundsClear() {
  for (auto& pair : g_sounds.lists)
    for (EnemySoundList*& list : pair) {
      // Freed before the state is overwritten, which would otherwise lose the only owning
      // pointers. Banks are just forgotten, with no release call.
      freeList(list);
      list = nullptr;
    }
  g_sounds = SoundState();
}
