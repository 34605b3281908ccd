// Enemy resources by type and resource group: models and animations are
// loaded per group (0 base model and the type's animation table, 1 champion,
// 2 second champion set loaded with group 1, 3 shade, 4 flame, 5 electric),
// counted by the enemies that use them, and released on request once no
// enemy of the type needs them any more. Animation files shared by several
// types are counted by the hash of their upper-cased expanded path, so each
// file is read once and unloaded with its last reference.
//
// Main thread only.
#pragma once
#include <cstdint>

struct AnimTable;
struct EntityRec;
struct EnemyVariantRow;
struct HX_ANIM;
struct HX_MODEL;

enum : int32_t {
  ENEMY_GROUPS = 6,
  // Variant rows a type may have (the loaded models and animations are kept
  // by row index).
  ENEMY_VARIANT_ROWS_MAX = 16,
};

// A type's loader (the argument passed through, the group) and releaser.
typedef void (*EnemyGroupLoadFn)(int32_t argument, int32_t group);
typedef void (*EnemyGroupFlushFn)(int32_t group);

struct EnemyGroupState {
  int32_t present;
  int32_t flushPending;
  int32_t uses;
};

struct EnemyTypeResources {
  EnemyGroupState groups[ENEMY_GROUPS];
  int32_t alive;  // enemies of the type created and not yet freed
  EnemyGroupLoadFn load;
  EnemyGroupFlushFn flush;
  // The type's variant rows and animation table (the anim-sound rows name
  // the table's files).
  const EnemyVariantRow* rows;
  AnimTable* table;
  // What the group loader keeps of each variant row.
  HX_MODEL* models[ENEMY_VARIANT_ROWS_MAX];
  HX_ANIM* anims[ENEMY_VARIANT_ROWS_MAX];
};

// The row of a type id, none outside 0..15.
EnemyTypeResources* ENEMY_typeResources(int32_t type);

void ENEMY_setTypeCallbacks(int32_t type, EnemyGroupLoadFn loader, EnemyGroupFlushFn releaser);
void ENEMY_setTypeTables(int32_t type, const EnemyVariantRow* rows, AnimTable* table);
// Clears the group's flush-pending flag; when the group is not present runs
// the loader for group 0, then for the group (unless 0), then for group 2
// when the group is 1.
void ENEMY_loadTypeGroup(int32_t type, int32_t argument, int32_t group);
int ENEMY_isTypeGroupLoaded(int32_t type, int32_t group);
// Flushes a present group now when no enemy uses it, else marks it.
void ENEMY_flushTypeGroup(int32_t type, int32_t group);
void ENEMY_flushGroupAllTypes(int32_t group);
// Group 0 releases groups 5 to 0, group 1 groups 1 and 2, groups 3 to 5
// themselves, group 2 nothing; then the model, material and animation
// databases are purged.
void ENEMY_flushNow(int32_t type, int32_t group);

// Use counts: a use of a group more or less.
void ENEMY_useTypeGroup(int32_t type, int32_t group, int32_t delta);
// A type's instance init: one alive enemy and one use of group 0.
void ENEMY_countTypeInstance(int32_t type);
// An enemy's free (after its own group's use was dropped): one alive enemy
// and one use of group 0 less, its spawn animation let go, and a pending
// flush of its group carried out when it was the last of its type.
void ENEMY_releaseInstance(EntityRec* enemy);

// The shared group loader and releaser every type's callbacks use: the
// variant rows of the group (ended by key 7) and, for group 0, the type's
// animation table, sound banks and spawn animations.
void ENEMY_loadGroupRows(int32_t type, const EnemyVariantRow* rows, AnimTable* table, int32_t group);
void ENEMY_releaseGroupRows(int32_t type, const EnemyVariantRow* rows, AnimTable* table, int32_t group);

// Animation files by reference: the file of the path (without extension) is
// loaded with the node flags and rate when its count becomes 1 and unloaded
// when it returns to 0. The count after the call; 0 when the path cannot be
// expanded (nothing counted) or the file was not there to load.
int32_t ENEMY_animRefAdd(const char* path, uint32_t nodeFlags, float rate);
int32_t ENEMY_animRefDrop(const char* path);
int32_t ENEMY_animRefCount(const char* path);

// A copy of the text in memory of its own (freed with MEM_free), none when
// memory is short: records keep copies of the names scripts give them.
char* ENEMY_copyText(const char* text);

// Forgets every type's state and reference (module start and tests); files
// still loaded stay with the databases.
void ENEMY_resourcesClear();
