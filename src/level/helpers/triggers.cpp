// Triggers: helpers that own a message of their own, "TRIGGER" followed by
// their serial id, sent with the entering entity (null on leaving), with
// scripted events to run on entry and on leaving and a been-triggered mark.
// Death triggers fire that message when enough of a group's members died.
#include <cstdio>
#include <cstring>

#include "enemies/core/enemy.h"
#include "level/entities/eventname.h"
#include "level/helpers/helper.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/core/scriptmsg.h"
#include "script/se/command.h"
#include "script/se/event.h"
#include "shell/core/memory.h"
#include "shell/core/set.h"
#include "shell/msg/msg.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

const int32_t kTriggerTypeCode = 5;

struct TriggerData {
  int32_t shapeKind;
  int32_t inside;
  MsgHandlerHandle leaveWatch;
  int32_t triggered;
  char message[TRIGGER_MESSAGE_CHARS];
  void* collision;
  PointerSet extraHandlers;
  char* activationEvent;
  char* deactivationEvent;
  int32_t allPlayers;
  uint32_t forwardMask;
  uint32_t backwardMask;
};

struct DeathTriggerData {
  TriggerData trigger;
  int32_t numToDie;
  EntityRec* group;
};

bool g_triggersRegistered = false;

TriggerData* triggerOf(EntityRec* e) { return HELPER_classData<TriggerData>(e); }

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

void volumeInit(EntityRec* e) {
  HELPER_base(e)->kind = HELPER_KIND_TRIGGER;
  TriggerData* t = triggerOf(e);
  TRIGGER_formMessage(t->message, e->serial);
  if (!MSG_find(t->message)) MSG_declare(t->message, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), MSG_IMMEDIATE);
  SCRIPT_setMessageFormat(t->message, "=e");
  setScriptField(e, "message", t->message);
  SET_init(&t->extraHandlers);
}

void volumeFree(EntityRec* e) {
  TriggerData* t = triggerOf(e);
  if (t->leaveWatch) MSG_removeHandle(t->leaveWatch);
  t->leaveWatch = nullptr;
  for (SetNode* n = SET_next(&t->extraHandlers, nullptr); n; n = SET_next(&t->extraHandlers, n))
    if (void* h = SET_nodeValue(n)) MSG_removeHandle(static_cast<MsgHandlerHandle>(h));
  SET_destroy(&t->extraHandlers);
  MSG_undeclare(t->message);
  LEVEL_dropEventName(&t->activationEvent);
  LEVEL_dropEventName(&t->deactivationEvent);
}

void volumeDormant(EntityRec* e) {
  TriggerData* t = triggerOf(e);
  if (!t->inside) return;
  t->inside = 0;
  if (t->leaveWatch) MSG_removeHandle(t->leaveWatch);
  t->leaveWatch = nullptr;
}

void nothing(EntityRec*) {}

EntityRec* selfOf(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  return e;
}

int luaDraw(lua_State*) { return 0; }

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
  HELPER_pushName(L, triggerOf(selfOf(L))->activationEvent);
  return 1;
}
int luaGetDeactivationEvent(lua_State* L) {
  HELPER_pushName(L, triggerOf(selfOf(L))->deactivationEvent);
  return 1;
}
int luaSetAllPlayers(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t on = 0;
  SCRIPT_getArgs(L, "EI", &e, &on);
  triggerOf(e)->allPlayers = on;
  return 0;
}
int luaGetAllPlayers(lua_State* L) {
  lua_pushnumber(L, triggerOf(selfOf(L))->allPlayers);
  return 1;
}

const ScriptLibEntry kMethods[] = {
    {"draw", luaDraw},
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

EntityRec* cmdEntity(const SeArg* args, int32_t count) {
  return count > 0 ? static_cast<EntityRec*>(args[0].v.p) : nullptr;
}

void cmdSetBeenTriggered(const SeArg* args, int32_t count) {
  if (EntityRec* e = cmdEntity(args, count)) HELPER_base(e)->flags |= HELPER_TRIGGERED;
}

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

// --- Death triggers ---------------------------------------------------------------

int onMemberDeath(MsgHandle, MsgHandlerHandle h, MsgWord* args) {
  EntityRec* e = reinterpret_cast<EntityRec*>(h->userData);
  auto* d = HELPER_classData<DeathTriggerData>(e);
  EntityRec* dying = static_cast<EntityRec*>(MSG_argPtr(args, 0));
  if (!d->group || !dying || !HELPER_groupHas(d->group, dying)) return 0;
  if (--d->numToDie != 0) return 0;
  TRIGGER_fire(e, dying);
  SET_remove(&d->trigger.extraHandlers, h);
  MSG_removeHandle(h);
  return 0;
}

void deathTriggerInit(EntityRec* e) {
  auto* d = HELPER_classData<DeathTriggerData>(e);
  d->numToDie = static_cast<int32_t>(SCRIPT_getNumberField(e->script, "numToDie"));
  // Nothing to count down: it never fires.
  if (d->numToDie > 0) {
    MsgHandlerHandle h = MSG_addHandler(onMemberDeath, ENEMY_TIMETODIE, MSG_HANDLER_RAW);
    if (h) {
      h->userData = reinterpret_cast<uintptr_t>(e);
      SET_add(&d->trigger.extraHandlers, h);
    }
  }
  const char* group = SCRIPT_getStringField(e->script, "group");
  d->group = group ? ENTITY_findGlobal(group) : nullptr;
}

EntityClassDef* classOf(const char* name, const char* base) {
  EntityClassDef* cls = ENTITY_findClass(name);
  if (!cls) cls = ENTITY_registerClass(name, base);
  return cls;
}

}  // namespace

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
      if (EntityClassDef* death = classOf("DeathTriggerClass", "TriggerClass")) {
        death->typeCode = kTriggerTypeCode;
        death->init = deathTriggerInit;
      }
    }
  }
  SE_addCommands("trigger.", static_cast<int32_t>(sizeof kCommands / sizeof kCommands[0]), kCommands);
}

void HELPER_clearTriggers() { g_triggersRegistered = false; }

void TRIGGER_formMessage(char (&out)[TRIGGER_MESSAGE_CHARS], uint32_t serial) {
  std::snprintf(out, sizeof out, "%s%u", "TRIGGER", serial);
}

const char* TRIGGER_messageName(EntityRec* trigger) { return trigger ? triggerOf(trigger)->message : nullptr; }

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
