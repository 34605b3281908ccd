/*
 * Tracks what each enemy type has loaded and decides when it may go. A load request runs through
 * ENEMY_loadTypeGroup to the type's callback, with ENEMY_loadGroupRows as the shared body that
 * fills the model and animation slots; a flush runs the other way through ENEMY_flushNow and
 * ENEMY_releaseGroupRows, then purges the database. Use counts hold a flush back: a group in use
 * is only marked, and ENEMY_releaseInstance completes it when the type's last enemy is gone. Clips
 * from animation tables are counted per file in a list keyed by path hash, so types can share
 * them.
 */
#include "enemies/res/resources.h"

#include <cstring>

#include "enemies/core/enemy.h"
#include "enemies/res/sounds.h"
#include "enemies/res/spawnanims.h"
#include "game/anim/animtable.h"
#include "game/main/setup.h"
#include "render/resources/anim.h"
#include "render/resources/database.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "world/anim/animcache.h"

namespace {

// A row with this key ends a row list, so no group can use 7 as its key. The loops also stop at
// ENEMY_VARIANT_ROWS_MAX.
const int32_t kRowsEnd = 7;
const float kDefaultRate = 30.0f;

// One counted animation file.
struct AnimRef {
  // Node of a singly linked list headed by g_res.refs. A node in the list has a count of at least
  // 1; ENEMY_animRefDrop removes it at 0.
  AnimRef* next;
  uint32_t hash;
  int32_t count;
};

struct ResourceState {
  EnemyTypeResources types[ENEMY_TYPE_COUNT];
  AnimRef* refs;
};
ResourceState g_res;

bool validGroup(int32_t group) { return group >= 0 && group < ENEMY_GROUPS; }

// The hash of the upper-cased, expanded "<path>.ANI"; 0 when it cannot be
// formed.
int pathHash(const char* path, uint32_t* out) {
  if (!path) return 0;
  char file[FILE_PATH_SIZE], expanded[FILE_PATH_SIZE];
  if (STR_printfN(file, sizeof file, "%s.ANI", path) < 0) return 0;
  if (!FILE_expandPath(file, expanded)) return 0;
  // Upper-casing makes spellings that differ only in case give one hash, and so share one count.
  STR_upper(expanded);
  *out = ANM_nameHash(expanded);
  return 1;
}

// Returns the link that points at the node, or the null link at the end of the list. A caller can
// unlink the node by writing through it, without knowing the one before.
AnimRef** findRef(uint32_t hash) {
  AnimRef** link = &g_res.refs;
  while (*link && (*link)->hash != hash) link = &(*link)->next;
  return link;
}

void callRelease(int32_t type, int32_t group) {
  EnemyTypeResources& t = g_res.types[type];
  if (t.flush) t.flush(group);
}

// "%s/%s" of the table's base path and the entry's name.
int entryPath(const AnimTable* table, const AnimTableEntry* e, char* out) {
  // A missing base path or name counts as empty text; the result is false when formatting reports
  // an error.
  return STR_printfN(out, FILE_PATH_SIZE, "%s/%s", table->basePath ? table->basePath : "", e->name ? e->name : "") >=
         0;
}

}  // namespace

// The copy includes the terminator and belongs to the caller. It is null when memory runs out, and
// `text` itself must not be null.
char* ENEMY_copyText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(MEM_alloc(static_cast<uint32_t>(n), 0));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

EnemyTypeResources* ENEMY_typeResources(int32_t type) { return ENEMY_validType(type) ? &g_res.types[type] : nullptr; }

void ENEMY_resourcesClear() {
  while (AnimRef* r = g_res.refs) {
    // The head moves on before the node is freed, because r->next cannot be read afterwards.
    g_res.refs = r->next;
    MEM_free(r);
  }
  for (EnemyTypeResources& t : g_res.types) t = EnemyTypeResources();
}

void ENEMY_setTypeCallbacks(int32_t type, EnemyGroupLoadFn loader, EnemyGroupFlushFn releaser) {
  if (EnemyTypeResources* t = ENEMY_typeResources(type)) {
    t->load = loader;
    t->flush = releaser;
  }
}

void ENEMY_setTypeTables(int32_t type, const EnemyVariantRow* rows, AnimTable* table) {
  if (EnemyTypeResources* t = ENEMY_typeResources(type)) {
    // Only the pointers are kept, so rows and table must outlive the type's use of them.
    t->rows = rows;
    t->table = table;
  }
}

void ENEMY_loadTypeGroup(int32_t type, int32_t argument, int32_t group) {
  EnemyTypeResources* t = ENEMY_typeResources(type);
  if (!t || !validGroup(group)) return;
  // A new request cancels a waiting flush even when the group is still present and nothing needs
  // loading.
  t->groups[group].flushPending = 0;
  if (t->groups[group].present || !t->load) return;
  // Group 0 is asked for ahead of the others, and group 1 brings group 2 along: a request for 1
  // calls the loader with 0, 1 and 2, a request for 3 with 0 and 3. Repeats cost little, as
  // ENEMY_loadGroupRows returns when a group is present.
  t->load(argument, 0);
  if (group != 0) t->load(argument, group);
  if (group == 1) t->load(argument, 2);
}

int ENEMY_isTypeGroupLoaded(int32_t type, int32_t group) {
  EnemyTypeResources* t = ENEMY_typeResources(type);
  return t && validGroup(group) && t->groups[group].present ? 1 : 0;
}

void ENEMY_flushTypeGroup(int32_t type, int32_t group) {
  EnemyTypeResources* t = ENEMY_typeResources(type);
  if (!t || !validGroup(group) || !t->groups[group].present) return;
  if (t->groups[group].uses == 0)
    ENEMY_flushNow(type, group);
  else
    t->groups[group].flushPending = 1;
}

void ENEMY_flushGroupAllTypes(int32_t group) {
  for (int32_t type = 0; type < ENEMY_TYPE_COUNT; ++type) ENEMY_flushTypeGroup(type, group);
}

void ENEMY_flushNow(int32_t type, int32_t group) {
  if (!ENEMY_validType(type) || !validGroup(group)) return;
  switch (group) {
    case 0:
      // Group 0 is the base of the others, so flushing it releases all groups, from the highest
      // down to 0 itself.
      for (int32_t g = ENEMY_GROUPS - 1; g >= 0; --g) callRelease(type, g);
      break;
    case 1:
      callRelease(type, 1);
      callRelease(type, 2);
      break;
    // Group 2 is released together with 1 or 0; by itself it frees nothing, though the purges
    // below still run.
    case 2:
      break;
    default:
      callRelease(type, group);
      break;
  }
  // The purges come after the callbacks, which have by then given up their references.
  DB_purgeModels();
  DB_purgeMaterials();
  DB_purgeAnims();
}

void ENEMY_useTypeGroup(int32_t type, int32_t group, int32_t delta) {
  EnemyTypeResources* t = ENEMY_typeResources(type);
  // A negative delta gives uses back. No lower limit is applied, so calls must balance.
  if (t && validGroup(group)) t->groups[group].uses += delta;
}

void ENEMY_countTypeInstance(int32_t type) {
  EnemyTypeResources* t = ENEMY_typeResources(type);
  if (!t) return;
  t->alive++;
  // Each living enemy counts as a use of group 0, whatever its own group; ENEMY_releaseInstance
  // takes both counts back.
  t->groups[0].uses++;
}

void ENEMY_releaseInstance(EntityRec* enemy) {
  EnemyDataBlock* d = ENEMY_data(enemy);
  if (!d) return;
  ENEMY_releaseSpawnAnim(enemy);
  EnemyTypeResources* t = ENEMY_typeResources(d->type);
  if (!t) return;
  t->alive--;
  t->groups[0].uses--;
  // An enemy whose group is out of range is treated as belonging to group 0.
  const int32_t group = validGroup(d->group) ? d->group : 0;
  // The wait ends with the type's last enemy: with 2 alive the first release changes only the
  // counts, the second runs the flush. The mark is cleared first so that it does not outlive the
  // flush.
  if (t->alive == 0 && t->groups[group].present && t->groups[group].flushPending) {
    t->groups[group].flushPending = 0;
    ENEMY_flushNow(d->type, group);
  }
}

// ---------------------------------------------------------------------------
// The shared loader and releaser

void ENEMY_loadGroupRows(int32_t type, const EnemyVariantRow* rows, AnimTable* table, int32_t group) {
  EnemyTypeResources* t = ENEMY_typeResources(type);
  if (!t || !validGroup(group) || t->groups[group].present) return;
  int32_t found = 0;
  // The row index is also the index into models and anims, so ENEMY_releaseGroupRows must be given
  // the same rows in the same order.
  for (int32_t i = 0; rows && rows[i].key != kRowsEnd && i < ENEMY_VARIANT_ROWS_MAX; ++i) {
    const EnemyVariantRow& r = rows[i];
    if (r.key != group) continue;
    found = 1;
    if (r.model && !t->models[i] && IV_loadModelFile(r.model)) t->models[i] = DB_getModel(r.model);
    if (r.text && !t->anims[i]) {
      // Groups 0 and 2 use the row's own flags and rate, the others flags 0 and rate 30. A row
      // rate of 15 stays 15 in group 0 but becomes 30 in group 1; a rate of 0 becomes 30 in both.
      const bool ownArgs = group == 0 || group == 2;
      const uint32_t flags = ownArgs ? r.animFlags : 0;
      const float rate = ownArgs && r.animRate > 0.0f ? r.animRate : kDefaultRate;
      if (DB_loadNeededAni("enemy clip", r.text, flags, rate, 0)) t->anims[i] = DB_getAni(r.text);
    }
  }
  // A group without rows is not marked present, and for group 0 the sound bank, table clips and
  // spawns are then left alone too.
  if (!found) return;
  t->groups[group].present = 1;
  if (group != 0) return;
  ENEMY_bankRefType(type);
  for (int32_t i = 0; table && i < table->count; ++i) {
    AnimTableEntry& e = table->entries[i];
    if (e.state & ANIMTAB_LOADED) continue;
    char path[FILE_PATH_SIZE];
    if (!entryPath(table, &e, path)) continue;
    // The loaded mark is set only when a reference was really taken, so the release later drops
    // exactly those.
    if (ENEMY_animRefAdd(path, e.flags, e.rate) > 0) e.state |= ANIMTAB_LOADED;
  }
  ENEMY_preloadTypeSpawns(type);
}

void ENEMY_releaseGroupRows(int32_t type, const EnemyVariantRow* rows, AnimTable* table, int32_t group) {
  EnemyTypeResources* t = ENEMY_typeResources(type);
  if (!t || !validGroup(group)) return;
  for (int32_t i = 0; rows && rows[i].key != kRowsEnd && i < ENEMY_VARIANT_ROWS_MAX; ++i) {
    const EnemyVariantRow& r = rows[i];
    if (r.key != group) continue;
    // Slots are emptied as they are released, so that a later load fills them again and a second
    // release finds nothing.
    if (t->models[i]) DB_releaseModel(t->models[i]);
    t->models[i] = nullptr;
    if (HX_ANIM* a = t->anims[i]) {
      t->anims[i] = nullptr;
      // The split follows the one in the loader: clips of groups 0 and 2 are unloaded by file
      // name, the others by releasing the held pointer.
      if (group == 0 || group == 2)
        ANIMTAB_unloadFile(r.text);
      else
        DB_releaseAni(a);
    }
  }
  // Undoes the extra work that the loader does for group 0: table clips, sound bank and spawn
  // animations.
  if (group == 0) {
    for (int32_t i = 0; table && i < table->count; ++i) {
      AnimTableEntry& e = table->entries[i];
      if (!(e.state & ANIMTAB_LOADED)) continue;
      char path[FILE_PATH_SIZE];
      if (entryPath(table, &e, path)) ENEMY_animRefDrop(path);
      e.state &= ~ANIMTAB_LOADED;
    }
    ENEMY_bankReleaseType(type);
    ENEMY_flushTypeSpawns(type);
  }
  t->groups[group].present = 0;
}

// ---------------------------------------------------------------------------
// Animation references

int32_t ENEMY_animRefAdd(const char* path, uint32_t nodeFlags, float rate) {
  uint32_t hash;
  if (!pathHash(path, &hash)) return 0;
  AnimRef** link = findRef(hash);
  // A file already counted is not read again, so the flags and rate of its first user stay in
  // force.
  if (*link) return ++(*link)->count;
  // The first reference reads the file; a missing file counts nothing.
  if (!DB_loadAniEx(path, nodeFlags, rate, 0)) return 0;
  auto* r = static_cast<AnimRef*>(MEM_alloc(sizeof(AnimRef), MEM_ZERO_FILL));
  if (!r) {
    // Without a node the file could not be counted or dropped later, so the load is undone.
    ANIMTAB_unloadFile(path);
    return 0;
  }
  r->hash = hash;
  r->count = 1;
  r->next = g_res.refs;
  g_res.refs = r;
  return 1;
}

// Returns the references left. From 2 it goes to 1 and the file stays; from 1 the node is unlinked
// and the file unloaded. The result is 0 for a path that was not counted as well.
int32_t ENEMY_animRefDrop(const char* path) {
  uint32_t hash;
  if (!pathHash(path, &hash)) return 0;
  AnimRef** link = findRef(hash);
  AnimRef* r = *link;
  if (!r) return 0;
  if (--r->count > 0) return r->count;
  *link = r->next;
  MEM_free(r);
  ANIMTAB_unloadFile(path);
  return 0;
}

int32_t ENEMY_animRefCount(const char* path) {
  uint32_t hash;
  if (!pathHash(path, &hash)) return 0;
  AnimRef* r = *findRef(hash);
  return r ? r->count : 0;
}
