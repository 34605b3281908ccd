// Counters: a helper holding an integer between 0 and a maximum that drives
// a gate to the matching fraction of its travel.
#include <algorithm>

#include "level/entities/gament.h"
#include "level/entities/gates.h"
#include "level/helpers/helper.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/se/command.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

const int32_t kCounterTypeCode = 6;

// The gate is kept as a pointer plus its serial, so that drivenOf can reject a pointer whose
// entity has been replaced. The value is not held to the maximum here: setValue stores what it is
// given.
struct CounterData {
  EntityRec* entity;  // the driven gate, or null
  uint32_t entitySerial;
  int32_t value;
  int32_t maximum;
};

bool g_countersRegistered = false;

CounterData* counterOf(EntityRec* e) { return HELPER_classData<CounterData>(e); }

// The driven entity while it is still the one named.
EntityRec* drivenOf(const CounterData* c) {
  return c->entity && ENTITY_isSameEntity(c->entity, c->entitySerial) ? c->entity : nullptr;
}

// A gate goes to value / maximum of its travel, held to 0..1; with no maximum
// there is no fraction and the gate is left alone.
void updateGate(CounterData* c) {
  EntityRec* gate = drivenOf(c);
  if (!gate || GAMENT_kind(gate) != GAMENT_KIND_GATE || c->maximum == 0) return;
  // Both sides are made float before dividing, so 1 of 4 gives 0.25 instead of 0. A value of 7
  // with maximum 4 gives 1.75, which the clamp turns into 1.
  const float fraction = static_cast<float>(c->value) / static_cast<float>(c->maximum);
  GAMENT_gateSetFraction(gate, std::clamp(fraction, 0.0f, 1.0f));
}

void counterInit(EntityRec* e) { HELPER_base(e)->kind = HELPER_KIND_COUNTER; }
void nothing(EntityRec*) {}

int luaSetMaxLimit(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t maximum = 0;
  SCRIPT_getArgs(L, "EI", &e, &maximum);
  // The gate does not move yet; the new maximum takes effect at the next command that changes the
  // value.
  counterOf(e)->maximum = maximum;
  return 0;
}

int luaGetMaxLimit(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  lua_pushnumber(L, counterOf(e)->maximum);
  return 1;
}

int luaSetEntity(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "Es", &e, &name);
  CounterData* c = counterOf(e);
  // A null or unknown name unties the counter from its gate.
  c->entity = name ? ENTITY_findGlobal(name) : nullptr;
  c->entitySerial = c->entity ? c->entity->serial : 0;
  return 0;
}

int luaGetEntity(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  EntityRec* driven = drivenOf(counterOf(e));
  lua_pushstring(L, driven ? driven->name : "");
  return 1;
}

const ScriptLibEntry kMethods[] = {
    {"setMaxLimit", luaSetMaxLimit},
    {"getMaxLimit", luaGetMaxLimit},
    {"setEntity", luaSetEntity},
    {"getEntity", luaGetEntity},
};

// Commands find their counter in the first argument; an empty list or a null entity gives null,
// and the command then does nothing.
CounterData* cmdCounter(const SeArg* args, int32_t count) {
  EntityRec* e = count > 0 ? static_cast<EntityRec*>(args[0].v.p) : nullptr;
  return e ? counterOf(e) : nullptr;
}

void cmdInc(const SeArg* args, int32_t count) {
  CounterData* c = cmdCounter(args, count);
  // At or above the maximum nothing happens. With value 7 and maximum 4, inc is ignored while dec
  // goes to 6, the gate staying fully open until the value is below 4.
  if (!c || c->value >= c->maximum) return;
  c->value++;
  updateGate(c);
}

void cmdDec(const SeArg* args, int32_t count) {
  CounterData* c = cmdCounter(args, count);
  if (!c || c->value <= 0) return;
  c->value--;
  updateGate(c);
}

void cmdSetValue(const SeArg* args, int32_t count) {
  CounterData* c = cmdCounter(args, count);
  if (!c || count < 2) return;
  c->value = args[1].v.i;
  updateGate(c);
}

// Reads the label from the third argument, so the caller checks for three arguments first. The
// target must be set along with the jump result.
void jumpIf(bool yes, const SeArg* args) {
  if (!yes) return;
  SE_setJumpTarget(args[2].v.i);
  SE_setResult(SE_RESULT_JUMP);
}

void cmdIfLessThanGoto(const SeArg* args, int32_t count) {
  CounterData* c = cmdCounter(args, count);
  // The comparison is strict in both commands: a counter equal to the argument falls through to
  // the next command.
  if (c && count >= 3) jumpIf(c->value < args[1].v.i, args);
}

void cmdIfGreaterThanGoto(const SeArg* args, int32_t count) {
  CounterData* c = cmdCounter(args, count);
  if (c && count >= 3) jumpIf(c->value > args[1].v.i, args);
}

const SeCommandDef kCommands[] = {
    {"inc", "E", cmdInc, 0},
    {"dec", "E", cmdDec, 0},
    {"setValue", "EI", cmdSetValue, 0},
    {"ifLessThanGoto", "EIL", cmdIfLessThanGoto, 0},
    {"ifGreaterThanGoto", "EIL", cmdIfGreaterThanGoto, 0},
};

}  // namespace

void HELPER_registerCounters() {
  if (!g_countersRegistered) {
    EntityClassDef* cls = ENTITY_findClass("CounterClass");
    if (!cls) cls = ENTITY_registerClass("CounterClass", "HelperClass");
    if (cls) {
      g_countersRegistered = true;
      cls->typeCode = kCounterTypeCode;
      cls->init = counterInit;
      cls->free = nothing;
      ENTITY_addMethods(cls, kMethods, static_cast<int>(sizeof kMethods / sizeof kMethods[0]));
    }
  }
  // The commands are added at each call, outside the class check, so they come back even when the
  // class is already registered.
  SE_addCommands("counter.", static_cast<int32_t>(sizeof kCommands / sizeof kCommands[0]), kCommands);
}

void HELPER_clearCounters() { g_countersRegistered = false; }
