/*
 * Implements the SpawnPoint entity class: its start values, its script methods and the creation of
 * enemies on a point. Scripts fill in a SpawnPointData; an attempt then goes through SPM_trySpawn,
 * which checks count, view, timer and group room, and SPM_spawnEnemy, which checks the hold and
 * the breakables, makes or takes over the enemy, and books the spawn. A driver supplies timer,
 * interval, level and group limit; a point that updates itself is its own driver, so both roles
 * then share one SpawnDriver. An enemy may also be made ahead by SPM_prespawn and handed out by
 * the next spawn. SPM_registerPoints has to run before points can be recognised, because it gives
 * the class its type code.
 */
#include "level/spawn/spawnpoint.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "enemies/res/spawnanims.h"
#include "game/combat/volumes.h"
#include "game/main/gameentity.h"
#include "level/entities/breakables.h"
#include "level/entities/gament.h"
#include "level/entities/kinds.h"
#include "level/entities/models.h"
#include "level/helpers/helper.h"
#include "level/spawn/manager.h"
#include "level/spawn/spmlist.h"
#include "render/resources/model.h"
#include "render/scene/camera.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "shell/msg/msg.h"
#include "world/clock/gameclock.h"
#include "world/collision/spatial.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

const char kCurrentList[] = "beGameInfo.currObjList";
// Character kinds that hold a point (the class type code) and the data-block
// flags that leave a character out of it.
enum : int32_t { kPlayerKind = 1, kBossKind = 3 };
constexpr uint32_t kNotHolding = 0x02 | 0x40;
constexpr float kHoldReach = 4.0f;
constexpr float kHitCooldown = 2.0f;
constexpr float kSpawnRate = 30.0f;

// The entity header, helper base and point data have to fit one fixed-size entity record; a
// SpawnPointData grown too large stops the build here instead of overrunning the record.
static_assert(sizeof(HelperBase) + sizeof(SpawnPointData) + sizeof(EntityRec) <= GAME_ENTITY_RECORD_SIZE);

bool g_pointsRegistered = false;

// The type code is checked before HELPER_base is used, since another entity has no helper data to
// read; the kind then tells points from managers, which SPM_driver accepts under the same code.
bool isPoint(EntityRec* e) {
  HelperBase* h = e && e->cls && e->cls->typeCode == SPAWN_TYPE_CODE ? HELPER_base(e) : nullptr;
  return h && h->kind == HELPER_KIND_SPAWN_POINT;
}

VEC3 positionOf(EntityRec* point) {
  const MTX& w = HELPER_base(point)->link.world;
  return {w.m[3][0], w.m[3][1], w.m[3][2]};
}

// The slot owns its text. The old copy is freed first, so the new text must not point into it. An
// empty text is stored as null, which is how a script removes a breakable condition: breakableIn
// lets a null name pass.
void replaceText(char** slot, const char* text) {
  std::free(*slot);
  *slot = text && text[0] ? SPM_copyText(text, std::strlen(text)) : nullptr;
}

EntityRec* preSpawned(SpawnPointData* p) { return ENEMY_refGet(&p->preSpawned); }

// --- Blocking ---------------------------------------------------------------------

struct HoldQuery {
  VEC3 at;
  // Compared with a squared distance, which spares a square root. With minDelta 0.5 the reach is 4
  // * 0.5 = 2 units, so this holds 4.
  float reachSq;
  bool held;
};

// Called for each node the query finds. The return value is 0 in each case; the answer travels
// back through held, which is set and not cleared here, so one character near enough is
// sufficient.
int holdTest(SpatialNode* found, SpatialNode*, void* user) {
  auto* q = static_cast<HoldQuery*>(user);
  auto* set = static_cast<HitVolumeSet*>(found->owner);
  EntityRec* e = set ? set->owner : nullptr;
  // An owner that is missing or has no class gets kind 0, which falls below the accepted range 1
  // to 3.
  const int32_t kind = e && e->cls ? e->cls->typeCode : 0;
  if (kind < kPlayerKind || kind > kBossKind) return 0;
  const auto* data = static_cast<const uint32_t*>(GAME_ext(e)->classData);
  if (data && (*data & kNotHolding)) return 0;
  // The distance is measured from the character's matrix where it has one; the node's own position
  // is the fallback.
  const MTX* m = GAMENT_matrix(e);
  const VEC3 p = m ? VEC3{m->m[3][0], m->m[3][1], m->m[3][2]} : found->position;
  const float dx = p.x - q->at.x, dy = p.y - q->at.y, dz = p.z - q->at.z;
  if (dx * dx + dy * dy + dz * dz <= q->reachSq) q->held = true;
  return 0;
}

// Step of the hold: false while characters standing on the point hold it
// (at most SPAWN_BLOCK_SECONDS of game time in a row).
bool passesHold(EntityRec* point, SpawnPointData* p) {
  uint32_t& flags = HELPER_base(point)->flags;
  // The flag remembers between calls whether the last step was held. It has to be read before it
  // is cleared, or the timer would be refilled on each step and the hold would not end.
  const bool wasHeld = (flags & HELPER_HELD_BACK) != 0;
  flags &= ~static_cast<uint32_t>(HELPER_HELD_BACK);
  HoldQuery q = {positionOf(point), kHoldReach * p->minDelta * kHoldReach * p->minDelta, false};
  // With a minDelta of 0 or less, or without a location list, no query runs and the point counts
  // as free.
  if (SpatialList* list = ECOLL_locationList(point); list && p->minDelta > 0.0f)
    COLL_spatialQuerySphere(list, &q.at, p->minDelta, holdTest, &q);
  // Refilled on each call that does not continue a hold, so a new hold gets the full 5 seconds.
  // With a step of 1 second, four held calls return false and the fifth brings the timer to 0 and
  // lets the spawn through; the flag is then cleared, so the next held call starts again at 5.
  if (!wasHeld) p->blockTimer = SPAWN_BLOCK_SECONDS;
  if (!q.held) return true;
  flags |= HELPER_HELD_BACK;
  p->blockTimer -= g_clockTiming.step;
  if (p->blockTimer > 0.0f) return false;
  p->blockTimer = 0.0f;
  flags &= ~static_cast<uint32_t>(HELPER_HELD_BACK);
  return true;
}

// --- Making enemies ---------------------------------------------------------------

// A new enemy of the point's class named from the point, placed on it.
EntityRec* makeEnemy(EntityRec* point, SpawnPointData* p) {
  char name[64];
  // Built from serial, level and spawn count: serial 12, level 1 and count 0 give "S1210". The
  // count rises with each spawn booked in SPM_spawnEnemy, which gives the next enemy another name.
  std::snprintf(name, sizeof name, "S%u%d%d", point->serial, p->drive.level, p->spawnedCount);
  MSG_send(ET_NEW, static_cast<const char*>(name), p->createType->name, kCurrentList);
  // The message's result is not used, so the new entity is fetched by its name. A failed creation
  // shows up here as null, and an entity of another physical index is refused.
  EntityRec* e = ENTITY_findGlobal(name);
  if (!e || e->cls->physicalIndex != 1) return nullptr;
  if (HX_MODEL* model = GAME_ext(e)->model) {
    HX_MTXLINK* root = MODEL_getRootLink(model);
    root->local = HELPER_base(point)->link.local;
  }
  GAMENT_reset(e);
  return e;
}

// The entity of the name, through the one found last while it lives.
EntityRec* findNamed(const char* name, EnemyRef* found) {
  if (!name) return nullptr;
  EntityRec* e = ENEMY_refGet(found);
  // The name is compared as well as the reference, because the entity may have been renamed or the
  // script may have given the point another name since the last look-up.
  if (!e || std::strcmp(e->name, name) != 0) {
    e = ENTITY_findGlobal(name);
    ENEMY_refSet(found, e);
  }
  return e;
}

// A condition without a name counts as met; otherwise the breakable has to be in state a or b.
bool breakableIn(const char* name, EnemyRef* found, int32_t a, int32_t b) {
  if (!name) return true;
  const int32_t state = BRK_state(findNamed(name, found));
  return state == a || state == b;
}

void setBreakable(const char* name, EnemyRef* found, int32_t state) {
  if (EntityRec* b = findNamed(name, found)) BRK_setState(b, state);
}

void killPreSpawned(SpawnPointData* p) {
  if (EntityRec* e = preSpawned(p)) MSG_send(ET_KILL, e);
  // Cleared at once so that preSpawned gives null from here on, whatever the time at which the
  // kill takes effect.
  p->preSpawned = EnemyRef();
}

// --- Class callbacks ---------------------------------------------------------------

void pointInit(EntityRec* e) {
  // The kind has to be set first: SPM_point answers null for a helper of another kind, and the
  // next lines write through its result.
  HELPER_base(e)->kind = HELPER_KIND_SPAWN_POINT;
  SpawnPointData* p = SPM_point(e);
  *p = SpawnPointData();
  // These presets are repeated as the second value the number getters push, so a change here needs
  // the same change there. The assignment above frees no texts, so this must run on a fresh record
  // only.
  p->drive.level = 1;
  p->drive.difficulty = -1;
  p->drive.repeatInterval = 30.0f;
  p->drive.remaining = 1;
  p->drive.groupLimit = 5;
  p->minDelta = 0.5f;
  p->maxDelta = 30.0f;
  p->limit = 1;
}

void pointFree(EntityRec* e) {
  SpawnPointData* p = SPM_point(e);
  if (!p) return;
  // Done while the entity still counts as a point, so that no manager keeps a pointer to a record
  // that is going away.
  SPM_forgetPoint(e);
  for (char** text : {&p->spawnAnim, &p->toWobble, &p->toBreak}) replaceText(text, nullptr);
}

// --- Methods ------------------------------------------------------------------------

SpawnPointData* selfData(lua_State* L, EntityRec** self = nullptr) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  if (self) *self = e;
  return SPM_point(e);
}

int32_t intArg(lua_State* L, SpawnPointData** p, int32_t preset = 0) {
  EntityRec* e = nullptr;
  int32_t v = preset;
  SCRIPT_getArgs(L, "Ei", &e, &v);
  *p = SPM_point(e);
  return v;
}

float floatArg(lua_State* L, SpawnPointData** p) {
  EntityRec* e = nullptr;
  float v = 0.0f;
  SCRIPT_getArgs(L, "EF", &e, &v);
  *p = SPM_point(e);
  return v;
}

const char* textArg(lua_State* L, EntityRec** self) {
  const char* text = nullptr;
  SCRIPT_getArgs(L, "Es", self, &text);
  return text;
}

// Number getters push the current value and then the preset: a new point answers getMinDelta with
// 0.5 and 0.5.
int pushPair(lua_State* L, double value, double preset) { return SCRIPT_pushResults(L, "FF", value, preset); }
int pushTruth(lua_State* L, int32_t on) { return SCRIPT_pushResults(L, "B", on ? 1 : 0); }
int pushText(lua_State* L, const char* text) { return SCRIPT_pushResults(L, "S", text ? text : ""); }

int luaPreSpawn(lua_State*) { return 0; }

int luaSetDontPreSpawn(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t v = 0;
  SCRIPT_getArgs(L, "EI", &e, &v);
  SpawnPointData* p = SPM_point(e);
  if (!p) return 0;
  // Switching it on also undoes an earlier pre-spawn: the waiting enemy is killed and the flag
  // dropped, so SPM_spawnEnemy makes its enemy at spawn time. Switching it off makes nothing by
  // itself; the next setSpawnAnim may.
  if (v) {
    killPreSpawned(p);
    HELPER_base(e)->flags &= ~static_cast<uint32_t>(HELPER_PRESPAWN);
  }
  p->dontPreSpawn = v;
  return 0;
}
int luaGetDontPreSpawn(lua_State* L) { return pushTruth(L, selfData(L)->dontPreSpawn); }

int luaSetLimit(lua_State* L) {
  SpawnPointData* p = nullptr;
  const int32_t v = intArg(L, &p);
  // Sets both the restart value and the running count. While an enemy waits on the point the call
  // changes nothing, as SPM_prespawn has set the count to 1 for that enemy.
  if (p && !preSpawned(p)) p->limit = p->drive.remaining = v;
  return 0;
}
// Reads the spawns still left, not the value given to setLimit: after setLimit(3) and one spawn it
// answers 2.
int luaGetLimit(lua_State* L) { return pushPair(L, selfData(L)->drive.remaining, 1); }

int luaSetGroupLimit(lua_State* L) {
  SpawnPointData* p = nullptr;
  const int32_t v = intArg(L, &p);
  if (p) p->drive.groupLimit = v;
  return 0;
}
int luaGetGroupLimit(lua_State* L) { return pushPair(L, selfData(L)->drive.groupLimit, 5); }

int luaSetFirstInterval(lua_State* L) {
  SpawnPointData* p = nullptr;
  const float v = floatArg(L, &p);
  // Starts the running timer as well as storing the value, which SPM_restartPoint later copies
  // back.
  if (p) p->firstInterval = p->drive.timer = v;
  return 0;
}
int luaGetFirstInterval(lua_State* L) { return pushPair(L, selfData(L)->drive.timer, 0); }

int luaSetRepeatInterval(lua_State* L) {
  SpawnPointData* p = nullptr;
  const float v = floatArg(L, &p);
  if (p) p->drive.repeatInterval = v;
  return 0;
}
int luaGetRepeatInterval(lua_State* L) { return pushPair(L, selfData(L)->drive.repeatInterval, 30); }

int luaSetMinDelta(lua_State* L) {
  SpawnPointData* p = nullptr;
  const float v = floatArg(L, &p);
  if (p) p->minDelta = v;
  return 0;
}
int luaGetMinDelta(lua_State* L) { return pushPair(L, selfData(L)->minDelta, 0.5); }

int luaSetMaxDelta(lua_State* L) {
  SpawnPointData* p = nullptr;
  const float v = floatArg(L, &p);
  if (p) p->maxDelta = v;
  return 0;
}
int luaGetMaxDelta(lua_State* L) { return pushPair(L, selfData(L)->maxDelta, 30); }

int luaSetCreateType(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = textArg(L, &e);
  SpawnPointData* p = SPM_point(e);
  if (!p || !name) return 0;
  p->createType = ENTITY_findClass(name);
  // A class spelt otherwise is named with the script's line: the point
  // makes nothing, and the spawns asked of it are left out.
  if (!p->createType)
    SCRIPT_reportOnceAtCaller(L, name, "spawn point",
                              "setCreateType: there is no entity class \"%s\"; \"%s\" makes no enemy", name,
                              ENTITY_getName(e));
  return 0;
}
int luaGetCreateType(lua_State* L) {
  SpawnPointData* p = selfData(L);
  return pushText(L, p->createType ? p->createType->name : "");
}

int luaSetSpawnAnim(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "Es", &e, &name);
  SpawnPointData* p = SPM_point(e);
  if (!p) return 0;
  // Noted before the old name is freed: an enemy waiting under the old animation is killed, since
  // it was activated with that animation.
  const bool had = p->spawnAnim != nullptr;
  replaceText(&p->spawnAnim, nullptr);
  if (had && preSpawned(p)) killPreSpawned(p);
  if (!name || !name[0]) return 0;
  const char* dot = std::strrchr(name, '.');
  const char* slash = std::strrchr(name, '/');
  // Only a dot after the last slash starts an extension: "a/rise.x" becomes "a/rise", while
  // "a.b/rise" is kept whole.
  const size_t n = dot && (!slash || dot > slash) ? static_cast<size_t>(dot - name) : std::strlen(name);
  p->spawnAnim = SPM_copyText(name, n);
  // An enemy is made ahead only for an animation that has a record. The class should be set before
  // the animation: without one SPM_prespawn sets its flag and count but makes no enemy.
  if (p->spawnAnim && ENEMY_findSpawnAnim(p->spawnAnim) && !p->dontPreSpawn) SPM_prespawn(e);
  return 0;
}
int luaGetSpawnAnimDef(lua_State* L) {
  SpawnPointData* p = selfData(L);
  const EnemySpawnAnim* record = p->spawnAnim ? ENEMY_findSpawnAnim(p->spawnAnim) : nullptr;
  return pushText(L, record ? record->name : "");
}

int luaSetLevel(lua_State* L) {
  SpawnPointData* p = nullptr;
  const int32_t v = intArg(L, &p);
  // Level 0 is stored as 1; other values, negative ones included, are taken as given.
  if (p) p->drive.level = v == 0 ? 1 : v;
  return 0;
}
int luaGetLevel(lua_State* L) { return pushPair(L, selfData(L)->drive.level, 1); }

int luaSetDifficulty(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = textArg(L, &e);
  // An unknown word is stored as -1, the same as no difficulty, and the enemy's level then comes
  // from the driver.
  if (SpawnPointData* p = SPM_point(e); p && name) p->drive.difficulty = SPM_difficultyByName(name);
  return 0;
}
int luaGetDifficulty(lua_State* L) {
  return SCRIPT_pushResults(L, "SS", SPM_difficultyName(selfData(L)->drive.difficulty), "");
}

// The field is a template argument, so each switch gets its own plain function for the method
// table without a hand-written pair per field. The name setters and getters below work the same
// way.
template <int32_t SpawnPointData::* Field>
int luaSetSwitch(lua_State* L) {
  SpawnPointData* p = nullptr;
  const int32_t v = intArg(L, &p);
  if (p) p->*Field = v;
  return 0;
}
template <int32_t SpawnPointData::* Field>
int luaGetSwitch(lua_State* L) {
  return pushTruth(L, selfData(L)->*Field);
}

// The point drives itself here. Each call takes at most one clock step off the timer, so a script
// has to keep calling it for the delays to pass; it gets the new enemy, or nil when none came.
int luaUpdate(lua_State* L) {
  EntityRec* e = nullptr;
  selfData(L, &e);
  EntityRec* enemy = SPM_point(e) ? SPM_trySpawn(e, e, 0) : nullptr;
  if (!enemy) {
    lua_pushnil(L);
    return 1;
  }
  entity_pushObject(L, enemy);
  return 1;
}

template <char* SpawnPointData::* Field>
int luaSetName(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = textArg(L, &e);
  if (SpawnPointData* p = SPM_point(e); p && name) replaceText(&(p->*Field), name);
  return 0;
}
template <char* SpawnPointData::* Field>
int luaGetName(lua_State* L) {
  return pushText(L, selfData(L)->*Field);
}

const ScriptLibEntry kMethods[] = {
    {"preSpawn", luaPreSpawn},
    {"setDontPreSpawn", luaSetDontPreSpawn},
    {"getDontPreSpawn", luaGetDontPreSpawn},
    {"setLimit", luaSetLimit},
    {"getLimit", luaGetLimit},
    {"setGroupLimit", luaSetGroupLimit},
    {"getGroupLimit", luaGetGroupLimit},
    {"setFirstInterval", luaSetFirstInterval},
    {"getFirstInterval", luaGetFirstInterval},
    {"setRepeatInterval", luaSetRepeatInterval},
    {"getRepeatInterval", luaGetRepeatInterval},
    {"setMinDelta", luaSetMinDelta},
    {"getMinDelta", luaGetMinDelta},
    {"setMaxDelta", luaSetMaxDelta},
    {"getMaxDelta", luaGetMaxDelta},
    {"setCreateType", luaSetCreateType},
    {"getCreateType", luaGetCreateType},
    {"setSpawnAnim", luaSetSpawnAnim},
    {"getSpawnAnimDef", luaGetSpawnAnimDef},
    {"setLevel", luaSetLevel},
    {"getLevel", luaGetLevel},
    {"setDifficulty", luaSetDifficulty},
    {"getDifficulty", luaGetDifficulty},
    {"setChampion", luaSetSwitch<&SpawnPointData::champion>},
    {"setShade", luaSetSwitch<&SpawnPointData::shade>},
    {"setFire", luaSetSwitch<&SpawnPointData::fire>},
    {"setElectric", luaSetSwitch<&SpawnPointData::electric>},
    {"getChampion", luaGetSwitch<&SpawnPointData::champion>},
    {"getShade", luaGetSwitch<&SpawnPointData::shade>},
    {"getFire", luaGetSwitch<&SpawnPointData::fire>},
    {"getElectric", luaGetSwitch<&SpawnPointData::electric>},
    {"update", luaUpdate},
    {"setToWobble", luaSetName<&SpawnPointData::toWobble>},
    {"setToBreak", luaSetName<&SpawnPointData::toBreak>},
    {"getToWobble", luaGetName<&SpawnPointData::toWobble>},
    {"getToBreak", luaGetName<&SpawnPointData::toBreak>},
};

}  // namespace

SpawnPointData* SPM_point(EntityRec* point) {
  return isPoint(point) ? HELPER_classData<SpawnPointData>(point) : nullptr;
}

// Accepts both kinds of driver and returns null for other helpers. The cast relies on drive
// staying the first member of both SpawnPointData and SpawnManagerData.
SpawnDriver* SPM_driver(EntityRec* driver) {
  HelperBase* h = driver && driver->cls && driver->cls->typeCode == SPAWN_TYPE_CODE ? HELPER_base(driver) : nullptr;
  if (!h || (h->kind != HELPER_KIND_SPAWN_POINT && h->kind != HELPER_KIND_SPAWN_MANAGER)) return nullptr;
  // Both kinds keep the driver's words first.
  return HELPER_classData<SpawnDriver>(driver);
}

int32_t SPM_difficultyByName(const char* name) {
  static const char* const kNames[] = {"easy", "medium", "hard"};
  for (int32_t i = 0; i < 3; ++i)
    if (name && strcasecmp(name, kNames[i]) == 0) return i;
  return -1;
}

const char* SPM_difficultyName(int32_t difficulty) {
  static const char* const kNames[] = {"Easy", "Medium", "Hard"};
  // The range check keeps -1, the value for no difficulty, from indexing the table.
  return difficulty >= 0 && difficulty < 3 ? kNames[difficulty] : "";
}

int32_t SPM_pointInView(EntityRec* point) {
  HX_CAMERA* camera = MODELS_currentCamera();
  if (!camera) return 1;
  const VEC3 at = positionOf(point);
  return HX_cameraSphereTest(&at, 1.0f, camera) != 0 ? 1 : 0;
}

EntityRec* SPM_trySpawn(EntityRec* point, EntityRec* driver, int32_t useDriverCount) {
  SpawnPointData* p = SPM_point(point);
  SpawnDriver* d = SPM_driver(driver);
  if (!p || !d) return nullptr;
  const uint32_t flags = HELPER_base(point)->flags;
  const int32_t remaining = useDriverCount ? d->remaining : p->drive.remaining;
  // A point with a pre-spawn obeys its own count even when the driver's count is asked for: a
  // manager with 3 spawns left gets nothing from such a point at 0.
  if ((flags & HELPER_PRESPAWN) && p->drive.remaining == 0) return nullptr;
  if ((flags & HELPER_FRUSTUM) && !SPM_pointInView(point)) return nullptr;
  // Only 0 ends the spawning. A negative count passes and just falls further with each spawn,
  // which is what makes it unlimited.
  if (!p->createType || remaining == 0) return nullptr;
  // Reached only once the earlier checks pass, so a point out of view under HELPER_FRUSTUM does
  // not run its delay down. With a timer of 1 and a step of 0.5, the second call gets through.
  d->timer -= g_clockTiming.step;
  if (d->timer > 0.0f) return nullptr;
  EntityRec* group = SPM_driverGroup(driver);
  // The timer has already run out and is not refilled here, so a full group delays the spawn only
  // until there is room. With a limit of 5, five living members block and four do not.
  if (group && HELPER_groupLive(group) >= d->groupLimit) return nullptr;
  return SPM_spawnEnemy(point, driver, group);
}

// Checks neither the driver's count nor its timer, so a caller that bypasses SPM_trySpawn has to
// do so itself. The refusals come before the counts are touched: a held point or an unready
// breakable costs no spawn and leaves the timer expired for another try.
EntityRec* SPM_spawnEnemy(EntityRec* point, EntityRec* driver, EntityRec* group) {
  SpawnPointData* p = SPM_point(point);
  SpawnDriver* d = SPM_driver(driver);
  if (!p || !d || !p->createType) return nullptr;
  const uint32_t flags = HELPER_base(point)->flags;
  const bool pre = (flags & HELPER_PRESPAWN) != 0;
  if (pre && p->drive.remaining < 1) return nullptr;
  if (!passesHold(point, p)) return nullptr;
  // The wobble breakable has to be in state 1, the other one in state 1 or 2. The spawn moves them
  // to 2 and 3 below, so each blocks the next spawn until its state changes back.
  if (!breakableIn(p->toWobble, &p->wobbleFound, 1, 1) || !breakableIn(p->toBreak, &p->breakFound, 1, 2))
    return nullptr;
  // The enemy made in advance is used once; one killed meanwhile is none.
  EntityRec* e = pre ? preSpawned(p) : nullptr;
  p->preSpawned = EnemyRef();
  if (!e) e = makeEnemy(point, p);
  // An enemy that cannot be made (its class refused it, and named why) is
  // a spawn spent all the same: a wave counting on it ends without it
  // rather than wait for it, and the point does not try again every frame.
  if (e && group) HELPER_groupAdd(group, e);
  d->timer = d->repeatInterval;
  // Under a manager both counts drop: 3 left for the manager and 1 for the point become 2 and 0.
  d->remaining--;
  // A point driving itself counts the spawn once.
  if (&p->drive != d) p->drive.remaining--;
  p->spawnedCount++;
  if (!e) return nullptr;
  // The driver's difficulty wins over the point's; when both are -1 the driver's level is used
  // directly. A manager at -1 with a point at 2 gives the level ENEMY_getDifficulty returns for 2.
  // The point's own level does not count under a manager.
  const int32_t difficulty = d->difficulty != -1 ? d->difficulty : p->drive.difficulty;
  ENEMY_setLevel(e, difficulty != -1 ? ENEMY_getDifficulty(e, difficulty) : d->level);
  if (p->champion) ENEMY_setChampion(e, 1);
  if (p->shade) ENEMY_setShade(e, 1);
  if (p->fire) ENEMY_setFlame(e, 1);
  if (p->electric) ENEMY_setElectric(e, 1);
  // An enemy on a point with a pre-spawn is not turned to the player, even if the flag asks for
  // it.
  const int32_t face = (flags & HELPER_FACE_PLAYER) && !pre ? 1 : 0;
  ENEMY_spawnWithAnim(e, p->spawnAnim, kSpawnRate, static_cast<int32_t>(flags), face);
  setBreakable(p->toWobble, &p->wobbleFound, 2);
  setBreakable(p->toBreak, &p->breakFound, 3);
  if (EnemyDataBlock* data = ENEMY_data(e)) data->hitCooldown = kHitCooldown;
  return e;
}

void SPM_prespawn(EntityRec* point) {
  SpawnPointData* p = SPM_point(point);
  if (!p) return;
  HELPER_base(point)->flags |= HELPER_PRESPAWN;
  // Set even when no enemy can be made yet. The flag and this count remain, and SPM_spawnEnemy
  // then makes the enemy at the first spawn instead.
  p->drive.remaining = 1;
  // One enemy waits at a time.
  if (preSpawned(p) || !p->createType) return;
  EntityRec* e = makeEnemy(point, p);
  if (!e) return;
  // The spawn is not booked yet: spawnedCount and the remaining count change only when
  // SPM_spawnEnemy hands this enemy out.
  ENEMY_refSet(&p->preSpawned, e);
  MSG_send(ENEMY_ACTIVATE, e, ENEMY_spawnAnimId(p->spawnAnim));
  GAMENT_reset(e);
}

// spawnedCount is left alone, so enemies made after a restart go on with new names.
void SPM_restartPoint(EntityRec* point) {
  if (SpawnPointData* p = SPM_point(point)) {
    p->drive.remaining = p->limit;
    p->drive.timer = p->firstInterval;
  }
}

void SPM_registerPoints() {
  if (g_pointsRegistered) return;
  EntityClassDef* cls = ENTITY_findClass("SpawnPoint");
  // Registered only when the class is not there yet, so a run after SPM_clearPoints reuses an
  // existing class and sets it up again.
  if (!cls) cls = ENTITY_registerClass("SpawnPoint", "HelperClass");
  if (!cls) return;
  // Set only once there is a class, so a failed registration is tried again on the next call.
  g_pointsRegistered = true;
  // isPoint and SPM_driver recognise points by this code; without it SPM_point would answer null
  // for each of them.
  cls->typeCode = SPAWN_TYPE_CODE;
  cls->init = pointInit;
  cls->free = pointFree;
  ENTITY_addMethods(cls, kMethods, static_cast<int>(sizeof kMethods / sizeof kMethods[0]));
  KINDS_setClassField("SpawnPoint", "params", "");
  KINDS_setClassField("SpawnPoint", "defInstName", "sp_");
}

// Drops only the guard and leaves the class itself registered.
void SPM_clearPoints() { g_pointsRegistered = false; }
