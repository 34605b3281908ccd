// Triggers: helpers that own a message of their own, "TRIGGER" followed by
// their serial id, sent with the entering entity (null on leaving), with
// scripted events to run on entry and on leaving and a been-triggered mark.
// Death triggers fire that message when enough of a group's members died.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "enemies/core/enemy.h"
#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/player/player.h"
#include "level/entities/eventname.h"
#include "level/helpers/helper.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/core/scriptmsg.h"
#include "script/core/scriptvector.h"
#include "script/se/command.h"
#include "script/se/event.h"
#include "shell/core/memory.h"
#include "shell/core/set.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "world/entity/entity.h"
#include "world/collision/shapeset.h"
#include "world/collision/spatial.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"

namespace {

// The type code every class registered here gets, the shaped ones and the death trigger alike.
// PLANE_playerMasks checks it before it reads an entity's data as TriggerData.
const int32_t kTriggerTypeCode = 5;

// The class data shared by all trigger classes. A shaped trigger uses the contact fields, while a
// death trigger carries the same struct in front of its own fields.
struct TriggerData {
  // Written by shapeInit. It decides whether contact treats a touch as a plane crossing or as time
  // spent inside a volume.
  int32_t shapeKind;
  // 1 while leaveWatch is installed for a box or sphere. contact sets it together with the handle
  // and stopWatch clears both, so the two have to change together.
  int32_t inside;
  MsgHandlerHandle leaveWatch;
  int32_t watchStamp;  // the frame of the last contact seen
  // Set by TRIGGER_fire and read by contact for HELPER_ONCE. It is separate from the
  // HELPER_TRIGGERED flag that the scripted commands set and test.
  int32_t triggered;
  char message[TRIGGER_MESSAGE_CHARS];
  HitVolumeSet* collision;
  PointerSet extraHandlers;
  char* activationEvent;
  char* deactivationEvent;
  int32_t allPlayers;
  uint32_t forwardMask;  // the two masks stay together: PLANE_playerMasks
  // In both masks bit n stands for player index n. crossing sets the bit in one mask and clears it
  // in the other, so a crossing leaves the player in just one of them.
  uint32_t backwardMask;
};

const int32_t kPlayerTypeCode = 1;
// The plane's local x-y rectangle stands upright: a quarter turn about x.
const float kPlaneTilt = 1.5707964f;

// The TriggerData has to stay the first member, because triggerOf reads the same class data as a
// plain TriggerData and the base callbacks work through it.
struct DeathTriggerData {
  TriggerData trigger;
  int32_t numToDie;
  EntityRec* group;
};

bool g_triggersRegistered = false;

TriggerData* triggerOf(EntityRec* e) { return HELPER_classData<TriggerData>(e); }

// Writes a string into the entity's script table. The raw set finds the table at -3, under the key
// and the value, and takes both off; the last pop then removes the table, or whatever else the
// reference gave, so the stack ends as it began. The unlock runs on every path.
void setScriptField(EntityRec* e, const char* field, const char* value) {
  lua_State* L = SCRIPT_lock();
  if (L && e->script > 0) {
    lua_getref(L, e->script);
    if (lua_istable(L, -1)) {
      lua_pushstring(L, field);
      lua_pushstring(L, value);
      lua_rawset(L, -3);
    }
    lua_pop(L, 1);
  }
  SCRIPT_unlock();
}

// Start-up common to all triggers. The message name goes into the script table as "message", which
// the functions in kScriptFunctions read as self.message. deathTriggerInit adds to extraHandlers
// without preparing it, so this has to run before it.
void volumeInit(EntityRec* e) {
  HELPER_base(e)->kind = HELPER_KIND_TRIGGER;
  TriggerData* t = triggerOf(e);
  TRIGGER_formMessage(t->message, e->serial);
  // The message carries one pointer, the entering entity. A name that is already declared is kept
  // as it is.
  if (!MSG_find(t->message)) MSG_declare(t->message, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), MSG_IMMEDIATE);
  SCRIPT_setMessageFormat(t->message, "=e");
  setScriptField(e, "message", t->message);
  SET_init(&t->extraHandlers);
}

// Undoes volumeInit and shapeInit. Handlers go before the message they listen to is undeclared,
// and the collision record leaves its spatial list before it is freed, or the list would keep a
// node in freed memory.
void volumeFree(EntityRec* e) {
  TriggerData* t = triggerOf(e);
  if (t->leaveWatch) MSG_removeHandle(t->leaveWatch);
  t->leaveWatch = nullptr;
  for (SetNode* n = SET_next(&t->extraHandlers, nullptr); n; n = SET_next(&t->extraHandlers, n))
    if (void* h = SET_nodeValue(n)) MSG_removeHandle(static_cast<MsgHandlerHandle>(h));
  // The loop above removes the handlers but leaves the nodes in place, so stepping from node to
  // node stays valid; the nodes themselves go here.
  SET_destroy(&t->extraHandlers);
  MSG_undeclare(t->message);
  if (HitVolumeSet* set = t->collision) {
    // The set's owner is a helper, which has no game extension to clear.
    ECOLL_spatialRemove(set);
    set->owner = nullptr;
    ECOLL_freeRecord(set, 0);
    t->collision = nullptr;
  }
  LEVEL_dropEventName(&t->activationEvent);
  LEVEL_dropEventName(&t->deactivationEvent);
}

void stopWatch(TriggerData* t);

// Ends a contact quietly: the watch is removed, but neither the leaving message nor the
// deactivation event is sent.
void volumeDormant(EntityRec* e) {
  TriggerData* t = triggerOf(e);
  if (t->inside) stopWatch(t);
}

void nothing(EntityRec*) {}


int luaDraw(lua_State*) { return 0; }

// Stands in for the helper's own method of that name. Without the bounds update the shape and its
// node in the spatial list would stay at the old place; setMatrix and setRotation follow the same
// pattern.
int luaSetPos(lua_State* L) {
  HELPER_luaSetPos(L);
  TRIGGER_updateBounds(HELPER_self(L));
  return 0;
}
int luaSetMatrix(lua_State* L) {
  HELPER_luaSetMatrix(L);
  TRIGGER_updateBounds(HELPER_self(L));
  return 0;
}
int luaSetRotation(lua_State* L) {
  HELPER_luaSetRotation(L);
  TRIGGER_updateBounds(HELPER_self(L));
  return 0;
}

// The name is stored through the address of the field, so a later call replaces the earlier name.
// volumeFree releases whichever one is left.
int luaSetActivationEvent(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "Es", &e, &name);
  LEVEL_setEventName(&triggerOf(e)->activationEvent, name);
  return 0;
}
int luaSetDeactivationEvent(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "Es", &e, &name);
  LEVEL_setEventName(&triggerOf(e)->deactivationEvent, name);
  return 0;
}
int luaGetActivationEvent(lua_State* L) {
  HELPER_pushName(L, triggerOf(HELPER_self(L))->activationEvent);
  return 1;
}
int luaGetDeactivationEvent(lua_State* L) {
  HELPER_pushName(L, triggerOf(HELPER_self(L))->deactivationEvent);
  return 1;
}
// Takes effect on planes, where crossing then holds the trigger back until the mask matches the
// live players. Boxes and spheres do not consult it.
int luaSetAllPlayers(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t on = 0;
  SCRIPT_getArgs(L, "EI", &e, &on);
  triggerOf(e)->allPlayers = on;
  return 0;
}
int luaGetAllPlayers(lua_State* L) {
  lua_pushnumber(L, triggerOf(HELPER_self(L))->allPlayers);
  return 1;
}

const ScriptLibEntry kMethods[] = {
    {"draw", luaDraw},
    {"setPos", luaSetPos},
    {"setMatrix", luaSetMatrix},
    {"setRotation", luaSetRotation},
    {"setActivationEvent", luaSetActivationEvent},
    {"getActivationEvent", luaGetActivationEvent},
    {"setDeactivationEvent", luaSetDeactivationEvent},
    {"getDeactivationEvent", luaGetDeactivationEvent},
    {"setAllPlayers", luaSetAllPlayers},
    {"getAllPlayers", luaGetAllPlayers},
};

// The script functions every trigger has: handlers of its own message.
const char kScriptFunctions[] =
    "function TriggerClass:addHandler(f) Msg.addHandler(f, self.message) end\n"
    "function TriggerClass:removeHandler(f) Msg.removeHandler(f, self.message) end\n"
    "function TriggerClass:addObjectHandler(f, b) b[self.message] = f Msg.addHandler(b, self.message) end\n";

// Gives null when the command came without arguments, so callers have to test the result before
// using it.
EntityRec* cmdEntity(const SeArg* args, int32_t count) {
  return count > 0 ? static_cast<EntityRec*>(args[0].v.p) : nullptr;
}

// Marks the helper's flags word and leaves TriggerData::triggered alone, so a HELPER_ONCE trigger
// can still fire afterwards.
void cmdSetBeenTriggered(const SeArg* args, int32_t count) {
  if (EntityRec* e = cmdEntity(args, count)) HELPER_base(e)->flags |= HELPER_TRIGGERED;
}

// Jumps to the label in the second argument when the flag is set. Otherwise no result is set and
// no jump is asked for.
void cmdHasBeenTriggered(const SeArg* args, int32_t count) {
  EntityRec* e = cmdEntity(args, count);
  if (!e || count < 2 || !(HELPER_base(e)->flags & HELPER_TRIGGERED)) return;
  SE_setJumpTarget(args[1].v.i);
  SE_setResult(SE_RESULT_JUMP);
}

const SeCommandDef kCommands[] = {
    {"setBeenTriggered", "E", cmdSetBeenTriggered, 0},
    {"hasBeenTriggered", "EL", cmdHasBeenTriggered, 0},
};


// --- Shapes ---------------------------------------------------------------------

CollShape* shapeOf(TriggerData* t) { return t->collision ? COLL_findShape(t->collision->shapes, 1) : nullptr; }

// Replaces the volume, keeping the shape's matrix; a box keeps its offset.
void setVolume(TriggerData* t, CollVolume v) {
  // A trigger whose collision record could not be made has no shape, and the script setters then
  // change nothing.
  CollShape* shape = shapeOf(t);
  if (!shape) return;
  // The volume came in by value, so its matrix pointer can be turned to the one the shape already
  // owns before it is handed on.
  v.matrix = &shape->matrix;
  if (v.kind == COLL_OBOX)
    COLL_setShapeKeepCentre(t->collision->shapes, 1, &v);
  else
    COLL_setShape(t->collision->shapes, 1, &v);
}

// A rectangle centred on the origin, given by its two opposite corners. Extents of 4 by 2 give
// (-2, -1, 0) and (2, 1, 0).
CollVolume planeVolume(float x, float y) {
  CollVolume v;
  COLL_volumeInit(&v, COLL_RECT);
  v.pos = {-x * 0.5f, -y * 0.5f, 0.0f};
  v.max = {x * 0.5f, y * 0.5f, 0.0f};
  return v;
}
// The dimensions go into ext unhalved, which is why luaGetDimensions can return them as they are.
// Only the z offset is halved: a z of 3 puts pos at -1.5.
CollVolume boxVolume(float x, float y, float z) {
  CollVolume v;
  COLL_volumeInit(&v, COLL_OBOX);
  v.pos = {0.0f, 0.0f, -z * 0.5f};
  v.ext = {x, y, z};
  return v;
}
CollVolume sphereVolume(float radius) {
  CollVolume v;
  COLL_volumeInit(&v, COLL_SPHERE);
  v.pos = {0.0f, 0.0f, 0.0f};
  v.dims = {radius, 0.0f, 0.0f};
  return v;
}

float lengthOf(const VEC3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void contact(const EcollTouch* touch);

// Gives the trigger its collision record, with contact as the callback. When the record cannot be
// made, shapeKind is still set, so code that needs the shape has to test collision as well.
void shapeInit(EntityRec* e, int32_t kind, const CollVolume& volume) {
  TriggerData* t = triggerOf(e);
  HelperBase* h = HELPER_base(e);
  t->shapeKind = kind;
  t->collision = ECOLL_createTriggerRecord(e, &volume, &h->link.local);
  if (!t->collision) return;
  t->collision->contact = contact;
  TRIGGER_updateBounds(e);
}

// Starts from a 1 by 1 rectangle and stands it upright.
void planeInit(EntityRec* e) {
  shapeInit(e, TRIGGER_PLANE, planeVolume(1.0f, 1.0f));
  MTX& local = HELPER_base(e)->link.local;
  MTX tilt;
  MTX_rotationXYZ(kPlaneTilt, 0.0f, 0.0f, &tilt);
  // Only the rotation part is replaced; row 3, the position, keeps its value. shapeInit placed the
  // shape with the untilted matrix, so the bounds have to be worked out again afterwards.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) local.m[r][c] = tilt.m[r][c];
  TRIGGER_updateBounds(e);
}
void boxInit(EntityRec* e) {
  shapeInit(e, TRIGGER_BOX, boxVolume(0.5f, 0.5f, 1.0f));
  setVolume(triggerOf(e), boxVolume(0.5f, 0.5f, 1.0f));
  TRIGGER_updateBounds(e);
}
void sphereInit(EntityRec* e) { shapeInit(e, TRIGGER_SPHERE, sphereVolume(0.5f)); }

// Reads the first two numbers of the vector; a plane has no depth, so the third is ignored.
int luaSetExtents(lua_State* L) {
  EntityRec* e = nullptr;
  float* v = nullptr;
  SCRIPT_getArgs(L, "EV", &e, &v);
  setVolume(triggerOf(e), planeVolume(v[0], v[1]));
  TRIGGER_updateBounds(e);
  return 0;
}
// The rectangle is centred, so its far corner holds half the extents: a corner of (2, 1) is
// reported as 4 by 2. Without a shape the answer is all zeros.
int luaGetExtents(lua_State* L) {
  CollShape* shape = shapeOf(triggerOf(HELPER_self(L)));
  const VEC3 c = shape ? shape->volume.max : VEC3{0.0f, 0.0f, 0.0f};
  SCRIPT_pushVectorXYZ(L, 2.0f * c.x, 2.0f * c.y, c.z);
  return 1;
}
int luaSetDimensions(lua_State* L) {
  EntityRec* e = nullptr;
  float* v = nullptr;
  SCRIPT_getArgs(L, "EV", &e, &v);
  setVolume(triggerOf(e), boxVolume(v[0], v[1], v[2]));
  TRIGGER_updateBounds(e);
  return 0;
}
int luaGetDimensions(lua_State* L) {
  CollShape* shape = shapeOf(triggerOf(HELPER_self(L)));
  const VEC3 d = shape ? shape->volume.ext : VEC3{0.0f, 0.0f, 0.0f};
  SCRIPT_pushVectorXYZ(L, d.x, d.y, d.z);
  return 1;
}
int luaSetRadius(lua_State* L) {
  EntityRec* e = nullptr;
  float radius = 0.0f;
  SCRIPT_getArgs(L, "EF", &e, &radius);
  setVolume(triggerOf(e), sphereVolume(radius));
  TRIGGER_updateBounds(e);
  return 0;
}
// Answers from the node in the spatial list, not from the shape. For a sphere TRIGGER_updateBounds
// passes on the shape's own radius, so the two agree.
int luaGetRadius(lua_State* L) {
  HitVolumeSet* set = triggerOf(HELPER_self(L))->collision;
  lua_pushnumber(L, set ? set->node.radius : 0.0f);
  return 1;
}

// HELPER_registerTriggers adds these tables with a fixed count of 2, so a table that grows needs
// that number changed too.
const ScriptLibEntry kPlaneMethods[] = {{"setExtents", luaSetExtents}, {"getExtents", luaGetExtents}};
const ScriptLibEntry kBoxMethods[] = {{"setDimensions", luaSetDimensions}, {"getDimensions", luaGetDimensions}};
const ScriptLibEntry kSphereMethods[] = {{"setRadius", luaSetRadius}, {"getRadius", luaGetRadius}};

// --- Contacts -------------------------------------------------------------------

void leave(EntityRec* e) {
  TriggerData* t = triggerOf(e);
  MSG_send(t->message, static_cast<void*>(nullptr));
  // The event receives the trigger alone, whereas the activation event also receives the entity.
  if (t->deactivationEvent) {
    SeArg arg = {};
    arg.letter = 'E';
    arg.v.p = e;
    SE_runEvent(t->deactivationEvent, &arg, 1);
  }
}

// Forgets the contact without announcing it; the caller decides whether leave follows. The handle
// is set to null so that volumeFree does not remove it a second time.
void stopWatch(TriggerData* t) {
  t->inside = 0;
  if (t->leaveWatch) MSG_removeHandle(t->leaveWatch);
  t->leaveWatch = nullptr;
}

// On each frame of the trigger's location: the contact lasts while it was
// seen this frame or the last.
int leaveWatch(MsgHandle, MsgHandlerHandle h, MsgWord*) {
  // contact stored the trigger here when it installed the handler.
  EntityRec* e = reinterpret_cast<EntityRec*>(h->userData);
  TriggerData* t = triggerOf(e);
  const int32_t now = TIME_getFrameCount();
  // With a stamp of 100, frames 100 and 101 keep the contact and frame 102 ends it. The extra
  // frame means the result does not depend on whether contacts or this handler run first within a
  // frame.
  if (now == t->watchStamp || now == t->watchStamp + 1) return 0;
  // This removes the very handler that is running, so h must not be used from here on.
  stopWatch(t);
  // The contact ends for every volume, but leaving is announced only by a switch that is still
  // active.
  const uint32_t flags = HELPER_base(e)->flags;
  if ((flags & HELPER_SWITCH) && (flags & HELPER_ACTIVE)) leave(e);
  return 0;
}

// Notes the player's crossing; answers whether the trigger goes on.
bool crossing(TriggerData* t, EntityRec* entity, uint32_t* set, uint32_t* cleared) {
  // An entity that is not a player changes no mask, yet still gets the answer below.
  if (entity && entity->cls && entity->cls->typeCode == kPlayerTypeCode) {
    const uint32_t bit = 1u << PLAYER_data(entity)->playerIndex;
    *set |= bit;
    *cleared &= ~bit;
  }
  // With allPlayers set and players 0 and 1 alive, the live mask is 3. Player 0 crossing makes the
  // set 1 and the trigger waits; player 1 makes it 3 and the trigger goes on.
  return !t->allPlayers || *set == IV_livePlayerMask();
}

// Called for a touch on the trigger's volume: found is the trigger's record, query that of
// whatever touched it. Touches on an inactive trigger, on a spent HELPER_ONCE trigger, or by a
// non-player on a HELPER_PLAYER trigger are dropped before any state changes.
void contact(const EcollTouch* touch) {
  EntityRec* e = touch->found ? touch->found->owner : nullptr;
  EntityRec* entity = touch->query ? touch->query->owner : nullptr;
  if (!e) return;
  TriggerData* t = triggerOf(e);
  const uint32_t flags = HELPER_base(e)->flags;
  if (!(flags & HELPER_ACTIVE)) return;
  if ((flags & HELPER_ONCE) && t->triggered) return;
  if ((flags & HELPER_PLAYER) && !(entity && entity->cls && entity->cls->typeCode == kPlayerTypeCode)) return;
  if (t->shapeKind == TRIGGER_PLANE) {
    // For a plane, 0 is a backward crossing and 1 a forward one; other results are ignored further
    // down.
    if (touch->result == 0.0f) {
      // Without HELPER_SWITCH a backward crossing is only noted in the masks. With it, the
      // crossing counts as leaving.
      if (!(flags & HELPER_SWITCH)) {
        crossing(t, entity, &t->backwardMask, &t->forwardMask);
        return;
      }
      if (crossing(t, entity, &t->backwardMask, &t->forwardMask)) leave(e);
      return;
    }
    if (touch->result != 1.0f || !crossing(t, entity, &t->forwardMask, &t->backwardMask)) return;
  } else if (t->inside) {
    // Each further touch renews the stamp that leaveWatch checks. A switch stops here, having
    // fired on the first touch, while another trigger goes on to fire again.
    t->watchStamp = TIME_getFrameCount();
    if (flags & HELPER_SWITCH) return;
  } else if (e->location) {
    // First touch: the watch hangs on the location's frame message. If no handler can be had,
    // inside stays 0, and the trigger still fires below.
    MsgHandlerHandle h = MSG_addHandler(leaveWatch, e->location->frameSyncMsg, MSG_HANDLER_RAW);
    if (h) {
      h->userData = reinterpret_cast<uintptr_t>(e);
      t->watchStamp = TIME_getFrameCount();
      t->leaveWatch = h;
      t->inside = 1;
    }
  }
  TRIGGER_fire(e, entity);
}

// --- Death triggers ---------------------------------------------------------------

int onMemberDeath(MsgHandle, MsgHandlerHandle h, MsgWord* args) {
  // Runs for each ENEMY_TIMETODIE message, so deaths outside the group have to be sorted out
  // first.
  EntityRec* e = reinterpret_cast<EntityRec*>(h->userData);
  auto* d = HELPER_classData<DeathTriggerData>(e);
  EntityRec* dying = static_cast<EntityRec*>(MSG_argPtr(args, 0));
  if (!d->group || !dying || !HELPER_groupHas(d->group, dying)) return 0;
  // A count of 2 drops to 1 on the first death and returns; the second brings it to 0 and fires,
  // with the dying member passed as the entity.
  if (--d->numToDie != 0) return 0;
  TRIGGER_fire(e, dying);
  // The handle leaves the set before it is removed, or volumeFree would remove it again.
  SET_remove(&d->trigger.extraHandlers, h);
  MSG_removeHandle(h);
  return 0;
}

// Takes its count and group from the script table. No shape is created, so it fires from deaths
// and not through contact.
void deathTriggerInit(EntityRec* e) {
  auto* d = HELPER_classData<DeathTriggerData>(e);
  d->numToDie = static_cast<int32_t>(SCRIPT_getNumberField(e->script, "numToDie"));
  // Nothing to count down: it never fires.
  if (d->numToDie > 0) {
    MsgHandlerHandle h = MSG_addHandler(onMemberDeath, ENEMY_TIMETODIE, MSG_HANDLER_RAW);
    if (h) {
      h->userData = reinterpret_cast<uintptr_t>(e);
      // Kept in the set so that volumeFree removes the handler if the trigger goes before the
      // count runs out.
      SET_add(&d->trigger.extraHandlers, h);
    }
  }
  // The group is looked up by name once, here. If it is not found, group stays null and
  // onMemberDeath ignores every death.
  const char* group = SCRIPT_getStringField(e->script, "group");
  d->group = group ? ENTITY_findGlobal(group) : nullptr;
}

EntityClassDef* classOf(const char* name, const char* base) {
  EntityClassDef* cls = ENTITY_findClass(name);
  if (!cls) cls = ENTITY_registerClass(name, base);
  return cls;
}

}  // namespace

// Sets up the base class first, because the shape classes are accepted only when their base is
// that class. The flag is raised only once the base class exists, so a failed call can be
// repeated.
void HELPER_registerTriggers() {
  if (!g_triggersRegistered) {
    EntityClassDef* cls = classOf("TriggerClass", "HelperClass");
    if (cls) {
      g_triggersRegistered = true;
      cls->typeCode = kTriggerTypeCode;
      cls->init = volumeInit;
      cls->free = volumeFree;
      cls->dormant = volumeDormant;
      cls->activate = nothing;
      ENTITY_addMethods(cls, kMethods, static_cast<int>(sizeof kMethods / sizeof kMethods[0]));
      SCRIPT_runString(kScriptFunctions, "=TriggerClass");
      struct Shape {
        const char* name;
        EntityCallback init;
        const ScriptLibEntry* methods;
      } const shapes[] = {{"PlaneClass", planeInit, kPlaneMethods},
                          {"BoxClass", boxInit, kBoxMethods},
                          {"SphereClass", sphereInit, kSphereMethods}};
      for (const Shape& shape : shapes) {
        // A class of that name made on another base is left alone.
        EntityClassDef* c = classOf(shape.name, "TriggerClass");
        if (c && c->base == cls) {
          c->typeCode = kTriggerTypeCode;
          c->init = shape.init;
          ENTITY_addMethods(c, shape.methods, 2);
        }
      }
      if (EntityClassDef* death = classOf("DeathTriggerClass", "TriggerClass")) {
        death->typeCode = kTriggerTypeCode;
        death->init = deathTriggerInit;
      }
    }
  }
  // Outside the guard, so the commands are added on each call, even when the classes are already
  // set up.
  SE_addCommands("trigger.", static_cast<int32_t>(sizeof kCommands / sizeof kCommands[0]), kCommands);
}

// Lets the next HELPER_registerTriggers set the classes up again.
void HELPER_clearTriggers() { g_triggersRegistered = false; }

// Serial 42 gives "TRIGGER42". The longest 32-bit serial has 10 digits, so a name needs up to 18
// characters with its end; a shorter buffer would cut names and could make two triggers share one.
void TRIGGER_formMessage(char (&out)[TRIGGER_MESSAGE_CHARS], uint32_t serial) {
  std::snprintf(out, sizeof out, "%s%u", "TRIGGER", serial);
}

const char* TRIGGER_messageName(EntityRec* trigger) { return trigger ? triggerOf(trigger)->message : nullptr; }

// Common end of contact and onMemberDeath. It tests no flags itself, so callers decide whether
// firing is allowed. The message goes out before the event, and the mark is set last.
void TRIGGER_fire(EntityRec* trigger, EntityRec* entity) {
  TriggerData* t = triggerOf(trigger);
  MSG_send(t->message, static_cast<void*>(entity));
  if (t->activationEvent) {
    SeArg args[2] = {};
    args[0].letter = args[1].letter = 'E';
    args[0].v.p = trigger;
    args[1].v.p = entity;
    SE_runEvent(t->activationEvent, args, 2);
  }
  t->triggered = 1;
}

// The handler belongs to the trigger from here on and is removed by volumeFree. One that is
// removed earlier has to leave extraHandlers first, as in onMemberDeath.
MsgHandlerHandle TRIGGER_addRawHandler(EntityRec* trigger, MsgHandlerFn fn, void* user) {
  TriggerData* t = triggerOf(trigger);
  MsgHandlerHandle h = t ? MSG_addHandler(fn, t->message, MSG_HANDLER_RAW) : nullptr;
  if (!h) return nullptr;
  h->userData = reinterpret_cast<uintptr_t>(user);
  SET_add(&t->extraHandlers, h);
  return h;
}

int32_t TRIGGER_shapeKind(EntityRec* trigger) { return triggerOf(trigger)->shapeKind; }
// The address just past the TriggerData, for classes whose data continues after it; for a death
// trigger that is numToDie.
void* TRIGGER_fieldsAfter(EntityRec* trigger) { return trigger ? triggerOf(trigger) + 1 : nullptr; }
HitVolumeSet* TRIGGER_collision(EntityRec* trigger) { return trigger ? triggerOf(trigger)->collision : nullptr; }
int32_t TRIGGER_inside(EntityRec* trigger) { return trigger ? triggerOf(trigger)->inside : 0; }

// Has to follow any change to the helper's matrix or to the volume. It brings the shape's matrix,
// the bounding radius and the place in the spatial list back in line.
void TRIGGER_updateBounds(EntityRec* trigger) {
  TriggerData* t = triggerOf(trigger);
  HitVolumeSet* set = t ? t->collision : nullptr;
  CollShape* shape = t ? shapeOf(t) : nullptr;
  if (!shape) return;
  const CollVolume& v = shape->volume;
  float radius = 0.0f;
  switch (v.kind) {
    case COLL_SPHERE: radius = v.dims.x; break;
    // The farther corner decides: a 4 by 2 plane has both at the square root of 5, about 2.24.
    case COLL_RECT: radius = std::fmax(lengthOf(v.pos), lengthOf(v.max)); break;
    // The length of the whole ext vector: 2, 2, 1 gives 3.
    case COLL_OBOX: radius = lengthOf(v.ext); break;
    default: break;
  }
  HX_MTXLINK* link = &HELPER_base(trigger)->link;
  // The world matrix is read just below, so the link has to be brought up to date first.
  HX_mtxLinkUpdate(link);
  COLL_setShapeMatrix(set->shapes, 1, &link->world);
  const VEC3 at = {link->world.m[3][0], link->world.m[3][1], link->world.m[3][2]};
  // A node already listed is resized and moved. Otherwise it is inserted, provided the location
  // has a list; if not, it stays out and a later call tries again.
  if (set->node.inList && set->node.list) {
    COLL_spatialSetRadius(set->node.list, &set->node, radius);
    COLL_spatialMove(set->node.list, &set->node, &at);
  } else if (SpatialList* list = ECOLL_locationList(trigger)) {
    COLL_spatialInsert(list, radius, &at, &set->node);
    set->node.owner = set;
  }
}

// The result is used as an array: [0] is the forward mask and [1] the backward one. Entities of
// another type, triggers of another shape and planes without a collision record give null.
uint32_t* PLANE_playerMasks(EntityRec* plane) {
  if (!plane || !plane->cls || plane->cls->typeCode != kTriggerTypeCode) return nullptr;
  TriggerData* t = triggerOf(plane);
  return t->shapeKind == TRIGGER_PLANE && t->collision ? &t->forwardMask : nullptr;
}
