/*
 * Runs waves of enemies: each manager entity holds a set of spawn points and takes its orders from
 * a spawn list, read from a list file or a Lua source, or from a scripted event. Once a frame
 * SPM_frameUpdate steps the lists of the live, awake and active managers, while events reach the
 * same step functions through the spm. commands. A spawn by class or by point name is set up once
 * by SPM_startSpawnCommand and then stepped until it answers non-zero; its timer, remaining
 * spawns, cursor and last point stay in the manager between frames. SPM_init has to come before
 * managers are created, since only then do they enter the set the frame update walks.
 */
#include "level/spawn/manager.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "enemies/core/tuning.h"
#include "game/main/gameentity.h"
#include "level/entities/kinds.h"
#include "level/helpers/helper.h"
#include "level/rules/pickups.h"
#include "level/spawn/spmlist.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/se/command.h"
#include "script/se/event.h"
#include "shell/file/file.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"

namespace {

// Also the limit SPM_restart goes back to, whatever a list or script had set before.
constexpr int32_t kDefaultGroupLimit = 5;
// In seconds and positive here; the managers keep it negated, to be compared with a timer that
// runs on below 0.
constexpr float kDefaultCullTimeOut = 10.0f;
// Reshuffles that look for a first point other than the last one.
constexpr int32_t kShuffleTries = 32;
// How long a spawn command waits, with its manager's points unchanged, for a
// point that can make its spawns before it concludes none can (a class or a
// point name spelt otherwise). Points a script adds after the command
// started (its level or location script, a line of the list) come within it;
// each point added starts it again, so it ends once the points stop coming.
constexpr float kNoPointGrace = 1.0f;

// The helper base, the manager's data and the entity share one record of fixed size, so a field
// added to SpawnManagerData that no longer fits stops the build here.
static_assert(sizeof(HelperBase) + sizeof(SpawnManagerData) + sizeof(EntityRec) <= GAME_ENTITY_RECORD_SIZE);

// State shared by all managers. SPM_shutdown clears started but leaves classesRegistered, so a
// later SPM_init does not register the classes again; started also tells whether the managers set
// may be touched.
struct SpawnerState {
  bool classesRegistered;
  bool started;
  PointerSet managers;
  // Lists replaced while their manager ran them, freed after the run.
  std::vector<SpmList*> retired;
};
SpawnerState g_spawner;

// To be called only when no list is being run, because a retired list may still be in use by the
// run that replaced it.
void freeRetired() {
  for (SpmList* list : g_spawner.retired) SPM_freeList(list);
  g_spawner.retired.clear();
}

SpawnManagerData* dataOf(EntityRec* e) { return SPM_manager(e); }

EntityRec* groupOf(SpawnManagerData* m) { return ENEMY_refGet(&m->group); }
int32_t groupLive(SpawnManagerData* m) { return HELPER_groupLive(groupOf(m)); }
// A manager without a group is never full, so its group limit has no effect. With a limit of 5,
// the fifth live member makes the group full.
bool groupFull(SpawnManagerData* m) {
  EntityRec* group = groupOf(m);
  return group && HELPER_groupLive(group) >= m->drive.groupLimit;
}

EntityRec* pointAt(SetNode* node) { return node ? static_cast<EntityRec*>(SET_nodeValue(node)) : nullptr; }
EntityRec* lastPointOf(SpawnManagerData* m) { return ENEMY_refGet(&m->lastPoint); }

void remember(SpawnManagerData* m, EntityRec* enemy, EntityRec* point) {
  ENEMY_refSet(&m->lastSpawned, enemy);
  ENEMY_refSet(&m->lastPoint, point);
}

// The comparison is exact in case, and a point that has no type to create matches no class.
bool hasClass(EntityRec* point, const char* className) {
  SpawnPointData* p = SPM_point(point);
  return p && p->createType && std::strcmp(p->createType->name, className) == 0;
}

// Shuffles before taking the first node, so each pass over the points has a new order. The cursor
// is null afterwards only when the manager has no points.
void rewind(SpawnManagerData* m) {
  SET_shuffle(&m->points);
  m->cursor = SET_next(&m->points, nullptr);
}

// --- Command source ----------------------------------------------------------------

void dropList(SpawnManagerData* m) {
  // The manager owns its list. Whichever way the list goes, the manager's pointer is null
  // afterwards, which is also what ends the loop in runManager if nothing replaced it.
  if (!m->list) return;
  if (m->running) {
    // The list is still being run: it goes after the run.
    m->list->finished = 1;
    g_spawner.retired.push_back(m->list);
  } else {
    SPM_freeList(m->list);
  }
  m->list = nullptr;
}

// The name is the manager's own copy, and the event is unloaded by that name, so the unloading has
// to come before the free.
void dropEvent(SpawnManagerData* m) {
  if (!m->eventName) return;
  SE_unloadEvent(m->eventName);
  std::free(m->eventName);
  m->eventName = nullptr;
}

// Matches the case exactly; the length test keeps the pointer from starting before a path shorter
// than the extension.
bool endsWith(const char* path, const char* extension) {
  const size_t n = std::strlen(path), k = std::strlen(extension);
  return n >= k && std::strcmp(path + n - k, extension) == 0;
}

// Runs the Lua file first, then reads the list from the manager's own object, two "script" fields
// down. A file that fails to run gives no list.
SpmList* listFromLuaSource(EntityRec* manager, const char* path) {
  if (SCRIPT_runDataFile("spawn list", path) != 0) return nullptr;
  lua_State* L = SCRIPT_lock();
  SpmList* list = nullptr;
  if (L) {
    // Restoring this height drops the object and both fields at once, whatever SPM_listFromScript
    // left on the stack.
    const int top = lua_gettop(L);
    entity_pushObject(L, manager);
    script_pushField(L, -1, "script");
    script_pushField(L, -1, "script");
    list = SPM_listFromScript(L, -1);
    lua_settop(L, top);
  }
  SCRIPT_unlock();
  return list;
}

// --- Class callbacks --------------------------------------------------------------

void managerInit(EntityRec* e) {
  // The kind has to be set before dataOf is called, since SPM_manager answers null for a helper of
  // another kind.
  HELPER_base(e)->kind = HELPER_KIND_SPAWN_MANAGER;
  SpawnManagerData* m = dataOf(e);
  *m = SpawnManagerData();
  m->drive.level = 1;
  m->drive.difficulty = -1;
  m->drive.groupLimit = kDefaultGroupLimit;
  m->groupScale = 1.0f;
  m->cullTimeOut = -kDefaultCullTimeOut;
  // A negative process means that no event has been started; SPM_setActive starts one only in that
  // state.
  m->eventProcess = -1;
  // Makes the next scripted-event spawn command read its arguments; cmdSpawnForm clears it and
  // sets it again.
  m->firstCall = 1;
  SET_init(&m->points);
  // A manager made while the spawner is not started stays out of the set, so the frame update does
  // not run it.
  if (g_spawner.started) SET_add(&g_spawner.managers, e);
}

void managerFree(EntityRec* e) {
  SpawnManagerData* m = dataOf(e);
  if (!m) return;
  // The list and the event go first, while the manager's data is still whole. The cursor is a node
  // of the points set, so it is cleared once that set is destroyed.
  dropList(m);
  dropEvent(m);
  if (g_spawner.started) SET_remove(&g_spawner.managers, e);
  SET_destroy(&m->points);
  m->cursor = nullptr;
}

// --- Methods ------------------------------------------------------------------------

SpawnManagerData* selfData(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  return dataOf(e);
}

template <typename T>
SpawnManagerData* valueArg(lua_State* L, const char* format, T* value, EntityRec** self = nullptr) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, format, &e, value);
  if (self) *self = e;
  return dataOf(e);
}

// Gives a script two results, the current value and the preset it can be compared with.
int pushPair(lua_State* L, double value, double preset) { return SCRIPT_pushResults(L, "FF", value, preset); }

// A list a script names of no kind a manager runs (its extension spelt
// otherwise) is named with the script's line: the manager has no list and
// spawns nothing. (A list or script file that is not there is named by its
// loader.)
int luaSetScriptFile(lua_State* L) {
  EntityRec* e = nullptr;
  const char* path = nullptr;
  if (!valueArg(L, "Es", &path, &e)) return 0;
  // An empty path is not reported, as it is the way to take a manager's list or event away. A path
  // with another ending still goes on to SPM_setScriptFile, which drops the old source and loads
  // nothing.
  if (path && path[0] && !endsWith(path, ".spm") && !endsWith(path, ".lua") && !endsWith(path, ".se")) {
    char name[FILE_PATH_SIZE];
    FILE_userPath(path, name, sizeof name);
    SCRIPT_reportOnceAtCaller(L, path, "spawn list",
                              "setScriptFile: \"%s\" does not end in .spm (a spawn list), .lua (a script) or .se (a "
                              "scripted event); \"%s\" has no list and spawns nothing",
                              name, ENTITY_getName(e));
  }
  SPM_setScriptFile(e, path);
  return 0;
}

int luaManagerActivate(lua_State* L) {
  const char* name = nullptr;
  valueArg(L, "Es", &name);
  // Only the flag is set here, so a manager with a list starts running at the next frame update;
  // starting a scripted event is done in SPM_setActive.
  if (SpawnManagerData* other = name ? dataOf(ENTITY_findGlobal(name)) : nullptr)
    other->active = 1;
  else if (name)
    SCRIPT_reportOnceAtCaller(L, name, "spawn manager",
                              "ManagerActivate: there is no spawn manager \"%s\"; nothing is switched on", name);
  return 0;
}

int luaRestartScript(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t reset = 0;
  if (valueArg(L, "Ei", &reset, &e)) SPM_restart(e, reset);
  return 0;
}

int luaSetActive(lua_State* L) {
  EntityRec* e = nullptr;
  float on = 0.0f;
  if (valueArg(L, "EF", &on, &e)) SPM_setActive(e, script_toInt(on));
  return 0;
}
int luaGetActive(lua_State* L) { return SCRIPT_pushResults(L, "B", selfData(L)->active ? 1 : 0); }

// A group limit below 1 lets no enemy come, so the wave never clears: it is
// named and the manager keeps its limit, as a spawn list's line does.
int luaGroupLimit(lua_State* L) {
  int32_t v = 0;
  SpawnManagerData* m = valueArg(L, "EI", &v);
  if (!m) return 0;
  if (v < 1) {
    SCRIPT_reportOnceAtCaller(L, "GroupLimit", "spawn manager",
                              "GroupLimit(%d) lets no enemy come (the least is 1); the manager keeps its limit %d",
                              static_cast<int>(v), static_cast<int>(m->drive.groupLimit));
    return 0;
  }
  // Only the limit for later spawns changes: a group already above it keeps its members, and
  // spawning waits until enough of them are gone.
  m->drive.groupLimit = v;
  return 0;
}
int luaGetGroupLimit(lua_State* L) { return pushPair(L, selfData(L)->drive.groupLimit, kDefaultGroupLimit); }

int luaGroupScale(lua_State* L) {
  float v = 0.0f;
  if (SpawnManagerData* m = valueArg(L, "EF", &v)) m->groupScale = v;
  return 0;
}
int luaGetGroupScale(lua_State* L) { return pushPair(L, selfData(L)->groupScale, 1); }

int luaGroupLevel(lua_State* L) {
  int32_t v = 0;
  if (SpawnManagerData* m = valueArg(L, "EI", &v)) m->drive.level = v;
  return 0;
}
int luaGetLevel(lua_State* L) { return pushPair(L, selfData(L)->drive.level, 1); }

int luaSetDifficulty(lua_State* L) {
  const char* name = nullptr;
  if (SpawnManagerData* m = valueArg(L, "Es", &name); m && name) m->drive.difficulty = SPM_difficultyByName(name);
  return 0;
}
int luaGetDifficulty(lua_State* L) {
  return SCRIPT_pushResults(L, "SS", SPM_difficultyName(selfData(L)->drive.difficulty), "");
}

int luaCullTimeOut(lua_State* L) {
  float v = 0.0f;
  // Kept negated: 10 seconds become -10, the value the spawn timer falls to once the spawn is 10
  // seconds overdue.
  if (SpawnManagerData* m = valueArg(L, "EF", &v)) m->cullTimeOut = -v;
  return 0;
}
int luaGetTimeOut(lua_State* L) { return pushPair(L, -selfData(L)->cullTimeOut, -kDefaultCullTimeOut); }

int luaSetDontOverride(lua_State* L) {
  int32_t v = 0;
  if (SpawnManagerData* m = valueArg(L, "Ei", &v)) m->dontOverride = v;
  return 0;
}
int luaGetDontOverride(lua_State* L) {
  lua_pushnumber(L, -selfData(L)->dontOverride);
  return 1;
}

int luaAddItem(lua_State* L) {
  EntityRec* e = nullptr;
  EntityRec* item = nullptr;
  SCRIPT_getArgs(L, "EE", &e, &item);
  SpawnManagerData* m = dataOf(e);
  // A point is held once at most. A second copy would count as two points of its class in
  // SPM_spawnByClassStep, and after its first spawn both copies would be passed over as the last
  // point used.
  if (m && item && !SET_contains(&m->points, item)) SET_add(&m->points, item);
  return 0;
}

int luaRemoveItem(lua_State* L) {
  EntityRec* e = nullptr;
  EntityRec* item = nullptr;
  SCRIPT_getArgs(L, "EE", &e, &item);
  SpawnManagerData* m = dataOf(e);
  if (!m || !item || !SET_contains(&m->points, item)) return 0;
  // The cursor would otherwise be left on a node that is about to be removed. With a null cursor
  // the next class or spawn-all step shuffles and starts a new pass.
  if (pointAt(m->cursor) == item) m->cursor = nullptr;
  SET_remove(&m->points, item);
  return 0;
}

int luaGetItems(lua_State* L) {
  SpawnManagerData* m = selfData(L);
  lua_newtable(L);
  int32_t key = 0;
  // Keys start at 0 and count each node, so a point without a name leaves a gap: with the second
  // of three unnamed, the table has the keys 0 and 2.
  for (SetNode* n = SET_next(&m->points, nullptr); n; n = SET_next(&m->points, n), ++key) {
    EntityRec* point = pointAt(n);
    if (!point || !point->name[0]) continue;
    lua_pushnumber(L, key);
    lua_pushstring(L, point->name);
    lua_settable(L, -3);
  }
  return 1;
}

const ScriptLibEntry kMethods[] = {
    {"setScriptFile", luaSetScriptFile},
    {"ManagerActivate", luaManagerActivate},
    {"RestartScript", luaRestartScript},
    {"setActive", luaSetActive},
    {"getActive", luaGetActive},
    {"GroupLimit", luaGroupLimit},
    {"getGroupLimit", luaGetGroupLimit},
    {"GroupScale", luaGroupScale},
    {"getGroupScale", luaGetGroupScale},
    {"GroupLevel", luaGroupLevel},
    {"getLevel", luaGetLevel},
    {"setDifficulty", luaSetDifficulty},
    {"getDifficulty", luaGetDifficulty},
    {"CullTimeOut", luaCullTimeOut},
    {"getTimeOut", luaGetTimeOut},
    {"setDontOverride", luaSetDontOverride},
    {"getDontOverride", luaGetDontOverride},
    {"addItem", luaAddItem},
    {"removeItem", luaRemoveItem},
    {"getItems", luaGetItems},
};

// --- Shared by the list rows and the spm. commands -----------------------------------

void setLastSpawnedVar(EntityRec* manager, const char* name, float value) {
  EntityRec* enemy = SPM_lastSpawned(manager);
  if (!enemy || !name) return;
  const int32_t truncated = script_toInt(value);
  // The value is handed over as a float and as integers together, so the callee can take the form
  // that suits the variable.
  const EnemyVarValue v = {value, truncated, truncated};
  ENEMY_setVarByName(enemy, name, &v);
}

// False when the two names resolve to no pickup (the caller names the line).
bool pickupNamed(const char* typeName, const char* itemName) {
  return PUP_parseTypeAndObject(typeName, itemName, nullptr, nullptr) != 0;
}

// The first pickup given to an enemy stays: a later line for the same enemy changes nothing. A
// pair of names that does not parse leaves the enemy as it was.
void giveLastSpawnedPickup(EntityRec* manager, const char* typeName, const char* itemName) {
  EntityRec* enemy = SPM_lastSpawned(manager);
  EnemyDataBlock* data = enemy ? ENEMY_data(enemy) : nullptr;
  if (!data || data->carriesPickup || !typeName || !itemName) return;
  int32_t type = 0, item = 0;
  if (!PUP_parseTypeAndObject(typeName, itemName, &type, &item)) return;
  data->carriesPickup = 1;
  data->pickupType = type;
  data->pickupItem = item;
}

// --- List rows ------------------------------------------------------------------------

const char* textOf(const SpmArg& a) { return a.type == SPM_ARG_STRING && a.s ? a.s : ""; }

int rowNop(EntityRec*, const SpmArg*, const SpmList*) { return 1; }

// A row answers non-zero when it is done. Run-on also lets runManager take the next entry in the
// same frame, so a setvar after a spawn reaches the new enemy without a frame between them.
int runOnWhenDone(EntityRec* manager, int32_t done) {
  if (done) dataOf(manager)->runOn = 1;
  return done;
}

int rowSpawn(EntityRec* manager, const SpmArg* a, const SpmList* list) {
  // The first call for a line only loads the count, delay and interval; the spawning step starts
  // with the next call. Starting again on later calls would reset the timer, and no delay would
  // ever run out.
  if (list->waitCount == 0) {
    SPM_startSpawnCommand(manager, a[1].i, a[2].f, a[3].f);
    return 0;
  }
  return runOnWhenDone(manager, SPM_spawnByClassStep(manager, textOf(a[0])));
}

int rowSpawnAll(EntityRec* manager, const SpmArg*, const SpmList*) {
  // Needs no setup call, because each point brings its own count, delay and interval.
  return runOnWhenDone(manager, SPM_spawnAllStep(manager));
}

int rowSpawnFromPoint(EntityRec* manager, const SpmArg* a, const SpmList* list) {
  if (list->waitCount == 0) {
    SPM_startSpawnCommand(manager, a[1].i, a[2].f, a[3].f);
    return 0;
  }
  return runOnWhenDone(manager, SPM_spawnFromPointStep(manager, textOf(a[0])));
}

int rowWait(EntityRec* manager, const SpmArg* a, const SpmList* list) {
  SpawnManagerData* m = dataOf(manager);
  // The manager's spawn timer is borrowed for the wait, which works because a list runs one line
  // at a time and a spawn line sets the timer anew. The step is taken off in the first call too: a
  // wait of 1.0 at steps of 0.25 ends on the fourth call.
  if (list->waitCount == 0) m->drive.timer = a[0].f;
  m->drive.timer -= g_clockTiming.step;
  return m->drive.timer <= 0.0f;
}

int rowWaitGroupDead(EntityRec* manager, const SpmArg*, const SpmList*) {
  SpawnManagerData* m = dataOf(manager);
  // Passes without a group, and also when the group has no live member yet, so the line has to
  // come after the spawns it is meant to wait for.
  return !groupOf(m) || groupLive(m) == 0;
}
int rowWaitGroupLessThan(EntityRec* manager, const SpmArg* a, const SpmList*) {
  SpawnManagerData* m = dataOf(manager);
  // The comparison is strict: a count of 3 lets the list go on once 2 are alive.
  return !groupOf(m) || groupLive(m) < a[0].i;
}
// Whether the manager's group has all it will get from the spawners: every
// other manager of the group has ended its commands (one still running may
// spawn, one not yet switched on may be switched on).
bool groupHasAll(EntityRec* manager, SpawnManagerData* m) {
  EntityRec* group = groupOf(m);
  // The asking manager is passed over, since its own list stands at the wait and so is unfinished.
  // A manager without a list or event counts as finished and does not keep the answer from being
  // true.
  for (SetNode* n = SET_next(&g_spawner.managers, nullptr); n; n = SET_next(&g_spawner.managers, n)) {
    EntityRec* other = static_cast<EntityRec*>(SET_nodeValue(n));
    SpawnManagerData* o = other != manager ? dataOf(other) : nullptr;
    if (o && groupOf(o) == group && !SPM_isScriptFinished(other)) return false;
  }
  return true;
}

// A wait for more than the group will ever hold waits as before, and is
// named once for its line when that is so.
int rowWaitGroupMoreThan(EntityRec* manager, const SpmArg* a, const SpmList* list) {
  SpawnManagerData* m = dataOf(manager);
  // Strict as well: a count of 3 passes at 4 live members, and a manager without a group does not
  // wait at all.
  if (!groupOf(m) || groupLive(m) > a[0].i) return 1;
  SpmEntry* entry = list->cursor >= 0 && list->cursor < list->count ? &list->entries[list->cursor] : nullptr;
  if (entry && !entry->named && groupHasAll(manager, m)) {
    // The flag belongs to the entry, so two such lines in one list are each named, though each is
    // evaluated again in every frame it waits.
    entry->named = 1;
    SPM_reportAtEntry(list,
                      "waitgroupmorethan %d: the group \"%s\" holds %d, and no spawn manager of it has commands "
                      "left to run; the wait cannot be met, and the list waits on",
                      static_cast<int>(a[0].i), groupOf(m)->name, static_cast<int>(groupLive(m)));
  }
  return 0;
}

int rowGroupLimit(EntityRec* manager, const SpmArg* a, const SpmList*) {
  dataOf(manager)->drive.groupLimit = a[0].i;
  return 1;
}
int rowGroupScale(EntityRec* manager, const SpmArg* a, const SpmList*) {
  dataOf(manager)->groupScale = a[0].f;
  return 1;
}
int rowGroupLevel(EntityRec* manager, const SpmArg* a, const SpmList*) {
  dataOf(manager)->drive.level = a[0].i;
  return 1;
}
int rowGroupDiff(EntityRec* manager, const SpmArg* a, const SpmList*) {
  // A missing argument is not a string, so the line then leaves the difficulty alone.
  if (a[0].type == SPM_ARG_STRING) dataOf(manager)->drive.difficulty = SPM_difficultyByName(a[0].s);
  return 1;
}
int rowCullTimeOut(EntityRec* manager, const SpmArg* a, const SpmList*) {
  dataOf(manager)->cullTimeOut = -a[0].f;
  return 1;
}
int rowSetVar(EntityRec* manager, const SpmArg* a, const SpmList*) {
  if (a[0].type == SPM_ARG_STRING) setLastSpawnedVar(manager, a[0].s, a[1].f);
  return runOnWhenDone(manager, 1);
}
int rowPickup(EntityRec* manager, const SpmArg* a, const SpmList* list) {
  // A wrong pair is reported even when no enemy is there to carry it. The line ends either way,
  // but without run-on, so the next line waits for the next frame.
  if (!pickupNamed(textOf(a[0]), textOf(a[1])))
    SPM_reportAtEntry(list, "\"%s\" \"%s\" names no pickup (Pup#<type> and <type>#<object>); the enemy carries none",
                      textOf(a[0]), textOf(a[1]));
  giveLastSpawnedPickup(manager, textOf(a[0]), textOf(a[1]));
  return 1;
}
int rowSetActive(EntityRec* manager, const SpmArg* a, const SpmList*) {
  SPM_setActive(manager, a[0].i);
  return 1;
}
int rowRestart(EntityRec* manager, const SpmArg* a, const SpmList*) {
  SPM_restart(manager, a[0].i);
  // SPM_restart has just reset the list; answering done would move it on from the entry the reset
  // chose.
  return 0;
}

constexpr uint8_t N = SPM_ARG_NONE, I = SPM_ARG_INT, F = SPM_ARG_FLOAT, S = SPM_ARG_STRING;
constexpr uint8_t A = SPM_RANGE_ANY, C = SPM_RANGE_COUNT, T = SPM_RANGE_TIME, B = SPM_RANGE_BELOW,
                  L = SPM_RANGE_LIMIT;
// The last column: how many first arguments a line must give. A spawn's
// count and times read 0 when missing (0 spawns one), a difficulty left out
// leaves it, a restart without its switch keeps the group, and a
// manageractivate line reads nothing: those are not needed.
const SpmCommand kRows[] = {
    {"nop", rowNop, {N, N, N, N}, {A, A, A, A}, 0},
    {"//", rowNop, {N, N, N, N}, {A, A, A, A}, 0},
    {"--", rowNop, {N, N, N, N}, {A, A, A, A}, 0},
    {"spawn", rowSpawn, {S, I, F, F}, {A, C, T, T}, 1},
    {"spawnall", rowSpawnAll, {N, N, N, N}, {A, A, A, A}, 0},
    {"spawnfrompoint", rowSpawnFromPoint, {S, I, F, F}, {A, C, T, T}, 1},
    {"wait", rowWait, {F, N, N, N}, {T, A, A, A}, 1},
    {"waitgroupdead", rowWaitGroupDead, {N, N, N, N}, {A, A, A, A}, 0},
    {"waitgrouplessthan", rowWaitGroupLessThan, {I, N, N, N}, {B, A, A, A}, 1},
    {"waitgroupmorethan", rowWaitGroupMoreThan, {I, N, N, N}, {A, A, A, A}, 1},
    {"grouplimit", rowGroupLimit, {I, N, N, N}, {L, A, A, A}, 1},
    {"groupscale", rowGroupScale, {F, N, N, N}, {A, A, A, A}, 1},
    {"grouplevel", rowGroupLevel, {I, N, N, N}, {A, A, A, A}, 1},
    {"groupdiff", rowGroupDiff, {S, N, N, N}, {A, A, A, A}, 0},
    {"culltimeOut", rowCullTimeOut, {F, N, N, N}, {A, A, A, A}, 1},
    {"@LastSpawned:setEditableVar", rowSetVar, {S, F, F, F}, {A, A, A, A}, 2},
    {"setvar", rowSetVar, {S, F, F, F}, {A, A, A, A}, 2},
    {"pickup", rowPickup, {S, S, N, N}, {A, A, A, A}, 2},
    {"setactive", rowSetActive, {I, N, N, N}, {A, A, A, A}, 1},
    {"manageractivate", rowNop, {F, N, N, N}, {A, A, A, A}, 0},
    {"restartscript", rowRestart, {I, N, N, N}, {A, A, A, A}, 0},
    {"restart", rowRestart, {I, N, N, N}, {A, A, A, A}, 0},
};
static_assert(sizeof kRows / sizeof kRows[0] == 22);

// --- spm. commands --------------------------------------------------------------------

EntityRec* managerArg(const SeArg* args, int32_t count) {
  // The null for a missing argument goes through dataOf, which gives no data for it, and the
  // commands then do nothing.
  return count > 0 ? static_cast<EntityRec*>(args[0].v.p) : nullptr;
}

// A number argument of a type-loose command (F as a double).
float looseNumber(const SeArg& a) {
  // The letter decides which member of the value was written, so reading another one would give a
  // meaningless number. A letter that is not a number gives 0.
  if (a.letter == 'I') return static_cast<float>(a.v.i);
  if (a.letter == 'F') return static_cast<float>(a.v.d);
  return 0.0f;
}

// REPEAT keeps the event at this command, which is then called again; the wait and spawn commands
// last over several frames this way, without a wait count like that of a list.
void repeatUnless(int32_t done) { SE_setResult(done ? SE_RESULT_NEXT : SE_RESULT_REPEAT); }

void cmdSpawnAll(const SeArg* args, int32_t count) {
  EntityRec* manager = managerArg(args, count);
  if (dataOf(manager)) repeatUnless(SPM_spawnAllStep(manager));
}

// The scripted-event spawn forms: the optional arguments are read on the
// first call only (an I third argument is the count, then delay and
// interval, the interval equal to the delay when missing).
template <int32_t (*Step)(EntityRec*, const char*)>
void cmdSpawnForm(const SeArg* args, int32_t count) {
  EntityRec* manager = managerArg(args, count);
  SpawnManagerData* m = dataOf(manager);
  if (!m || count < 2) return;
  if (m->firstCall) {
    m->firstCall = 0;
    int32_t at = 2, spawns = 1;
    // An integer in third place moves the delay and interval one place on. With 3, 2.0 the command
    // makes 3 spawns, the first after 2 seconds and then every 2; with 2.0, 0.5 it makes 1 spawn
    // after 2 seconds, with an interval of 0.5.
    if (count > at && args[at].letter == 'I') spawns = args[at++].v.i;
    const float delay = count > at ? looseNumber(args[at]) : 0.0f;
    const float interval = count > at + 1 ? looseNumber(args[at + 1]) : delay;
    SPM_startSpawnCommand(manager, spawns, delay, interval);
  }
  // Unlike the list rows, the step already runs in the call that set the command up, so the delay
  // loses one frame's step at once.
  const int32_t done = Step(manager, args[1].v.s ? args[1].v.s : "");
  // The flag lies in the manager and not in the command, so it has to be set again at the end or
  // the next spawn command would run on this one's spent values.
  if (done) m->firstCall = 1;
  repeatUnless(done);
}

void cmdWaitGroupDead(const SeArg* args, int32_t count) {
  if (SpawnManagerData* m = dataOf(managerArg(args, count))) repeatUnless(groupLive(m) == 0);
}
// No group's live count goes below 0: a wait for a count below 0 or 0
// itself would hold the event for ever, so it is named and ends at once.
void cmdWaitGroupLessThan(const SeArg* args, int32_t count) {
  SpawnManagerData* m = dataOf(managerArg(args, count));
  if (!m || count < 2) return;
  if (args[1].v.i < 1) {
    SE_reportAtCommand("spm.waitgrouplessthan: the count %d is one no group goes below (the least is 1); the wait ends "
                       "at once",
                       static_cast<int>(args[1].v.i));
    return;
  }
  // The same strict comparison as in the list row, so a count of 1 waits for the group to be
  // empty.
  repeatUnless(groupLive(m) < args[1].v.i);
}
void cmdWaitGroupMoreThan(const SeArg* args, int32_t count) {
  if (SpawnManagerData* m = dataOf(managerArg(args, count)); m && count > 1) repeatUnless(args[1].v.i < groupLive(m));
}
void cmdGroupLimit(const SeArg* args, int32_t count) {
  SpawnManagerData* m = dataOf(managerArg(args, count));
  if (!m || count < 2) return;
  if (args[1].v.i < 1) {
    SE_reportAtCommand("spm.grouplimit: the group limit %d lets no enemy come (the least is 1); the line does nothing",
                       static_cast<int>(args[1].v.i));
    return;
  }
  m->drive.groupLimit = args[1].v.i;
}
void cmdGroupScale(const SeArg* args, int32_t count) {
  if (SpawnManagerData* m = dataOf(managerArg(args, count)); m && count > 1) m->groupScale = args[1].v.f;
}
void cmdGroupLevel(const SeArg* args, int32_t count) {
  if (SpawnManagerData* m = dataOf(managerArg(args, count)); m && count > 1) m->drive.level = args[1].v.i;
}
void cmdGroupDiff(const SeArg* args, int32_t count) {
  SpawnManagerData* m = dataOf(managerArg(args, count));
  if (m && count > 1 && args[1].v.s) m->drive.difficulty = SPM_difficultyByName(args[1].v.s);
}
void cmdCullTimeOut(const SeArg* args, int32_t count) {
  if (SpawnManagerData* m = dataOf(managerArg(args, count)); m && count > 1) m->cullTimeOut = -args[1].v.f;
}
void cmdSetVar(const SeArg* args, int32_t count) {
  EntityRec* manager = managerArg(args, count);
  if (dataOf(manager) && count > 1) setLastSpawnedVar(manager, args[1].v.s, count > 2 ? looseNumber(args[2]) : 0.0f);
}
void cmdPickup(const SeArg* args, int32_t count) {
  EntityRec* manager = managerArg(args, count);
  // Both names have to be there: the command needs its manager and two more arguments.
  if (!dataOf(manager) || count <= 2) return;
  if (!pickupNamed(args[1].v.s, args[2].v.s))
    SE_reportAtCommand("\"%s\" \"%s\" names no pickup (Pup#<type> and <type>#<object>); the enemy carries none",
                       args[1].v.s ? args[1].v.s : "", args[2].v.s ? args[2].v.s : "");
  giveLastSpawnedPickup(manager, args[1].v.s, args[2].v.s);
}
void cmdSetScriptFile(const SeArg* args, int32_t count) {
  // An event calls this from outside a script, so the form that takes the script lock is used.
  if (count > 1) SPM_setScriptFileLocked(managerArg(args, count), args[1].v.s);
}
void cmdRestart(const SeArg* args, int32_t count) { SPM_restart(managerArg(args, count), 1); }
void cmdPrespawn(const SeArg* args, int32_t count) { SPM_prespawn(managerArg(args, count)); }

const SeCommandDef kCommands[] = {
    {"spawnall", "E", cmdSpawnAll, 0},
    {"spawn", "ES???", cmdSpawnForm<SPM_spawnByClassStep>, SE_TYPE_LOOSE},
    {"spawnfrompoint", "ES???", cmdSpawnForm<SPM_spawnFromPointStep>, SE_TYPE_LOOSE},
    {"waitgroupdead", "E", cmdWaitGroupDead, 0},
    {"waitgrouplessthan", "EI", cmdWaitGroupLessThan, 0},
    {"waitgroupmorethan", "EI", cmdWaitGroupMoreThan, 0},
    {"grouplimit", "EI", cmdGroupLimit, 0},
    {"groupscale", "EF", cmdGroupScale, 0},
    {"grouplevel", "EI", cmdGroupLevel, 0},
    {"groupdiff", "ES", cmdGroupDiff, 0},
    {"culltimeOut", "EF", cmdCullTimeOut, 0},
    {"setvar", "ES?", cmdSetVar, SE_TYPE_LOOSE},
    {"pickup", "ESS", cmdPickup, 0},
    {"setScriptFile", "ES", cmdSetScriptFile, 0},
    {"restart", "E", cmdRestart, 0},
    {"prespawn", "E", cmdPrespawn, 0},
};

int frameHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  SPM_frameUpdate();
  return 0;
}

// The message's first argument is the manager. Its flag counts only for a manager driven by an
// event, because SPM_isScriptFinished asks a list first.
int finishedHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (SpawnManagerData* m = dataOf(static_cast<EntityRec*>(MSG_argPtr(args, 0)))) m->finished = 1;
  return 0;
}

void registerClasses() {
  EntityClassDef* point = ENTITY_findClass("SpawnPoint");
  EntityClassDef* manager = ENTITY_findClass("SpawnPointManager");
  // A manager class that is already there is taken over and given these callbacks, so running this
  // a second time registers no second class.
  if (!manager) manager = ENTITY_registerClass("SpawnPointManager", "HelperClass");
  if (!manager) return;
  // Stays false while the point class is absent, which makes the next SPM_init try again.
  g_spawner.classesRegistered = point != nullptr;
  manager->typeCode = SPAWN_TYPE_CODE;
  manager->init = managerInit;
  manager->free = managerFree;
  ENTITY_addMethods(manager, kMethods, static_cast<int>(sizeof kMethods / sizeof kMethods[0]));
  KINDS_setClassField("SpawnPointManager", "defInstName", "spm_");
}

void runManager(EntityRec* e, SpawnManagerData* m) {
  if (!m->groupLookedUp) {
    // The lookup is done once, found or not, and at the first run rather than at creation, so a
    // group entity made after its manager is still found. A later change to the field has no
    // effect.
    m->groupLookedUp = 1;
    const char* name = SCRIPT_getStringField(e->script, "group");
    EntityRec* group = name ? ENTITY_findGlobal(name) : nullptr;
    ENEMY_refSet(&m->group, group);
    // A group spelt otherwise in the script that made the manager: named
    // with that script's file (the field is read as the manager first runs).
    if (name && !group) {
      char path[BE_FOLDER_CHARS];
      BE_getLocScriptPath(e->location, path, sizeof path);
      SCRIPT_reportOnceInFile(name, "spawn manager", path[0] ? path : nullptr, 0,
                              "\"%s\" names the group \"%s\", which no entity is; its spawns join no group and its "
                              "waits for the group pass at once",
                              ENTITY_getName(e), name);
    }
  }
  // While this is set, a replaced list is retired instead of freed, because SPM_runList is still
  // working on it. spendForNoPoint also uses it to tell a list's step from an event's.
  m->running = 1;
  // Each entry that ends by setting run-on lets the next one run this frame;
  // a list runs through its entries at most once a frame.
  for (int32_t guard = 0; m->list && guard <= m->list->count; ++guard) {
    // Cleared before each run, so only the entry run in this turn can ask for another. The list
    // pointer is tested again each time because an entry may have dropped or replaced the list.
    m->runOn = 0;
    SPM_runList(e, m->list);
    if (!m->runOn) break;
  }
  m->running = 0;
  // The run has returned, so no list retired during it is in use any more.
  freeRetired();
}

}  // namespace

SpawnManagerData* SPM_manager(EntityRec* manager) {
  // The type code is checked before the helper base is read, and the kind then tells managers from
  // other helpers such as groups and points. Null, or an entity of any other sort, gives null, and
  // the functions here use this as their test for a manager.
  HelperBase* h = manager && manager->cls && manager->cls->typeCode == SPAWN_TYPE_CODE ? HELPER_base(manager) : nullptr;
  return h && h->kind == HELPER_KIND_SPAWN_MANAGER ? HELPER_classData<SpawnManagerData>(manager) : nullptr;
}

EntityRec* SPM_driverGroup(EntityRec* driver) {
  // For a manager this is the group found at its first run, so it is null before then. A point has
  // its group field looked up at every call, and an entity that is not a group is refused.
  if (SpawnManagerData* m = SPM_manager(driver)) return groupOf(m);
  if (!SPM_point(driver)) return nullptr;
  const char* name = SCRIPT_getStringField(driver->script, "group");
  EntityRec* group = name ? ENTITY_findGlobal(name) : nullptr;
  return group && HELPER_base(group) && HELPER_base(group)->kind == HELPER_KIND_GROUP ? group : nullptr;
}

int32_t HELPER_spawnerKind(EntityRec* spawner) {
  // Anything that is neither a point nor a manager gives 0.
  if (SPM_point(spawner)) return HELPER_KIND_SPAWN_POINT;
  if (SPM_manager(spawner)) return HELPER_KIND_SPAWN_MANAGER;
  return 0;
}

EntityRec* SPM_lastSpawned(EntityRec* manager) {
  SpawnManagerData* m = SPM_manager(manager);
  return m ? ENEMY_refGet(&m->lastSpawned) : nullptr;
}

void SPM_startSpawnCommand(EntityRec* manager, int32_t count, float delay, float interval) {
  SpawnManagerData* m = SPM_manager(manager);
  if (!m) return;
  m->drive.timer = delay;
  // A count of 0 means one spawn, which is what a list line without a count asks for; 1 and 0
  // therefore do the same.
  m->drive.remaining = count == 0 ? 1 : count;
  m->drive.repeatInterval = interval;
  m->pointlessFor = 0.0f;
  // No set has -1 points, so the first step that finds no point starts the grace time from the
  // beginning.
  m->pointlessCount = -1;
}

int32_t SPM_spawnAllStep(EntityRec* manager) {
  SpawnManagerData* m = SPM_manager(manager);
  if (!m) return 1;
  // A null cursor here means the first call, or that the point it stood on was taken away. A
  // manager without points is done at once.
  if (!m->cursor) {
    rewind(m);
    m->passCount = 0;
    if (!m->cursor) return 1;
  }
  const bool several = SET_count(&m->points) > 1;
  EntityRec* last = lastPointOf(m);
  for (; m->cursor; m->cursor = SET_next(&m->points, m->cursor)) {
    EntityRec* point = pointAt(m->cursor);
    SpawnPointData* p = SPM_point(point);
    // With several points the last one used is passed over, so two spawns in a row do not come
    // from the same place.
    if (!p || (several && point == last)) continue;
    // The point's own count, delay and interval are lent to the manager for the attempt and the
    // changed timer and count written back below; each point so keeps its own progress from frame
    // to frame.
    m->drive.remaining = p->drive.remaining;
    m->drive.timer = p->drive.timer;
    m->drive.repeatInterval = p->drive.repeatInterval;
    EntityRec* enemy = SPM_trySpawn(point, manager, 1);
    p->drive.timer = m->drive.timer;
    p->drive.remaining = m->drive.remaining;
    if (enemy) {
      remember(m, enemy, point);
      m->passCount++;
      // One spawn a call. The cursor stays on this point, but it is now the last point and the
      // next call passes over it, unless it is the manager's only one.
      return 0;
    }
  }
  // Reached when the pass is over. The command ends only when each point's count is exactly 0; a
  // negative count keeps it going.
  int32_t withSpawns = 0;
  for (SetNode* n = SET_next(&m->points, nullptr); n; n = SET_next(&m->points, n))
    if (SpawnPointData* p = SPM_point(pointAt(n)); p && p->drive.remaining != 0) ++withSpawns;
  if (withSpawns == 0) return 1;
  // A pass that made no spawn keeps its order, so points that are only waiting for their timers
  // are not shuffled every frame.
  if (m->passCount > 0) {
    SET_shuffle(&m->points);
    m->passCount = 0;
  }
  m->cursor = SET_next(&m->points, nullptr);
  // With a single point left, the last-point rule would block it for good. For example, with A at
  // 2 spawns and B at 0, A has just spawned and would be passed over in each pass; forgetting the
  // last point lets it go on.
  if (withSpawns == 1) m->lastPoint = EnemyRef();
  return 0;
}

namespace {

// The step has found a point to spawn from: the wait for one starts afresh
// the next time none is found.
void pointFound(SpawnManagerData* m) {
  m->pointlessFor = 0.0f;
  m->pointlessCount = -1;
}

// A spawn no point of the manager can make (`what` "makes the class" or "is
// named", then `wanted`) could never come: after kNoPointGrace without a
// point added, the step's spawns are spent, as those of an enemy left out
// are, so that its list or event goes on. Named with the list's file and
// line, or the event's (once: a list or event that comes back to the line
// says the same). Answers whether the spawns were spent; until then the
// step waits.
bool spendForNoPoint(EntityRec* manager, SpawnManagerData* m, const char* what, const char* wanted) {
  const int32_t points = SET_count(&m->points);
  // A point added or removed restarts the grace time. With an unchanged set and steps of 0.25, the
  // fourth call reaches 1.0 and gives up.
  if (points != m->pointlessCount) {
    m->pointlessCount = points;
    m->pointlessFor = 0.0f;
  }
  m->pointlessFor += g_clockTiming.step;
  if (m->pointlessFor < kNoPointGrace) return false;
  pointFound(m);
  // Zero remaining is what the step functions report as done, so the command ends without an
  // enemy.
  m->drive.remaining = 0;
  m->drive.timer = 0.0f;
  const char* name = manager->name[0] ? manager->name : "a spawn manager";
  if (m->running && m->list)
    SPM_reportAtEntry(m->list, "no spawn point of \"%s\" %s \"%s\"; its spawns are left out", name, what, wanted);
  else
    SE_reportAtCommand("no spawn point of \"%s\" %s \"%s\"; its spawns are left out", name, what, wanted);
  return true;
}

}  // namespace

int32_t SPM_spawnByClassStep(EntityRec* manager, const char* className) {
  SpawnManagerData* m = SPM_manager(manager);
  if (!m || !className) return 1;
  m->drive.timer -= g_clockTiming.step;
  // While the delay runs, the answer is still taken from the count, so a command with nothing left
  // ends without waiting for the timer.
  if (m->drive.timer > 0.0f) return m->drive.remaining == 0;
  if (groupFull(m)) {
    // Holding the timer at 0 keeps the time spent behind a full group from counting as overdue;
    // the spawn comes due afresh when a place is free.
    m->drive.timer = 0.0f;
    return m->drive.remaining == 0;
  }
  if (!m->cursor) rewind(m);
  // Counting stops at 2, since only none, one and several make a difference. The whole set is
  // searched, not just the part after the cursor, so a pass near its end is not taken for a
  // missing class.
  int32_t ofClass = 0;
  for (SetNode* n = SET_next(&m->points, nullptr); n && ofClass < 2; n = SET_next(&m->points, n))
    if (hasClass(pointAt(n), className)) ++ofClass;
  if (ofClass == 0) return spendForNoPoint(manager, m, "makes the class", className);
  pointFound(m);
  EntityRec* last = lastPointOf(m);
  while (m->cursor) {
    EntityRec* point = pointAt(m->cursor);
    // Moves on before the attempt, so the next call goes on behind this point whether or not it
    // spawned.
    m->cursor = SET_next(&m->points, m->cursor);
    if (!hasClass(point, className) || (ofClass > 1 && point == last)) continue;
    if (EntityRec* enemy = SPM_trySpawn(point, manager, m->dontOverride ? 0 : 1)) {
      remember(m, enemy, point);
      m->passCount++;
      // At most one spawn a call; the rest of the pass is kept in the cursor for later frames.
      break;
    }
  }
  // The pass is over with spawns left. The last point is read again because the loop may just have
  // changed it, and the points are shuffled until another one comes first. With a single point of
  // the class one shuffle is enough, and after 32 tries the order is taken as it is.
  if (m->drive.remaining != 0 && !m->cursor) {
    last = lastPointOf(m);
    for (int32_t tries = 0; tries < kShuffleTries; ++tries) {
      SET_shuffle(&m->points);
      if (ofClass < 2 || pointAt(SET_next(&m->points, nullptr)) != last) break;
    }
    m->passCount = 0;
    m->cursor = SET_next(&m->points, nullptr);
  }
  // Nothing in this step lowers the count except through the spawn call, which works on the
  // manager's drive; spawnall reads its result back from the same place.
  return m->drive.remaining == 0;
}

int32_t SPM_spawnFromPointStep(EntityRec* manager, const char* pointName) {
  SpawnManagerData* m = SPM_manager(manager);
  if (!m || !pointName) return 1;
  m->drive.timer -= g_clockTiming.step;
  // The timer is not held at 0 here, so time behind a full group does count towards the cull
  // time-out below.
  if (m->drive.timer > 0.0f || groupFull(m)) return m->drive.remaining == 0;
  EntityRec* point = nullptr;
  // Takes the first point of that name, compared exactly; entities in the set that are not spawn
  // points are passed over.
  for (SetNode* n = SET_next(&m->points, nullptr); n && !point; n = SET_next(&m->points, n))
    if (EntityRec* p = pointAt(n); SPM_point(p) && std::strcmp(p->name, pointName) == 0) point = p;
  if (!point) return spendForNoPoint(manager, m, "is named", pointName);
  pointFound(m);
  const bool frustum = (HELPER_base(point)->flags & HELPER_FRUSTUM) != 0;
  // Past the cull time-out an in-view-only point spawns out of view.
  if (frustum && m->drive.timer > m->cullTimeOut && !SPM_pointInView(point)) return m->drive.remaining == 0;
  if (EntityRec* enemy = SPM_spawnEnemy(point, manager, groupOf(m))) remember(m, enemy, point);
  return m->drive.remaining == 0;
}

void SPM_setActive(EntityRec* manager, int32_t on) {
  SpawnManagerData* m = SPM_manager(manager);
  if (!m) return;
  m->active = on;
  // A process already started is not started again, so switching a manager off and on does not run
  // its event twice. If the start gives a negative handle, the next activation tries again.
  if (!on || !m->eventName || m->eventProcess >= 0) return;
  SeArg param = {};
  // The event receives its manager as its first argument, which its spm. commands can then pass
  // on.
  param.letter = 'E';
  param.v.p = manager;
  m->eventProcess = SE_runEvent(m->eventName, &param, 1);
  m->finished = 0;
}

int32_t SPM_isScriptFinished(EntityRec* manager) {
  SpawnManagerData* m = SPM_manager(manager);
  if (!m) return 1;
  if (m->list) return m->list->finished ? 1 : 0;
  if (m->eventName) return m->finished;
  // With neither a list nor an event there is nothing to wait for, so such a manager counts as
  // finished; so does an entity that is not a manager.
  return 1;
}

int32_t SPM_isRunning(EntityRec* manager) { return SPM_isScriptFinished(manager) ? 0 : 1; }

void SPM_restart(EntityRec* manager, int32_t resetGroup) {
  SpawnManagerData* m = SPM_manager(manager);
  if (!m) return;
  SPM_resetList(m->list);
  m->runOn = 0;
  // Only the limit goes back to its preset; level, scale, difficulty and cull time-out stay as the
  // last line or script left them.
  m->drive.groupLimit = kDefaultGroupLimit;
  // Before the first run the group has not been looked up, so there is nothing to reset. With
  // resetGroup at 0 the group's counts carry on.
  if (resetGroup && m->groupLookedUp) HELPER_groupReset(groupOf(m));
  for (SetNode* n = SET_next(&m->points, nullptr); n; n = SET_next(&m->points, n)) SPM_restartPoint(pointAt(n));
}

void SPM_setScriptFile(EntityRec* manager, const char* path) {
  SpawnManagerData* m = SPM_manager(manager);
  if (!m) return;
  // A manager has a list or an event, never both, because each call drops the one it finds before
  // it sets another; one branch is therefore enough. A null or empty path leaves it with neither.
  if (m->list)
    dropList(m);
  else
    dropEvent(m);
  if (!path || !path[0]) return;
  if (endsWith(path, ".lua")) {
    m->list = listFromLuaSource(manager, path);
  } else if (endsWith(path, ".spm")) {
    m->list = SPM_loadList(path);
  } else if (endsWith(path, ".se")) {
    // The name is kept only when the event loaded, since dropEvent unloads whatever name it finds.
    if (SE_loadEvent(path) >= 0) m->eventName = SPM_copyText(path, std::strlen(path));
  }
}

void SPM_setScriptFileLocked(EntityRec* manager, const char* path) {
  // listFromLuaSource takes the lock again inside this one, so the lock has to allow nesting.
  SCRIPT_lock();
  SPM_setScriptFile(manager, path);
  SCRIPT_unlock();
}

void SPM_frameUpdate() {
  // The first frames of the clock are left out, so no list runs before the second.
  if (!g_spawner.started || CLOCK_get()->frames < 2) return;
  SCRIPT_lock();
  for (SetNode* n = SET_next(&g_spawner.managers, nullptr); n;) {
    // Taken before the run, since a manager's list or script may remove that manager, and its
    // node, from the set.
    SetNode* next = SET_next(&g_spawner.managers, n);
    EntityRec* e = pointAt(n);
    SpawnManagerData* m = dataOf(e);
    // A dormant or inactive manager keeps its list position and timers, which count down only when
    // it is run.
    if (m && (e->flags & ENTITY_LIVE) && !(e->flags & ENTITY_DORMANT) && m->active) runManager(e, m);
    n = next;
  }
  SCRIPT_unlock();
}

void SPM_init() {
  if (!g_spawner.classesRegistered) {
    SCRIPT_lock();
    // The point class has to be registered first, because registerClasses looks it up to decide
    // whether the work is complete.
    SPM_registerPoints();
    registerClasses();
    SCRIPT_unlock();
  }
  SE_addCommands("spm.", static_cast<int32_t>(sizeof kCommands / sizeof kCommands[0]), kCommands);
  // The commands above are added on each call, but from here on the setup is done once and is
  // undone by SPM_shutdown.
  if (g_spawner.started) return;
  SET_init(&g_spawner.managers);
  // Set once the managers set is ready for use and before the handlers are added, so a frame or a
  // new manager can rely on the set as soon as the flag is true.
  g_spawner.started = true;
  MSG_addHandler(frameHandler, SYSMSG_FRAMESYNC, 0);
  SPM_setCommandTable(kRows, static_cast<int32_t>(sizeof kRows / sizeof kRows[0]));
  if (!MSG_find(SPM_FINISHED)) MSG_declare(SPM_FINISHED, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), 0);
  MSG_addHandler(finishedHandler, SPM_FINISHED, 0);
}

void SPM_shutdown() {
  if (!g_spawner.started) return;
  // Handlers go before what they work on: this one before its message is undeclared, and the frame
  // handler before the managers set is destroyed.
  MSG_removeHandler(finishedHandler, SPM_FINISHED);
  MSG_undeclare(SPM_FINISHED);
  SPM_clearCommandTable();
  MSG_removeHandler(frameHandler, SYSMSG_FRAMESYNC);
  SET_destroy(&g_spawner.managers);
  // A manager freed after this no longer tries to take itself out of the destroyed set.
  g_spawner.started = false;
}

const SpmCommand* SPM_commandRows(int32_t* count) {
  // The count may be null when the caller wants only the table.
  if (count) *count = static_cast<int32_t>(sizeof kRows / sizeof kRows[0]);
  return kRows;
}

// Takes a point out of every manager that holds it, so that no set or cursor keeps its pointer
// once the entity is gone.
void SPM_forgetPoint(EntityRec* point) {
  if (!g_spawner.started) return;
  for (SetNode* n = SET_next(&g_spawner.managers, nullptr); n; n = SET_next(&g_spawner.managers, n)) {
    SpawnManagerData* m = dataOf(pointAt(n));
    if (!m || !SET_contains(&m->points, point)) continue;
    // As in luaRemoveItem, the cursor must not stay on a removed node; the next step of that
    // manager starts a new pass.
    if (pointAt(m->cursor) == point) m->cursor = nullptr;
    SET_remove(&m->points, point);
  }
}

void SPM_clear() {
  // Comes first because resetting the state drops the only pointers to the retired lists. The
  // reset also clears classesRegistered, so the next SPM_init registers the classes again.
  freeRetired();
  g_spawner = SpawnerState();
  SPM_clearPoints();
  SPM_clearCommandTable();
}
