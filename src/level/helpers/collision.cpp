// Collision helpers: invisible boxes and spheres on the trigger volumes that
// block characters while switched on — invisible walls, and magic gates that
// show a wall of fire, magic or force, or a magic cylinder, while closed. The
// entity collision reads their three words through the slot filled here:
// on, hollow (a character that starts inside may move) and player safe
// point (players pass, enemies are stopped).
#include <strings.h>

#include <cstring>

#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "level/helpers/helper.h"
#include "render/particles/opdata.h"
#include "render/particles/particles.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/se/command.h"
#include "world/collision/shapeset.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

// registerCollision stamps this on both classes and isCollisionHelper tests for it, which is what
// makes reading an entity's CollisionData valid.
const int32_t kCollisionTypeCode = 16;
const char kCylinderFile[] = "$(GLOBAL)/fx/magicCylinder.pea";
// Order matters: cylinderStart gives the emitter radius only to the first name.
const char* const kCylinderSystems[] = {"loud", "core"};
const uint16_t kCylinderRadiusKey = 20;
const float kCylinderInset = 0.3f;

struct CollisionData;
typedef void (*EffectFn)(EntityRec* helper, CollisionData* d);

// A row of the effect table: start, update and stop may be none.
struct EffectRow {
  const char* name;
  int32_t kind;
  EffectFn start;
  EffectFn update;
  EffectFn spare;
  EffectFn stop;
};

// Lives in the entity's own storage behind the trigger's fields. Init reads effect, and through
// its stop step wall or cylinder, before anything is written here, so the block has to be zeroed
// by then.
struct CollisionData {
  // Points into kEffects; null until a known name is selected, and run() then does nothing.
  const EffectRow* effect;
  int32_t on;
  int32_t hollow;
  int32_t playerSafePoint;
  // Null when no wall stands. It is forgotten as soon as the fade-out begins, so a start during
  // the fade makes a new wall.
  GfxWallEffect* wall;
  uint16_t cylinder;  // the loaded cylinder's group id, 0 none
};

bool g_collisionRegistered = false;

// The cast checks nothing: e must be an entity of one of the two collision classes.
CollisionData* dataOf(EntityRec* e) { return static_cast<CollisionData*>(TRIGGER_fieldsAfter(e)); }

HxPeEngine* engine() { return static_cast<HxPeEngine*>(IV_mainState.particleEngine); }

const CollShape* shapeOf(EntityRec* e) {
  HitVolumeSet* set = TRIGGER_collision(e);
  return set ? COLL_findShape(set->shapes, 1) : nullptr;
}

// --- Wall effects -----------------------------------------------------------------

// Twice the box's half width wide, half its height high.
void wallSize(EntityRec* e, float* width, float* height) {
  // Extents of x 3 and z 2 give a wall 6 wide and 1 high; without a shape both sizes are 0.
  const CollShape* shape = shapeOf(e);
  *width = shape ? 2.0f * shape->volume.ext.x : 0.0f;
  *height = shape ? 0.5f * shape->volume.ext.z : 0.0f;
}

void wallStart(EntityRec* e, CollisionData* d) {
  // A standing wall is kept, so closing a closed gate neither stacks a second wall nor loses the
  // handle of the first.
  if (d->wall) return;
  float width = 0.0f, height = 0.0f;
  wallSize(e, &width, &height);
  // Instant when a closed gate comes back, fading in when it closes.
  d->wall = g_gameHooks.front.GFX_wallEffectNew(HELPER_getMatrix(e), width, height, d->on);
}

void wallUpdate(EntityRec* e, CollisionData* d) {
  // Matrix and size are both read again, so a moved or resized box carries its wall along; with
  // the gate open there is nothing to fit.
  if (!d->wall) return;
  float width = 0.0f, height = 0.0f;
  wallSize(e, &width, &height);
  g_gameHooks.front.GFX_wallEffectSetMatrix(d->wall, HELPER_getMatrix(e), width, height);
}

void wallStop(EntityRec*, CollisionData* d) {
  if (!d->wall) return;
  g_gameHooks.front.GFX_wallEffectFadeOut(d->wall);
  d->wall = nullptr;
}

// --- The magic cylinder ------------------------------------------------------------

// The helper keeps one loaded group: an earlier one goes first.
void cylinderDrop(CollisionData* d) {
  if (d->cylinder && engine()) HX_PE_groupDestroyById(engine(), d->cylinder);
  // Cleared even when the engine is gone, so a stale id is never looked up later.
  d->cylinder = 0;
}

template <typename Fn>
void forEachCylinderSystem(CollisionData* d, Fn fn) {
  // The group is looked up by id on each call instead of keeping a pointer, so with no engine, no
  // id or no such group the callback simply isn't run.
  HxPeGroup* group = d->cylinder && engine() ? HX_PE_groupFind(engine(), d->cylinder) : nullptr;
  if (!group) return;
  for (const char* name : kCylinderSystems)
    if (const uint16_t id = HX_PE_systemFindIdByName(group, name)) fn(id, name);
}

// Serves both as the effect's update step and as the placement inside cylinderStart.
void placeCylinder(EntityRec* e, CollisionData* d) {
  const MTX* m = HELPER_getMatrix(e);
  forEachCylinderSystem(d, [m](uint16_t id, const char*) {
    if (HxPeSystem* s = HX_PE_systemFind(engine(), id)) HX_PE_systemSetMatrix(s, m);
  });
}

void cylinderStart(EntityRec* e, CollisionData* d) {
  cylinderDrop(d);
  HxPeGroup* group = engine() ? HX_PE_loadEffect(engine(), kCylinderFile) : nullptr;
  if (!group) return;
  // The id must be stored before placeCylinder, which finds the systems through it. Placing comes
  // before starting, so the systems begin at the helper's matrix.
  d->cylinder = group->id;
  placeCylinder(e, d);
  // The volume's bounding radius: a sphere's own radius.
  HitVolumeSet* set = TRIGGER_collision(e);
  // A bounding radius of 2.0 gives a ring of 1.7, just inside the volume.
  const float radius = (set ? set->node.radius : 0.0f) - kCylinderInset;
  forEachCylinderSystem(d, [radius](uint16_t id, const char* name) {
    HX_PE_systemStartById(engine(), id);
    // Comparing pointers is enough, because forEachCylinderSystem passes on the array's own
    // strings.
    if (name != kCylinderSystems[0]) return;
    HxPeOp* op = HX_PE_systemFindOp(engine(), id, kCylinderRadiusKey);
    // The operator's data is read as a ring emitter only after its kind confirms it.
    if (op && op->kind == HX_PE_RINGEMITTER && op->data) static_cast<HxPeRingEmitter*>(op->data)->radius = radius;
  });
}

// Unlike wallStop this keeps the id: the systems end by themselves, and the group is dropped by
// the next start or when the entity is freed.
void cylinderStop(EntityRec*, CollisionData* d) {
  forEachCylinderSystem(d, [](uint16_t id, const char*) { HX_PE_systemSelfDestructById(engine(), id); });
}

// Rows without steps are still valid choices: selecting "None" stops the running effect, while an
// unknown name leaves it in place.
const EffectRow kEffects[] = {
    {"None", 0, nullptr, nullptr, nullptr, nullptr},
    {"Flame Wall", 1, wallStart, wallUpdate, nullptr, wallStop},
    {"Magic Wall", 2, wallStart, wallUpdate, nullptr, wallStop},
    {"Shade Wall", 1, nullptr, nullptr, nullptr, nullptr},
    {"Herc Wall", 4, wallStart, wallUpdate, nullptr, wallStop},
    {"MAgic Cylinder", 5, cylinderStart, placeCylinder, nullptr, cylinderStop},
};

// Case is ignored, so "magic cylinder" finds its row; null or an unknown name gives null.
const EffectRow* findEffect(const char* name) {
  if (!name) return nullptr;
  for (const EffectRow& row : kEffects)
    if (strcasecmp(row.name, name) == 0) return &row;
  return nullptr;
}

void run(EffectFn EffectRow::* step, EntityRec* e, CollisionData* d) {
  if (d->effect && d->effect->*step) (d->effect->*step)(e, d);
}

// A row found and different from the current one replaces it, the current
// one stopped first; the new one is not started.
void selectEffect(EntityRec* e, CollisionData* d, const char* name) {
  const EffectRow* row = findEffect(name);
  if (!row || row == d->effect) return;
  run(&EffectRow::stop, e, d);
  d->effect = row;
}

void closeGate(EntityRec* e) {
  CollisionData* d = dataOf(e);
  HELPER_playSound(e);
  run(&EffectRow::start, e, d);
  // Set only after the start step, because wallStart passes the old value on: 0 here on a fresh
  // closing, so the wall fades in, but 1 from HELPER_collisionActivate, so it appears at once.
  d->on = 1;
}

void openGate(EntityRec* e) {
  CollisionData* d = dataOf(e);
  // Harmless on an open gate: wallStop returns without a wall.
  run(&EffectRow::stop, e, d);
  d->on = 0;
}

// --- Methods and commands ----------------------------------------------------------

int setWord(lua_State* L, int32_t CollisionData::* word) {
  EntityRec* e = nullptr;
  int32_t value = 0;
  SCRIPT_getArgs(L, "EI", &e, &value);
  // Any nonzero value is stored as 1, so 5 and -1 both read back as true.
  if (e) dataOf(e)->*word = value != 0 ? 1 : 0;
  return 0;
}
int getWord(lua_State* L, int32_t CollisionData::* word) {
  EntityRec* e = HELPER_self(L);
  HELPER_pushTruth(L, e && dataOf(e)->*word != 0);
  return 1;
}

int luaSetHollow(lua_State* L) { return setWord(L, &CollisionData::hollow); }
int luaGetHollow(lua_State* L) { return getWord(L, &CollisionData::hollow); }
int luaSetPlayerSafePoint(lua_State* L) { return setWord(L, &CollisionData::playerSafePoint); }
int luaGetPlayerSafePoint(lua_State* L) { return getWord(L, &CollisionData::playerSafePoint); }

int luaSetEffect(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "Es", &e, &name);
  if (e) selectEffect(e, dataOf(e), name);
  return 0;
}

int luaGetEffect(lua_State* L) {
  EntityRec* e = HELPER_self(L);
  const EffectRow* row = e ? dataOf(e)->effect : nullptr;
  // Gives the table's spelling, not the one the script passed in.
  HELPER_pushName(L, row ? row->name : nullptr);
  return 1;
}

int luaSetState(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t closed = 0;
  SCRIPT_getArgs(L, "EI", &e, &closed);
  if (!e) return 0;
  // Nonzero closes the gate and 0 opens it, matching the on word.
  if (closed)
    closeGate(e);
  else
    openGate(e);
  return 0;
}

int luaUpdateBoxSpecial(lua_State* L) {
  // For scripts that move or resize the box: refits the wall or cylinder to the helper's present
  // matrix.
  if (EntityRec* e = HELPER_self(L)) run(&EffectRow::update, e, dataOf(e));
  return 0;
}

const ScriptLibEntry kMethods[] = {
    {"setHollow", luaSetHollow},
    {"getHollow", luaGetHollow},
    {"setEffect", luaSetEffect},
    {"getEffect", luaGetEffect},
    {"setState", luaSetState},
};
const ScriptLibEntry kBoxMethods[] = {
    {"setPlayerSafePoint", luaSetPlayerSafePoint},
    {"getPlayerSafePoint", luaGetPlayerSafePoint},
    {"updateBoxSpecial", luaUpdateBoxSpecial},
};

void cmdClose(const SeArg* args, int32_t count) {
  if (count > 0 && args[0].v.p) closeGate(static_cast<EntityRec*>(args[0].v.p));
}
void cmdOpen(const SeArg* args, int32_t count) {
  if (count > 0 && args[0].v.p) openGate(static_cast<EntityRec*>(args[0].v.p));
}

const SeCommandDef kCommands[] = {
    {"close", "E", cmdClose, 0},
    {"open", "E", cmdOpen, 0},
};

bool isCollisionHelper(EntityRec* e) {
  return e && e->cls && e->cls->typeCode == kCollisionTypeCode && TRIGGER_collision(e);
}

EcollCollidable collidableWords(EntityRec* helper) {
  // The entity collision may ask about any entity, so the check has to come before dataOf.
  if (!isCollisionHelper(helper)) return {};
  const CollisionData* d = dataOf(helper);
  return {d->on, d->hollow, d->playerSafePoint};
}

// The helper's own free: the loaded cylinder goes with it.
void collisionRelease(EntityRec* e) { cylinderDrop(dataOf(e)); }

}  // namespace

void HELPER_collisionInit(EntityRec* e) {
  CollisionData* d = dataOf(e);
  selectEffect(e, d, SCRIPT_getStringField(e->script, "effect"));
  // The gate begins open whatever effect was chosen; only closing it shows the effect.
  run(&EffectRow::stop, e, d);
  d->on = 0;
}

// Also the dormant step, so on is deliberately left as it was: it tells HELPER_collisionActivate
// whether to bring the effect back.
void HELPER_collisionFree(EntityRec* e) {
  CollisionData* d = dataOf(e);
  if (d->on) run(&EffectRow::stop, e, d);
}

void HELPER_collisionActivate(EntityRec* e) {
  CollisionData* d = dataOf(e);
  // A gate that was open when it went dormant stays open and silent.
  if (!d->on) return;
  HELPER_playSound(e);
  run(&EffectRow::start, e, d);
  d->on = 1;
}

void HELPER_registerCollision() {
  if (!g_collisionRegistered) {
    struct Shape {
      const char* name;
      const char* base;
      bool box;
    } const shapes[] = {{"CollisionBoxClass", "BoxClass", true}, {"CollisionSphereClass", "SphereClass", false}};
    for (const Shape& shape : shapes) {
      EntityClassDef* cls = ENTITY_findClass(shape.name);
      if (!cls) cls = ENTITY_registerClass(shape.name, shape.base);
      // A class already registered under another base is left untouched, since the helper code
      // relies on the trigger layout of its own base.
      if (!cls || !cls->base || std::strcmp(cls->base->name, shape.base) != 0) continue;
      // Stays false when neither class could be set up, so a later call tries again.
      g_collisionRegistered = true;
      cls->typeCode = kCollisionTypeCode;
      cls->init = HELPER_collisionInit;
      // The stop step must run first, as it finds the cylinder's systems by the id that
      // collisionRelease clears. Going dormant skips the release and keeps the group loaded.
      cls->free = [](EntityRec* e) {
        HELPER_collisionFree(e);
        collisionRelease(e);
      };
      cls->dormant = HELPER_collisionFree;
      cls->activate = HELPER_collisionActivate;
      ENTITY_addMethods(cls, kMethods, static_cast<int>(sizeof kMethods / sizeof kMethods[0]));
      if (shape.box) ENTITY_addMethods(cls, kBoxMethods, static_cast<int>(sizeof kBoxMethods / sizeof kBoxMethods[0]));
    }
  }
  // Outside the guard, so the slot and the commands are set again on every call.
  ECOLL_setHelperCollidable(collidableWords);
  SE_addCommands("magicGate.", static_cast<int32_t>(sizeof kCommands / sizeof kCommands[0]), kCommands);
}

void HELPER_clearCollision() {
  // Lets the next registration set up the classes again; it finds existing ones by name before
  // registering new ones.
  g_collisionRegistered = false;
  ECOLL_setHelperCollidable(nullptr);
}
