// The helper base: what every entity of the helper list (cameras, triggers,
// groups, counters, sounds, spawn points, switches, effect helpers) shares —
// its flags, its family code, its placement link and its own sound — with
// the class callbacks and script methods of "HelperClass", the script table
// Helper, the message "helper" and the start-up of every helper family in a
// fixed order.
#pragma once
#include <cstdint>

#include "game/hooks/front.h"
#include "render/scene/mtxlink.h"
#include "script/lua4/lua4.h"
#include "shell/msg/msg.h"

struct EntityRec;


// Helper flag bits (the script table Helper.flags).
enum : uint32_t {
  HELPER_PERSISTENT = 0x1,
  HELPER_ONCE = 0x2,
  HELPER_TIMER = 0x4,
  HELPER_SWITCH = 0x8,
  HELPER_PLAYER = 0x10,
  HELPER_ACTIVE = 0x20,
  HELPER_FRUSTUM = 0x80,
  HELPER_FACE_PLAYER = 0x100,
  HELPER_SPAWN_TAUNT = 0x200,
  HELPER_PRESPAWN = 0x400,
  HELPER_SPAWN_AND_DIE = 0x800,
  HELPER_HELD_BACK = 0x1000,  // set by spawn points only
  HELPER_TRIGGERED = 0x2000,  // the mark of trigger.setBeenTriggered
};

// Helper families (the kind word).
enum : int32_t {
  HELPER_KIND_PLAIN = 0,
  HELPER_KIND_TRIGGER = 1,
  HELPER_KIND_GROUP = 2,
  HELPER_KIND_LIGHTNING = 3,
  HELPER_KIND_SWITCH = 4,
  HELPER_KIND_SPAWN_POINT = 5,
  HELPER_KIND_CAMERA = 6,
  HELPER_KIND_SPAWN_MANAGER = 7,
  HELPER_KIND_COUNTER = 8,
};

// The HelperClass part of a helper record, right after the entity core's
// header; the concrete class's fields follow it.
struct HelperBase {
  uint32_t flags;
  int32_t kind;
  HX_MTXLINK link;
  SoundSlot sound;
};

// The helper part of a record of the helper list (null for null).
HelperBase* HELPER_base(EntityRec* helper);

// Once per run the base (table Helper, message "helper", HelperClass's
// callbacks and methods), then every call each family's registration in
// order: triggers, groups and death triggers, spawn points and managers,
// segment switches, effect helpers, cameras, context models, collision
// helpers, counters, sounds.
void HELPER_init();
void HELPER_shutdown();
void HELPER_clear();

// The helper's sound at its world position (nothing while its voice plays).
void HELPER_playSound(EntityRec* helper);
MTX* HELPER_getMatrix(EntityRec* helper);
uint32_t* HELPER_flagsWord(EntityRec* helper);
void* HELPER_soundSlot(EntityRec* helper);

// The sound-name methods, shared by the helper classes that name them.
int HELPER_luaSetSoundBankName(lua_State* L);
int HELPER_luaGetSoundBankName(lua_State* L);
int HELPER_luaSetSoundSoundName(lua_State* L);
int HELPER_luaGetSoundSoundName(lua_State* L);
// The placement methods (local translation, matrix, Euler angles in degrees
// with the translation kept); triggers follow them with their bounds.
int HELPER_luaSetPos(lua_State* L);
int HELPER_luaSetMatrix(lua_State* L);
int HELPER_luaSetRotation(lua_State* L);
// Pushes 1 for a true result, nil for a false one.
void HELPER_pushTruth(lua_State* L, bool yes);
// Pushes the name, or nil for none.
void HELPER_pushName(lua_State* L, const char* name);
// The helper a method is called on (its first argument).
EntityRec* HELPER_self(lua_State* L);
// The stop of the helper's voices (its dormant callback).
void HELPER_stopSound(EntityRec* helper);

// The fields of the helper's concrete class, after the HelperClass part.
template <typename T>
T* HELPER_classData(EntityRec* helper) {
  return helper ? reinterpret_cast<T*>(HELPER_base(helper) + 1) : nullptr;
}
// The families built here register their classes and commands.
void HELPER_registerCounters();
void HELPER_registerSounds();
void HELPER_registerTriggers();
void HELPER_clearTriggers();
void HELPER_registerGroups();
void HELPER_clearGroups();
void HELPER_clearCounters();
void HELPER_clearSounds();
void HELPER_registerCollision();
void HELPER_clearCollision();

// Collision helpers (boxes and spheres on the trigger volumes): the class
// callbacks — init, free and dormant (a closed gate's effect stops, the gate
// stays closed), activate (a closed gate plays its sound and shows its
// effect again).
void HELPER_collisionInit(EntityRec* helper);
void HELPER_collisionFree(EntityRec* helper);
void HELPER_collisionActivate(EntityRec* helper);

// Groups: adds a member (counted alive or dead by its dead bit), calls the
// function for each member (which may leave the group meanwhile), empties it.
void HELPER_groupAdd(EntityRec* group, EntityRec* entity);
void HELPER_groupForEach(EntityRec* group, int (*fn)(EntityRec* member, void* user), void* user);
void HELPER_groupReset(EntityRec* group);
int HELPER_groupHas(EntityRec* group, EntityRec* entity);
int32_t HELPER_groupLive(EntityRec* group);
int32_t HELPER_groupDead(EntityRec* group);
EntityRec* HELPER_groupLastDead(EntityRec* group);

// Triggers: the trigger's own message ("TRIGGER" and its serial), and its
// entry (the message with the entity, the activation event, the mark).
// "TRIGGER" and a serial of up to ten digits fit whole.
enum : int32_t { TRIGGER_MESSAGE_CHARS = 24 };
void TRIGGER_formMessage(char (&out)[TRIGGER_MESSAGE_CHARS], uint32_t serial);
const char* TRIGGER_messageName(EntityRec* trigger);
// A raw handler on the trigger's own message with the user data, removed
// with the trigger; null when it could not be added.
MsgHandlerHandle TRIGGER_addRawHandler(EntityRec* trigger, MsgHandlerFn fn, void* user);
void TRIGGER_fire(EntityRec* trigger, EntityRec* entity);
// Trigger volumes: a plane (the local x-y rectangle, stood upright), a box
// or a sphere, in the entity collision's list of the trigger's location.
enum : int32_t { TRIGGER_PLANE = 0, TRIGGER_BOX = 1, TRIGGER_SPHERE = 2 };
int32_t TRIGGER_shapeKind(EntityRec* trigger);
// The fields of a class built on a trigger volume, after the trigger's own.
void* TRIGGER_fieldsAfter(EntityRec* trigger);
struct HitVolumeSet* TRIGGER_collision(EntityRec* trigger);
// 1 while a box or sphere trigger watches a contact for its end.
int32_t TRIGGER_inside(EntityRec* trigger);
// After every change of shape or placement: the node's radius, the shape's
// matrix and the node's place follow.
void TRIGGER_updateBounds(EntityRec* trigger);
// A plane trigger's two player masks (forward, then backward); null for
// another helper.
uint32_t* PLANE_playerMasks(EntityRec* plane);

// Debug drawing: the axes of a helper within 50 units of the camera, in view.
void HELPER_draw(EntityRec* helper);

// The plot calls of the debug drawing (the renderer's by default; tests
// record them). Null slots, or a null record, put the defaults back.
struct HelperPlot {
  void (*useDepth)();
  void (*axes)(const MTX* matrix, float length);
  void (*line)(float x0, float y0, float z0, float r0, float g0, float b0, float a0, float x1, float y1, float z1,
               float r1, float g1, float b1, float a1);
};
void HELPER_setPlot(const HelperPlot* plot);

// The families' registrations in their order, for a trace (tests).
typedef void (*HelperFamilyTrace)(const char* family);
void HELPER_setFamilyTrace(HelperFamilyTrace trace);

// What the message "helper" recorded ("draw" with on/off, solid/wire,
// auto_on/auto_off).
struct HelperDrawSwitches {
  int32_t on;
  int32_t solid;
  int32_t automatic;
};
const HelperDrawSwitches* HELPER_drawSwitches();
