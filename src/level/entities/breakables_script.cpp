// The breakables' script side: the class's registration, its Lua methods,
// the BRK library and its attacker flags, and the script commands that set
// and test a breakable's state.
#include "level/entities/breakables.h"

#include <strings.h>

#include "game/combat/fight.h"
#include "game/hooks/hooks.h"
#include "level/entities/breakables_local.h"
#include "level/entities/eventname.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/core/scriptmsg.h"
#include "shell/file/file.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

using namespace brk_local;

namespace {

// --- Script methods --------------------------------------------------------------------

const char* const kStateNames[] = {"PreIdle", "Idle", "Wobble", "Break", "Broken"};

// Position in kStateNames is the state number: "wobble" matches entry 2 whatever its case, and
// BRK_setState gets 2, BRK_WOBBLE. The table must therefore keep the order of the BRK_ state
// values. An unknown name changes no state and is reported with the breakable's name; a null name
// does nothing.
int luaSetState(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "ES", &e, &name);
  bool found = false;
  for (int32_t i = 0; name && i < 5; ++i)
    if (strcasecmp(name, kStateNames[i]) == 0) {
      BRK_setState(e, i);
      found = true;
    }
  if (e && name && !found)
    SCRIPT_reportOnceAtCaller(L, name, "breakable",
                              "setState: \"%s\" is no state (PreIdle, Idle, Wobble, Break, Broken); \"%s\" keeps its "
                              "own",
                              name, ENTITY_getName(e));
  return 0;
}

int luaSetItem(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "Es", &e, &name);
  BreakableData* d = dataOf(e);
  const int32_t i = BRK_findType(name);
  // The bound type is compared by its address in the type table, so naming the type the breakable
  // already has skips the bind. The name is looked up first, and one that gives -1 leaves the old
  // binding in place.
  if (d && i >= 0 && d->type != &types()[i]) bindType(e, &types()[i], false);
  if (d && name && i < 0)
    SCRIPT_reportOnceAtCaller(L, name, "breakable", "setItem: \"%s\" is no breakable type; \"%s\" keeps its own",
                              name, ENTITY_getName(e));
  return 0;
}

int luaGetItem(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  BreakableData* d = dataOf(e);
  if (d && d->type)
    lua_pushstring(L, d->type->displayName);
  else
    lua_pushnil(L);
  return 1;
}

// Both event setters end here. The address of the record's string pointer is handed on, so the
// callee can replace the pointer itself; an entity without breakable data is skipped.
void setEvent(EntityRec* e, const char* name, bool broken) {
  if (BreakableData* d = dataOf(e)) LEVEL_setEventName(broken ? &d->brokenEvent : &d->wobbleEvent, name);
}

int luaSetWobbleEvent(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "Es", &e, &name);
  setEvent(e, name, false);
  return 0;
}
int luaSetBrokenEvent(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "Es", &e, &name);
  setEvent(e, name, true);
  return 0;
}
// With no event set the answer is an empty string, not nil. An empty string counts as true in Lua,
// so a script has to compare it with "" to find out that there is none.
int luaGetWobbleEvent(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  BreakableData* d = dataOf(e);
  lua_pushstring(L, d && d->wobbleEvent ? d->wobbleEvent : "");
  return 1;
}
int luaGetBrokenEvent(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  BreakableData* d = dataOf(e);
  lua_pushstring(L, d && d->brokenEvent ? d->brokenEvent : "");
  return 1;
}
int luaSetWobbleDisabled(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t on = 0;
  SCRIPT_getArgs(L, "EI", &e, &on);
  if (BreakableData* d = dataOf(e)) d->wobbleDisabled = on;
  return 0;
}
int luaGetWobbleDisabled(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  BreakableData* d = dataOf(e);
  // A plain 0 would count as true in a Lua condition, so "off" is answered with nil. The stored
  // number is not handed back: after setting 5 this gives 1.
  if (d && d->wobbleDisabled)
    lua_pushnumber(L, 1);
  else
    lua_pushnil(L);
  return 1;
}

const ScriptLibEntry kMethods[] = {
    {"setState", luaSetState},
    {"setItem", luaSetItem},
    {"getItem", luaGetItem},
    {"setWobbleEvent", luaSetWobbleEvent},
    {"setBrokenEvent", luaSetBrokenEvent},
    {"getWobbleEvent", luaGetWobbleEvent},
    {"getBrokenEvent", luaGetBrokenEvent},
    {"setWobbleDisabled", luaSetWobbleDisabled},
    {"getWobbleDisabled", luaGetWobbleDisabled},
};

// --- The BRK library -----------------------------------------------------------------------

int luaSetInfo(lua_State* L) {
  const char* name = nullptr;
  int32_t breakFlags = 0, wobbleFlags = 0;
  SCRIPT_getArgs(L, "SII", &name, &breakFlags, &wobbleFlags);
  const int32_t i = BRK_findType(name);
  if (i >= 0) {
    // Both words are replaced, not merged with earlier ones, so a later call for the same type
    // must repeat the flags it wants to keep. They belong to the type, not to one entity.
    types()[i].breakFlags = breakFlags;
    types()[i].wobbleFlags = wobbleFlags;
  } else if (name) {
    SCRIPT_reportOnceAtCaller(L, name, "breakable",
                              "setInfo: \"%s\" is no breakable type; no type takes these break and wobble flags", name);
  }
  return 0;
}

// Tests whether a name is in the type table; it takes no entity and says nothing about whether a
// prop can be broken now.
int luaIsBreakable(lua_State* L) {
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  if (BRK_findType(name) >= 0)
    lua_pushnumber(L, 1);
  else
    lua_pushnil(L);
  return 1;
}

const ScriptLibEntry kLibrary[] = {{"setInfo", luaSetInfo}, {"isBreakable", luaIsBreakable}};

// The numbers must stay equal to the BRK_ attacker bits in breakables.h. Each is a single bit, so
// a script may add different flags: player_axe_only + player_herculean is 2 + 8 = 10. BRK_ANY_BOSS
// (4096) has no name here because it is added during a hit test, not set per type.
const ScriptConstEntry kFlags[] = {
    {"player_any_weapon", 1},       {"player_axe_only", 2},
    {"player_axe_herc_only", 4},    {"player_herculean", 8},
    {"player_plutonian", 16},       {"player_jovian", 32},
    {"player_brush", 64},           {"enemy_damage", 128},
    {"enemy_knockback", 256},       {"enemy_herculean_knockback", 512},
    {"boss_knockbackherc", 1024},   {"boss_knockback", 2048},
};

EntityRec* cmdEntity(const SeArg* args, int32_t count) {
  return count > 0 ? static_cast<EntityRec*>(args[0].v.p) : nullptr;
}

// Shared end of the goto commands: argument 0 is the entity, argument 1 the jump target. Without a
// second argument, or when the test fails, neither target nor result is touched.
void jumpIf(bool yes, const SeArg* args, int32_t count) {
  if (!yes || count < 2) return;
  SE_setJumpTarget(args[1].v.i);
  SE_setResult(SE_RESULT_JUMP);
}

}  // namespace

// The callbacks and methods are set on the given class at each call; what follows the registered
// test is done once for the module, so a repeated call adds no second damage handler and does not
// rerun the script.
void BRK_registerClass(EntityClassDef* cls) {
  if (!cls) return;
  cls->init = breakableInit;
  cls->free = breakableFree;
  cls->dormant = breakableDormant;
  cls->activate = breakableActivate;
  ENTITY_addMethods(cls, kMethods, static_cast<int>(sizeof kMethods / sizeof kMethods[0]));
  if (g_brk.registered) return;
  g_brk.registered = true;
  // An empty load slot means no effect calls were chosen yet, so the defaults go in; a table set
  // before registration is kept.
  if (!g_brk.ops.load) BRK_setEffectOps(nullptr);
  lua_State* L = SCRIPT_lock();
  if (L) {
    // The library and its flags must exist before the script file runs below, since that script
    // uses them to give the types their attacker flags.
    SCRIPT_registerLibrary(L, "BRK", kLibrary, static_cast<int>(sizeof kLibrary / sizeof kLibrary[0]));
    SCRIPT_registerConstants(L, "BRK", "flags", kFlags, static_cast<int>(sizeof kFlags / sizeof kFlags[0]));
  }
  SCRIPT_unlock();
  // The script sets which attackers wobble and break each type; without it
  // every breakable stays whole and still, and the file is named.
  if (const char* why = FILE_whyUnreadable(BRK_SCRIPT, nullptr))
    FILE_reportNotLoaded("script", BRK_SCRIPT, "%s: no breakable can be broken", why);
  else
    SCRIPT_runFile(BRK_SCRIPT);
  if (!MSG_find(BREAKABLES_BROKEN)) MSG_declare(BREAKABLES_BROKEN, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), 0);
  SCRIPT_setMessageFormat(BREAKABLES_BROKEN, "=e");
  MSG_addHandler(damagedHandler, FMESS_DAMAGED, 0);
}

// The state comes as a number, not a name: 3 asks for BRK_BREAK. The count is tested first because
// argument 1 is read here.
void BRK_cmdState(const SeArg* args, int32_t count) {
  if (count >= 2) BRK_setState(cmdEntity(args, count), args[1].v.i);
}
// A prop that is still breaking already counts as broken. Where there is no state to read, the
// fallback BRK_BROKEN makes this command jump.
void BRK_cmdIfBrokenGoto(const SeArg* args, int32_t count) {
  const int32_t s = stateOr(cmdEntity(args, count), BRK_BROKEN);
  jumpIf(s == BRK_BREAK || s == BRK_BROKEN, args, count);
}
// The same fallback as in the command above keeps the two exact opposites: given a target, one of
// them jumps and the other does not.
void BRK_cmdIfNotBrokenGoto(const SeArg* args, int32_t count) {
  const int32_t s = stateOr(cmdEntity(args, count), BRK_BROKEN);
  jumpIf(s != BRK_BREAK && s != BRK_BROKEN, args, count);
}
// The fallback -1 equals no state, so a missing breakable is not idle and there is no jump.
// Pre-idle and wobble do not count as idle either.
void BRK_cmdIfIdleGoto(const SeArg* args, int32_t count) {
  jumpIf(stateOr(cmdEntity(args, count), -1) == BRK_IDLE, args, count);
}
// Here the fallback is BRK_IDLE, so a missing breakable gives no jump. Unlike the broken pair,
// neither idle command jumps in that case.
void BRK_cmdIfNotIdleGoto(const SeArg* args, int32_t count) {
  jumpIf(stateOr(cmdEntity(args, count), BRK_IDLE) != BRK_IDLE, args, count);
}
void BRK_cmdInvincible(const SeArg* args, int32_t count) {
  if (count >= 2) BRK_setInvincible(cmdEntity(args, count), args[1].v.i);
}
void BRK_cmdUnbreakable(const SeArg* args, int32_t count) {
  if (count >= 2) BRK_setUnbreakable(cmdEntity(args, count), args[1].v.i);
}
