// Characters against the level's world collision mesh: each character owns a
// WorldCollideState; ECOLL_worldUpdate locates its model on the mesh every
// frame, slides it back along a blocking edge, slides it down steep faces
// while it falls, lands it on the floor and sends the surface messages of the
// faces it enters, stays on, leaves or bumps into. The level's collision
// record (mesh and entity-collision list) opens and closes with the level;
// the messages "collision", COLLISION_ON and COLLISION_OFF switch collision
// and surfaces from scripts. Main thread only.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"
#include "world/collision/wcoll.h"

struct EntityRec;
struct LocationBlock;
struct SpatialList;

#define ECOLL_WATER "ECOLL_WATER"
#define ECOLL_GRND "ECOLL_GRND"
#define ECOLL_JUMP "ECOLL_JUMP"
#define ECOLL_DROP "ECOLL_DROP"
#define ECOLL_COLLISION_MSG "collision"
#define COLLISION_ON "COLLISION_ON"
#define COLLISION_OFF "COLLISION_OFF"
#define GAMENT_COLLISION_ON "GAMENT_COLLISION_ON"
#define GAMENT_COLLISION_OFF "GAMENT_COLLISION_OFF"

// Entity flags (GameEntityExt::gameFlags) of the world collision.
enum : uint32_t {
  ECOLL_FLAG_FALLING = 0x10,
  ECOLL_FLAG_ON_FLOOR = 0x20,
  ECOLL_FLAG_NO_SNAP = 0x40,  // the floor height is not applied
};

// The collision of one loaded level.
struct EcollLevel {
  WcollMesh* mesh;    // null when the level has no ".wcd"
  SpatialList* list;  // the entity-collision list
  void* waypoints;    // filled by the level callbacks
};

// The game's surface keys, ended by a row of key 0.
extern const SurfaceBinding EcollSurfaceBindings[6];

// What the world collision needs of the game; empty slots keep the defaults.
#define ECOLL_WORLD_HOOK_SLOTS(X)                                      \
  /* Up to four players into out; answers how many (default: none). */ \
  X(int32_t, getPlayers, (EntityRec * out[4]))                         \
  /* The entity "player1" (default: ENTITY_findGlobal). */             \
  X(EntityRec*, findGlobal, (const char* name))

struct EcollWorldHooks {
  ECOLL_WORLD_HOOK_SLOTS(HOOK_SLOT)
};
HOOK_TABLE(EcollWorldHooks, ECOLL_WORLD_HOOK_SLOTS(HOOK_ROW))
void ECOLL_setWorldHooks(const EcollWorldHooks* hooks);
// The record in use, every slot filled.
const EcollWorldHooks* ECOLL_getWorldHooks();

void ECOLL_worldInit();
void ECOLL_worldShutdown();
void ECOLL_openLevelCollision(LocationBlock* location, EcollLevel* level);
void ECOLL_closeLevelCollision(LocationBlock* location, EcollLevel* level);
// The level whose mesh the characters walk on (null: none).
void ECOLL_setCurrentLevel(EcollLevel* level);
EcollLevel* ECOLL_currentLevel();
// After a teleport or a set position: the state starts again on the current
// mesh, the volumes are updated without velocities and the model's matrix
// becomes the saved one.
void ECOLL_resetWorldCollision(EntityRec* entity);
void ECOLL_worldUpdate(EntityRec* entity);
// Pushes the model back across the walk's blocking edge.
void ECOLL_wallSlide(EntityRec* entity, const WcollWalkResult* walk);
// The surface key of a text: its first four characters, the first in the
// high byte, missing ones as zero bytes.
uint32_t ECOLL_surfaceKey(const char* text);
