// An entity's combat volumes: one hit volume per collision node of its
// collision animation, each a collision shape that follows its bone, and one
// spatial node in the entity-collision list of the entity's location. Bone
// variable 12 is a volume's vulnerability and variable 13 its attack
// strength; both are keyed in the animation, so a weapon deals damage only
// in the frames of a swing.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"
#include "shell/core/maths.h"
#include "world/anim/animfile.h"
#include "world/collision/spatial.h"

struct EntityRec;
struct AnimNode;
struct CollShapeSet;
struct CameraView;
struct FightDamageRecord;
struct LocationBlock;

// Volume flags.
enum : uint32_t {
  HITVOL_PLAIN = 0x1,       // no combat variable
  HITVOL_VULNERABLE = 0x2,  // variable 12
  HITVOL_ATTACK = 0x4,      // variable 13
  HITVOL_VAR25 = 0x10,
  HITVOL_UNUSED = 0x20,
  HITVOL_BASE = 0x40,  // the bone is "COLL:base_FRIG1"
};

enum {
  ECOLL_VAR_VULNERABILITY = 12,
  ECOLL_VAR_ATTACK = 13,
  ECOLL_VAR_25 = 25,
  ECOLL_MAX_HIDDEN = 16,
};

struct HitVolume {
  int32_t bone;  // model link; -1 unused
  uint32_t flags;
  int32_t vulnerabilityVar;
  float vulnerability;
  int32_t attackVar;
  float attack;
  int32_t node;  // collision node index, -1 for the body volume
  float centreHeight;
  float boundRadius;
  MTX placement;  // the bone's matrix with the model scale divided out
  VEC3 velocity;  // units per second
};

struct HitVolumeSet;
struct EcollTouch;
// A set's own contact callback: a trigger record's, whose owner is a helper
// without a game extension (the entity collision calls it instead of the
// owner's touched callback).
typedef void (*HitContactFn)(const EcollTouch* touch);

struct HitVolumeSet {
  EntityRec* owner;
  HitContactFn contact;
  int32_t capacity;  // collision nodes + 1
  int32_t count;
  int32_t hiddenCount;
  int32_t hidden[ECOLL_MAX_HIDDEN];
  int32_t bodyVolume;
  AnimCollNode bodyNode;
  CollShapeSet* shapes;  // shape i + 1 for volume i
  HitVolume* volumes;    // follows the header in the same block
  SpatialNode node;
};

// What the hit volumes need of the other areas; empty slots keep the
// neutral answers given below.
#define ECOLL_HOOK_SLOTS(X)                                                  \
  /* The entity-collision list of a location (none: no list). */             \
  X(SpatialList*, locationList, (LocationBlock * location))                  \
  /* A player attacker's attack multiplier (neutral: 1), weapon kind and     \
     active magic kind (neutral: 0). */                                      \
  X(float, playerAttackFactor, (EntityRec * player))                         \
  X(int32_t, playerWeaponKind, (EntityRec * player))                         \
  X(int32_t, playerMagicKind, (EntityRec * player))                          \
  /* A boss's damage modifier (neutral: 1). */                               \
  X(float, bossDamageModifier, (EntityRec * boss))                           \
  /* Whether the camera keeps a player in view (neutral: a player that is    \
     not dead). */                                                           \
  X(int, isAttackablePlayer, (EntityRec * player))                           \
  /* Called when a player is pulled back into view: re-animate the model. */ \
  X(void, reanimate, (EntityRec * player))

struct EcollHooks {
  ECOLL_HOOK_SLOTS(HOOK_SLOT)
};
HOOK_TABLE(EcollHooks, ECOLL_HOOK_SLOTS(HOOK_ROW))
// Copies the record in (null: every slot neutral).
void ECOLL_setHooks(const EcollHooks* hooks);
// The record in use, every slot filled.
const EcollHooks* ECOLL_getHooks();
// The entity-collision list of the entity's location, or null.
SpatialList* ECOLL_locationList(EntityRec* entity);

// Makes the entity's set when its model's root animation has collision
// nodes, builds it and puts it into the location's list.
void ECOLL_createVolumes(EntityRec* entity);
// Rebuilds the volumes from the collision animation (which becomes the
// entity's) and updates them.
void ECOLL_buildVolumes(EntityRec* entity, AnimNode* anim);
// Places volume i (shape i + 1) from the node and the bone matrix, with the
// scale divided out when one is given.
void ECOLL_setVolumeShape(HitVolumeSet* set, int32_t i, const AnimCollNode* node, const MTX* bone,
                          const VEC3* scale);
// Moves the volumes with the skeleton; 0 when the entity has none to move.
int ECOLL_updateVolumes(EntityRec* entity);
typedef int (*HitNearFn)(HitVolumeSet* found, void* user);
// The sets near the set (radius 0: its own) whose owners can fight; a
// callback return of 1 stops.
void ECOLL_queryNear(HitVolumeSet* set, float radius, HitNearFn callback, void* user);
// Tests the entity against its neighbours and sends the hits.
void ECOLL_hitTest(EntityRec* entity);
int ECOLL_hitPairCallback(HitVolumeSet* found, void* tester);
// The strongest hit of the attacker on the victim this frame (an allocated
// record, freed by its receiver), or none.
FightDamageRecord* ECOLL_bestHit(HitVolumeSet* attacker, HitVolumeSet* victim);
// 1 with the time (frames) of the first positive attack key of the
// volume's node, else 0.
int ECOLL_firstAttackTime(EntityRec* entity, int32_t volume, float* time);
// Frees the set; the spatial node is taken out when it is in a list or
// keepNode is 0.
void ECOLL_freeRecord(HitVolumeSet* set, int32_t keepNode);
void ECOLL_spatialRemove(HitVolumeSet* set);
void ECOLL_spatialMove(HitVolumeSet* set);
// The field of view the framing test uses: a little narrower than the
// camera's, kept between 8 and 172 degrees.
float ECOLL_framingFov(float fov);
// Keeps the players in view: 0 all in view, 1 pulled into view, 2 out.
int ECOLL_cameraFramingTest(const CameraView* camera);
