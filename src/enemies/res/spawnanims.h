// Spawn animations: enemies rising from the ground, intros. Each type keeps
// a list of named records (short name, expanded path without extension, an
// id the scripts give); records are preloaded and flushed by name, by type
// or all at once, counted by the enemies that play them, and played by
// ENEMY_spawnWithAnim, which also activates the enemy.
//
// Main thread only.
#pragma once
#include <cstdint>

struct EntityRec;
struct HX_ANIM;

struct EnemySpawnAnim {
  EnemySpawnAnim* next;
  int32_t type;
  char* name;  // own copy
  int32_t users;
  int32_t flushPending;
  int32_t loaded;
  char* path;  // own copy: expanded, without extension
  uint32_t nodeFlags;
  float rate;  // frames per second it loads at
  int32_t id;
  HX_ANIM* anim;
  uint32_t nameHash;  // of the upper-cased short name
};

// A type's records with the users and flush flag of the whole list.
struct EnemySpawnList {
  EnemySpawnAnim* first;
  int32_t users;
  int32_t flushPending;
};

// Spawn flags.
enum : int32_t {
  ENEMY_SPAWN_TAUNT = 0x200,  // taunt when the spawn ends
  ENEMY_SPAWN_DIE = 0x800,    // die when the spawn ends
};

// The hash by which spawn records and spawn sounds know a short name.
uint32_t ENEMY_spawnNameHash(const char* name);

// The record of the type whose name or expanded path matches, else a new
// one appended to the type's list; none for a bad type, a missing argument,
// no memory or an expanded path longer than the file layer allows.
EnemySpawnAnim* ENEMY_addSpawnAnim(int32_t type, const char* path, const char* name, int32_t id);
// The first record of any type whose short name or expanded path matches
// (any case); none when no record does.
EnemySpawnAnim* ENEMY_findSpawnAnim(const char* name);
// The same within one type.
EnemySpawnAnim* ENEMY_findTypeSpawnAnim(int32_t type, const char* name);
// The id of the first matching record, 0 when none matches.
int32_t ENEMY_spawnAnimId(const char* name);
EnemySpawnList* ENEMY_spawnList(int32_t type);

// Preloading: one record, the first match of a type or of all types, every
// record of a type.
void ENEMY_preloadSpawn(EnemySpawnAnim* record);
void ENEMY_preloadTypeSpawn(int32_t type, const char* nameOrPath);
void ENEMY_preloadSpawnName(const char* nameOrPath);
void ENEMY_preloadTypeSpawns(int32_t type);
// Flushing: a record with users is only marked; the animation database is
// purged after each.
void ENEMY_flushSpawn(EnemySpawnAnim* record);
void ENEMY_flushSpawnName(const char* name);
void ENEMY_flushTypeSpawns(int32_t type);
void ENEMY_flushAllSpawns();
// An enemy that played a spawn animation is freed.
void ENEMY_releaseSpawnAnim(EntityRec* enemy);

// Plays the type's spawn animation of that name (none: no animation) at a
// frame rate, activating the enemy, with the spawn flags, turning it to
// face the last player when asked; sends ENEMY_SPAWN.
void ENEMY_spawnWithAnim(EntityRec* enemy, const char* name, float rate, int32_t flags, int32_t facePlayer);

// Frees every record (module start and tests).
void ENEMY_spawnAnimsClear();
