/*
 * Sets up the entity classes for sky boxes, script entities, breakables, emitters, gates, pickups
 * and gibs, and holds the behaviour of those that have no module of their own. Each register call
 * finds or makes the class and fills in its callbacks, which the entity system then runs. Emitters
 * start particle effects on bones when EMITTER_START arrives, pickups follow an owner until their
 * time is up, script entities call functions of their script object, and the current sky box
 * follows the camera. The state they share is in g_kinds, with the replaceable effect calls in
 * g_fx. Shutdown calls undo what registering added.
 */
#include "level/entities/kinds.h"

#include <cstdio>
#include <cstring>

#include "fx/layers/killmove.h"
#include "fx/particles/groups.h"
#include "game/anim/animtable.h"
#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "level/entities/breakables.h"
#include "level/entities/gament.h"
#include "level/entities/gates.h"
#include "level/entities/gibs.h"
#include "level/entities/models.h"
#include "render/resources/database.h"
#include "render/resources/anim.h"
#include "render/resources/model.h"
#include "render/scene/camera.h"
#include "render/scene/mtxlink.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "world/anim/animeval.h"
#include "world/anim/animator.h"
#include "world/anim/animtree.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/entity/entityscript.h"

namespace {

// A full turn takes about 63 frames (6.283 / 0.1), whatever the frame time.
const float kSpinStep = 0.1f;        // radians per frame
const float kTilt = -0.785398f;      // the spinning pickup's lean about X
// Small enough to hide the model, while a scale of 0 would leave a matrix that has no inverse.
const float kExpiredScale = 0.001f;
const int32_t kPickupPriority = 1500;

// The dark forms of the killing-move effects: the name without "_Dark" runs
// dark.
const char* const kDarkEffects[] = {"KMSpurt5Sec_Dark", "KMSpurt3Sec_Dark", "KMSlashLine_Dark", "KMSlashFan_Dark",
                                    "KMStab_Dark",      "KMDribble_Dark",   "KMGiblets_Dark"};
const char kDarkSuffix[] = "_Dark";
const char kCycleOff[] = "KMCycLng_Off";
const char kCycleGroup[] = "KMCycLng";

// One started effect; the list keeps the order of starting, and emitterFree frees the records.
struct EmitterItem {
  EmitterItem* next;
  PartGroup* effect;
};
struct EmitterData {
  EmitterItem* first;
};

struct PickupData {
  float timeLeft;
  // Points into the owner's model, so it may be read only while the owner is live.
  HX_MTXLINK* anchor;  // null: the owner's root position
  int32_t spinning;
  float spin;
  VEC3 offset;
  EntityRec* owner;
  // The full lifetime; total less timeLeft is the time the pickup has been shown.
  float total;
  uint32_t ownerSerial;  // the owner is read only while it is still the same entity
};

struct KindsState {
  bool emitterRegistered;
  HX_MODEL* emitterModel;
  HX_ANIM* emitterAnim;
  uint32_t pickupCounter;
  EntityRec* sky;
  bool skyHandler;
};
KindsState g_kinds = {};

// The stock particle calls; g_fx starts with them and EMITTER_setFx falls back on them.
EmitterFx defaultFx() { return {PART_HX_killingMoveFx, PART_findGroup, PART_setGroupStatus, PART_removeRefMatrix}; }
EmitterFx g_fx = defaultFx();

// Casts without looking at the kind, so the caller must know that the entity is an emitter;
// pickupOf checks the kind and gives null for others.
EmitterData* emitterOf(EntityRec* e) { return static_cast<EmitterData*>(GAME_ext(e)->classData); }
PickupData* pickupOf(EntityRec* e) {
  return GAMENT_kind(e) == GAMENT_KIND_PICKUP ? static_cast<PickupData*>(GAME_ext(e)->classData) : nullptr;
}

void* allocData(uint32_t size) { return MEM_alloc(size, MEM_ZERO_FILL); }

// Clears the pointer as well, so a second call does nothing.
void freeData(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  if (x->classData) MEM_free(x->classData);
  x->classData = nullptr;
}

// --- Emitters -------------------------------------------------------------------

void emitterInit(EntityRec* e) {
  // Skipped when the emitter files were not found at registration; such an emitter has no model
  // and emitterStart ignores it.
  if (g_kinds.emitterModel) GAMENT_setModel(e, GAMENT_EMITTER_MODEL, nullptr);
  HX_MODEL* model = GAME_ext(e)->model;
  if (model) {
    ENTITY_setMatrix(e, MODEL_getRootLink(model));
    MODEL_applyAnimation(model);
    HX_mtxLinkUpdate(MODEL_getRootLink(model));
  }
  GAME_ext(e)->classData = allocData(sizeof(EmitterData));
}

// Every group that runs on one of the model's matrices lets go of it before
// the model goes.
void releaseModelMatrices(HX_MODEL* model) {
  if (!model) return;
  g_fx.removeRefMatrix(&MODEL_getRootLink(model)->world);
  for (uint32_t i = 0; model->boneLinks && i < model->boneCount; ++i) g_fx.removeRefMatrix(&model->boneLinks[i].world);
  for (uint32_t i = 0; model->extraLinks && i < model->extraLinkCount; ++i)
    g_fx.removeRefMatrix(&model->extraLinks[i].world);
}

// Frees the records, not the effects in them; the particle groups are cut loose from the model's
// matrices in the last step, which needs the model still there.
void emitterFree(EntityRec* e) {
  if (EmitterData* d = emitterOf(e)) {
    for (EmitterItem* item = d->first; item;) {
      EmitterItem* next = item->next;
      MEM_free(item);
      item = next;
    }
  }
  freeData(e);
  releaseModelMatrices(GAME_ext(e)->model);
}

// Compares whole names with the list, so another name that merely ends in the suffix is passed on
// as it is.
bool isDarkForm(const char* name) {
  for (const char* dark : kDarkEffects)
    if (std::strcmp(name, dark) == 0) return true;
  return false;
}

// Takes the entity, the bone's name and the effect's name from the three message arguments. The
// effect starts on the bone's link and is noted at the end of the emitter's list. A missing model,
// animator or bone means no effect, and the result is 0 either way.
int emitterStart(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = reinterpret_cast<EntityRec*>(args[0]);
  const char* bone = reinterpret_cast<const char*>(args[1]);
  const char* effect = reinterpret_cast<const char*>(args[2]);
  if (!e || !effect) return 0;
  char name[64];
  int32_t dark = 0;
  name[0] = 0;
  // Copies at most 63 characters, and strncat adds the closing zero.
  std::strncat(name, effect, sizeof name - 1);
  if (isDarkForm(name)) {
    // sizeof counts the closing zero, hence the - 1: "KMStab_Dark" has 11 characters, less 5
    // leaves "KMStab".
    name[std::strlen(name) - (sizeof kDarkSuffix - 1)] = 0;
    dark = 1;
  }
  // A stop request instead of an effect: it acts on the group by name and needs neither bone nor
  // model, so it comes before those checks.
  if (std::strcmp(name, kCycleOff) == 0) {
    g_fx.setGroupStatus(g_fx.findGroup(kCycleGroup), 0);
    return 0;
  }
  HX_MODEL* model = GAME_ext(e)->model;
  EmitterData* d = emitterOf(e);
  if (!model || !model->animator || !d || !bone) return 0;
  // The name must be a bone of the animator as well as a link of the model; a link that is no bone
  // is refused.
  HX_MTXLINK* link = ANM_findBone(model->animator, bone) >= 0 ? MODEL_findLink(model, bone) : nullptr;
  if (!link) return 0;
  PartGroup* group = g_fx.start(link, name, dark);
  EmitterItem* item = static_cast<EmitterItem*>(allocData(sizeof(EmitterItem)));
  if (!item) return 0;
  item->effect = group;
  EmitterItem** tail = &d->first;
  while (*tail) tail = &(*tail)->next;
  *tail = item;
  return 0;
}

// --- Pickups --------------------------------------------------------------------

void pickupUpdate(EntityRec* e) {
  PickupData* d = pickupOf(e);
  GameEntityExt* x = GAME_ext(e);
  if (!d || !x->model) return;
  // A killed owner's record waits for its script object to go and may then
  // be taken by another entity: the owner counts while it is the same entity
  // and alive.
  const bool ownerLive =
      d->owner && ENTITY_isSameEntity(d->owner, d->ownerSerial) && (d->owner->flags & ENTITY_LIVE);
  MTX m;
  MTX_identity(&m);
  VEC3 at = {0.0f, 0.0f, 0.0f};
  // The anchor belongs to the owner's model and is not touched unless the owner is live. Without a
  // live owner the offset counts from the world's origin.
  if (ownerLive) {
    if (d->anchor)
      at = {d->anchor->world.m[3][0], d->anchor->world.m[3][1], d->anchor->world.m[3][2]};
    else if (GAME_ext(d->owner)->model)
      at = ECOLL_modelPosition(d->owner);
  }
  m.m[3][0] = at.x + d->offset.x;
  m.m[3][1] = at.y + d->offset.y;
  m.m[3][2] = at.z + d->offset.z;
  Animator* animator = x->model->animator;
  const bool animated = animator && animator->root;
  // A model with its own animation is not spun.
  if (d->spinning && !animated) {
    d->spin += kSpinStep;
    MTX turned;
    MTX_rotateZ(&m, d->spin, &turned);
    MTX_rotateX(&turned, kTilt, &m);
  }
  HX_MTXLINK* root = MODEL_getRootLink(x->model);
  root->local = m;
  root->world = m;
  GAMENT_reset(e);
  d->timeLeft -= g_clockTiming.step;
  float scale = 1.0f;
  // An owner gone counts as the end of the pickup's time.
  if (d->timeLeft <= 0.0f || (e->flags & ENTITY_DORMANT) || (d->owner && !ownerLive)) {
    x->gameFlags |= GAMEFLAG_PICKUP_EXPIRED;
    scale = kExpiredScale;
  } else {
    // Grows over the first second and shrinks over the last half second. With a lifetime of 5 the
    // scale is 0.5 after half a second, then 1, and 0.5 again with 0.25 left. Growing is tested
    // first, so a lifetime of 1 or less just grows until it expires.
    const float elapsed = d->total - d->timeLeft;
    if (elapsed < 1.0f)
      scale = elapsed;
    else if (d->timeLeft < 0.5f)
      scale = d->timeLeft * 2.0f;
  }
  MTX s, scaled;
  MTX_scaling(scale, scale, scale, &s);
  MTX_multiply(&s, &root->local, &scaled);
  root->local = scaled;
  HX_mtxLinkUpdate(root);
  // The pose comes last, so that the bones are placed under the finished, scaled root.
  if (animated) {
    ANIMTAB_update(e);
    MODEL_applyAnimation(x->model);
    HX_mtxLinkUpdate(root);
  }
}

void pickupInit(EntityRec* e) {
  ENTITY_setPriority(e, kPickupPriority);
  GAME_ext(e)->action = pickupUpdate;
}

// A pickup put to sleep counts as used up, as pickupUpdate does for one whose time has run out.
void pickupDormant(EntityRec* e) { GAME_ext(e)->gameFlags |= GAMEFLAG_PICKUP_EXPIRED; }
void nothing(EntityRec*) {}

// Starts the spin afresh but leaves the time running, so moving a pickup to another owner does not
// lengthen its life. The serial is stored with the pointer to tell this owner from a later entity
// in the same record.
void attach(EntityRec* pickup, EntityRec* owner, HX_MTXLINK* anchor, float x, float y, float z) {
  PickupData* d = pickup ? pickupOf(pickup) : nullptr;
  if (!d) return;
  d->anchor = anchor;
  d->spinning = 1;
  d->spin = 0.0f;
  d->offset = {x, y, z};
  d->owner = owner;
  d->ownerSerial = owner ? owner->serial : 0;
}

// --- Script entities --------------------------------------------------------------

enum { REF_ACTION, REF_INTERACTION, REF_BRAINS };
const char* const kScriptFunctions[3] = {"action", "interaction", "brains"};

// A reference of 0 or less means the script object has no such function, and the call is skipped.
void callScript(EntityRec* e, int which) {
  const ScriptRef ref = GAME_ext(e)->scriptRefs[which];
  if (ref > 0) SCRIPT_callMethodRef(e->script, ref, "");
}

// The script function runs before the animation is advanced, so what it changes in flags or
// animation counts in the same frame. A paused animation is still evaluated, and the root still
// moves while the entity is out of sight; only the pose of the bones waits for visibility.
void scriptAction(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  GAMENT_testVisible(e);
  callScript(e, REF_ACTION);
  HX_MODEL* model = x->model;
  Animator* animator = model ? model->animator : nullptr;
  if (animator) {
    if (!(x->gameFlags & GAMEFLAG_ANIM_PAUSED)) ANM_advance(animator);
    ANM_evaluate(animator);
    HX_MTXLINK* root = MODEL_getRootLink(model);
    // Takes the root's movement from the first bone control. With ANM_AF_DELTA it is a step put on
    // top of the present matrix; without it, it is the whole placement. World is set too, since
    // the link update below is skipped for an entity out of sight.
    if ((x->gameFlags & GAMEFLAG_MOVE_ABSOLUTE) && animator->controlCount > 0) {
      const AnimBoneControl& c = animator->controls[0];
      const VEC3 position = {c.position.x * animator->scale.x, c.position.y * animator->scale.y,
                             c.position.z * animator->scale.z};
      MTX m;
      ANM_composeMatrix(&m, &position, &c.rotation, &c.scale);
      if (animator->flags & ANM_AF_DELTA) {
        MTX moved;
        MTX_multiply(&m, &root->local, &moved);
        root->local = moved;
      } else {
        root->local = m;
      }
      root->world = root->local;
    }
    if (x->gameFlags & GAMEFLAG_VISIBLE) {
      MODEL_applyAnimation(model);
      HX_mtxLinkUpdate(root);
      x->gameFlags |= GAMEFLAG_POSE_VALID;
    }
  }
  // Comes after the pose, so the volumes follow this frame's matrices where one was applied.
  if (x->hitVolumes) ECOLL_updateVolumes(e);
}

// The script function is called in any case; without a hit volume the entity takes no part in
// hits, contacts or world collision.
void scriptInteraction(EntityRec* e) {
  callScript(e, REF_INTERACTION);
  HitVolumeSet* set = GAME_ext(e)->hitVolumes;
  if (!set || set->count < 1) return;
  ECOLL_hitTest(e);
  ECOLL_triggerContacts(e);
  ECOLL_addToFrame(e);
  ECOLL_worldUpdate(e);
}

void scriptBrains(EntityRec* e) { callScript(e, REF_BRAINS); }

// Looks up the three functions once and holds them by reference, so a function put into the script
// object later is not picked up. scriptFree gives the references back.
void scriptInit(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  x->action = scriptAction;
  x->interaction = scriptInteraction;
  x->brains = scriptBrains;
  x->gameFlags &= ~GAMEFLAG_SHADOW;
  x->ownShadow = 0;
  for (int i = 0; i < 3; ++i) x->scriptRefs[i] = SCRIPT_refField(e->script, kScriptFunctions[i], 1);
}

void scriptFree(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  if (x->hitVolumes) ECOLL_freeRecord(x->hitVolumes, 0);
  x->hitVolumes = nullptr;
  for (int32_t& ref : x->scriptRefs) {
    if (ref > 0) SCRIPT_unref(ref);
    ref = 0;
  }
}

Animator* scriptAnimator(EntityRec* e) {
  HX_MODEL* model = GAME_ext(e)->model;
  return model ? model->animator : nullptr;
}

// Takes an entity and a bone's name; a name the animator does not know leaves the root bone as it
// was.
int luaSetPivot(lua_State* L) {
  EntityRec* e = nullptr;
  const char* bone = nullptr;
  SCRIPT_getArgs(L, "ES", &e, &bone);
  Animator* a = scriptAnimator(e);
  if (a && ANM_findBone(a, bone) >= 0) ANM_setRootBone(a, bone);
  return 0;
}

// Keeps two flags opposed: switched on, scriptAction takes the root from the animation and the
// delta flag is off, so the position is absolute; switched off, the delta flag returns. The
// animator part is skipped when there is no model yet, while the entity's own flag is still set.
int luaMoveAbsolute(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t on = 0;
  SCRIPT_getArgs(L, "Ei", &e, &on);
  GameEntityExt* x = GAME_ext(e);
  if (on)
    x->gameFlags |= GAMEFLAG_MOVE_ABSOLUTE;
  else
    x->gameFlags &= ~GAMEFLAG_MOVE_ABSOLUTE;
  if (Animator* a = scriptAnimator(e)) {
    if (on)
      ANM_clearFlags(a, ANM_AF_DELTA);
    else
      ANM_setFlags(a, ANM_AF_DELTA);
  }
  return 0;
}

int luaSkeletonRelative(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t on = 0;
  SCRIPT_getArgs(L, "Ei", &e, &on);
  Animator* a = scriptAnimator(e);
  if (!a) return 0;
  if (on)
    ANM_setFlags(a, ANM_AF_CONTROL_BITS);
  else
    ANM_clearFlags(a, ANM_AF_CONTROL_BITS);
  return 0;
}

const ScriptLibEntry kScriptMethods[] = {
    {"setPivot", luaSetPivot}, {"moveAbsolute", luaMoveAbsolute}, {"skeletonRelative", luaSkeletonRelative}};

// --- Sky box ----------------------------------------------------------------------

int skyFollow(MsgHandle, MsgHandlerHandle, MsgWord*) {
  EntityRec* sky = g_kinds.sky;
  HX_MODEL* model = sky ? GAME_ext(sky)->model : nullptr;
  HX_CAMERA* camera = MODELS_currentCamera();
  if (!model || !camera) return 0;
  HX_MTXLINK* root = MODEL_getRootLink(model);
  for (int i = 0; i < 3; ++i) root->local.m[3][i] = camera->world.m[3][i];
  HX_mtxLinkUpdate(root);
  return 0;
}

// The last sky box made or activated is the current one.
void skyCurrent(EntityRec* e) { g_kinds.sky = e; }
void skyDormant(EntityRec* e) {
  // If B became current after A, A going dormant must not clear B.
  if (g_kinds.sky == e) g_kinds.sky = nullptr;
}

void skyFree(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  if (x->model && x->model != MODELS_testDoor()) {
    // One more reference on the master model and animation while the
    // instance goes, then both given back: the sky's resources are unloaded
    // once nothing else uses them.
    HX_MODEL* master = x->model->masterModel ? DB_getModel(x->model->masterModel->name) : nullptr;
    HX_ANIM* anim = master ? DB_getAni(master->name) : nullptr;
    GAMENT_releaseModel(e);
    if (anim) DB_releaseAni(anim);
    if (master) DB_releaseModel(master);
  }
  // A freed sky box must not stay current, or skyFollow would read a dead entity.
  skyDormant(e);
}

// An existing class is reused, so registering twice is possible. A kind of 0 leaves the type code
// alone, as for script entities and gibs.
EntityClassDef* registerKind(const char* name, const char* base, int32_t kind) {
  EntityClassDef* cls = ENTITY_findClass(name);
  if (!cls) cls = ENTITY_registerClass(name, base);
  if (cls && kind) cls->typeCode = kind;
  return cls;
}

}  // namespace

void KINDS_registerSkyBox() {
  EntityClassDef* cls = registerKind("SkyBoxClass", "StaticModelClass", GAMENT_KIND_SKYBOX);
  if (!cls) return;
  cls->init = skyCurrent;
  cls->free = skyFree;
  cls->dormant = skyDormant;
  cls->activate = skyCurrent;
  // The flag keeps a repeated registration from adding the handler twice.
  if (!g_kinds.skyHandler) {
    MSG_addHandler(skyFollow, CAMERA_POST_UPDATE, MSG_HANDLER_NO_ARGS);
    g_kinds.skyHandler = true;
  }
}

void KINDS_registerScriptEntity() {
  EntityClassDef* cls = registerKind("ScriptEntityClass", "AnimModelClass", 0);
  if (!cls) return;
  cls->init = scriptInit;
  cls->free = scriptFree;
  ENTITY_addMethods(cls, kScriptMethods, static_cast<int>(sizeof kScriptMethods / sizeof kScriptMethods[0]));
}

void KINDS_registerBreakable() {
  BRK_registerClass(registerKind("BreakableClass", "CollidableModelClass", GAMENT_KIND_BREAKABLE));
}

void KINDS_registerEmitter() {
  EntityClassDef* cls = registerKind("EmitterClass", "StaticModelClass", GAMENT_KIND_EMITTER);
  if (!cls) return;
  cls->init = emitterInit;
  cls->free = emitterFree;
  KINDS_setClassField("EmitterClass", "modelFile", GAMENT_EMITTER_MODEL);
  if (!g_kinds.emitterRegistered) {
    // Held by a reference while emitters are registered, so a purge of
    // unused resources leaves them; a tree without the files leaves emitters
    // without a model.
    if (MODELS_fileExists(GAMENT_EMITTER_MODEL, "hxd") && DB_loadHxd(GAMENT_EMITTER_MODEL, 1))
      g_kinds.emitterModel = DB_getModel(GAMENT_EMITTER_MODEL);
    if (MODELS_fileExists(GAMENT_EMITTER_MODEL, "ANI") && DB_loadAni(GAMENT_EMITTER_MODEL, 0, 30.0f))
      g_kinds.emitterAnim = DB_getAni(GAMENT_EMITTER_MODEL);
    // The three pointers are those emitterStart reads from args[0] to args[2]; the message has to
    // be declared before its handler is added.
    MSG_declare(EMITTER_START, nullptr,
                MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0), MSG_IMMEDIATE);
    MSG_addHandler(emitterStart, EMITTER_START, 0);
    g_kinds.emitterRegistered = true;
  }
}

void KINDS_registerGate() { GATE_registerClass(registerKind("GateClass", "CollidableModelClass", GAMENT_KIND_GATE)); }

void KINDS_registerPickup() {
  EntityClassDef* cls = registerKind("PickupClass", "AnimModelClass", GAMENT_KIND_PICKUP);
  if (!cls) return;
  cls->init = pickupInit;
  cls->free = freeData;
  cls->dormant = pickupDormant;
  cls->activate = nothing;
  // Names start again at pickup_00000000 after each registration.
  g_kinds.pickupCounter = 0;
}

void KINDS_registerGib() { GIB_registerClass(registerKind("GibClass", "AnimModelClass", 0)); }

void KINDS_shutdownGibs() { GIB_shutdown(); }
// Shuts down the gates too; they have no shutdown call of their own here.
void KINDS_shutdownBreakables() {
  BRK_shutdown();
  GATE_shutdown();
}

// Undoes the registration in reverse, handler before message, and gives back the references that
// kept the model and animation loaded. Clearing the flag lets emitters be registered again.
void KINDS_shutdownEmitters() {
  if (!g_kinds.emitterRegistered) return;
  MSG_removeHandler(emitterStart, EMITTER_START);
  MSG_undeclare(EMITTER_START);
  if (g_kinds.emitterModel) DB_releaseModel(g_kinds.emitterModel);
  if (g_kinds.emitterAnim) DB_releaseAni(g_kinds.emitterAnim);
  g_kinds.emitterModel = nullptr;
  g_kinds.emitterAnim = nullptr;
  g_kinds.emitterRegistered = false;
}

void KINDS_shutdownSkyBox() {
  g_kinds.sky = nullptr;
  if (g_kinds.skyHandler) MSG_removeHandler(skyFollow, CAMERA_POST_UPDATE);
  g_kinds.skyHandler = false;
}

// Drops the state without releasing models or removing handlers, which the shutdown calls do. g_fx
// is not part of it, so effect calls that were set stay in place.
void KINDS_clear() {
  g_kinds = KindsState();
  BRK_clear();
  GATE_clear();
  GIB_clear();
}

// Returns how many effects there are, even beyond capacity: with 5 effects and a capacity of 3 it
// writes 3 and returns 5. Other kinds and null give 0.
int32_t EMITTER_effects(EntityRec* emitter, PartGroup** out, int32_t capacity) {
  EmitterData* d = emitter && GAMENT_kind(emitter) == GAMENT_KIND_EMITTER ? emitterOf(emitter) : nullptr;
  int32_t n = 0;
  for (EmitterItem* item = d ? d->first : nullptr; item; item = item->next, ++n)
    if (n < capacity) out[n] = item->effect;
  return n;
}

// Makes the entity through the script under a name of its own and finds it again by that name. The
// data is attached after creation, so pickupInit runs without it and pickupUpdate has to allow for
// its absence. If the data cannot be allocated, the entity still comes back, but without a
// lifetime.
EntityRec* PICKUP_spawnEntity(const char* model, float lifetime) {
  if (!model) return nullptr;
  char name[32];
  std::snprintf(name, sizeof name, "pickup_%08x", g_kinds.pickupCounter++);
  const char* const fields[] = {"modelFile", model};
  entity_scriptNewFields(name, "PickupClass", nullptr, fields, 1);
  EntityRec* e = ENTITY_findGlobal(name);
  if (!e || GAMENT_kind(e) != GAMENT_KIND_PICKUP) return nullptr;
  PickupData* d = static_cast<PickupData*>(allocData(sizeof(PickupData)));
  if (!d) return e;
  d->timeLeft = d->total = lifetime;
  GAME_ext(e)->classData = d;
  return e;
}

void PICKUP_attachToEntity(EntityRec* pickup, EntityRec* owner, float x, float y, float z) {
  attach(pickup, owner, nullptr, x, y, z);
}

// An unknown link leaves the anchor null, and the pickup then follows the owner's root position.
void PICKUP_attachToLink(EntityRec* pickup, EntityRec* owner, const char* link, float x, float y, float z) {
  HX_MODEL* model = owner ? GAME_ext(owner)->model : nullptr;
  attach(pickup, owner, model && link ? MODEL_findLink(model, link) : nullptr, x, y, z);
}

// A null table brings back the stock calls.
void EMITTER_setFx(const EmitterFx* fx) {
  const EmitterFx d = defaultFx();
  g_fx = fx ? *fx : d;
  HOOK_fill(g_fx, d);
}

const EmitterFx* EMITTER_fx() { return &g_fx; }

EntityRec* SKYBOX_current() { return g_kinds.sky; }

// Sets a string field in the class's global script table; if no such table exists, nothing is set.
void KINDS_setClassField(const char* cls, const char* field, const char* value) {
  lua_State* L = SCRIPT_lock();
  if (L) {
    lua_getglobal(L, cls);
    if (lua_istable(L, -1)) {
      lua_pushstring(L, field);
      lua_pushstring(L, value);
      // With key and value pushed, the table has moved from -1 to -3. The raw set bypasses
      // metamethods and pops both, so the single pop below removes the table, or whatever
      // lua_getglobal left in its place.
      lua_rawset(L, -3);
    }
    lua_pop(L, 1);
  }
  // Called even when the lock gave no state, so lock and unlock stay paired.
  SCRIPT_unlock();
}
