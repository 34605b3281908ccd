#include "script/se/selib.h"

#include <cstdio>
#include <cstring>

#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/se/dictionary.h"
#include "script/se/event.h"
#include "script/se/globals.h"
#include "script/se/hooks.h"
#include "script/se/params.h"
#include "shell/core/debug.h"
#include "shell/core/maths.h"
#include "shell/file/file.h"

// The library functions run inside the script language, which raises its
// errors with longjmp: they hold nothing with a destructor.
namespace {

// What starting an event costs a script's call beside the gate, in units of
// the budget.
constexpr int kRunEventWeight = 260;

// SE.deleteEvent(name)
int se_deleteEvent(lua_State* L) {
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  SE_unloadEvent(name);
  return 0;
}

// SE.runEvent(name, parameters...): loads the event when it is not loaded
// and starts it with the parameters read by its declared types. Texts,
// vectors and matrices are copied into the process's block, so they outlive
// the script's values.
int se_runEvent(lua_State* L) {
  // An event started costs its lookup and a process made (or refused,
  // named once) beside the gate.
  lua_chargebudget(L, kRunEventWeight);
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  int32_t handle = SE_findEvent(name);
  if (handle < 0) {
    handle = SE_loadEvent(name);
    if (handle < 0) return 0;
    SE_getEvent(handle)->flags |= SE_EVENT_SCRIPT;
  }
  const SeEvent* event = SE_getEvent(handle);
  int32_t count = event->decl.paramCount;
  const char* types = count ? SE_dictText(event->decl.paramTypes) : "";

  union Slot {
    void* p;
    const char* s;
    float f;
    int32_t i;
  };
  Slot slots[SE_MAX_PARAMS];
  MTX matrices[SE_MAX_PARAMS];
  void* outs[SE_MAX_PARAMS];
  char format[SE_MAX_PARAMS + 2] = "?";
  for (int32_t i = 0; i < SE_MAX_PARAMS; ++i) {
    slots[i].p = nullptr;
    outs[i] = &slots[i];
  }
  for (int32_t i = 0; i < count; ++i) {
    char type = types[i];
    if (!std::strchr("EFISUVM", type)) DEBUG_ABORT("Unknown argument type '%c'\n", type);
    if (type == 'M') {
      std::memset(&matrices[i], 0, sizeof matrices[i]);
      outs[i] = &matrices[i];
    }
    format[i + 1] = type;
  }
  format[count + 1] = 0;
  SCRIPT_getArgs(L, format, outs[0], outs[1], outs[2], outs[3], outs[4], outs[5], outs[6], outs[7], outs[8],
                 outs[9], outs[10], outs[11], outs[12], outs[13], outs[14], outs[15]);

  SeArg list[SE_MAX_PARAMS];
  for (int32_t i = 0; i < count; ++i) {
    switch (types[i]) {
      case 'F':
        list[i] = SE_argFloat(slots[i].f);
        break;
      case 'I':
        list[i] = SE_argInt(slots[i].i);
        break;
      case 'S':
        list[i] = SE_argText(slots[i].s);
        break;
      case 'M':
        list[i] = SE_argPointer('M', &matrices[i]);
        break;
      default:
        list[i] = SE_argPointer(types[i], slots[i].p);
        break;
    }
  }
  // A start that finds the pool full is refused and named at the script's
  // line, once: the script and the game go on.
  if (se_startEvent(handle, list, count) == SE_START_NO_ROOM) {
    char file[FILE_PATH_SIZE];
    SE_eventUserPath(handle, file);
    SCRIPT_reportOnceAtCaller(L, file, "SE.runEvent",
                              "the scripted-event pool has no room to start \"%s\"; it is not started", file);
  }
  return 0;
}

[[noreturn]] void badGlobalType(int32_t type, bool writing) {
  if (type == '?') DEBUG_ABORT("SE globals can't be of '?' type!\n");
  if (type == 'L') DEBUG_ABORT("SE globals can't be of 'Label' type!\n");
  if (type == 'G' && writing) DEBUG_ABORT("SE globals can't be of 'Global' type!\n");
  DEBUG_ABORT("Unknown parameter type\n");
}

// SE.global(name): the global's value by its type, nil for an unknown name.
int se_global(lua_State* L) {
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  const SeGlobal* global = SE_getGlobalRecord(SE_findGlobal(name));
  if (!global) {
    lua_pushnil(L);
    return 1;
  }
  switch (global->type) {
    case 'F':
      lua_pushnumber(L, global->value.f);
      break;
    case 'I':
      lua_pushnumber(L, static_cast<float>(global->value.i));
      break;
    case 'S':
      lua_pushstring(L, SE_dictText(global->value.i));
      break;
    case 'E':
    case 'M':
    case 'U':
    case 'V':
      SCRIPT_pushArg(L, global->type, &global->value.p);
      break;
    default:
      badGlobalType(global->type, false);
  }
  return 1;
}

// SE.setGlobal(name, value): reads the value by the global's type; a matrix
// or vector global becomes null. The script's file and line become the
// global's place; a name no global has is named there.
int se_setGlobal(lua_State* L) {
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  int32_t handle = SE_findGlobal(name);
  const SeGlobal* global = SE_getGlobalRecord(handle);
  if (!global) {
    SCRIPT_reportOnceAtCaller(L, name, "SE.setGlobal", "there is no scripted-event global \"%s\"; nothing is set",
                              name);
    return 0;
  }
  SeValue value;
  value.p = nullptr;
  switch (global->type) {
    case 'E':
      SCRIPT_getArgs(L, "?E", &value.p);
      break;
    case 'U':
      SCRIPT_getArgs(L, "?U", &value.p);
      break;
    case 'F':
      SCRIPT_getArgs(L, "?F", &value.f);
      break;
    case 'I':
      SCRIPT_getArgs(L, "?I", &value.i);
      break;
    case 'S': {
      const char* text = nullptr;
      SCRIPT_getArgs(L, "?s", &text);
      value.i = SE_dictAddText(text);
      break;
    }
    case 'M':
    case 'V':
      break;
    default:
      badGlobalType(global->type, true);
  }
  SeGlobal* set = SE_getGlobalRecord(handle);
  set->value = value;
  char path[FILE_PATH_SIZE];
  int32_t line = 0;
  if (SCRIPT_callerPosition(L, path, sizeof path, &line))
    se_setGlobalPlace(set, path, line);
  else
    se_setGlobalPlace(set, nullptr, 0);
  return 0;
}

const ScriptLibEntry kLibrary[] = {
    {"deleteEvent", se_deleteEvent},
    {"runEvent", se_runEvent},
    {"global", se_global},
    {"setGlobal", se_setGlobal},
};

// Pushes one luaCall argument by its actual letter.
void pushArg(lua_State* L, const SeArg& arg) {
  switch (arg.letter) {
    case 'F':
      lua_pushnumber(L, static_cast<float>(arg.v.d));
      return;
    case 'I':
      SCRIPT_pushArg(L, 'I', &arg.v.i);
      return;
    case 'E':
    case 'M':
    case 'S':
    case 'U':
    case 'V':
      SCRIPT_pushArg(L, arg.letter, &arg.v.p);
      return;
    case '?':
      DEBUG_ABORT("Should not have received '?' type in argument list!\n");
    case 'L':
      DEBUG_ABORT("Can not pass SE label to Lua!\n");
    default:
      DEBUG_ABORT("Unknown argument type '%c'\n", static_cast<char>(arg.letter));
  }
}

// Calls the function `name` below `self` values already pushed, with the
// arguments from `first` on; errors are reported through _ERRORMESSAGE and
// do not reach the process. A function that ran away or out of memory is
// not called again, as for every call from the game.
void callWith(lua_State* L, const char* name, int self, const SeArg* args, int32_t first, int32_t count) {
  for (int32_t i = first; i < count; ++i) pushArg(L, args[i]);
  script_callStoppable(L, self + (count > first ? count - first : 0), 0, name);
}

// Sets object[key] = value with the object's tag methods, protected.
int setFieldThunk(lua_State* L) {
  lua_settable(L, 1);
  return 0;
}

}  // namespace

void se_registerLibrary() {
  if (!SCRIPT_getState()) return;
  lua_State* L = SCRIPT_lock();
  SCRIPT_registerLibrary(L, "SE", kLibrary, static_cast<int>(sizeof kLibrary / sizeof kLibrary[0]));
  SCRIPT_unlock();
}

void se_luaCall(const SeArg* args, int32_t count) {
  if (count < 1 || !SCRIPT_getState()) return;
  lua_State* L = SCRIPT_lock();
  int top = lua_gettop(L);
  EntityRec* entity = nullptr;
  if (args[0].letter == 'S' && args[0].v.s) {
    lua_getglobal(L, args[0].v.s);
    if (lua_isfunction(L, -1)) {
      callWith(L, args[0].v.s, 0, args, 1, count);
      lua_settop(L, top);
      SCRIPT_unlock();
      return;
    }
    lua_settop(L, top);
    entity = SE_getHooks()->findEntity(args[0].v.s);
    // A name that is neither: a call spelt otherwise would pass without a
    // word, and whatever waits for what it does waits for ever.
    if (!entity)
      SE_reportAtCommandForName(args[0].v.s,
                                "luaCall: there is no script function or entity \"%s\"; nothing is called",
                                args[0].v.s);
  } else if (args[0].letter == 'E') {
    entity = static_cast<EntityRec*>(args[0].v.p);
  }
  // A method of the entity's script object, called with the object as self.
  int32_t ref = entity ? SE_getHooks()->entityScriptRef(entity) : 0;
  if (ref > 0 && count > 1 && args[1].letter == 'S' && args[1].v.s && lua_getref(L, ref)) {
    int object = lua_gettop(L);
    script_pushField(L, object, args[1].v.s);
    if (lua_isfunction(L, -1)) {
      // Named with the object's class (or, without one, its name): a
      // method's name alone ("spin") says nothing of whose it is.
      char called[SCRIPT_PATH_NAME_CHARS];
      script_pushField(L, object, "__type");
      if (lua_type(L, -1) != LUA_TSTRING) {
        lua_pop(L, 1);
        script_pushField(L, object, "name");
      }
      if (lua_type(L, -1) == LUA_TSTRING)
        std::snprintf(called, sizeof called, "%s:%s", lua_tostring(L, -1), args[1].v.s);
      else
        std::snprintf(called, sizeof called, "%s", args[1].v.s);
      lua_pop(L, 1);
      lua_pushvalue(L, object);
      callWith(L, called, 1, args, 2, count);
    } else {
      SE_reportAtCommandForName(args[1].v.s,
                                "luaCall: the entity's script object has no method \"%s\"; nothing is called",
                                args[1].v.s);
    }
  }
  lua_settop(L, top);
  SCRIPT_unlock();
}

void SE_cmdLuaSet(const SeArg* args, int32_t) {
  auto* entity = static_cast<EntityRec*>(args[0].v.p);
  if (!entity || !args[1].v.s || !SCRIPT_getState()) return;
  lua_State* L = SCRIPT_lock();
  int32_t ref = SE_getHooks()->entityScriptRef(entity);
  if (ref > 0) {
    int top = lua_gettop(L);
    lua_pushcfunction(L, setFieldThunk);
    if (lua_getref(L, ref)) {
      lua_pushstring(L, args[1].v.s);
      lua_pushnumber(L, args[2].v.f);
      lua_call(L, 3, 0);
    }
    lua_settop(L, top);
  }
  SCRIPT_unlock();
}
