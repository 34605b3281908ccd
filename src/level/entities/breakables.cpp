// Breakables: their types and the types' resources, their particle effects
// and sounds, and the entities' states from pre-idle to broken with the
// attackers that wobble and break them. The class's registration, its Lua
// methods, the BRK library and the script commands are in
// breakables_script.cpp.
#include "level/entities/breakables.h"

#include <cstring>
#include <strings.h>

#include "enemies/core/enemy.h"
#include "game/combat/contact.h"
#include "game/combat/fight.h"
#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/hooks/rules.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "level/entities/breakables_local.h"
#include "level/entities/eventname.h"
#include "level/entities/gament.h"
#include "level/entities/models.h"
#include "render/particles/particles.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "script/core/script.h"
#include "script/se/event.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "world/anim/animator.h"
#include "world/anim/animnode.h"
#include "world/entity/entityscript.h"
#include "world/loc/location.h"
#include "world/path/nodes.h"

namespace brk_local {

BrkState g_brk = {};

// --- Effects ------------------------------------------------------------------

HxPeEngine* engine() { return static_cast<HxPeEngine*>(IV_mainState.particleEngine); }

BrkEffectOps defaultOps() {
  BrkEffectOps o = {};
  o.load = [](const char* path) { return engine() ? HX_PE_loadEffect(engine(), path) : nullptr; };
  o.findSystem = [](HxPeGroup* group, const char* name) { return HX_PE_systemFindIdByName(group, name); };
  o.destroyGroup = [](HxPeGroup* group) {
    if (engine()) HX_PE_groupDestroyById(engine(), group->id);
  };
  o.duplicate = [](uint16_t id) -> uint16_t { return engine() ? HX_PE_systemDuplicateById(engine(), id) : 0; };
  o.attach = [](uint16_t id, HX_MTXLINK* link) {
    if (engine()) HX_PE_systemAttachById(engine(), id, link);
  };
  o.setMatrix = [](uint16_t id, const MTX* m) {
    if (HxPeSystem* s = engine() ? HX_PE_systemFind(engine(), id) : nullptr) HX_PE_systemSetMatrix(s, m);
  };
  o.start = [](uint16_t id) {
    if (engine()) HX_PE_systemStartById(engine(), id);
  };
  o.stop = [](uint16_t id) {
    if (engine()) HX_PE_systemStopById(engine(), id);
  };
  o.selfDestruct = [](uint16_t id) {
    if (engine()) HX_PE_systemSelfDestructById(engine(), id);
  };
  o.destroy = [](uint16_t id) {
    if (engine()) HX_PE_systemDestroyById(engine(), id);
  };
  return o;
}

BreakableData* dataOf(EntityRec* e) {
  return e && GAMENT_kind(e) == GAMENT_KIND_BREAKABLE ? static_cast<BreakableData*>(GAME_ext(e)->classData)
                                                      : nullptr;
}

// The instance slot of a state: idle, pre-idle, wobble, break.
int32_t slotOf(int32_t state) {
  switch (state) {
    case BRK_PRE_IDLE:
      return 1;
    case BRK_IDLE:
      return 0;
    case BRK_WOBBLE:
      return 2;
    case BRK_BREAK:
      return 3;
    default:
      return -1;
  }
}
// The system of a state ("preIdle", "idle", "wobble", "break").
uint16_t systemOf(const BreakableType* t, int32_t state) {
  return state >= 0 && state < 4 ? t->effectSystems[state] : 0;
}

void startLoop(EntityRec* e, int32_t phase) {
  BreakableData* d = dataOf(e);
  if (phase != 0 || !d) return;
  const uint16_t system = systemOf(d->type, d->state);
  const int32_t slot = slotOf(d->state);
  HX_MODEL* model = GAME_ext(e)->model;
  if (!system || slot < 0 || d->effects[slot]) return;
  const uint16_t copy = g_brk.ops.duplicate(system);
  if (!copy) return;
  if (model) g_brk.ops.attach(copy, MODEL_getRootLink(model));
  g_brk.ops.start(copy);
  d->effects[slot] = copy;
}

void playOnce(EntityRec* e, int32_t phase) {
  BreakableData* d = dataOf(e);
  if (phase != 0 || !d) return;
  const uint16_t system = systemOf(d->type, d->state);
  if (!system) return;
  const uint16_t copy = g_brk.ops.duplicate(system);
  if (!copy) return;
  if (MTX* m = GAMENT_matrix(e)) g_brk.ops.setMatrix(copy, m);
  g_brk.ops.start(copy);
}

void forEachEffect(EntityRec* e, void (*fn)(uint16_t), bool clear) {
  BreakableData* d = dataOf(e);
  if (!d) return;
  for (uint16_t& id : d->effects) {
    if (id) fn(id);
    if (clear) id = 0;
  }
}

void endAll(EntityRec* e, int32_t phase) {
  if (phase == 1) forEachEffect(e, g_brk.ops.selfDestruct, true);
}
void endAndPlay(EntityRec* e, int32_t phase) {
  endAll(e, phase);
  playOnce(e, phase);
}
void stopAll(EntityRec* e, int32_t phase) {
  if (phase == 1) forEachEffect(e, g_brk.ops.stop, false);
}
void startAll(EntityRec* e, int32_t phase) {
  if (phase == 0) forEachEffect(e, g_brk.ops.start, false);
}
void destroyAll(EntityRec* e, int32_t phase) {
  if (phase == 1) forEachEffect(e, g_brk.ops.destroy, true);
}

#define NO_HOOKS {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}
#define METAL_HOOKS {nullptr, nullptr, startLoop, nullptr, endAll, stopAll, startAll, destroyAll}
#define STONE_HOOKS {nullptr, nullptr, startLoop, nullptr, endAndPlay, stopAll, startAll, destroyAll}
#define SWITCH_HOOKS {nullptr, endAll, startLoop, nullptr, endAndPlay, stopAll, startAll, destroyAll}
#define HEART_HOOKS {nullptr, nullptr, nullptr, nullptr, playOnce, stopAll, startAll, destroyAll}
#define PLUG_HOOKS {nullptr, endAll, startLoop, nullptr, endAll, stopAll, startAll, destroyAll}
#define WALL_HOOKS {nullptr, nullptr, playOnce, nullptr, playOnce, stopAll, startAll, nullptr}

#define ROW(i, name, path, single, noBroken, preIdle, back, keep, bank, wobble, brk, hooks, fx) \
  {i, name, path, single, noBroken, preIdle, back, keep, bank, wobble, brk, hooks, fx, nullptr, {0, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, {}, {}}

const char kVase[] = "$(GLOBAL)/breakables/hercVase.pea";
const char kSwitchFx[] = "$(GLOBAL)/breakables/plutoSwitch.pea";

const BreakableType kTypes[BRK_TYPE_COUNT] = {
    ROW(0, "Clay Vase1", "$(GLOBAL)/breakables/clayvase01", 0, 1, 0, 0, 1, 25, "Urn-Wobble", "Urn-Smash", NO_HOOKS, nullptr),
    ROW(1, "Stone Vase1", "$(GLOBAL)/breakables/stonevase01", 0, 1, 0, 0, 1, 25, "Urn-Wobble", "Urn-Smash", NO_HOOKS, nullptr),
    ROW(2, "Metal Vase1", "$(GLOBAL)/breakables/metalvase01", 0, 1, 0, 0, 1, 25, "Metal-Urn-Wobble", "Metal-Urn-Break", METAL_HOOKS, kVase),
    ROW(3, "Clay Vase2", "$(GLOBAL)/breakables/clayvase02", 0, 1, 0, 0, 1, 25, "Urn-Wobble", "Urn-Smash", NO_HOOKS, nullptr),
    ROW(4, "Stone Vase2", "$(GLOBAL)/breakables/stonevase02", 0, 1, 0, 0, 1, 25, "Urn-Wobble", "Urn-Smash", NO_HOOKS, nullptr),
    ROW(5, "Metal Vase2", "$(GLOBAL)/breakables/metalvase02", 0, 1, 0, 0, 1, 25, "Metal-Urn-Wobble", "Metal-Urn-Break", METAL_HOOKS, kVase),
    ROW(6, "Clay Vase3", "$(GLOBAL)/breakables/clayvase03", 0, 1, 0, 0, 1, 25, "Urn-Wobble", "Urn-Smash", NO_HOOKS, nullptr),
    ROW(7, "Stone Vase3", "$(GLOBAL)/breakables/stonevase03", 0, 1, 0, 0, 1, 25, "Urn-Wobble", "Urn-Smash", NO_HOOKS, nullptr),
    ROW(8, "Metal Vase3", "$(GLOBAL)/breakables/metalvase03", 0, 1, 0, 0, 1, 25, "Metal-Urn-Wobble", "Metal-Urn-Break", METAL_HOOKS, kVase),
    ROW(9, "Jovian Vase1", "$(GLOBAL)/breakables/jovian_vase_01", 0, 1, 0, 0, 1, 25, "Urn-Wobble", "Urn-Smash", NO_HOOKS, nullptr),
    ROW(10, "Wood Barrel", "$(GLOBAL)/breakables/wood_barrel", 0, 1, 0, 0, 1, 25, nullptr, "Wooden-Barrel-Break", NO_HOOKS, nullptr),
    ROW(11, "Herc Barrel", "$(GLOBAL)/breakables/herc_barrel", 0, 1, 0, 0, 1, 25, nullptr, "Wooden-Barrel-Break", NO_HOOKS, nullptr),
    ROW(12, "Herc Blood Stone", "$(GLOBAL)/breakables/herc_bloodstone", 1, 0, 0, 1, 1, 25, nullptr, "BloodStone", STONE_HOOKS, "$(GLOBAL)/breakables/herc_bloodstone.pea"),
    ROW(13, "Plutonian Switch", "$(GLOBAL)/breakables/Lightswitch", 1, 0, 0, 0, 0, 25, "Beam-Swing", "PowerUp2", SWITCH_HOOKS, kSwitchFx),
    ROW(14, "Heart Of Rome", "$(SEGMENT)/Heart_Rome", 1, 0, 0, 0, 0, 24, "Sword-Metal", "Sword-Metal", HEART_HOOKS, "$(GLOBAL)/breakables/sheepDogOfRome.pea"),
    ROW(15, "Deroriz Crystal", "$(GLOBAL)/breakables/DerorizCrystal", 1, 0, 0, 0, 0, 24, nullptr, nullptr, NO_HOOKS, nullptr),
    ROW(16, "Spawn Door1", "$(GLOBAL)/breakables/gate/sor_spawndoor", 1, 0, 0, 0, 0, 42, "SpawnWoodenGateOpenClose", nullptr, NO_HOOKS, nullptr),
    ROW(17, "Spawn Chimney", "$(GLOBAL)/breakables/gate/spawnchimney", 1, 0, 0, 0, 0, 42, "SpawnChimney", "SpawnChimneySpikes", NO_HOOKS, nullptr),
    ROW(18, "G2 Spawn Gate1", "$(LEVEL)/G2spawnGate", 1, 0, 0, 0, 0, 43, "G2_SpawnGate1", "SpawnGateDoorSpikes", NO_HOOKS, nullptr),
    ROW(19, "G2 Spawn Gate2", "$(LEVEL)/U01_Spawndoor", 1, 0, 0, 0, 0, 43, "G2_SpawnGate2", "SpawnGateDoorSpikes", NO_HOOKS, nullptr),
    ROW(20, "Dog Head A", "$(SEGMENT)/doghead_a", 1, 0, 1, 0, 0, 43, "CerebusJawOpen", "CerebusRise", NO_HOOKS, nullptr),
    ROW(21, "Dog Head B", "$(SEGMENT)/doghead_b", 1, 0, 1, 0, 0, 43, "CerebusJawOpen", "CerebusRise", NO_HOOKS, nullptr),
    ROW(22, "Dog Gear", "$(SEGMENT)/DogGears", 1, 0, 0, 0, 0, 25, nullptr, "Wooden-Barrel-Break", NO_HOOKS, nullptr),
    ROW(23, "Bush1", "$(GLOBAL)/breakables/wobble_bush1", 1, 0, 0, 1, 0, 25, "Bush", "Bush", NO_HOOKS, nullptr),
    ROW(24, "Spawn Bush", "$(GLOBAL)/breakables/spawn_bush", 1, 0, 0, 1, 0, 25, "Bush", "Bush", NO_HOOKS, nullptr),
    ROW(25, "CD1 Axe Door", "$(GLOBAL)/breakables/gate/cd1_axe_breakable_door", 1, 0, 0, 0, 0, 25, "Beam-Swing", "Axe-Door", NO_HOOKS, nullptr),
    ROW(26, "Hanging Crate", "$(GLOBAL)/breakables/hanging_crate", 1, 0, 0, 0, 0, 44, "TrapDoorOpen", nullptr, NO_HOOKS, nullptr),
    ROW(27, "Wood Sea Chest", "$(GLOBAL)/breakables/wood_sea_chest", 1, 0, 0, 0, 0, 25, nullptr, "Wooden-Barrel-Break", NO_HOOKS, nullptr),
    ROW(28, "Herc Sea Chest", "$(GLOBAL)/breakables/herc_seachest", 1, 0, 0, 0, 0, 25, "Beam-Swing", "Wooden-Barrel-Break", NO_HOOKS, nullptr),
    ROW(29, "CB2 Wall", "$(GLOBAL)/breakables/CB2_breakwall", 0, 1, 0, 0, 0, 0, nullptr, nullptr, NO_HOOKS, nullptr),
    ROW(30, "CD2 Cage", "$(GLOBAL)/breakables/cd2cage01", 1, 0, 0, 0, 0, 44, nullptr, nullptr, NO_HOOKS, nullptr),
    ROW(31, "CD2 Weight", "$(GLOBAL)/breakables/cd2weight01", 1, 0, 0, 0, 0, 44, nullptr, "WeightDrop", NO_HOOKS, nullptr),
    ROW(32, "Chaff Stick", "$(SEGMENT)/chaff_gates", 1, 0, 1, 0, 0, 43, "RevolvingBladeOn", "RevolvingBladeOff", NO_HOOKS, nullptr),
    ROW(33, "TC02 Gears", "$(SEGMENT)/TC02gears", 1, 0, 0, 0, 0, 45, nullptr, nullptr, NO_HOOKS, nullptr),
    ROW(34, "Shade Spawner", "$(GLOBAL)/breakables/shadeSpawner", 1, 0, 0, 0, 0, 25, "Metal-Urn-Break", "Metal-Urn-Break", SWITCH_HOOKS, "$(GLOBAL)/breakables/shadeSpawner.pea"),
    ROW(35, "Shade Cauldron", "$(GLOBAL)/breakables/shadeCauldron", 1, 0, 0, 0, 0, 0, nullptr, nullptr, PLUG_HOOKS, "$(GLOBAL)/breakables/shadeCauldron.pea"),
    ROW(36, "Cocoon", "$(GLOBAL)/breakables/cocoon", 0, 0, 0, 0, 0, 48, "PodShake", "PodOpen", NO_HOOKS, nullptr),
    ROW(37, "Breakable Cocoon", "$(GLOBAL)/breakables/cocoonBrk", 0, 0, 0, 0, 0, 48, "PodShake", "PodOpen", NO_HOOKS, nullptr),
    ROW(38, "Swamp Tree1", "$(GLOBAL)/breakables/swamptree01", 0, 0, 0, 0, 1, 0, nullptr, nullptr, NO_HOOKS, nullptr),
    ROW(39, "Crucifix Slow", "$(GLOBAL)/breakables/spawn_crucifix_slow", 1, 0, 0, 0, 1, 0, nullptr, nullptr, NO_HOOKS, nullptr),
    ROW(40, "Crucifix Fast", "$(GLOBAL)/breakables/spawn_crucifix_fast", 1, 0, 0, 0, 1, 0, nullptr, nullptr, NO_HOOKS, nullptr),
    ROW(41, "Swamp Breakdoor", "$(LEVEL)/swamp_breakdoor", 0, 0, 0, 0, 0, 0, nullptr, nullptr, NO_HOOKS, nullptr),
    ROW(42, "Spawn Plug", "$(GLOBAL)/breakables/spawnplug", 1, 0, 0, 0, 0, 0, nullptr, nullptr, PLUG_HOOKS, "$(GLOBAL)/breakables/spawnPlug.pea"),
    ROW(43, "SW Break Wall", "$(GLOBAL)/breakables/swbreakwall", 0, 0, 0, 0, 0, 25, "Beam-Swing", "Axe-Door", NO_HOOKS, nullptr),
    ROW(44, "Throneroom Switch", "$(GLOBAL)/breakables/Lightswitch", 1, 0, 0, 0, 0, 24, "Sword-Metal", "Sword-Metal", SWITCH_HOOKS, kSwitchFx),
    ROW(45, "G2 Switch", "$(GLOBAL)/breakables/Jovianswitch", 1, 0, 0, 0, 0, 24, "Sword-Metal", "Sword-Metal", NO_HOOKS, nullptr),
    ROW(46, "Ceiling", "$(SEGMENT)/Greenhouse_shards", 1, 0, 0, 0, 0, 0, nullptr, nullptr, NO_HOOKS, nullptr),
    ROW(47, "Pillar", "$(SEGMENT)/Crystalpillar", 0, 1, 0, 0, 0, 25, "StoneLong", "StonePillarImpact", NO_HOOKS, nullptr),
    ROW(48, "Magicwall Herc", "$(GLOBAL)/breakables/magicWallHerc", 1, 0, 1, 0, 0, 25, "StonePillarImpact", "StonePillarImpact", WALL_HOOKS, "$(GLOBAL)/breakables/magicWallHerc.pea"),
};

// The live table: the constant rows with the run-time fields.
BreakableType g_types[BRK_TYPE_COUNT];
bool g_typesReady = false;

BreakableType* types() {
  if (!g_typesReady) {
    for (int32_t i = 0; i < BRK_TYPE_COUNT; ++i) {
      g_types[i] = kTypes[i];
      for (auto& m : g_types[i].models) m.request = -1;
    }
    g_typesReady = true;
  }
  return g_types;
}

void callHook(EntityRec* e, int32_t slot, int32_t phase) {
  BreakableData* d = dataOf(e);
  if (d && d->type && d->type->hooks[slot]) d->type->hooks[slot](e, phase);
}

// --- Type resources --------------------------------------------------------------

void variantName(char* out, const BreakableType* t, int32_t variant) {
  char base[kNameSize];
  STR_copyN(base, t->modelPath, sizeof base);
  FILE_stripExtension(base);
  STR_printfN(out, kNameSize, "%s%s", base, kSuffix[variant]);
}

bool skipModel(const BreakableType* t, int32_t v) {
  if (v == 0 && !t->hasPreIdle) return true;
  if (t->singleModel && v != 1) return true;
  return v == 4 && t->noBrokenModel;
}

void asyncDone(HxdCompletion record) {
  BreakableType* all = types();
  for (int32_t i = 0; i < BRK_TYPE_COUNT; ++i) {
    BreakableType& t = all[i];
    bool waiting = false;
    for (int32_t v = 0; v < BRK_VARIANTS; ++v) {
      if (t.models[v].request < 0) continue;
      if (t.models[v].request == record.loadId && t.loadingInBackground) {
        char name[kNameSize];
        variantName(name, &t, v);
        t.models[v].model = DB_getModel(name);
        t.models[v].request = -1;
      } else {
        waiting = true;
      }
    }
    // Every model of a background load in: the type may be released again.
    if (t.loadingInBackground && !waiting) t.loadingInBackground = 0;
  }
}

void releaseResources(BreakableType* t) {
  for (auto& m : t->models) {
    if (m.request >= 0) DB_hxdAsyncUnload(m.request);
    if (m.model) DB_releaseModel(m.model);
    m.model = nullptr;
    m.request = -1;
  }
  for (HX_ANIM*& a : t->anims) {
    // The type's own reference goes. A breakable still bound (frozen at a
    // level change, freed with its location later) plays an instance that
    // holds its own: the master must outlive it, or the purge of the
    // location's change would free it under the instance.
    MODELS_releaseAnimHeld(a);
    a = nullptr;
  }
  t->releasePending = 0;
  t->loaded = 0;
  t->loadingInBackground = 0;
  if (t->effectGroup) g_brk.ops.destroyGroup(t->effectGroup);
  t->effectGroup = nullptr;
  for (uint16_t& s : t->effectSystems) s = 0;
}

// --- Entity side -------------------------------------------------------------------

PathNetwork* networkOf(EntityRec* e) {
  if (!e || !e->location) return nullptr;
  return IV_locationNetwork(static_cast<const LocationGameData*>(BE_locUserData(e->location)));
}

void blockNode(EntityRec* e) {
  BreakableData* d = dataOf(e);
  PathNetwork* net = networkOf(e);
  if (d && net && d->waypointNode >= 0) PATH_disableNode(net, d->waypointNode);
}
void freeNode(EntityRec* e) {
  BreakableData* d = dataOf(e);
  PathNetwork* net = networkOf(e);
  if (d && net && d->waypointNode >= 0) PATH_enableNode(net, d->waypointNode);
}

void freeVolumes(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  if (x->hitVolumes) ECOLL_freeRecord(x->hitVolumes, 0);
  x->hitVolumes = nullptr;
}

// The hit volumes go with an animator, the model without one (never the
// shared default instance).
void dropVolumesOrModel(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  if (x->model == MODELS_testDoor()) x->model = nullptr;
  if (x->model && x->model->animator)
    freeVolumes(e);
  else if (x->model)
    GAMENT_releaseModel(e);
}

void contactReaction(const EcollTouch* touch);

void makeVolumes(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  if (!x->hitVolumes) ECOLL_createVolumes(e);
  x->touched = contactReaction;
}

// The name of the variant, or the base name for single-model types.
void modelName(char* out, const BreakableType* t, int32_t variant) {
  variantName(out, t, t->singleModel ? 1 : variant);
}

void clearFlag(EntityRec* e, uint32_t f) { GAME_ext(e)->gameFlags &= ~f; }
void setFlag(EntityRec* e, uint32_t f) { GAME_ext(e)->gameFlags |= f; }

void enterPreIdle(EntityRec* e) {
  BreakableData* d = dataOf(e);
  callHook(e, H_PRE_IDLE, 1);
  dropVolumesOrModel(e);
  char model[kNameSize], anim[kNameSize];
  modelName(model, d->type, 0);
  variantName(anim, d->type, 0);
  GAMENT_setModel(e, model, anim);
  GAMENT_setAnim(e, anim, 0);
  freeVolumes(e);
  makeVolumes(e);
  setFlag(e, GAMEFLAG_ANIM_PAUSED);
  clearFlag(e, GAMEFLAG_INTANGIBLE);
  d->state = BRK_PRE_IDLE;
  clearFlag(e, GAMEFLAG_DEAD);
  callHook(e, H_PRE_IDLE, 0);
  blockNode(e);
}

void enterIdle(EntityRec* e) {
  BreakableData* d = dataOf(e);
  callHook(e, H_IDLE, 1);
  dropVolumesOrModel(e);
  char model[kNameSize];
  variantName(model, d->type, 1);
  GAMENT_setModel(e, model, model);
  freeVolumes(e);
  makeVolumes(e);
  d->state = BRK_IDLE;
  clearFlag(e, GAMEFLAG_DEAD | GAMEFLAG_INTANGIBLE);
  blockNode(e);
  callHook(e, H_IDLE, 0);
}

EntityRec* lastAttacker(EntityRec* e) {
  BreakableData* d = dataOf(e);
  EntityRec* a = GAME_ext(e)->lastAttacker;
  if (!d || !a || !ENTITY_isSameEntity(a, d->lastAttackerSerial) || !(a->flags & ENTITY_LIVE)) return nullptr;
  return a;
}

void handOutPickup(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  if (!x->hasPickup) return;
  g_gameHooks.level._pupAddFrameSyncObj(x->pickupType, x->pickupObject, lastAttacker(e), e);
}

void wobble(EntityRec* e) {
  BreakableData* d = dataOf(e);
  GameEntityExt* x = GAME_ext(e);
  callHook(e, H_WOBBLE, 1);
  const int32_t type = d->type->index;
  MTX* at = GAMENT_matrix(e);
  if (at && x->defaultSound) {
    if (type == 16 || (type >= 18 && type <= 21)) {
      g_gameHooks.front.AUDIO_slotStop(x->defaultSound);
      g_gameHooks.front.AUDIO_slotPlayAt(at, x->defaultSound);
    } else {
      g_gameHooks.front.AUDIO_slotPlay3D(at, x->defaultSound);
    }
  }
  if (type == 12) handOutPickup(e);
  char anim[kNameSize];
  variantName(anim, d->type, 2);
  GAMENT_setAnim(e, anim, 0);
  d->state = BRK_WOBBLE;
  clearFlag(e, GAMEFLAG_DEAD);
  callHook(e, H_WOBBLE, 0);
}

void breakingUpdate(EntityRec* e);
void breakableUpdate(EntityRec* e);
void hitReaction(EntityRec* e);

void breakIt(EntityRec* e) {
  BreakableData* d = dataOf(e);
  if (!d || d->state == BRK_BREAK) return;
  GameEntityExt* x = GAME_ext(e);
  const int32_t before = d->state;
  d->state = BRK_BREAK;
  callHook(e, H_BREAK, 1);
  const bool alreadyBreaking = d->state != BRK_BREAK;  // a hook moved it on
  d->state = before;
  char name[kNameSize];
  modelName(name, d->type, 3);
  if (x->model == MODELS_testDoor()) x->model = nullptr;
  GAMENT_swapModel(e, name, nullptr);
  freeVolumes(e);
  variantName(name, d->type, 3);
  GAMENT_setAnim(e, name, 0);
  makeVolumes(e);
  if (!alreadyBreaking && d->state != BRK_BREAK) {
    if (MTX* at = GAMENT_matrix(e)) g_gameHooks.front.AUDIO_slotPlay3D(at, &d->breakSound);
  }
  x->action = breakingUpdate;
  x->hitReceived = nullptr;
  d->state = BRK_BREAK;
  MSG_send(BREAKABLES_BROKEN, static_cast<void*>(e));
  setFlag(e, GAMEFLAG_DEAD);
  const int32_t type = d->type->index;
  if (type <= 11 || type == 32) setFlag(e, GAMEFLAG_INTANGIBLE);
  if (x->hasPickup) {
    if (MTX* at = GAMENT_matrix(e)) {
      const VEC3 p = {at->m[3][0], at->m[3][1], at->m[3][2]};
      g_gameHooks.level.PUP_playFx(&p, x->pickupType, x->pickupObject);
    }
    handOutPickup(e);
  }
  freeNode(e);
  callHook(e, H_BREAK, 0);
}

void enterBroken(EntityRec* e) {
  BreakableData* d = dataOf(e);
  GameEntityExt* x = GAME_ext(e);
  if (d->type->backToIdle) {
    x->action = breakableUpdate;
    x->hitReceived = hitReaction;
    enterIdle(e);
    return;
  }
  char model[kNameSize], anim[kNameSize];
  variantName(model, d->type, d->type->singleModel ? 1 : (d->type->noBrokenModel ? 3 : 4));
  variantName(anim, d->type, 4);
  freeVolumes(e);
  if (x->model == MODELS_testDoor()) x->model = nullptr;
  GAMENT_setModel(e, model, anim);
  d->state = BRK_BROKEN;
  x->action = GAMENT_animModelUpdate;
  setFlag(e, GAMEFLAG_DEAD);
  freeNode(e);
}

bool animEnds(EntityRec* e) {
  HX_MODEL* m = GAME_ext(e)->model;
  AnimNode* node = m && m->animator ? m->animator->root : nullptr;
  return node && ANM_nodeWillEnd(node);
}

void breakableUpdate(EntityRec* e) {
  BreakableData* d = dataOf(e);
  GameEntityExt* x = GAME_ext(e);
  if (!d || !x->model || !x->model->animator) return;
  if (d->state == BRK_PRE_IDLE || d->state == BRK_WOBBLE || d->state == BRK_BREAK)
    x->gameFlags &= ~GAMEFLAG_POSE_VALID;
  GAMENT_animModelUpdate(e);
  if (d->state == BRK_PRE_IDLE) {
    if (!(x->gameFlags & GAMEFLAG_ANIM_PAUSED) && animEnds(e)) enterIdle(e);
  } else if (d->state == BRK_WOBBLE) {
    if ((x->gameFlags & GAMEFLAG_POSE_VALID) && animEnds(e)) d->state = BRK_IDLE;
  }
}

void breakingUpdate(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  GAMENT_animModelUpdate(e);
  if ((x->gameFlags & GAMEFLAG_POSE_VALID) && animEnds(e)) enterBroken(e);
}

// --- Attackers ---------------------------------------------------------------------

bool typeTouchedByBoss(int32_t type) { return type == 0 || type == 1 || (type >= 3 && type <= 8); }

void runEvent(const char* name, EntityRec* e, EntityRec* attacker) {
  if (!name || !name[0]) return;
  SeArg args[2] = {};
  args[0].letter = 'E';
  args[0].v.p = e;
  args[1].letter = 'E';
  args[1].v.p = attacker;
  SE_runEvent(name, args, 2);
}

void hitReaction(EntityRec* e) {
  BreakableData* d = dataOf(e);
  GameEntityExt* x = GAME_ext(e);
  if (!d) return;
  FightDamageRecord& hit = x->pendingHit;
  EntityRec* attacker = lastAttacker(e);
  if (hit.damage > 0.0f && d->state != BRK_BREAK && d->state != BRK_BROKEN && !d->invincible && attacker) {
    const int32_t breakFlags = BRK_effectiveBreakFlags(e);
    if (breakFlags && !d->unbreakable && BRK_attackerBits(e, attacker, 0, breakFlags)) {
      breakIt(e);
      runEvent(d->brokenEvent, e, attacker);
    } else if (!d->wobbleDisabled && BRK_attackerBits(e, attacker, 0, d->type->wobbleFlags | BRK_ENEMY_DAMAGE)) {
      wobble(e);
      runEvent(d->wobbleEvent, e, attacker);
    }
  }
  hit = FightDamageRecord();
  hit.attackerState = -1;
  hit.victimVolume = -1;
}

void contactReaction(const EcollTouch* touch) {
  EntityRec* e = touch && touch->found ? touch->found->owner : nullptr;
  EntityRec* toucher = touch && touch->query ? touch->query->owner : nullptr;
  BreakableData* d = dataOf(e);
  if (!d || !toucher || d->invincible) return;
  const bool player = GAMENT_kind(toucher) == GAMENT_KIND_PLAYER;
  const int32_t breakFlags = BRK_effectiveBreakFlags(e);
  if (!d->unbreakable && BRK_attackerBits(e, toucher, 1, breakFlags)) {
    if (player && d->state == BRK_WOBBLE) return;
    if (d->state == BRK_BREAK || d->state == BRK_BROKEN) return;
    breakIt(e);
    runEvent(d->brokenEvent, e, toucher);
  } else if (!d->wobbleDisabled && BRK_attackerBits(e, toucher, 1, d->type->wobbleFlags)) {
    if (player && d->state == BRK_BREAK) return;
    if (d->state == BRK_BREAK || d->state == BRK_BROKEN) return;
    wobble(e);
    runEvent(d->wobbleEvent, e, toucher);
  }
}

// The FMESS_DAMAGED handler of breakables: the hit and its attacker are
// kept, then the damage callback runs.
int damagedHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* victim = reinterpret_cast<EntityRec*>(args[0]);
  const FightDamageRecord* hit = reinterpret_cast<const FightDamageRecord*>(args[1]);
  BreakableData* d = victim ? dataOf(victim) : nullptr;
  if (!d || !hit) return 0;
  GameEntityExt* x = GAME_ext(victim);
  x->pendingHit = *hit;
  x->lastAttacker = hit->attacker;
  d->lastAttackerSerial = hit->attackerSerial;
  if (x->hitReceived) x->hitReceived(victim);
  return 0;
}

// --- Binding -------------------------------------------------------------------------

void typeUserGone(BreakableType* t) {
  if (!t) return;
  if (t->users > 0) t->users--;
  if (t->users == 0 && (t->releasePending || !t->keepLoaded)) BRK_freeType(t->index);
}

// The names of the game's sound banks from row 23 on (the rows the types
// use); row 0 and the rows before 23 give "Misc".
const char* const kBanks[] = {"Breakble",    "Weapons",  "Misc",       "FootFall",     "Guts",      "Dorran",
                              "AxeMan1",     "SwrdMan1", "SwrdMan2",   "NewCyclops",   "Trident",   "Lost",
                              "Spartoi",     "Fetter",   "TwoSwordsman", "Shades",     "NewDiemos", "Phobos",
                              "miscDeroriz", "miscRome", "miscOrvel2", "miscCave",     "miscCity",  "miscClifftop",
                              "miscCage",    "miscGrotto", "miscSwamp", "miscBoss"};
const char* bankName(int32_t row) {
  const int32_t i = row - 23;
  return i >= 0 && i < static_cast<int32_t>(sizeof kBanks / sizeof kBanks[0]) ? kBanks[i] : "Misc";
}

void bindType(EntityRec* e, BreakableType* t, bool preIdle) {
  BreakableData* d = dataOf(e);
  GameEntityExt* x = GAME_ext(e);
  BreakableType* old = d->type;
  d->type = nullptr;
  typeUserGone(old);
  if (!t->modelPath || !t->modelPath[0]) t = &types()[0];
  d->type = t;
  if (!t->loaded) BRK_loadType(t->index, 0, 0);
  const char* bank = bankName(t->soundBank);
  if (x->defaultSound) {
    g_gameHooks.front.AUDIO_slotSetBank(x->defaultSound, bank);
    g_gameHooks.front.AUDIO_slotSetSound(x->defaultSound, t->wobbleSound);
  }
  g_gameHooks.front.AUDIO_slotSetBank(&d->breakSound, bank);
  g_gameHooks.front.AUDIO_slotSetSound(&d->breakSound, t->breakSound);
  if (preIdle)
    enterPreIdle(e);
  else
    enterIdle(e);
  t->users++;
}

// --- Class callbacks -------------------------------------------------------------------

void breakableInit(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  x->action = breakableUpdate;
  x->hitReceived = hitReaction;
  BreakableData* d = static_cast<BreakableData*>(MEM_alloc(sizeof(BreakableData), MEM_ZERO_FILL));
  if (!d) return;
  x->classData = d;
  d->state = BRK_IDLE;
  d->waypointNode = -1;
  d->breakSound.cue = -1;
  g_gameHooks.front.AUDIO_slotInit(&d->breakSound);
  const int32_t preIdle = static_cast<int32_t>(SCRIPT_getNumberField(e->script, "PreIdle"));
  const char* typeName = SCRIPT_getStringField(e->script, "Type");
  BreakableType* t = &types()[0];
  bool found = false;
  for (int32_t i = 0; typeName && i < BRK_TYPE_COUNT; ++i)
    if (std::strcmp(types()[i].displayName, typeName) == 0) {
      t = &types()[i];
      found = true;
    }
  // A type name that matches none (spelt otherwise in the script that makes
  // the breakable) is named with the script's line: it is made of the first.
  if (typeName && !found)
    SCRIPT_reportOnceAtCaller(SCRIPT_getState(), typeName, "breakable",
                              "\"%s\" is of no breakable type \"%s\"; it is made a \"%s\"", ENTITY_getName(e),
                              typeName, t->displayName);
  bindType(e, t, preIdle && t->hasPreIdle);
  callHook(e, H_INIT, 0);
}

void breakableFree(EntityRec* e) {
  BreakableData* d = dataOf(e);
  GameEntityExt* x = GAME_ext(e);
  if (!d) return;
  callHook(e, H_FREE, 1);
  LEVEL_dropEventName(&d->wobbleEvent);
  LEVEL_dropEventName(&d->brokenEvent);
  freeNode(e);
  g_gameHooks.front.AUDIO_slotFree(&d->breakSound);
  freeVolumes(e);
  if (x->model == MODELS_testDoor())
    x->model = nullptr;
  else if (x->model)
    GAMENT_releaseModel(e);
  callHook(e, H_FREE, 0);
  BreakableType* t = d->type;
  MEM_free(d);
  x->classData = nullptr;
  x->touched = nullptr;
  typeUserGone(t);
}

void breakableDormant(EntityRec* e) { callHook(e, H_DORMANT, 1); }

void breakableActivate(EntityRec* e) {
  BreakableData* d = dataOf(e);
  if (!d) return;
  callHook(e, H_ACTIVATE, 1);
  // The model classes' dormant hook took the update away.
  GAME_ext(e)->action = d->state == BRK_BROKEN ? GAMENT_animModelUpdate : breakableUpdate;
  if (d->state == BRK_WOBBLE)
    d->state = BRK_IDLE;
  else if (d->state == BRK_BREAK)
    BRK_setState(e, BRK_BROKEN);
  callHook(e, H_ACTIVATE, 0);
}

int32_t stateOr(EntityRec* e, int32_t none) {
  BreakableData* d = dataOf(e);
  return d ? d->state : none;
}

}  // namespace brk_local

using namespace brk_local;

// --- Public ----------------------------------------------------------------------------------

void BRK_setEffectOps(const BrkEffectOps* ops) {
  const BrkEffectOps d = defaultOps();
  g_brk.ops = ops ? *ops : d;
  HOOK_fill(g_brk.ops, d);
}

const BrkEffectOps* BRK_effectOps() { return &g_brk.ops; }

void BRK_setBossHurtKind(int32_t (*fn)(EntityRec* boss)) { g_brk.bossHurtKind = fn; }

BreakableType* BRK_type(int32_t index) {
  return index >= 0 && index < BRK_TYPE_COUNT ? &types()[index] : nullptr;
}

int32_t BRK_findType(const char* name) {
  for (int32_t i = 0; name && i < BRK_TYPE_COUNT; ++i)
    if (strcasecmp(types()[i].displayName, name) == 0) return i;
  return -1;
}

void BRK_loadType(int32_t index, int32_t background, int32_t resident) {
  BreakableType* t = BRK_type(index);
  if (!t) return;
  if (!t->loaded && !t->loadingInBackground) {
    t->loadingInBackground = background;
    if (t->modelPath && t->modelPath[0]) {
      char name[kNameSize];
      for (int32_t v : kModelOrder) {
        if (skipModel(t, v)) continue;
        variantName(name, t, v);
        if (!MODELS_fileExists(name, "hxd")) continue;
        if (background) {
          int32_t id = -1;
          if (DB_loadHxdAsync(name, 1, &id, asyncDone, t)) t->models[v].request = id;
        } else if (DB_loadHxd(name, 1)) {
          t->models[v].model = DB_getModel(name);
        }
      }
      for (int32_t v : kAnimOrder) {
        if (v == 0 && !t->hasPreIdle) continue;
        variantName(name, t, v);
        // The other clips are optional; the breaking clip plays every break,
        // and without its own clip a breakable never takes a hit.
        if (v == kBreakingVariant || v == kOwnVariant) {
          if (DB_loadNeededAni(v == kBreakingVariant ? "breaking clip" : "breakable clip", name, 0, kFrameRate,
                               t->keepLoaded))
            t->anims[v] = DB_getAni(name);
          continue;
        }
        if (!MODELS_fileExists(name, "ANI")) continue;
        if (DB_loadAniEx(name, 0, kFrameRate, t->keepLoaded)) t->anims[v] = DB_getAni(name);
      }
    }
    // Nothing asked in the background: the load is already complete.
    if (background) {
      bool waiting = false;
      for (const auto& m : t->models) waiting = waiting || m.request >= 0;
      t->loadingInBackground = waiting ? 1 : 0;
    }
    t->releasePending = 0;
    t->loaded = 1;
    t->resident = resident;
  }
  if (t->effectFile && !t->effectGroup) {
    t->effectGroup = g_brk.ops.load(t->effectFile);
    for (int32_t s = 0; t->effectGroup && s < 4; ++s)
      t->effectSystems[s] = g_brk.ops.findSystem(t->effectGroup, kSystemNames[s]);
  }
}

int32_t BRK_isTypeLoaded(int32_t index) {
  BreakableType* t = BRK_type(index);
  return t && t->loaded ? 1 : 0;
}

void BRK_clearResident(int32_t index) {
  if (BreakableType* t = BRK_type(index)) t->resident = 0;
}

void BRK_freeType(int32_t index) {
  BreakableType* t = BRK_type(index);
  if (!t || t->resident || !t->loaded) return;
  releaseResources(t);
}

void BRK_clearTypeLoaded(int32_t index) {
  BreakableType* t = BRK_type(index);
  if (!t) return;
  if (t->loaded) releaseResources(t);
  t->resident = 0;
}

void BRK_releaseType(int32_t index) {
  BreakableType* t = BRK_type(index);
  if (!t || t->loadingInBackground) return;
  if (t->users > 0)
    t->releasePending = 1;
  else
    BRK_freeType(index);
}

void BRK_flushTypes() {
  for (int32_t i = 0; i < BRK_TYPE_COUNT; ++i) BRK_releaseType(i);
}

void BRK_killType(int32_t index) {
  BreakableType* t = BRK_type(index);
  EntityList* list = IV_globals.entityList;
  for (EntityRec* e = list ? list->first : nullptr; t && e; e = e->next) {
    BreakableData* d = (e->flags & ENTITY_LIVE) ? dataOf(e) : nullptr;
    if (d && d->type == t) MSG_send(ET_KILL, static_cast<void*>(e));
  }
}

void BRK_getTypeLabel(char* out, int32_t size, int32_t index) {
  if (!out || size <= 0) return;
  out[0] = 0;
  BreakableType* t = BRK_type(index);
  if (!t || !t->modelPath) return;
  STR_copyN(out, t->modelPath, static_cast<uint32_t>(size));
  FILE_stripExtension(out);
}

EntityRec* BRK_create(const char* name, const char* type, const MTX* matrix) {
  if (!name || !type) return nullptr;
  const char* const fields[] = {"Type", type};
  entity_scriptNewFields(name, "BreakableClass", nullptr, fields, 1);
  EntityRec* e = ENTITY_findGlobal(name);
  if (!e || GAMENT_kind(e) != GAMENT_KIND_BREAKABLE) return nullptr;
  HX_MODEL* model = GAME_ext(e)->model;
  if (matrix && model) {
    HX_MTXLINK* root = MODEL_getRootLink(model);
    root->local = *matrix;
    root->world = *matrix;
    GAMENT_reset(e);
    BRK_placed(e);
  }
  return e;
}

int32_t BRK_state(EntityRec* breakable) { return stateOr(breakable, -1); }
BreakableType* BRK_boundType(EntityRec* breakable) {
  BreakableData* d = dataOf(breakable);
  return d ? d->type : nullptr;
}

int32_t BRK_stateFunction(int32_t mode, EntityRec* e, int32_t pass, uint8_t* data, int32_t size) {
  BreakableData* d = dataOf(e);
  if (!d || !data) return 0;
  if (mode == GAMENT_STATE_SAVE) {
    if (pass == 1 && size >= 8) {
      BYTES_putU32(data, 8);
      BYTES_putU32(data + 4, static_cast<uint32_t>(d->state));
    }
    return 8;
  }
  if (mode != GAMENT_STATE_RESTORE || size < 8) return 0;
  if (BYTES_getU32(data + 4) == BRK_BROKEN) BRK_setState(e, BRK_BROKEN);
  return 8;
}

void BRK_setState(EntityRec* e, int32_t state) {
  BreakableData* d = dataOf(e);
  if (!d || !d->type) return;
  GameEntityExt* x = GAME_ext(e);
  x->action = breakableUpdate;
  x->hitReceived = hitReaction;
  switch (state) {
    case BRK_PRE_IDLE:
      enterPreIdle(e);
      break;
    case BRK_IDLE:
      if (d->state == BRK_PRE_IDLE)
        x->gameFlags &= ~GAMEFLAG_ANIM_PAUSED;
      else
        enterIdle(e);
      break;
    case BRK_WOBBLE:
      if (d->state == BRK_BROKEN) enterIdle(e);
      wobble(e);
      break;
    case BRK_BREAK:
      if (d->state == BRK_BREAK) break;
      if (d->state == BRK_BROKEN) enterIdle(e);
      breakIt(e);
      break;
    case BRK_BROKEN:
      enterBroken(e);
      break;
    default:
      break;
  }
}

void BRK_setUnbreakable(EntityRec* breakable, int32_t flag) {
  if (BreakableData* d = dataOf(breakable)) d->unbreakable = flag;
}
void BRK_setInvincible(EntityRec* breakable, int32_t flag) {
  if (BreakableData* d = dataOf(breakable)) d->invincible = flag;
}

int32_t BRK_waypointNode(EntityRec* breakable) {
  BreakableData* d = dataOf(breakable);
  return d ? d->waypointNode : -1;
}

void BRK_placed(EntityRec* e) {
  BreakableData* d = dataOf(e);
  PathNetwork* net = networkOf(e);
  MTX* m = GAMENT_matrix(e);
  if (!d || !net || !m) return;
  freeNode(e);
  const VEC3 at = {m->m[3][0], m->m[3][1], m->m[3][2]};
  int32_t node = -1;
  if (PATH_findNearestNode(net, &at, &node, -1) < 0.0f || node < 0) {
    d->waypointNode = -1;
    return;
  }
  d->waypointNode = static_cast<int16_t>(node);
  PATH_disableNode(net, node);
}

int32_t BRK_effectiveBreakFlags(EntityRec* e) {
  BreakableData* d = dataOf(e);
  if (!d || !d->type) return 0;
  int32_t flags = d->type->breakFlags;
  if (!GAME_ext(e)->hasPickup && (flags & BRK_PLAYER_ANY_WEAPON) && !(flags & BRK_BOSS_KNOCKBACKHERC))
    flags |= BRK_ANY_BOSS;
  return flags;
}

int32_t BRK_attackerBits(EntityRec* e, EntityRec* attacker, int32_t touch, int32_t flags) {
  BreakableData* d = dataOf(e);
  if (!d || !attacker) return 0;
  int32_t bits = 0;
  const uint32_t gameFlags = GAME_ext(attacker)->gameFlags;
  switch (GAMENT_kind(attacker)) {
    case GAMENT_KIND_PLAYER: {
      if (touch) {
        bits = BRK_PLAYER_BRUSH;
        break;
      }
      PlayerDataBlock* p = PLAYER_data(attacker);
      const int32_t weapon = p ? p->weaponKind : 0;
      const int32_t magic = p ? p->activeMagic : 0;
      bits = BRK_PLAYER_ANY_WEAPON;
      if (weapon == 2) bits |= BRK_PLAYER_AXE_ONLY;
      if (weapon == 2 && magic == 1) bits |= BRK_PLAYER_AXE_HERC_ONLY;
      if (magic == 1) bits |= BRK_PLAYER_HERCULEAN;
      if (magic == 2) bits |= BRK_PLAYER_PLUTONIAN;
      if (magic == 3) bits |= BRK_PLAYER_JOVIAN;
      break;
    }
    case GAMENT_KIND_ENEMY: {
      if (!touch) bits = BRK_ENEMY_DAMAGE;
      const EnemyDataBlock* en = ENEMY_data(attacker);
      if ((gameFlags & GAMEFLAG_FIGHTER) && en && en->attackerMagicKind != 0) {
        bits |= BRK_ENEMY_KNOCKBACK;
        if (en->attackerMagicKind == 1) bits |= BRK_ENEMY_HERCULEAN_KNOCKBACK;
      }
      break;
    }
    case GAMENT_KIND_BOSS: {
      const int32_t hurt = g_brk.bossHurtKind ? g_brk.bossHurtKind(attacker) : 0;
      if ((gameFlags & GAMEFLAG_FIGHTER) && hurt == 1) bits |= BRK_BOSS_KNOCKBACKHERC;
      if (!touch || typeTouchedByBoss(d->type ? d->type->index : -1)) bits |= BRK_ANY_BOSS;
      break;
    }
    default:
      break;
  }
  return bits & flags;
}

void BRK_shutdown() {
  if (!g_brk.registered) return;
  MSG_removeHandler(damagedHandler, FMESS_DAMAGED);
  MSG_undeclare(BREAKABLES_BROKEN);
  g_brk.registered = false;
}

void BRK_clear() {
  // The effect calls and the boss word stay as installed.
  const BrkEffectOps ops = g_brk.ops;
  int32_t (*hurt)(EntityRec*) = g_brk.bossHurtKind;
  g_brk = BrkState();
  g_brk.ops = ops;
  g_brk.bossHurtKind = hurt;
  g_typesReady = false;
}
