// Spawn-point managers: helpers that own a set of spawn points and, once
// switched on, drive them through a command list (.spm text or a script
// array) or a scripted event: spawn a number of enemies of a class over the
// shuffled points, spawn from every point until each is exhausted, spawn from
// one named point, wait on the manager's group, change level, difficulty and
// limits. The spawner's start-up registers both classes, the spm. commands,
// the frame handler, the command table and the message SPM:FINISHED.
#pragma once
#include <cstdint>

#include "enemies/core/enemy.h"
#include "level/spawn/spawnpoint.h"
#include "shell/core/set.h"

struct EntityRec;
struct SpmList;

struct SpawnManagerData {
  SpawnDriver drive;  // the running command's timer, interval and count
  int32_t active;
  float groupScale;
  float cullTimeOut;  // stored negated
  int32_t runOn;
  EnemyRef lastSpawned;  // kept with serials: one that is gone is none
  EnemyRef lastPoint;
  EnemyRef group;
  int32_t groupLookedUp;
  int32_t dontOverride;
  PointerSet points;
  SetNode* cursor;
  int32_t passCount;
  SpmList* list;
  char* eventName;
  int32_t eventProcess;
  int32_t finished;
  int32_t firstCall;
  int32_t running;  // the list runs: a source change frees the list after the run
  // The running spawn command has found no point to spawn from for this
  // long, while the manager's set held this many points (-1: it has found
  // one, or not looked yet).
  float pointlessFor;
  int32_t pointlessCount;
};

#define SPM_FINISHED "SPM:FINISHED"

// The manager's data; null for anything but a manager.
SpawnManagerData* SPM_manager(EntityRec* manager);

// The spawner's start-up and shut-down (from the helpers' start-up).
void SPM_init();
void SPM_shutdown();
void SPM_clear();

// The per-frame run of every active manager (a frame-sync handler).
void SPM_frameUpdate();

void SPM_setActive(EntityRec* manager, int32_t on);
// 1 when the manager's command list is finished; else its finished flag
// when it has an event; else 1.
int32_t SPM_isScriptFinished(EntityRec* manager);
// 1 while a manager's commands still run (what spm.waitFinished waits on).
int32_t SPM_isRunning(EntityRec* manager);
void SPM_restart(EntityRec* manager, int32_t resetGroup);
// The command source by extension: ".lua", ".spm" or ".se".
void SPM_setScriptFile(EntityRec* manager, const char* path);
void SPM_setScriptFileLocked(EntityRec* manager, const char* path);
// The helper kind of a spawner (5 point, 7 manager; 0 for anything else).
int32_t HELPER_spawnerKind(EntityRec* spawner);

// The command steps (1 when done), for lists and scripted events. A spawn
// by class or from a named point that no point of the manager can make
// waits a second with the manager's points unchanged (points may still be
// added), then spends its spawns and is named with its list's or event's
// file and line.
int32_t SPM_spawnAllStep(EntityRec* manager);
int32_t SPM_spawnByClassStep(EntityRec* manager, const char* className);
int32_t SPM_spawnFromPointStep(EntityRec* manager, const char* pointName);
// The first call of a spawn command: its delay, count (0: 1) and interval.
void SPM_startSpawnCommand(EntityRec* manager, int32_t count, float delay, float interval);
// The spawner's command-list rows (22).
struct SpmCommand;
const SpmCommand* SPM_commandRows(int32_t* count);
// A point that goes leaves every manager's set.
void SPM_forgetPoint(EntityRec* point);
// The manager's last spawned enemy, null when none or gone.
EntityRec* SPM_lastSpawned(EntityRec* manager);
