// Groups: a helper collecting entities (enemies, breakables) that counts how
// many of them are alive and how many have died, with the member that died
// last.
#include <initializer_list>

#include "enemies/core/enemy.h"
#include "game/main/gameentity.h"
#include "level/entities/breakables.h"
#include "level/entities/gament.h"
#include "level/helpers/helper.h"
#include "render/resources/model.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/se/command.h"
#include "script/se/process.h"
#include "shell/core/debug.h"
#include "shell/core/set.h"
#include "shell/msg/msg.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

// Compared with a class's physicalIndex. It decides which accessor fits an entity: GAME_ext for
// the game list, HELPER_base for the helper list.
enum { kHelperList = 0, kGameList = 1 };

// Membership and tallies are kept side by side: each change of the set moves live or dead by one,
// and a death moves one from live to dead while the member stays in the set.
struct GroupData {
  PointerSet members;
  int32_t live;
  int32_t dead;
  MsgHandlerHandle death;
  MsgHandlerHandle kill;
  MsgHandlerHandle broken;
  // Points at a record the group does not own, so onKill, remove and HELPER_groupReset null it
  // before it can outlast the entity or its membership.
  EntityRec* lastDead;
};

bool g_groupsRegistered = false;

GroupData* groupOf(EntityRec* e) { return HELPER_classData<GroupData>(e); }

// The list test must come before GAME_ext, because only game entities are read through it.
// Anything else, an entity without a class included, counts as alive.
bool isDead(EntityRec* e) {
  return e->cls && e->cls->physicalIndex == kGameList && (GAME_ext(e)->gameFlags & GAMEFLAG_DEAD);
}

// Messages reach all groups through the same functions; the handler's userData, set by addHandler,
// tells which group this call is for.
GroupData* groupOfHandler(MsgHandlerHandle h) {
  return groupOf(reinterpret_cast<EntityRec*>(h->userData));
}

// Serves both the enemy and the breakable message. The member stays in the set, so the total is
// unchanged: 3 live and 1 dead become 2 live and 2 dead.
int onDeath(MsgHandle, MsgHandlerHandle h, MsgWord* args) {
  GroupData* g = groupOfHandler(h);
  EntityRec* e = static_cast<EntityRec*>(MSG_argPtr(args, 0));
  if (!e || !SET_contains(&g->members, e)) return 0;
  g->dead++;
  g->live--;
  g->lastDead = e;
  return 0;
}

int onKill(MsgHandle, MsgHandlerHandle h, MsgWord* args) {
  GroupData* g = groupOfHandler(h);
  EntityRec* e = static_cast<EntityRec*>(MSG_argPtr(args, 0));
  if (!e || !SET_contains(&g->members, e)) return 0;
  // The entity's own dead flag picks the tally to lower, as in add and remove; the group keeps no
  // note per member of where it was counted.
  if (isDead(e))
    g->dead--;
  else
    g->live--;
  SET_remove(&g->members, e);
  // The record goes: it is no last dead any more.
  if (g->lastDead == e) g->lastDead = nullptr;
  return 0;
}

MsgHandlerHandle addHandler(MsgHandlerFn fn, const char* message, EntityRec* group) {
  MsgHandlerHandle h = MSG_addHandler(fn, message, MSG_HANDLER_RAW);
  if (h) h->userData = reinterpret_cast<uintptr_t>(group);
  return h;
}

// Runs from groupInit and again as the activate callback. The null checks keep a handler already
// in place from being added twice, which would count one death twice.
void addHandlers(EntityRec* e) {
  GroupData* g = groupOf(e);
  if (!g->death) g->death = addHandler(onDeath, ENEMY_TIMETODIE, e);
  if (!g->kill) g->kill = addHandler(onKill, ET_KILL, e);
  if (!g->broken) g->broken = addHandler(onDeath, BREAKABLES_BROKEN, e);
}

// Also the dormant callback. Nulling the handles lets addHandlers put them back on activation;
// members and tallies stay as they are meanwhile.
void removeHandlers(EntityRec* e) {
  GroupData* g = groupOf(e);
  for (MsgHandlerHandle* h : {&g->death, &g->kill, &g->broken}) {
    if (*h) MSG_removeHandle(*h);
    *h = nullptr;
  }
}

// The tallies and the handler handles are not written here, so they have to be zero already:
// addHandlers skips a handle that is not null.
void groupInit(EntityRec* e) {
  HELPER_base(e)->kind = HELPER_KIND_GROUP;
  GroupData* g = groupOf(e);
  SET_init(&g->members);
  g->lastDead = nullptr;
  addHandlers(e);
}

void groupFree(EntityRec* e) {
  // The handlers look into the set, so they go before it is destroyed.
  removeHandlers(e);
  SET_destroy(&groupOf(e)->members);
}

// An entity already in the set is ignored, so adding it twice does not raise a tally twice. One
// that is dead when added goes straight to dead and does not become lastDead.
void add(EntityRec* group, EntityRec* e) {
  GroupData* g = groupOf(group);
  if (!e || SET_contains(&g->members, e)) return;
  SET_add(&g->members, e);
  if (isDead(e))
    g->dead++;
  else
    g->live++;
}

void remove(EntityRec* group, EntityRec* e) {
  GroupData* g = groupOf(group);
  if (!e) return;
  // Cleared before the membership test, so the entity is forgotten as last dead even if the set no
  // longer holds it.
  if (g->lastDead == e) g->lastDead = nullptr;
  if (!SET_contains(&g->members, e)) return;
  SET_remove(&g->members, e);
  if (isDead(e))
    g->dead--;
  else
    g->live--;
}

int luaNumItems(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  lua_pushnumber(L, SET_count(&groupOf(e)->members));
  return 1;
}

int luaGetItems(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  GroupData* g = groupOf(e);
  lua_newtable(L);
  int32_t key = 0;
  // The key rises for skipped members too, so the table starts at 0 and can have gaps: with the
  // second of three members unnamed, the keys are 0 and 2.
  for (SetNode* n = SET_next(&g->members, nullptr); n; n = SET_next(&g->members, n), ++key) {
    EntityRec* member = static_cast<EntityRec*>(SET_nodeValue(n));
    if (!member || !member->name[0]) continue;
    lua_pushnumber(L, key);
    lua_pushstring(L, member->name);
    lua_settable(L, -3);
  }
  return 1;
}

int luaAddItem(lua_State* L) {
  EntityRec* group = nullptr;
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "EE", &group, &e);
  add(group, e);
  return 0;
}

int luaRemoveItem(lua_State* L) {
  EntityRec* group = nullptr;
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "EE", &group, &e);
  remove(group, e);
  return 0;
}

const ScriptLibEntry kMethods[] = {
    {"numItems", luaNumItems}, {"getItems", luaGetItems}, {"addItem", luaAddItem}, {"removeItem", luaRemoveItem}};

EntityRec* argEntity(const SeArg* args, int32_t count, int32_t i) {
  return count > i ? static_cast<EntityRec*>(args[i].v.p) : nullptr;
}

void cmdWaitLessThan(const SeArg* args, int32_t count) {
  EntityRec* group = argEntity(args, count, 0);
  if (!group || count < 2) return;
  GroupData* g = groupOf(group);
  // An empty group ends the wait at once, whatever the limit.
  if (SET_count(&g->members) == 0) return;
  // Counted afresh from the members' flags rather than taken from live. With a limit of 3, three
  // alive repeat the command and two let the script go on.
  int32_t alive = 0;
  for (SetNode* n = SET_next(&g->members, nullptr); n; n = SET_next(&g->members, n))
    if (EntityRec* m = static_cast<EntityRec*>(SET_nodeValue(n)); m && !isDead(m)) ++alive;
  if (alive < args[1].v.i) {
    if (SeProcess* p = SE_getProcess(SE_getCurrentProcess())) p->timer = 0.0f;
    return;
  }
  SE_setResult(SE_RESULT_REPEAT);
}

void cmdMoveEntityToLastDead(const SeArg* args, int32_t count) {
  EntityRec* group = argEntity(args, count, 0);
  EntityRec* e = argEntity(args, count, 1);
  if (!group || !e) return;
  EntityRec* last = groupOf(group)->lastDead;
  HX_MODEL* model = last && last->cls && last->cls->physicalIndex == kGameList ? GAME_ext(last)->model : nullptr;
  if (!model) return;
  // A copy, taken before anything is written, so the entity moved may even be the last dead
  // itself.
  const MTX placement = MODEL_getRootLink(model)->local;
  // An entity without a class gets -1, which matches neither list and ends in the abort below.
  const int32_t list = e->cls ? e->cls->physicalIndex : -1;
  if (list == kGameList) {
    if (HX_MODEL* m = GAME_ext(e)->model) {
      MODEL_getRootLink(m)->local = placement;
      GAMENT_reset(e);
    }
  } else if (list == kHelperList) {
    HX_MTXLINK* link = &HELPER_base(e)->link;
    link->local = placement;
    HX_mtxLinkUpdate(link);
  } else {
    DEBUG_ABORT("Unknown entity type!\n");
  }
}

const SeCommandDef kCommands[] = {
    {"waitLessThan", "EI", cmdWaitLessThan, 0},
    {"moveEntityToLastDead", "EE", cmdMoveEntityToLastDead, 0},
};

}  // namespace

// The flag is set only once the class exists, so a failed registration is tried again on the next
// call. The commands lie outside the guard and are added on each call.
void HELPER_registerGroups() {
  if (!g_groupsRegistered) {
    EntityClassDef* cls = ENTITY_findClass("Group");
    if (!cls) cls = ENTITY_registerClass("Group", "HelperClass");
    if (cls) {
      g_groupsRegistered = true;
      cls->init = groupInit;
      cls->free = groupFree;
      cls->dormant = removeHandlers;
      cls->activate = addHandlers;
      ENTITY_addMethods(cls, kMethods, static_cast<int>(sizeof kMethods / sizeof kMethods[0]));
    }
  }
  SE_addCommands("group.", static_cast<int32_t>(sizeof kCommands / sizeof kCommands[0]), kCommands);
}

void HELPER_clearGroups() { g_groupsRegistered = false; }

void HELPER_groupAdd(EntityRec* group, EntityRec* entity) {
  if (group) add(group, entity);
}

// What fn returns is ignored, so it cannot end the walk early.
void HELPER_groupForEach(EntityRec* group, int (*fn)(EntityRec* member, void* user), void* user) {
  if (!group || !fn) return;
  GroupData* g = groupOf(group);
  for (SetNode* n = SET_next(&g->members, nullptr); n;) {
    // The call may take the member out of the set.
    SetNode* next = SET_next(&g->members, n);
    if (EntityRec* m = static_cast<EntityRec*>(SET_nodeValue(n))) fn(m, user);
    n = next;
  }
}

// The handlers stay in place, so the emptied group goes on counting for members added later.
void HELPER_groupReset(EntityRec* group) {
  if (!group) return;
  GroupData* g = groupOf(group);
  SET_destroy(&g->members);
  SET_init(&g->members);
  g->live = g->dead = 0;
  g->lastDead = nullptr;
}

int HELPER_groupHas(EntityRec* group, EntityRec* entity) {
  return group && entity && SET_contains(&groupOf(group)->members, entity) ? 1 : 0;
}

int32_t HELPER_groupLive(EntityRec* group) { return group ? groupOf(group)->live : 0; }
int32_t HELPER_groupDead(EntityRec* group) { return group ? groupOf(group)->dead : 0; }
EntityRec* HELPER_groupLastDead(EntityRec* group) { return group ? groupOf(group)->lastDead : nullptr; }
