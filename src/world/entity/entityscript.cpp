// Script objects of entities. Objects and class tables are made by calling
// the script functions with the names as values: a name from a message or a
// script never becomes part of a script text.
#include "world/entity/entityscript.h"

#include <cstdio>
#include <cstring>

#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/core/scriptvector.h"
#include "shell/core/debug.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "shell/msg/msg.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"

namespace {

struct EntityScript {
  int tag;          // the entity tag, 0 before the first class table
  bool registered;  // ET, the tag and the user type E exist in the state
  bool saidNoClass; // the missing class constructor was named
};

EntityScript g_es = {0, false, false};

// Without the class constructor no entity class gets its class table, and
// no entity of a class (the player's first) can be made: the script that
// should define it is named once.
void reportNoClassConstructor() {
  if (g_es.saidNoClass) return;
  g_es.saidNoClass = true;
  FILE_reportNotLoaded(
      "script", SCRIPT_SYSTEM_FILE, "%s",
      FILE_whyUnreadable(SCRIPT_SYSTEM_FILE,
                         "it defines no class constructor \"class\": entities of script classes cannot be made"));
}

void pushGlobalTable(lua_State* L) { lua_getglobal(L, "Global"); }

// Pushes the table named by a dotted path whose first name is a global, or
// nil when a step is not a table or a name is empty or too long.
void pushTablePath(lua_State* L, const char* path) {
  char part[SCRIPT_PATH_NAME_CHARS + 1];
  const char* p = path;
  bool first = true;
  for (;;) {
    const char* dot = std::strchr(p, '.');
    size_t n = dot ? static_cast<size_t>(dot - p) : std::strlen(p);
    if (n == 0 || n > SCRIPT_PATH_NAME_CHARS) {
      if (!first) lua_pop(L, 1);
      lua_pushnil(L);
      return;
    }
    std::memcpy(part, p, n);
    part[n] = 0;
    if (first) {
      lua_getglobal(L, part);
      first = false;
    } else {
      script_pushField(L, -1, part);
      lua_remove(L, -2);
    }
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_pushnil(L);
      return;
    }
    if (!dot) return;
    p = dot + 1;
  }
}

// The init callbacks from the root class down to the entity's own class.
void runInitDown(EntityRec* e, EntityClassDef* c) {
  if (!c) return;
  runInitDown(e, c->base);
  if (c->init) c->init(e);
}

// Method `init` of a new script object: creates the record and binds it.
int scriptInit(lua_State* L) {
  if (!lua_istable(L, 1)) return 0;
  lua_pushvalue(L, 1);
  ScriptRef ref = lua_ref(L, 0);
  script_pushField(L, 1, "__type");
  EntityClassDef* cls = lua_isstring(L, -1) ? ENTITY_findClass(lua_tostring(L, -1)) : nullptr;
  lua_pop(L, 1);
  EntityRec* e = ENTITY_create(cls);
  if (!e) {
    lua_unref(L, ref);
    return 0;
  }
  lua_pushstring(L, "__entity");
  lua_pushusertag(L, e, g_es.tag);
  lua_settable(L, 1);
  e->script = ref;
  e->transform = nullptr;
  e->location = BE_getCurrentLoc();
  script_pushField(L, 1, "name");
  STR_copyN(e->name, lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "Unknown!", ENTITY_NAME_CHARS);
  lua_pop(L, 1);
  runInitDown(e, e->cls);
  return 0;
}

int scriptGetFlag(lua_State* L) {
  EntityRec* e = entity_fromValue(L, 1);
  uint32_t mask = static_cast<uint32_t>(script_toInt(lua_tonumber(L, 2)));
  if (e && (e->flags & mask))
    lua_pushnil(L);
  else
    lua_pushnumber(L, 1);
  return 1;
}

int scriptSetPriority(lua_State* L) {
  EntityRec* e = entity_fromValue(L, 1);
  if (e) ENTITY_setPriority(e, script_toInt(lua_tonumber(L, 2)));
  return 0;
}

int scriptGetPriority(lua_State* L) {
  EntityRec* e = entity_fromValue(L, 1);
  if (!e) return 0;
  lua_pushnumber(L, static_cast<lua_Number>(e->priority));
  return 1;
}

// Garbage collection of entity user data: the object is gone, so the entity
// dies and its record is released by the next upkeep of its list.
int gcMethod(lua_State* L) {
  if (lua_type(L, 1) != LUA_TUSERDATA) lua_error(L, "invalid argument");
  void* p = lua_touserdata(L, 1);
  if (!p) lua_error(L, "invalid argument");
  // A record released while its object lived (it had no script table) may
  // have gone back to its list: only a record in use is marked.
  if (!entity_isRecord(p)) return 0;
  EntityRec* e = static_cast<EntityRec*>(p);
  e->flags |= ENTITY_OBJECT_COLLECTED;
  MSG_send(ET_KILL, p);
  return 0;
}

int etRegisterEntityClass(lua_State* L) {
  const char* name = nullptr;
  const char* base = nullptr;
  SCRIPT_getArgs(L, "Ss", &name, &base);
  EntityClassDef* cls = ENTITY_findClass(name);
  if (cls) {
    SCRIPT_unref(cls->scriptClass);
  } else {
    const char* keptName = entity_keepText(name);
    const char* keptBase = base ? entity_keepText(base) : nullptr;
    cls = ENTITY_newClass(keptName, keptBase, -1);
    if (!cls) return 0;
  }
  lua_getglobal(L, name);
  cls->scriptClass = lua_ref(L, 0);
  return 0;
}

int etGetEntity(lua_State* L) {
  EntityRec* e = lua_type(L, 1) == LUA_TUSERDATA && g_es.tag && lua_tag(L, 1) == g_es.tag
                     ? static_cast<EntityRec*>(lua_touserdata(L, 1))
                     : nullptr;
  if (!e || !entity_isRecord(e) || !lua_getref(L, e->script)) lua_error(L, "argument not an entity pointer!!");
  return 1;
}

int etAddState(lua_State* L) {
  const char* className = nullptr;
  const char* state = nullptr;
  SCRIPT_getArgs(L, "SS", &className, &state);
  EntityClassDef* cls = ENTITY_findClass(className);
  if (cls) ENTITY_addState(cls, entity_keepText(state));
  return 0;
}

int etGetState(lua_State* L) {
  EntityRec* e = entity_fromValue(L, 1);
  const char* state = lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr;
  if (!e || !state || !ENTITY_getStateByName(e, state))
    lua_pushnil(L);
  else
    lua_pushnumber(L, 1);
  return 1;
}

int etSetState(lua_State* L) {
  EntityRec* e = entity_fromValue(L, 1);
  const char* state = lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr;
  if (e && state) ENTITY_setStateByName(e, state, script_toInt(lua_tonumber(L, 3)));
  return 0;
}

void pushEntity(lua_State* L, void* value) { entity_pushObject(L, static_cast<EntityRec*>(value)); }

int checkEntity(void* out, lua_State* L, int index) {
  int type = lua_type(L, index);
  if (type == LUA_TNIL) {
    *static_cast<EntityRec**>(out) = nullptr;
    return 1;
  }
  if (type != LUA_TTABLE && type != LUA_TUSERDATA) return 0;
  if (type == LUA_TUSERDATA && lua_tag(L, index) != g_es.tag) return 0;
  void* p = nullptr;
  if (type == LUA_TTABLE) {
    // One read: a second one could be stopped by the budget of the call
    // running and answer nil for a table the first found bound.
    script_pushField(L, index, "__entity");
    bool bound = lua_type(L, -1) == LUA_TUSERDATA && lua_tag(L, -1) == g_es.tag;
    if (bound) p = lua_touserdata(L, -1);
    lua_pop(L, 1);
    if (!bound) return 0;
  } else {
    p = lua_touserdata(L, index);
  }
  // Objects can outlive their records, as entity_fromValue reads them.
  *static_cast<EntityRec**>(out) = entity_isRecord(p) ? static_cast<EntityRec*>(p) : nullptr;
  return 1;
}

const ScriptLibEntry kEtLibrary[] = {
    {"registerEntityClass", etRegisterEntityClass},
    {"getEntity", etGetEntity},
    {"addState", etAddState},
    {"getState", etGetState},
    {"setState", etSetState},
};

const ScriptConstEntry kEtFlags[] = {
    {"live", 1.0f},
    {"dormant", 4.0f},
    {"hijacked", 8.0f},
    {"moribund", 16.0f},
};

void registerScriptSide(lua_State* L) {
  SCRIPT_registerLibrary(L, "ET", kEtLibrary, static_cast<int>(sizeof kEtLibrary / sizeof kEtLibrary[0]));
  SCRIPT_registerConstants(L, "ET", "flags", kEtFlags, static_cast<int>(sizeof kEtFlags / sizeof kEtFlags[0]));
  g_es.tag = lua_newtag(L);
  lua_pushcfunction(L, gcMethod);
  lua_settagmethod(L, g_es.tag, "gc");
  SCRIPT_registerUserType('E', 0, "entity", pushEntity, checkEntity);
  g_es.registered = true;
}

int editNothing(lua_State*) { return 0; }

}  // namespace

int entity_tag() { return g_es.tag; }

void entity_pushObject(lua_State* L, EntityRec* e) {
  if (!e || !lua_getref(L, e->script)) lua_pushnil(L);
}

EntityRec* entity_fromValue(lua_State* L, int index) {
  if (!g_es.tag) return nullptr;
  void* p = nullptr;
  int type = lua_type(L, index);
  if (type == LUA_TUSERDATA) {
    if (lua_tag(L, index) == g_es.tag) p = lua_touserdata(L, index);
  } else if (type == LUA_TTABLE) {
    script_pushField(L, index, "__entity");
    if (lua_type(L, -1) == LUA_TUSERDATA && lua_tag(L, -1) == g_es.tag) p = lua_touserdata(L, -1);
    lua_pop(L, 1);
  }
  // Objects can outlive their records (an entity without a script table is
  // released at once): a pointer is used only while it names a record.
  return entity_isRecord(p) ? static_cast<EntityRec*>(p) : nullptr;
}

ScriptRef entity_makeScriptClass(EntityClassDef* cls) {
  if (!cls) return -1;
  lua_State* L = SCRIPT_lock();
  if (!L) {
    SCRIPT_unlock();
    return -1;
  }
  if (!g_es.registered) registerScriptSide(L);
  int top = lua_gettop(L);
  ScriptRef ref = -1;
  lua_getglobal(L, "class");
  if (!lua_isfunction(L, -1)) {
    DEBUG_print(0, 0, "ENTITY: no script class constructor `class`; class '%s' has no class table\n", cls->name);
    reportNoClassConstructor();
  } else {
    lua_newtable(L);
    if (cls->base) {
      lua_pushstring(L, "base");
      lua_getglobal(L, cls->base->name);
      lua_settable(L, -3);
    }
    lua_pushstring(L, "__type");
    lua_pushstring(L, cls->name);
    lua_settable(L, -3);
    // Called as every call from the game: a constructor that ran away is
    // named once and not run again for the next class.
    if (script_callStoppable(L, 1, 1, "class") == 0 && lua_istable(L, -1)) {
      int table = lua_gettop(L);
      pushGlobalTable(L);
      lua_pushstring(L, cls->name);
      lua_pushvalue(L, table);
      lua_rawset(L, -3);
      lua_pop(L, 1);
      if (!cls->base) {
        static const ScriptLibEntry methods[] = {
            {"init", scriptInit},
            {"getFlag", scriptGetFlag},
            {"setPriority", scriptSetPriority},
            {"getPriority", scriptGetPriority},
        };
        for (const ScriptLibEntry& m : methods) {
          lua_pushstring(L, m.name);
          lua_pushcfunction(L, m.func);
          lua_settable(L, table);
        }
      }
      lua_pushvalue(L, table);
      ref = lua_ref(L, 0);
    }
  }
  lua_settop(L, top);
  SCRIPT_unlock();
  return ref;
}

void ENTITY_registerEditLib() {
  static const char* const names[] = {
      "writeEntities",       "writeRegisterEntities", "getEntityType",        "iterateEntityTypes",
      "iterateEntityClasses", "iterateEntityInstances", "iterateEntityEvents", "isBasicType",
      "showEntityDialog",    "hideEntityDialog",      "refreshEntityDialog",  "pickupEntity",
      "focusCameraEntity",   "createClass",           "setInitFormat",        "addConstructorParam",
      "registerSetCommand",  "registerGetCommand",    "addEvent",             "addTrigger",
      "addComboType",        "getInitString",         "hasConstructorParams", "setDefaultParameters",
      "addInstance",         "removeInstance",        "makeInstanceTable",    "updateVariable",
      "setCurrentInstanceVar",
  };
  constexpr int kCount = static_cast<int>(sizeof names / sizeof names[0]);
  static_assert(kCount == 29, "EditEnt has 29 functions");
  ScriptLibEntry rows[kCount];
  for (int i = 0; i < kCount; ++i) rows[i] = {names[i], editNothing};
  lua_State* L = SCRIPT_lock();
  if (L) SCRIPT_registerLibrary(L, "EditEnt", rows, kCount);
  SCRIPT_unlock();
}

void entityscript_clear() { g_es = EntityScript{0, false, false}; }

void entity_scriptNew(const char* name, const char* className, const char* tableName) {
  entity_scriptNewFields(name, className, tableName, nullptr, 0);
}

void entity_scriptNewFields(const char* name, const char* className, const char* tableName,
                            const char* const* fields, int fieldCount) {
  if (!name || !className) return;
  lua_State* L = SCRIPT_lock();
  if (!L) {
    SCRIPT_unlock();
    return;
  }
  // A class name that finds nothing (spelt otherwise in a script's
  // Msg.send("ET_NEW", ...)) is named with the line that sent it.
  if (!ENTITY_findClass(className)) {
    SCRIPT_reportOnceAtCaller(L, className, "entity", "\"%s\" is not made: there is no entity class \"%s\"", name,
                              className);
    SCRIPT_unlock();
    return;
  }
  int top = lua_gettop(L);
  if (tableName)
    pushTablePath(L, tableName);
  else
    pushGlobalTable(L);
  int destination = lua_gettop(L);
  pushGlobalTable(L);
  script_pushField(L, -1, className);
  int cls = lua_gettop(L);
  if (!lua_istable(L, destination)) {
    SCRIPT_reportOnceAtCaller(L, tableName ? tableName : "Global", "entity",
                              "\"%s\" is not made: there is no script table \"%s\" to hold it", name,
                              tableName ? tableName : "Global");
  } else if (lua_istable(L, cls)) {
    script_pushField(L, cls, "new");
    lua_pushvalue(L, cls);
    lua_newtable(L);
    if (tableName) {
      lua_pushstring(L, "table");
      lua_pushstring(L, tableName);
      lua_settable(L, -3);
    }
    for (int i = 0; i < fieldCount; ++i) {
      lua_pushstring(L, fields[2 * i]);
      lua_pushstring(L, fields[2 * i + 1]);
      lua_settable(L, -3);
    }
    lua_pushstring(L, "name");
    lua_pushstring(L, name);
    lua_settable(L, -3);
    // An object whose entity was refused by its class is not stored. Every
    // class's `new` may be one function (system.lua's): what runs away in it
    // is the class's own (its init), so the class is what is not made
    // again, named once, while the other classes go on making theirs.
    char called[128];
    std::snprintf(called, sizeof called, "%s.new", className);
    if (script_callStoppableFor(L, cls, 2, 1, called) == 0) {
      const EntityRec* made = entity_fromValue(L, -1);
      if (!made || (made->flags & ENTITY_LIVE)) {
        lua_pushstring(L, name);
        lua_insert(L, -2);
        lua_rawset(L, destination);
      }
    }
  }
  lua_settop(L, top);
  SCRIPT_unlock();
}

int entity_removeFromTable(EntityRec* e) {
  lua_State* L = SCRIPT_lock();
  if (!L) {
    SCRIPT_unlock();
    return 0;
  }
  int top = lua_gettop(L);
  int object = 0;
  if (lua_getref(L, e->script))
    object = lua_gettop(L);
  else
    lua_pop(L, 1);
  // The key is the object's own name (the record keeps at most 63
  // characters of it).
  if (object) script_pushField(L, object, "name");
  if (!object || lua_type(L, -1) != LUA_TSTRING) {
    if (object) lua_pop(L, 1);
    lua_pushstring(L, e->name);
  }
  int key = lua_gettop(L);
  if (object) {
    script_pushField(L, object, "table");
    if (lua_type(L, -1) == LUA_TSTRING) {
      const char* path = lua_tostring(L, -1);
      pushTablePath(L, path);
      lua_remove(L, -2);
    } else {
      lua_pop(L, 1);
      pushGlobalTable(L);
    }
  } else {
    pushGlobalTable(L);
  }
  int found = lua_istable(L, -1);
  if (found) {
    // Only the entity's own object goes: another object stored under the
    // same name (the entity's was never stored, or was replaced) stays.
    lua_pushvalue(L, key);
    lua_rawget(L, -2);
    const bool own = !object || (lua_istable(L, -1) && lua_topointer(L, -1) == lua_topointer(L, object));
    lua_pop(L, 1);
    if (own) {
      lua_pushvalue(L, key);
      lua_pushnil(L);
      lua_rawset(L, -3);
    }
  }
  lua_settop(L, top);
  SCRIPT_unlock();
  return found;
}

void entity_setMatrixField(EntityRec* e, MTX* matrix) {
  lua_State* L = SCRIPT_lock();
  if (L) {
    int top = lua_gettop(L);
    if (lua_getref(L, e->script) && lua_istable(L, -1)) {
      lua_pushstring(L, "matrix");
      SCRIPT_pushMatrixRef(L, matrix);
      SCRIPT_setReadOnly(L);
      lua_settable(L, -3);
    }
    lua_settop(L, top);
  }
  SCRIPT_unlock();
}

EntityRec* ENTITY_fromRef(ScriptRef ref) {
  lua_State* L = SCRIPT_lock();
  EntityRec* e = nullptr;
  if (L) {
    int top = lua_gettop(L);
    if (lua_getref(L, ref)) e = entity_fromValue(L, -1);
    lua_settop(L, top);
  }
  SCRIPT_unlock();
  return e;
}

EntityRec* ENTITY_findGlobal(const char* name) {
  if (!name) return nullptr;
  lua_State* L = SCRIPT_lock();
  EntityRec* e = nullptr;
  if (L) {
    int top = lua_gettop(L);
    pushGlobalTable(L);
    int global = lua_gettop(L);
    script_pushField(L, global, name);
    if (lua_isnil(L, -1)) {
      script_pushField(L, global, "beGameInfo");
      script_pushField(L, -1, "currObjList");
      script_pushField(L, -1, name);
    }
    e = entity_fromValue(L, -1);
    lua_settop(L, top);
  }
  SCRIPT_unlock();
  return e;
}

const char* ENTITY_getName(EntityRec* e) { return e ? SCRIPT_getStringField(e->script, "name") : nullptr; }
