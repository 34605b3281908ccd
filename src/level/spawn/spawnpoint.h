// Spawn points: helpers that create enemies of a class, with their count,
// delays, level, difficulty, variants, spawn animation and conditions (in
// view only, breakables still standing, nobody on the point). A point spawns
// through a driver: itself (its update method) or a spawn-point manager.
#pragma once
#include <cstdint>

#include "enemies/core/enemy.h"

struct EntityRec;
struct EntityClassDef;

// The words both drivers (points and managers) keep first in their data.
struct SpawnDriver {
  float timer;           // seconds before the next spawn
  float repeatInterval;  // seconds after each spawn
  int32_t remaining;     // spawns left; negative: no limit
  int32_t level;
  int32_t difficulty;    // -1 none, 0 easy, 1 medium, 2 hard
  int32_t groupLimit;
};

struct SpawnPointData {
  SpawnDriver drive;
  EntityClassDef* createType;
  int32_t champion;
  int32_t shade;
  int32_t fire;
  int32_t electric;
  float minDelta;
  float maxDelta;
  float firstInterval;
  int32_t spawnedCount;
  int32_t limit;
  char* spawnAnim;  // own copy, without extension
  float blockTimer;
  char* toWobble;
  char* toBreak;
  // The entities those names found last, kept with their serials: a name is
  // looked up again only when its entity is gone or renamed.
  EnemyRef wobbleFound;
  EnemyRef breakFound;
  int32_t dontPreSpawn;
  EnemyRef preSpawned;  // kept with its serial: one that is gone is none
};

enum : int32_t { SPAWN_TYPE_CODE = 6 };
// The blocking radius unit's multiple within which a character holds a
// point, and how long it may hold it.
constexpr float SPAWN_BLOCK_SECONDS = 5.0f;

// The point's data; null for anything but a spawn point.
SpawnPointData* SPM_point(EntityRec* point);
// A driver's words (a point or a manager); null for anything else.
SpawnDriver* SPM_driver(EntityRec* driver);
// The group a driver fills: a manager's resolved group, a point's script
// field `group`; null for none.
EntityRec* SPM_driverGroup(EntityRec* driver);

// The spawn attempt of the point for the driver (the driver's remaining count
// when useDriverCount is set, else the point's); the new enemy or null.
EntityRec* SPM_trySpawn(EntityRec* point, EntityRec* driver, int32_t useDriverCount);
// The spawn itself on the point for the driver, filling the group.
EntityRec* SPM_spawnEnemy(EntityRec* point, EntityRec* driver, EntityRec* group);
// An enemy made in advance, waiting on the point for its first spawn.
void SPM_prespawn(EntityRec* point);
// 1 when a sphere of radius 1 at the point is in the main camera's view
// (also without a camera).
int32_t SPM_pointInView(EntityRec* point);
// A difficulty word by name ("easy", "medium", "hard" in any case; else -1)
// and its display name ("" for none).
int32_t SPM_difficultyByName(const char* name);
const char* SPM_difficultyName(int32_t difficulty);
// The point's remaining back to its limit and its timer to its first
// interval (restart).
void SPM_restartPoint(EntityRec* point);

// Registers SpawnPoint (once per run) on HelperClass.
void SPM_registerPoints();
void SPM_clearPoints();
