/*
 * Gives placed and animated models their entity callbacks and script methods, and releases models
 * and animations of the database. Init takes the model from the entity's script table or falls
 * back on one door instance shared through g_models. GAMENT_animModelUpdate, installed as the
 * entity's action, then advances the animator, evaluates it when needed and brings links and hit
 * volumes to the pose. Bits in gameFlags carry the pose state between frames, and GAMENT_setAnim
 * clears one to force a new pose. MODELS_registerStatic comes before MODELS_registerAnimated,
 * whose classes derive from the static one.
 */
#include "level/entities/models.h"

#include <cstring>

#include "game/combat/fight.h"
#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "level/entities/gament.h"
#include "render/resources/database.h"
#include "render/resources/anim.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "shell/msg/msg.h"
#include "world/anim/animcache.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/anim/animator.h"
#include "world/anim/animtree.h"
#include "world/camera/camera.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

const int kNameSize = 260;
const uint32_t kLoadFlag = 1;  // the animation registry's flag asked by an 'L'

// The door is one instance that many entities may point at. The handler flag keeps a repeated
// registration from adding the damage handler twice.
struct ModelsState {
  HX_MODEL* testDoor;
  bool handler;
};
ModelsState g_models = {};

HX_MODEL* modelOf(EntityRec* e) { return GAME_ext(e)->model; }
Animator* animatorOf(EntityRec* e) {
  HX_MODEL* m = modelOf(e);
  return m ? m->animator : nullptr;
}
AnimNode* rootNodeOf(EntityRec* e) {
  Animator* a = animatorOf(e);
  return a ? a->root : nullptr;
}

uint32_t flagsOf(const char* text) { return text && std::strchr(text, 'L') ? kLoadFlag : 0; }

// The name with its extension stripped, cut to the buffer.
void plainName(char* out, const char* name) {
  // strncat appends, so the buffer must start as an empty string. It also terminates the result
  // when a long name is cut at 259 characters.
  out[0] = 0;
  std::strncat(out, name, kNameSize - 1);
  FILE_stripExtension(out);
}

// The root link is handed to the entity first, then the pose is applied, and the links are updated
// last so that they include it. An entity without a model is left alone.
void publishAndPose(EntityRec* e) {
  HX_MODEL* model = modelOf(e);
  if (!model) return;
  ENTITY_setMatrix(e, MODEL_getRootLink(model));
  MODEL_applyAnimation(model);
  HX_mtxLinkUpdate(MODEL_getRootLink(model));
}

void staticModelFree(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  // The shared door stays loaded for the others.
  if (x->model && x->model == g_models.testDoor) {
    // Dropping the pointer without a release keeps the door valid for other entities and for
    // MODELS_shutdownStatic, which gives it back.
    x->model = nullptr;
    return;
  }
  GAMENT_releaseModel(e);
}

// A hit on a plain model (kind 4) is kept and its damage callback told.
int damagedHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* victim = reinterpret_cast<EntityRec*>(args[0]);
  const FightDamageRecord* hit = reinterpret_cast<const FightDamageRecord*>(args[1]);
  if (!victim || !hit || GAMENT_kind(victim) != GAMENT_KIND_MODEL) return 0;
  GameEntityExt* x = GAME_ext(victim);
  // The record is copied before the callback runs, so the callback can read pendingHit, and the
  // hit outlasts the message arguments.
  x->pendingHit = *hit;
  if (x->hitReceived) x->hitReceived(victim);
  return 0;
}

// --- StaticModelClass methods --------------------------------------------------------

int luaSetModel(lua_State* L) {
  EntityRec* e = nullptr;
  const char* model = nullptr;
  const char* anim = nullptr;
  SCRIPT_getArgs(L, "ESs", &e, &model, &anim);
  if (!model) return 0;
  GameEntityExt* x = GAME_ext(e);
  // The old volumes belong to the old model, so they go before the switch and are built again
  // below only when the new model has an animator.
  if (x->hitVolumes) ECOLL_freeRecord(x->hitVolumes, 0);
  x->hitVolumes = nullptr;
  // The shared door is detached first, so GAMENT_setModel does not meet it as this entity's old
  // model.
  if (x->model == g_models.testDoor) x->model = nullptr;
  GAMENT_setModel(e, model, anim);
  if (x->model && x->model->animator) ECOLL_createVolumes(e);
  return 0;
}

// Sends a message only when the state would change: 1 on a dormant entity does nothing, and so
// does a negative value on any entity.
int luaSetDormant(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t dormant = 0;
  SCRIPT_getArgs(L, "Ei", &e, &dormant);
  const bool isDormant = (e->flags & ENTITY_DORMANT) != 0;
  if (isDormant && dormant == 0)
    MSG_send(ET_ACTIVATE, static_cast<void*>(e));
  else if (!isDormant && dormant > 0)
    MSG_send(ET_DORMANT, static_cast<void*>(e));
  return 0;
}

int luaGetDormant(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  // Lua counts the number 0 as true, so "no" has to be nil. A second nil always follows, and the
  // script gets two results.
  if (e->flags & ENTITY_DORMANT)
    lua_pushnumber(L, 1);
  else
    lua_pushnil(L);
  lua_pushnil(L);
  return 2;
}

int luaSetGroup(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "ES", &e, &name);
  // The name is looked up once, at this call. Without a name the group stays as it was.
  if (name) GAME_ext(e)->group = ENTITY_findGlobal(name);
  return 0;
}

int luaNil(lua_State* L) {
  lua_pushnil(L);
  return 1;
}

int luaTwoNils(lua_State* L) {
  lua_pushnil(L);
  lua_pushnil(L);
  return 2;
}

const ScriptLibEntry kStaticMethods[] = {
    {"setModel", luaSetModel},   {"setModelScale", IV_luaSetModelScale}, {"setDormant", luaSetDormant},
    {"getDormant", luaGetDormant}, {"setGroup", luaSetGroup},            {"getGroup", luaNil},
    {"getDamageFlag", luaTwoNils}, {"setDamageFlag", SCRIPT_returnZero},
};

// --- The AnimModelClass library ------------------------------------------------------

int luaLoadAnim(lua_State* L) {
  const char* name = nullptr;
  const char* flags = nullptr;
  float rate = 30.0f;
  SCRIPT_getArgs(L, "?Ssf", &name, &flags, &rate);
  char plain[kNameSize];
  plainName(plain, name);
  DB_loadAni(plain, flagsOf(flags), rate);
  return 0;
}

int luaSetAnim(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  const char* flags = nullptr;
  SCRIPT_getArgs(L, "ESs", &e, &name, &flags);
  if (!GAMENT_setAnim(e, name, flagsOf(flags))) SCRIPT_error(L, "setAnim(): Could not load anim '%s'", name);
  return 0;
}

// Answers 1 or nil. An entity without an animator or a root node answers nil, so a script that
// waits for the end must start an animation first.
int luaAnimFinished(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  AnimNode* node = rootNodeOf(e);
  if (node && ANM_nodeWillEnd(node))
    lua_pushnumber(L, 1);
  else
    lua_pushnil(L);
  return 1;
}

int luaSetAnimFrame(lua_State* L) {
  EntityRec* e = nullptr;
  float frame = 0.0f;
  SCRIPT_getArgs(L, "Ef", &e, &frame);
  // Only the node's time is set here; the model itself is posed by a later GAMENT_animModelUpdate.
  if (AnimNode* node = rootNodeOf(e)) ANM_nodeSetTime(node, frame);
  return 0;
}

int luaGetAnimFrame(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  AnimNode* node = rootNodeOf(e);
  lua_pushnumber(L, node ? node->time : 0.0f);
  return 1;
}

int luaGetNextAnimFrame(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  AnimNode* node = rootNodeOf(e);
  lua_pushnumber(L, node ? ANM_nodeNextTime(node) : 0.0f);
  return 1;
}

int luaPauseAnim(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  // The flag stops only ANM_advance in GAMENT_animModelUpdate. The visibility test still runs, and
  // a pose that is out of date is still evaluated.
  GAME_ext(e)->gameFlags |= GAMEFLAG_ANIM_PAUSED;
  return 0;
}

int luaResumeAnim(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  GAME_ext(e)->gameFlags &= ~GAMEFLAG_ANIM_PAUSED;
  return 0;
}

int luaSetAnimEndFrame(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  AnimNode* node = rootNodeOf(e);
  // The length comes from the node's header, so a node without one keeps its time.
  if (node && node->header) ANM_nodeSetTime(node, node->header->length);
  return 0;
}

const ScriptLibEntry kAnimLibrary[] = {
    {"loadAnim", luaLoadAnim},         {"setAnim", luaSetAnim},
    {"animFinished", luaAnimFinished}, {"setAnimFrame", luaSetAnimFrame},
    {"getAnimFrame", luaGetAnimFrame}, {"getNextAnimFrame", luaGetNextAnimFrame},
    {"pauseAnim", luaPauseAnim},       {"resumeAnim", luaResumeAnim},
    {"printBones", SCRIPT_returnZero}, {"setAnimEndFrame", luaSetAnimEndFrame},
};

}  // namespace

HX_CAMERA* MODELS_currentCamera() {
  Camera* camera = CAM_getList();
  return camera && camera->renderCamera ? camera->renderCamera() : nullptr;
}

HX_MODEL* MODELS_testDoor() { return g_models.testDoor; }

// Relies on DB_releaseModel lowering refCount at each call; a null master ends the loop at once.
void MODELS_releaseModelFully(HX_MODEL* master) {
  while (master && master->refCount > 0) DB_releaseModel(master);
}

namespace {
void releaseCachedFile(HX_ANIM* anim) {
  if (AnimCacheEntry* entry = anim->fileName ? ANM_cacheFindByName(anim->fileName) : nullptr) ANM_cacheRelease(entry);
}
}  // namespace

// The references go first and the cached file last, so the file is not given up while the
// animation is still counted as in use.
void MODELS_releaseAnimFully(HX_ANIM* anim) {
  if (!anim) return;
  while (anim->refCount > 0) DB_releaseAni(anim);
  releaseCachedFile(anim);
}

void MODELS_releaseAnimHeld(HX_ANIM* anim) {
  if (!anim) return;
  // The master stays in the database at no reference: a purge frees it then.
  if (anim->refCount > 0) DB_releaseAni(anim);
  // With two references the count falls to 1 and the file stays; with one it falls to 0 and the
  // file goes. A count already at 0 also releases the file.
  if (anim->refCount == 0) releaseCachedFile(anim);
}

int MODELS_fileExists(const char* name, const char* extension) {
  char path[FILE_PATH_SIZE];
  STR_printfN(path, sizeof path, "%s.%s", name, extension);
  return FILE_exists(path) ? 1 : 0;
}

namespace {

// The shared door, loaded when its file is there (quietly: a tree without
// it leaves static models without a model).
HX_MODEL* testDoor() {
  // While the door is null each call looks for the file again, so a failed load is not remembered.
  if (!g_models.testDoor && MODELS_fileExists(GAMENT_TEST_DOOR, "hxd"))
    g_models.testDoor = IV_loadModelInstance(GAMENT_TEST_DOOR, 0, nullptr);
  return g_models.testDoor;
}

}  // namespace

// The extension of modelFile is stripped before loading, so a script may write the name with or
// without it. The model is posed once here, so a static model needs no update to appear in place.
void GAMENT_staticModelInit(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  const char* file = SCRIPT_getStringField(e->script, "modelFile");
  if (file) {
    const char* anim = SCRIPT_getStringField(e->script, "animFile");
    char name[kNameSize];
    plainName(name, file);
    GAMENT_setModel(e, name, anim);
  } else {
    // This pointer is borrowed from g_models. Code that replaces or frees the model has to compare
    // it with the door first, as staticModelFree and luaSetModel do.
    x->model = testDoor();
  }
  publishAndPose(e);
  x->staticModelMark = 1;
}

void GAMENT_animModelInit(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  x->action = GAMENT_animModelUpdate;
  // Hit volumes are made only for a model with an animator.
  if (x->model && x->model->animator) ECOLL_createVolumes(e);
}

void GAMENT_animModelActivate(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  // An action that is already set is kept, so a kind with its own update is not overridden on
  // activation.
  if (!x->action) x->action = GAMENT_animModelUpdate;
}

// Clears whatever action was set. The next activation therefore finds none and installs
// GAMENT_animModelUpdate.
void GAMENT_animModelDormant(EntityRec* e) { GAME_ext(e)->action = nullptr; }

// POSE_VALID means the model has been posed at least once since its animation was set;
// POSE_CURRENT means the last evaluation still matches the animation time. Together they save the
// work for hidden or unmoving models.
void GAMENT_animModelUpdate(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  GAMENT_testVisible(e);
  bool posed = false;
  Animator* animator = animatorOf(e);
  if (animator && animator->root) {
    if (!(x->gameFlags & GAMEFLAG_ANIM_PAUSED)) ANM_advance(animator);
    // Read after ANM_advance, so the times compared below belong to the root that is in place now.
    AnimNode* root = animator->root;
    if (x->gameFlags & GAMEFLAG_POSE_VALID) {
      bool evaluate = true;
      // A hidden model whose time goes from 10 to 11 loses POSE_CURRENT but is not evaluated. Once
      // visible it is evaluated even if paused by then, because the flag is still clear.
      if (root && root->time != root->prevTime)
        x->gameFlags &= ~GAMEFLAG_POSE_CURRENT;
      else if (x->gameFlags & GAMEFLAG_POSE_CURRENT)
        evaluate = false;
      if (evaluate && (x->gameFlags & GAMEFLAG_VISIBLE)) {
        x->gameFlags |= GAMEFLAG_POSE_CURRENT;
        ANM_evaluate(animator);
        x->gameFlags |= GAMEFLAG_POSE_VALID;
        posed = true;
      }
    } else {
      // Without a valid pose the visibility is ignored, so links and hit volumes get a first pose
      // even off screen.
      x->gameFlags |= GAMEFLAG_POSE_CURRENT;
      ANM_evaluate(animator);
      x->gameFlags |= GAMEFLAG_POSE_VALID;
      posed = true;
    }
  }
  if (!x->model) return;
  // A model without an animation passes here once, while POSE_VALID is clear, and returns on later
  // frames.
  if (!posed && (x->gameFlags & GAMEFLAG_POSE_VALID)) return;
  MODEL_applyAnimation(x->model);
  HX_mtxLinkUpdate(MODEL_getRootLink(x->model));
  // The volumes are updated after the links, so they follow this frame's pose.
  if (x->hitVolumes) ECOLL_updateVolumes(e);
  x->gameFlags |= GAMEFLAG_POSE_VALID;
}

int GAMENT_setAnim(EntityRec* e, const char* anim, uint32_t flags) {
  Animator* animator = e ? animatorOf(e) : nullptr;
  if (!animator || !anim) return 0;
  char name[kNameSize];
  plainName(name, anim);
  // A first try may find the animation loaded already. If not, it is loaded and asked for again.
  HX_ANIM* a = DB_instanceAni(name, flags);
  if (!a) {
    DB_loadAni(name, flags, 0.0f);
    a = DB_instanceAni(name, flags);
  }
  // Failure is settled before the tree is touched, so the old animation keeps playing.
  if (!a || !a->node) return 0;
  ANM_clearTree(animator);
  ANM_setRootNode(animator, a->node);
  ECOLL_buildVolumes(e, a->node);
  // The next update then evaluates the new animation even while the entity is hidden.
  GAME_ext(e)->gameFlags &= ~GAMEFLAG_POSE_VALID;
  return 1;
}

void MODELS_registerStatic() {
  // An existing class is reused, so the function can run again. If the class cannot be made,
  // neither the door nor the damage handler is set up.
  EntityClassDef* cls = ENTITY_findClass("StaticModelClass");
  if (!cls) cls = ENTITY_registerClass("StaticModelClass", "GameEntityClass");
  if (!cls) return;
  cls->typeCode = GAMENT_KIND_MODEL;
  cls->init = GAMENT_staticModelInit;
  cls->free = staticModelFree;
  ENTITY_addMethods(cls, kStaticMethods, static_cast<int>(sizeof kStaticMethods / sizeof kStaticMethods[0]));
  testDoor();
  if (!g_models.handler) {
    MSG_addHandler(damagedHandler, FMESS_DAMAGED, 0);
    g_models.handler = true;
  }
}

void MODELS_registerAnimated() {
  EntityClassDef* anim = ENTITY_findClass("AnimModelClass");
  if (!anim) anim = ENTITY_registerClass("AnimModelClass", "StaticModelClass");
  if (anim) {
    anim->init = GAMENT_animModelInit;
    anim->dormant = GAMENT_animModelDormant;
    anim->activate = GAMENT_animModelActivate;
    // The library's functions live in the class's own table, where scripts
    // call them as AnimModelClass.setAnim(entity, ...) and as methods.
    ENTITY_addMethods(anim, kAnimLibrary, static_cast<int>(sizeof kAnimLibrary / sizeof kAnimLibrary[0]));
  }
  // Registered after AnimModelClass, its base, and given only a type code of its own here.
  EntityClassDef* collidable = ENTITY_findClass("CollidableModelClass");
  if (!collidable) collidable = ENTITY_registerClass("CollidableModelClass", "AnimModelClass");
  if (collidable) collidable->typeCode = GAMENT_KIND_COLLIDABLE;
}

void MODELS_shutdownStatic() {
  if (g_models.handler) MSG_removeHandler(damagedHandler, FMESS_DAMAGED);
  // Gives back the one reference taken by testDoor. The reset below lets MODELS_registerStatic
  // start afresh.
  if (g_models.testDoor) DB_releaseModel(g_models.testDoor);
  g_models = ModelsState();
}

// Only forgets the state: nothing is released and no handler removed, so MODELS_shutdownStatic has
// to come first where that is wanted.
void MODELS_clear() { g_models = ModelsState(); }
