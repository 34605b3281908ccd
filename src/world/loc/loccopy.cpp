// Entity copies: entities put on the copy list move into the next location
// that becomes current, with their script objects and ET_TELEPORT.
#include <cstring>

#include "script/core/script.h"
#include "shell/core/debug.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/locint.h"

namespace {

enum { kMaxCopies = 16 };

struct CopyCallback {
  BeCopyCallback callback;
  uintptr_t data;
};

// An entity is kept by pointer and serial: it may be released before the
// next location change and its record taken by another entity, and such an
// entry is skipped then.
struct CopyList {
  EntityRec* entities[kMaxCopies + 1];  // a null entry follows the last
  uint32_t serials[kMaxCopies];
  int32_t count;
  CopyCallback callbacks[kMaxCopies];
  int32_t callbackCount;
  bool declared;
};

CopyList g_copy;

void clearList() {
  std::memset(g_copy.entities, 0, sizeof g_copy.entities);
  std::memset(g_copy.serials, 0, sizeof g_copy.serials);
  std::memset(g_copy.callbacks, 0, sizeof g_copy.callbacks);
  g_copy.count = 0;
  g_copy.callbackCount = 0;
}

void add(EntityRec* e) {
  if (!e || g_copy.count >= kMaxCopies) return;
  for (int32_t i = 0; i < g_copy.count; ++i)
    if (g_copy.entities[i] == e && g_copy.serials[i] == e->serial) return;
  g_copy.serials[g_copy.count] = e->serial;
  g_copy.entities[g_copy.count++] = e;
}

// Drops the entries whose entity has gone since it was listed.
void dropGone() {
  int32_t kept = 0;
  for (int32_t i = 0; i < g_copy.count; ++i) {
    if (!ENTITY_isSameEntity(g_copy.entities[i], g_copy.serials[i])) continue;
    g_copy.serials[kept] = g_copy.serials[i];
    g_copy.entities[kept++] = g_copy.entities[i];
  }
  for (int32_t i = kept; i < g_copy.count; ++i) g_copy.entities[i] = nullptr;
  g_copy.count = kept;
}

int onCopyEnt(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (args) add(static_cast<EntityRec*>(MSG_argPtr(args, 0)));
  return 0;
}

int onCopyEntByName(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  const char* name = args ? static_cast<const char*>(MSG_argPtr(args, 0)) : nullptr;
  if (name) add(ENTITY_findGlobal(name));
  return 0;
}

int onCopyEntList(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec** list = args ? static_cast<EntityRec**>(MSG_argPtr(args, 0)) : nullptr;
  for (; list && *list; ++list) add(*list);
  return 0;
}

int onCopyEntListByName(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  const char* const* names = args ? static_cast<const char* const*>(MSG_argPtr(args, 0)) : nullptr;
  for (; names && *names; ++names) add(ENTITY_findGlobal(*names));
  return 0;
}

int onCopyEntCallback(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (!args || g_copy.callbackCount >= kMaxCopies) return 0;
  BeCopyCallback cb = reinterpret_cast<BeCopyCallback>(args[0]);
  if (cb) g_copy.callbacks[g_copy.callbackCount++] = CopyCallback{cb, args[1]};
  return 0;
}

struct CopyMessage {
  const char* name;
  MsgSignature signature;
  MsgHandlerFn handler;
};

const CopyMessage kMessages[] = {
    {BE_COPY_ENT, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), onCopyEnt},
    {BE_COPY_ENT_BY_NAME, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), onCopyEntByName},
    {BE_COPY_ENT_LIST, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), onCopyEntList},
    {BE_COPY_ENT_LIST_BY_NAME, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), onCopyEntListByName},
    {BE_COPY_ENT_CALLBACK, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0), onCopyEntCallback},
};

// The descriptor whose list the entity's record came from, or -1.
int32_t listIndexOf(const EntityRec* e) {
  const BeConfig& c = g_be.config;
  for (int32_t i = 0; i < c.listCount && i < BE_MAX_LISTS; ++i)
    if (c.lists[i].list && c.lists[i].list->blocks == e->blocks) return i;
  return -1;
}

// Moves the entity from its location's chain into the target's saved chain:
// the global list when its location is Active, else that location's saved
// chain. 0 when it is not in the source chain.
int moveEntity(EntityRec* e, LocationBlock* to) {
  int32_t i = listIndexOf(e);
  if (i < 0 || !to) return 0;
  EntityList* global = g_be.config.lists[i].list;
  LocationBlock* from = e->location;
  if (!from || from->state == BE_STATE_ACTIVE) return ENTITY_moveToList(e, global, &to->chains[i], 1);
  // A location's saved chain stands in a list record of its own for the move.
  EntityList saved = *global;
  saved.first = from->chains[i];
  int moved = ENTITY_moveToList(e, &saved, &to->chains[i], 1);
  from->chains[i] = saved.first;
  return moved;
}

// Pushes Global[info].objects (nil when there is none).
void pushObjects(lua_State* L, const char* info) {
  lua_getglobal(L, info);
  if (lua_istable(L, -1)) {
    lua_pushstring(L, "objects");
    lua_gettable(L, -2);
    lua_remove(L, -2);
  } else {
    lua_pop(L, 1);
    lua_pushnil(L);
  }
}

}  // namespace

void be_copyInit() {
  clearList();
  if (g_copy.declared) return;
  for (const CopyMessage& m : kMessages) {
    MSG_declare(m.name, nullptr, m.signature, MSG_IMMEDIATE);
    MSG_addHandler(m.handler, m.name, MSG_HANDLER_RAW);
  }
  g_copy.declared = true;
}

void be_copyShutdown() {
  if (g_copy.declared) {
    for (const CopyMessage& m : kMessages) {
      MSG_removeHandler(m.handler, m.name);
      MSG_undeclare(m.name);
    }
  }
  g_copy.declared = false;
  clearList();
}

void be_checkEntityCopyList(LocationBlock* from, LocationBlock* to) {
  if (!to) return;
  dropGone();
  if (!g_copy.count) return;
  char oldInfo[BE_NAME_CHARS * 3] = "";
  char newInfo[BE_NAME_CHARS * 3];
  if (from) BE_getLocInfoName(from, oldInfo);
  BE_getLocInfoName(to, newInfo);
  lua_State* L = SCRIPT_lock();
  const int top = lua_gettop(L);
  pushObjects(L, newInfo);
  if (!lua_istable(L, -1)) {
    // The new location's objects table is not there yet: the copy waits.
    lua_settop(L, top);
    SCRIPT_unlock();
    return;
  }
  const int newObjects = lua_gettop(L);
  if (oldInfo[0])
    pushObjects(L, oldInfo);
  else
    lua_pushnil(L);
  const int oldObjects = lua_gettop(L);
  for (int32_t k = 0; k < g_copy.count; ++k) {
    EntityRec* e = g_copy.entities[k];
    const char* name = e->name;
    // Names go in as values, never as script text.
    if (lua_istable(L, oldObjects)) {
      lua_pushstring(L, name);
      lua_gettable(L, oldObjects);
      bool present = !lua_isnil(L, -1);
      lua_pop(L, 1);
      if (present) {
        lua_pushstring(L, name);
        lua_pushnil(L);
        lua_settable(L, oldObjects);
      }
    }
    lua_pushstring(L, name);
    entity_pushObject(L, e);
    lua_settable(L, newObjects);
    if (!moveEntity(e, to)) DEBUG_ABORT("be_checkEntityCopyList(): Error moving entity to new physical list\n");
    MSG_send(ET_TELEPORT, static_cast<void*>(e), static_cast<void*>(to), nullptr);
  }
  lua_settop(L, top);
  SCRIPT_unlock();
  for (int32_t k = 0; k < g_copy.callbackCount; ++k)
    g_copy.callbacks[k].callback(to, nullptr, g_copy.entities, g_copy.callbacks[k].data);
  clearList();
}

EntityList* BE_getEntityList(int32_t physicalIndex) {
  if (physicalIndex < 0 || physicalIndex >= g_be.config.listCount || physicalIndex >= BE_MAX_LISTS) return nullptr;
  return g_be.config.lists[physicalIndex].list;
}

int BE_teleportEntity(EntityRec* e, LocationBlock* to) {
  if (!e || !to || !moveEntity(e, to)) return 0;
  MSG_send(ET_TELEPORT, static_cast<void*>(e), static_cast<void*>(to), nullptr);
  return 1;
}
