// Shafts of light in boss arenas. Each light is assembled from entities the
// level places under names formed with the light's number from 1:
// "beam%d" (the visible shaft, a model that grows out of the floor),
// "umbra%d" (a trigger whose first shape's radius and whose position make
// the lit circle, its helper flag 0x20 meaning lit) and, in sets made with
// debris, "debris%d". A full set adds a projected spot light over each
// circle; while a light is lit the waypoint nodes under its circle are
// closed to path search. A follow set has no spot lights: its umbras follow
// entities.
//
// Entities are kept as references: a light whose beam or umbra is gone does
// nothing. A beam's data slot points at its light's link record (set and
// index) while the set lives; its serial stays its own.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "enemies/core/enemy.h"
#include "game/main/gameentity.h"

struct HX_LIGHT;
struct ArenaLightSet;

// The smallest beam width and projector size.
constexpr float BOSS_LIGHT_MIN_WIDTH = 1.1920929e-7f;
// The umbra's lit flag (a helper flag).
enum : uint32_t { BOSS_UMBRA_LIT = 0x20 };

// What a beam's data slot points at, with what the beam held before.
struct ArenaLightLink {
  ArenaLightSet* set;
  int32_t index;
  GameEntityFn savedBrains;
  void* savedData;
};

struct ArenaLight {
  EnemyRef beam;
  EnemyRef debris;
  EnemyRef umbra;
  HX_LIGHT* spot;  // none in a follow set
  int32_t on;
  EnemyRef follow;
  float nodeMargin;
  float beamMargin;
  float growStep;
  ArenaLightLink link;
  GameEntityFn debrisSavedBrains;
};

struct ArenaLightSet {
  int32_t count;
  ArenaLight* lights;
};

// Null when a beam entity is missing (the lights made so far are freed).
ArenaLightSet* BOSS_lightsCreate(int32_t count, int32_t withDebris);
void BOSS_lightsFree(ArenaLightSet* set);
// 0 without such a light, its beam or umbra, or when the umbra is lit
// already; 1 when on (or on already).
int32_t BOSS_lightOn(ArenaLightSet* set, int32_t index, float nodeMargin, float beamMargin);
int32_t BOSS_lightFade(ArenaLightSet* set, int32_t index);
int32_t BOSS_lightOffNow(ArenaLightSet* set, int32_t index);
int32_t BOSS_lightClear(ArenaLightSet* set, int32_t index);
int32_t BOSS_lightMark(ArenaLightSet* set, int32_t index);

ArenaLightSet* BOSS_followLightsCreate(int32_t count);
void BOSS_followLightsFree(ArenaLightSet* set);
int32_t BOSS_lightFollow(EntityRec* entity, ArenaLightSet* set, int32_t index);

// The per-frame updates installed as brains callbacks.
void BOSS_lightBeamUpdate(EntityRec* beam);
void BOSS_followLightUpdate(EntityRec* beam);
void BOSS_lightDebrisUpdate(EntityRec* debris);

// The lit circle of a light's umbra: centre and radius; 0 without one.
int32_t BOSS_lightCircle(const ArenaLight* light, VEC3* centre, float* radius);
// The same of an umbra entity.
int32_t BOSS_umbraCircle(EntityRec* umbra, VEC3* centre, float* radius);
