// The script methods of "GameEntityClass" and the model changes of game
// entities (a new model in place, a model swapped under a playing tree).
#include <cmath>
#include <cstring>

#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/setup.h"
#include "level/entities/breakables.h"
#include "level/entities/gament.h"
#include "level/entities/models.h"
#include "level/rules/pickups.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "render/scene/mtxlink.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/core/scriptvector.h"
#include "shell/core/debug.h"
#include "world/anim/animcache.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/anim/animator.h"
#include "world/anim/animtree.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

// Pi / 180, which turns the scripts' degrees into radians: 90 becomes 1.5708.
const float kDegrees = 0.017453292f;
// A full turn times 1 / (2 pi), about 57.2958, the inverse of kDegrees: 1.5708 radians come back
// as 90.
const float kToDegrees = 360.0f * 0.15915494f;

// --- Model changes ----------------------------------------------------------------

// Whether the link belongs to the model itself (its bones, extra links and
// objects) rather than to something attached to it.
bool ownLink(const HX_MODEL* model, const HX_MTXLINK* link) {
  // Bones and extra links lie in arrays, so an address range test finds them; the objects are held
  // by pointer and have to be compared one by one.
  if (model->boneLinks && link >= model->boneLinks && link < model->boneLinks + model->boneCount) return true;
  if (model->extraLinks && link >= model->extraLinks && link < model->extraLinks + model->extraLinkCount) return true;
  for (uint32_t i = 0; i < model->objectCount; ++i)
    if (model->objects[i] && &model->objects[i]->link == link) return true;
  return false;
}

// The attached links of the old model wait under a link of their own while
// the model changes.
struct Placement {
  // The holder lives on the stack of the method that changes the model, so placeNewModel or
  // reattach has to empty it before that method returns.
  HX_MTXLINK holder;
  MTX world;
};

// First step of a model change, to be run while the old model still exists. Children of the root
// that ownLink does not claim move to the holder. Without a model the holder stays empty and the
// matrix stays identity, so a first model is placed at the origin.
void keepPlacement(EntityRec* e, Placement* p) {
  HX_mtxLinkInit(&p->holder);
  MTX_identity(&p->world);
  HX_MODEL* model = GAME_ext(e)->model;
  if (!model) return;
  HX_MTXLINK* root = MODEL_getRootLink(model);
  p->world = root->world;
  HX_MTXLINK* child = root->firstChild;
  while (child) {
    // Read before the attach, which moves the child into the holder's list and so changes its
    // sibling.
    HX_MTXLINK* next = child->nextSibling;
    if (!ownLink(model, child)) HX_mtxLinkAttach(child, &p->holder);
    child = next;
  }
}

// The new root gets the kept world matrix and is published as the entity's.
void placeNewModel(EntityRec* e, Placement* p) {
  HX_MODEL* model = GAME_ext(e)->model;
  // With no new model to hang on, the kept links are left without a parent, so none of them points
  // at the holder once it is gone.
  if (!model) {
    while (p->holder.firstChild) HX_mtxLinkAttach(p->holder.firstChild, nullptr);
    return;
  }
  HX_MTXLINK* root = MODEL_getRootLink(model);
  ENTITY_setMatrix(e, root);
  // Both matrices are written, so the world matrix is already right before the first link update.
  root->local = p->world;
  root->world = p->world;
}

// Hangs the kept links on the new root. Each attach takes the first child out of the holder, which
// is what ends the loop; after a failed load placeNewModel has already emptied it.
void reattach(EntityRec* e, Placement* p) {
  HX_MODEL* model = GAME_ext(e)->model;
  while (p->holder.firstChild) HX_mtxLinkAttach(p->holder.firstChild, model ? MODEL_getRootLink(model) : nullptr);
}

// The animation is applied first and the links are updated from the root afterwards, so that the
// world matrices, those of attached links included, follow the new pose.
void pose(EntityRec* e) {
  HX_MODEL* model = GAME_ext(e)->model;
  if (!model) return;
  MODEL_applyAnimation(model);
  HX_mtxLinkUpdate(MODEL_getRootLink(model));
}

// A bone number outside 0 to boneCount - 1, such as the -1 of findBone, gives null, which keepName
// stores as an empty name.
const char* boneName(const Animator* a, int32_t bone) {
  return a && bone >= 0 && bone < a->boneCount ? a->boneNames[bone] : nullptr;
}

// What the old animator held that the new one takes over, by bone name.
struct KeptAnimator {
  // Copied by value, because the old animator is released with its model before the new one
  // exists.
  AnimatorFn preEvaluate;
  void* preUser;
  AnimatorResultFn postEvaluate;
  void* postUser;
  AnimBoneFn boneCallback;
  void* boneUser;
  AnimatorFn bonePass;
  void* bonePassUser;
  void* owner;
  uint32_t flags;
  // Bones are kept by name, since the same bone may have another number in the new skeleton. An
  // empty name means no bone.
  char rootBone[64];
  char anchor[64];
  char pairs[2][2][64];
};

// strncat always writes the terminator, so at most 63 characters plus the zero fill the 64-byte
// buffers; a null name leaves an empty string.
void keepName(char* out, const char* name) {
  out[0] = 0;
  if (name) std::strncat(out, name, 63);
}

// An empty name gives -1 without a search, so a bone that was unset stays unset after the swap.
int32_t findBone(const Animator* a, const char* name) { return name[0] ? ANM_findBone(a, name) : -1; }

// Called for the nodes of a kept tree: goes through the node's ops and aborts on a kind above
// ANM_OP_KINDS.
void retargetNode(Animator*, AnimNode* node, void*) {
  for (AnimOp* op = node->ops; op; op = op->next)
    if (op->kind > ANM_OP_KINDS) DEBUG_ABORT("Unknown anm_OPTYPE '%d'\n", op->kind);
}

// --- Script methods -----------------------------------------------------------------

EntityRec* selfOf(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  return e;
}

// The methods below use the result without a null test, so they count on SCRIPT_error not
// returning.
MTX* matrixOrError(lua_State* L, EntityRec* e) {
  MTX* m = GAMENT_matrix(e);
  if (!m) SCRIPT_error(L, "no matrix set");
  return m;
}

// Reads the model without a test: call it only after matrixOrError has accepted the entity.
HX_MTXLINK* rootOf(EntityRec* e) { return MODEL_getRootLink(GAME_ext(e)->model); }

int luaGetMatrix(lua_State* L) {
  MTX* m = matrixOrError(L, selfOf(L));
  SCRIPT_pushMatrix(L, m);
  return 1;
}

int luaGetPos(lua_State* L) {
  MTX* m = matrixOrError(L, selfOf(L));
  // The fourth row of the matrix holds the position.
  SCRIPT_pushVector(L, m->m[3]);
  return 1;
}

int luaSetMatrix(lua_State* L) {
  EntityRec* e = nullptr;
  MTX m;
  MTX_identity(&m);
  SCRIPT_getArgs(L, "EM", &e, &m);
  // Called for its check alone; it has to come before rootOf, which needs a model.
  matrixOrError(L, e);
  HX_MTXLINK* root = rootOf(e);
  // The given matrix is taken as local and world alike, so no link update is run for the root
  // here.
  root->local = m;
  root->world = m;
  GAMENT_reset(e);
  // A breakable blocks the waypoint node nearest its new place.
  if (GAMENT_kind(e) == GAMENT_KIND_BREAKABLE) BRK_placed(e);
  return 0;
}

// The methods that take the entity and a vector: its root link (a script
// error without a model) and the vector.
HX_MTXLINK* rootAndVector(lua_State* L, EntityRec** e, float** v) {
  SCRIPT_getArgs(L, "EV", e, v);
  matrixOrError(L, *e);
  return rootOf(*e);
}

int luaSetPos(lua_State* L) {
  EntityRec* e = nullptr;
  float* v = nullptr;
  HX_MTXLINK* root = rootAndVector(L, &e, &v);
  // Only the position row changes; the axes, and with them rotation and scale, stay as they were.
  for (int i = 0; i < 3; ++i) root->local.m[3][i] = root->world.m[3][i] = v[i];
  GAMENT_reset(e);
  return 0;
}

int luaSetZDir(lua_State* L) {
  EntityRec* e = nullptr;
  float* v = nullptr;
  HX_MTXLINK* root = rootAndVector(L, &e, &v);
  const VEC3 direction = {v[0], v[1], v[2]};
  GAMENT_setZDir(&root->local, &direction);
  // The local matrix was turned in place, so the world matrix takes over the same values.
  root->world = root->local;
  GAMENT_reset(e);
  return 0;
}

int luaSetRotation(lua_State* L) {
  EntityRec* e = nullptr;
  float* v = nullptr;
  HX_MTXLINK* root = rootAndVector(L, &e, &v);
  // Turns about the world's axes by the right-hand rule, x first, then y,
  // then z; getRotation reads the same angles back.
  MTX r;
  MTX_rotationXYZ(v[0] * kDegrees, v[1] * kDegrees, v[2] * kDegrees, &r);
  // The fresh rotation has no position of its own, so the old one is copied in and the entity
  // turns on the spot. The three axes are replaced whole: a scale set earlier is lost, and
  // scaleMatrix has to be called after setRotation.
  for (int i = 0; i < 3; ++i) r.m[3][i] = root->local.m[3][i];
  root->local = r;
  HX_mtxLinkUpdate(root);
  return 0;
}

int luaGetRotation(lua_State* L) {
  MTX* m = matrixOrError(L, selfOf(L));
  float a[3];
  MTX_rotationXYZAngles(m, &a[0], &a[1], &a[2]);
  // The angles come out in radians, while scripts work in degrees.
  for (float& x : a) x *= kToDegrees;
  SCRIPT_pushVector(L, a);
  return 1;
}

int luaSetFaceAngle(lua_State* L) {
  EntityRec* e = nullptr;
  float angle = 0.0f;
  SCRIPT_getArgs(L, "EF", &e, &angle);
  GameEntityExt* x = GAME_ext(e);
  // Applied, wanted and starting angle become equal and the progress 0, so the entity faces the
  // new way at once with no turn left to play. The angle is stored as given, without a conversion.
  x->appliedFacing = x->facing = x->turnStart = angle;
  x->turnProgress = 0.0f;
  return 0;
}

int luaSetRestAngle(lua_State* L) {
  // Takes no angle from the script; GAMENT_updateFaceAngle works from the entity alone.
  GAMENT_updateFaceAngle(selfOf(L));
  return 0;
}

int luaScaleMatrix(lua_State* L) {
  EntityRec* e = nullptr;
  float* v = nullptr;
  HX_MTXLINK* root = rootAndVector(L, &e, &v);
  MTX scaled;
  // Works on the present local matrix, so calls add up: scaling by 2 twice gives a factor of 4.
  MTX_scaleAxes(&root->local, v[0], v[1], v[2], &scaled);
  root->local = scaled;
  HX_mtxLinkUpdate(root);
  return 0;
}

int luaGetHealth(lua_State* L) {
  lua_pushnumber(L, GAME_ext(selfOf(L))->health);
  return 1;
}

int luaGetMaxHealth(lua_State* L) {
  lua_pushnumber(L, GAME_ext(selfOf(L))->maxHealth);
  return 1;
}

// The shadow values a method writes: the entity's own when `own` is set,
// else the defaults every entity without its own shares.
float* shadowValues(GameEntityExt* x, int32_t own) {
  // Choosing the target also switches the entity over: a call with own at 0 makes it use the
  // shared defaults, even if it had values of its own until then.
  x->ownShadow = own;
  // The result is used as four floats in a row: attenuation near, attenuation far, intensity,
  // distance. GameShadowDefaults has to keep them adjacent and in this order from attenuationNear
  // on. With own at 0 the write changes the shadows of every entity on the defaults.
  return own ? x->ownShadowParams : const_cast<float*>(&GAMENT_shadowDefaults()->attenuationNear);
}

int luaShadowAttenuation(lua_State* L) {
  EntityRec* e = nullptr;
  float nearRange = 0.0f, farRange = 0.0f;
  int32_t own = 0;
  SCRIPT_getArgs(L, "EFFi", &e, &nearRange, &farRange, &own);
  float* p = shadowValues(GAME_ext(e), own);
  p[0] = nearRange;
  p[1] = farRange;
  return 0;
}

int luaShadowIntensity(lua_State* L) {
  EntityRec* e = nullptr;
  float value = 0.0f;
  int32_t own = 0;
  SCRIPT_getArgs(L, "EFi", &e, &value, &own);
  shadowValues(GAME_ext(e), own)[2] = value;
  return 0;
}

int luaShadowDistance(lua_State* L) {
  EntityRec* e = nullptr;
  float value = 0.0f;
  int32_t own = 0;
  SCRIPT_getArgs(L, "EFi", &e, &value, &own);
  shadowValues(GAME_ext(e), own)[3] = value;
  return 0;
}

void setShadowFlag(GameEntityExt* x, int32_t on) {
  // Only the lowest bit counts: 1 and 3 switch the shadow on, 0 and 2 switch it off.
  if (on & 1)
    x->gameFlags |= GAMEFLAG_SHADOW;
  else
    x->gameFlags &= ~GAMEFLAG_SHADOW;
}

int luaShadowState(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t on = 0, own = 0;
  SCRIPT_getArgs(L, "EIi", &e, &on, &own);
  GameEntityExt* x = GAME_ext(e);
  setShadowFlag(x, on);
  // Only the choice changes here, no values: with own set, the entity uses whatever its
  // ownShadowParams hold already.
  x->ownShadow = own;
  return 0;
}

int luaShadowInfo(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t on = 0, own = 0;
  float v[4] = {};
  SCRIPT_getArgs(L, "EIFFFFi", &e, &on, &v[0], &v[1], &v[2], &v[3], &own);
  GameEntityExt* x = GAME_ext(e);
  setShadowFlag(x, on);
  // The script's order of the four numbers is the order shadowValues expects, so they go over in
  // one copy.
  std::memcpy(shadowValues(x, own), v, sizeof v);
  return 0;
}

// May be null; the methods below test it and then do nothing or answer nil.
SoundSlot* soundOf(EntityRec* e) { return GAME_ext(e)->defaultSound; }

int luaSetSoundBankName(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "ES", &e, &name);
  if (SoundSlot* s = soundOf(e)) g_gameHooks.front.AUDIO_slotSetBank(s, name);
  return 0;
}

int luaGetSoundBankName(lua_State* L) {
  SoundSlot* s = soundOf(selfOf(L));
  const char* name = s ? g_gameHooks.front.AUDIO_bankName(s) : nullptr;
  if (name)
    lua_pushstring(L, name);
  else
    lua_pushnil(L);
  return 1;
}

int luaSetSoundSoundName(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "ES", &e, &name);
  if (SoundSlot* s = soundOf(e)) g_gameHooks.front.AUDIO_slotSetSound(s, name);
  return 0;
}

int luaGetSoundSoundName(lua_State* L) {
  SoundSlot* s = soundOf(selfOf(L));
  if (s && s->soundName)
    lua_pushstring(L, s->soundName);
  else
    lua_pushnil(L);
  return 1;
}

int luaPlaySound(lua_State* L) {
  GAMENT_playDefaultSound(selfOf(L));
  return 0;
}

// The pickup an entity carries, named as the pickups name themselves: the
// type as "Pup#<short name>", the object as "<short name>#<object name>". A
// name that matches nothing changes nothing; the entity carries a pickup once
// both are set.
void setCarried(EntityRec* e, int32_t type, int32_t object) {
  GameEntityExt* x = GAME_ext(e);
  x->pickupType = type;
  x->pickupObject = object;
  // Zero is a valid number, a negative one means unset: type 2 with object -1 carries nothing, and
  // setting object 5 afterwards turns the pickup on.
  x->hasPickup = type >= 0 && object >= 0 ? 1 : 0;
}
// A name that matches nothing is named once with the script's line.
void reportNoPickup(lua_State* L, EntityRec* e, const char* call, const char* name, const char* form) {
  SCRIPT_reportOnceAtCaller(L, name, "pickup", "%s: \"%s\" names no pickup %s; \"%s\" %s", call, name ? name : "",
                            form, ENTITY_getName(e),
                            GAME_ext(e)->hasPickup ? "keeps the pickup it carried" : "carries no pickup");
}
int luaPickupType(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "ES", &e, &name);
  int32_t key = 0;
  if (!e) return 0;
  // The other half is passed back unchanged, so scripts may call pickupType and pickupObj in
  // either order.
  if (PUP_parseTypeName(name, &key))
    setCarried(e, key, GAME_ext(e)->pickupObject);
  else
    reportNoPickup(L, e, "pickupType", name, "type (Pup#<type>)");
  return 0;
}
int luaPickupObj(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "ES", &e, &name);
  int32_t index = 0;
  if (!e) return 0;
  if (PUP_parseObjectName(name, &index))
    setCarried(e, GAME_ext(e)->pickupType, index);
  else
    reportNoPickup(L, e, "pickupObj", name, "object (<type>#<object>)");
  return 0;
}

const ScriptLibEntry kMethods[] = {
    {"getMatrix", luaGetMatrix},
    {"getPos", luaGetPos},
    {"setMatrix", luaSetMatrix},
    {"setPos", luaSetPos},
    {"setZDir", luaSetZDir},
    {"setRotation", luaSetRotation},
    {"getRotation", luaGetRotation},
    {"setFaceAngle", luaSetFaceAngle},
    {"setRestAngle", luaSetRestAngle},
    {"scaleMatrix", luaScaleMatrix},
    {"getHealth", luaGetHealth},
    {"getMaxHealth", luaGetMaxHealth},
    {"shadowAttenuation", luaShadowAttenuation},
    {"shadowIntensity", luaShadowIntensity},
    {"shadowDistance", luaShadowDistance},
    {"shadowState", luaShadowState},
    {"shadowInfo", luaShadowInfo},
    {"setSoundBankName", luaSetSoundBankName},
    {"getSoundBankName", luaGetSoundBankName},
    {"setSoundSoundName", luaSetSoundSoundName},
    {"getSoundSoundName", luaGetSoundSoundName},
    {"playSound", luaPlaySound},
    {"pickupType", luaPickupType},
    {"pickupObj", luaPickupObj},
};

}  // namespace

void GAMENT_addGameEntityMethods(EntityClassDef* cls) {
  ENTITY_addMethods(cls, kMethods, static_cast<int>(sizeof kMethods / sizeof kMethods[0]));
}

// Changes the model while keeping place and attached links. The order matters: the placement is
// read before the release, the new root is placed before anything is hung on it, and the hit
// volumes come last, from the posed model. Answers 1 when the entity has a model afterwards.
int GAMENT_setModel(EntityRec* entity, const char* model, const char* anim) {
  if (!entity) return 0;
  GameEntityExt* x = GAME_ext(entity);
  Placement kept;
  keepPlacement(entity, &kept);
  if (x->model) GAMENT_releaseModel(entity);
  // An empty string and null differ: "" loads the model with a flag of 0 and no animation, while
  // null goes through the other call with the flag at 1.
  if (anim && !anim[0])
    IV_entitySetModel(entity, model, 0, nullptr);
  else
    IV_entitySetModel(entity, model, 1, anim);
  placeNewModel(entity, &kept);
  if (x->model && x->model->animator) ANM_evaluate(x->model->animator);
  reattach(entity, &kept);
  pose(entity);
  if (x->model && x->model->animator) ECOLL_buildVolumes(entity, x->model->animator->root);
  return x->model ? 1 : 0;
}

// Changes the model but lets the running animation tree play on. Callbacks, flags and bone names
// are copied out of the old animator and its tree is detached; then the model is replaced and
// everything is put into the new animator.
int GAMENT_swapModel(EntityRec* entity, const char* model, const char* anim) {
  if (!entity) return 0;
  GameEntityExt* x = GAME_ext(entity);
  Placement placed;
  keepPlacement(entity, &placed);
  // After the release below, this pointer is only tested for null, never followed.
  Animator* old = x->model ? x->model->animator : nullptr;
  KeptAnimator kept = {};
  AnimNode* detached = nullptr;
  if (old) {
    kept.preEvaluate = old->preEvaluate;
    kept.preUser = old->preUser;
    kept.postEvaluate = old->postEvaluate;
    kept.postUser = old->postUser;
    kept.boneCallback = old->boneCallback;
    kept.boneUser = old->boneUser;
    kept.bonePass = old->bonePass;
    kept.bonePassUser = old->bonePassUser;
    kept.owner = old->owner;
    kept.flags = old->flags;
    keepName(kept.rootBone, old->controlCount > 0 ? boneName(old, old->controls[0].bone) : nullptr);
    keepName(kept.anchor, boneName(old, x->anchorBone));
    for (int p = 0; p < 2; ++p)
      for (int b = 0; b < 2; ++b) keepName(kept.pairs[p][b], boneName(old, x->bonePairs[p][b]));
    // Detached before the release, so that the tree does not go down with the old animator. From
    // here on this method owns it and must hand it over or free it.
    detached = ANM_detachRoot(old);
  }
  if (x->model) GAMENT_releaseModel(entity);
  IV_entitySetModel(entity, model, 1, anim);
  placeNewModel(entity, &placed);
  reattach(entity, &placed);
  pose(entity);
  Animator* fresh = x->model ? x->model->animator : nullptr;
  if (old && fresh) {
    if (kept.rootBone[0]) ANM_setRootBone(fresh, kept.rootBone);
    ANM_setFlags(fresh, kept.flags);
    // A bone the new skeleton lacks becomes -1, the same as one that was never set.
    x->anchorBone = findBone(fresh, kept.anchor);
    for (int p = 0; p < 2; ++p)
      for (int b = 0; b < 2; ++b) x->bonePairs[p][b] = findBone(fresh, kept.pairs[p][b]);
    fresh->preEvaluate = kept.preEvaluate;
    fresh->preUser = kept.preUser;
    fresh->postEvaluate = kept.postEvaluate;
    fresh->postUser = kept.postUser;
    fresh->boneCallback = kept.boneCallback;
    fresh->boneUser = kept.boneUser;
    fresh->bonePass = kept.bonePass;
    fresh->bonePassUser = kept.bonePassUser;
    fresh->owner = kept.owner;
  }
  if (detached && fresh) {
    // The tree that came with the new model makes way for the kept one.
    ANM_clearTree(fresh);
    ANM_setRootNode(fresh, detached);
    // Made the root, the kept tree's nodes map their bones onto the new
    // skeleton.
    ANM_visitNodes(fresh, retargetNode, nullptr);
    ECOLL_buildVolumes(entity, detached);
  } else {
    // The new model has no animator to take the tree, so it is freed here; nothing else refers to
    // it as its owner any more.
    if (detached) ANM_freeNode(detached);
    // Nothing was playing before, so the volumes are built from the new model's own tree. That has
    // to happen before the tree is cleared.
    if (fresh && fresh->root) {
      ECOLL_buildVolumes(entity, fresh->root);
      ANM_clearTree(fresh);
    }
    // The trees of this branch have been cleared or freed, so no pointer to one of their nodes may
    // stay behind.
    x->hitVolumeNode = nullptr;
  }
  // Posed a second time, since the first pose was made before the tree was exchanged.
  pose(entity);
  return x->model ? 1 : 0;
}
