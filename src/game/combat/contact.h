// Characters against characters and solid game objects: every character's
// interaction callback puts it into the frame's collision list; the last
// handler of GAMENT_interaction sweeps each listed character's movement of
// the frame against its neighbours in the entity-collision spatial list and
// pushes, slides or puts it back, pass after pass while contacts remain (at
// most 16, then one pass against gates only). CAMERA_POST_UPDATE closes the
// frame: each listed entity's matrix is saved and the list emptied. The same
// list tells triggers, pickups and context models who touches them.
//
// A contact names the other entity by pointer only until the list is
// emptied; ECOLL_removeFromFrame takes a freed entity out wherever it stands.
// Main thread only.
#pragma once
#include <cstdint>

#include "render/core/routines.h"  // IV_vecDot
#include "shell/core/maths.h"
#include "world/collision/sweep.h"

struct EntityRec;
struct HitVolumeSet;
struct CollShape;
struct CollVolume;

#define GAMENT_INTERACTION "GAMENT_interaction"
#define CAMERA_POST_UPDATE "CAMERA_POST_UPDATE"
#define MSG_DROLM_TEMP "MSG_DROLM_TEMP"

// Entity flags (GameEntityExt::gameFlags) read and set here.
enum : uint32_t {
  ECOLL_FLAG_EXCLUDED = 0x80,
  ECOLL_FLAG_NO_TRIGGERS = 0x400,
  ECOLL_FLAG_COLLISION_OFF = 0x20000,
  ECOLL_FLAG_OVERLAP = 0x40000,  // may overlap the characters it touches
  ECOLL_FLAG_TOUCHED = 0x80000,  // touched a character this frame
};

// Collision frame flags (GameEntityExt::collideFrameFlags).
enum : uint32_t {
  ECOLL_FRAME_LISTED = 0x1,
  ECOLL_FRAME_PUT_BACK = 0x2,
};

// Trigger test masks and contact codes.
enum : int32_t {
  ECOLL_TOUCH = 1,
  ECOLL_CONTEXT = 16,
  ECOLL_FLOOR_LIFT = 64,
  ECOLL_MAX_CONTACTS = 16,
  ECOLL_MAX_PASSES = 16,
};

constexpr float ECOLL_TOLERANCE = 1.1920929e-7f;
constexpr float ECOLL_SLIDE_BUDGET = 0.8f;
constexpr float ECOLL_SLIDE_COST = 0.1f;

struct EntityContact {
  EntityRec* other;  // the character hit; null for an object or obstacle
  SweepResult result;
};

// What a trigger, pickup, context model or breakable is told.
struct EcollTouch {
  HitVolumeSet* found;  // the touched entity's set
  CollShape* shape;     // the shape hit (null for a breakable)
  HitVolumeSet* query;  // the character's set
  int32_t code;         // ECOLL_TOUCH, ECOLL_CONTEXT; 0 for a breakable
  float result;         // the distance test's answer
};

// What the sweep reads of a solid obstacle of type code 16: switched on,
// hollow (a character that starts inside may move on) and enemies only
// (players pass: a player safe point).
struct EcollCollidable {
  int32_t active;
  int32_t ignoreInside;
  int32_t enemiesOnly;
};
// The obstacle's words: a collidable model keeps them in its extension; a
// set with its own contact callback belongs to a helper, answered by the
// slot (none: not solid).
EcollCollidable ECOLL_collidable(const HitVolumeSet* set);
typedef EcollCollidable (*EcollHelperCollidableFn)(EntityRec* helper);
void ECOLL_setHelperCollidable(EcollHelperCollidableFn fn);

// Puts the character at the front of the frame's list (only with its set in a
// spatial list); adds the two frame handlers on first use.
void ECOLL_addToFrame(EntityRec* entity);
// Takes the entity out of the frame's list wherever it stands.
void ECOLL_removeFromFrame(EntityRec* entity);
// Tells the triggers, pickups and context models near the character.
void ECOLL_triggerContacts(EntityRec* entity);
// A one-volume set owned by the entity, placed by the matrix, in the entity's
// location's list at the matrix's translation (radius 1); null when memory is
// short.
HitVolumeSet* ECOLL_createTriggerRecord(EntityRec* entity, const CollVolume* volume, const MTX* matrix);
// Removes the handlers, frees the contact buffer and empties the list.
void ECOLL_contactShutdown();

// The frame's list head (for tests and the passes that walk it).
EntityRec* ECOLL_frameList();
// The contacts of the last query.
int32_t ECOLL_contactCount();
const EntityContact* ECOLL_contacts();

// One query of the character against its neighbours (characters and
// obstacles, or gates only) into the contact buffer, without resolving;
// answers the contact count.
int32_t ECOLL_collectContacts(EntityRec* entity, int gatesOnly);
// The passes the last resolve ran (the gate pass included).
int32_t ECOLL_lastPassCount();

// The frame's two handlers (added by ECOLL_addToFrame).
void ECOLL_resolveFrame();
void ECOLL_closeFrame();

// The model's position (its root link's translation), setting it, and
// re-animating the model at its new place with its links and volumes moved.
VEC3 ECOLL_modelPosition(EntityRec* entity);
void ECOLL_setModelPosition(EntityRec* entity, const VEC3& position);
void ECOLL_settle(EntityRec* entity);

void IV_vecScale(VEC3* out, const VEC3* v, float s);
// out := a + s x b.
void IV_vecMulAdd(VEC3* out, const VEC3* a, const VEC3* b, float s);
