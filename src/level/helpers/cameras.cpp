/*
 * Computes the views of cameras placed by scripts: fixed ones, ones moving along a path near the
 * players, animated ones, and state cameras that zoom the view of a camera held in a slot. Init
 * callbacks put attach and view functions into the CameraTarget at the head of the record, and the
 * view functions use the last view as a fallback. g_cams holds what cameras share: the zoom place,
 * a cached field of view and the set of live state cameras. HELPER_registerCameras must run before
 * a camera is made. Box and plane triggers switch to cameras by name.
 */
#include "level/helpers/cameras.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/settings.h"
#include "game/player/player.h"
#include "level/entities/models.h"
#include "level/entities/eventname.h"
#include "level/helpers/helper.h"
#include "render/resources/model.h"
#include "render/scene/camera.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/se/globals.h"
#include "shell/core/memory.h"
#include "shell/core/set.h"
#include "shell/msg/sysmsg.h"
#include "world/anim/animnode.h"
#include "world/camera/camanim.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

const float kDegrees = 0.017453292f;
// 360 times 1/(2 pi), about 57.2958, the inverse of kDegrees: 60 degrees are stored as 1.0472 and
// read back as 60.
const float kToDegrees = 360.0f * 0.15915494f;
const float kPi = 3.14159265f;
const float kTrackRaise = 1.8f;
const float kPathRaise = 1.0f;
const float kZoomRaise = 1.5f;
const float kPathDefaultDistance = 12.0f;
const float kPathFollow = 0.1f;
const float kZoomStick = 0.075f;
const float kZoomFollow = 0.3f;
const float kZoomBlendScale = 1.6f;
const uint32_t kZoomResetButton = 0x8000;
const int kFramingOut = 2;
const int32_t kRightStick = 1;

// The target must stay the first member, because cameraOf casts a CameraTarget pointer straight to
// this record.
struct CameraData {
  CameraTarget target;
  CamAnim* anim;
  char* pathName;
  int32_t segment;
  float parameter;
  // A reference to a Lua function, held while it is above 0; cameraFree gives it back.
  ScriptRef finished;
  float fov;
  int32_t lock;
  int32_t track;
  // The place on the path used in the frame before. A locked path camera returns to it when the
  // new place loses the players.
  int32_t previousSegment;
  float previousParameter;
  CameraView last;
  int32_t borrowed;  // the path animation is another owner's, driven by its time
};

// The camera must stay first, so that one record serves as CameraTarget, CameraData and
// StateCamData alike. The slots point into other helpers' records and own nothing; cameraFree
// empties them when such a helper goes.
struct StateCamData {
  CameraData camera;
  CameraTarget* slots[CAMHELPER_STATES];
  int32_t index;
  // A factor on the tangent of half or whole view angle as stored in fov: 1 leaves it, less
  // narrows it. It eases towards targetZoom.
  float zoom[CAMHELPER_STATES];
  float targetZoom[CAMHELPER_STATES];
  float zoomMin[CAMHELPER_STATES];
  float zoomMax[CAMHELPER_STATES];
  float zoomDefault[CAMHELPER_STATES];
};

struct CamerasState {
  bool registered;
  bool messages;
  // Where the zoom last stood between its limits, 0 at the minimum and 1 at the maximum. The value
  // -1 means that no state camera has set it yet.
  float zoomFraction;
  // Negative while empty. It holds the field of view for path cameras while there are no players.
  float pathFovCache;
  PointerSet stateCameras;  // live state cameras, for freeing targets
  CameraHelperEnv env;
  const EntityClassDef* cameraClass;
};
CamerasState g_cams = {false, false, -1.0f, -1.0f, {}, {}, nullptr};

// Averages the root positions of the players that have a model: x of 2 and 6 give 4. When none has
// one the answer is 0 and the average is not written, so callers must test the result first.
int32_t livePlayers(VEC3* average) {
  EntityRec* players[PLAYER_MAX_PLAYERS];
  const int32_t count = IV_getPlayers(players);
  VEC3 sum = {0.0f, 0.0f, 0.0f};
  int32_t used = 0;
  // The whole array is read whatever the count says, so empty entries have to be null.
  for (int32_t i = 0; i < PLAYER_MAX_PLAYERS; ++i) {
    HX_MODEL* model = players[i] ? GAME_ext(players[i])->model : nullptr;
    if (!model) continue;
    const MTX& m = MODEL_getRootLink(model)->local;
    sum.x += m.m[3][0];
    sum.y += m.m[3][1];
    sum.z += m.m[3][2];
    ++used;
  }
  if (used > 0) *average = {sum.x / used, sum.y / used, sum.z / used};
  return used > 0 ? count : 0;
}

CameraHelperEnv defaultEnv() { return {ECOLL_cameraFramingTest, livePlayers}; }

const CameraHelperEnv& env() {
  // Fills in the defaults at first use; a table with either call missing is replaced as a whole.
  if (!g_cams.env.framingTest || !g_cams.env.players) g_cams.env = defaultEnv();
  return g_cams.env;
}

// A camera helper's class descends from CameraClass (other classes may share
// its type code).
bool isCamera(EntityRec* e) {
  if (!e || !e->cls || e->cls->typeCode != CAMHELPER_TYPE_CODE || !g_cams.cameraClass) return false;
  // The type code alone is not enough, so the base chain is followed up to CameraClass before the
  // class data is read as CameraData.
  for (const EntityClassDef* c = e->cls; c; c = c->base)
    if (c == g_cams.cameraClass) return true;
  return false;
}
CameraData* cameraOf(EntityRec* e) { return isCamera(e) ? HELPER_classData<CameraData>(e) : nullptr; }
CameraData* cameraOf(CameraTarget* t) { return reinterpret_cast<CameraData*>(t); }
StateCamData* stateOf(CameraTarget* t) { return reinterpret_cast<StateCamData*>(t); }
StateCamData* stateOf(EntityRec* e) {
  // Only members of the set have a StateCamData behind them; for another camera the cast would
  // read past its record's meaning.
  return e && SET_contains(&g_cams.stateCameras, e) ? HELPER_classData<StateCamData>(e) : nullptr;
}
bool validState(int32_t i) { return i >= 0 && i < CAMHELPER_STATES; }

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float step30() { return SYS_frameTiming.frameTime30; }

VEC3 raised(VEC3 v, float dz) { return {v.x, v.y, v.z + dz}; }
VEC3 lerp(VEC3 a, VEC3 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t}; }

// --- Computes -----------------------------------------------------------------------

void staticCompute(CameraTarget* t, Camera*, CameraView* out) {
  CameraData* c = cameraOf(t);
  // Position, aim and roll come from the helper's own matrix, which luaSnapshot can overwrite.
  CAM_matrixToLookAt(&HELPER_base(t->owner)->link.local, &out->position, &out->lookAt, &out->roll);
  out->fov = c->fov;
  VEC3 average;
  if (c->track && env().players(&average) > 0) {
    out->lookAt = raised(average, kTrackRaise);
    // When tracking would lose a player, the whole last view is shown again and tested once more,
    // so the last test is of the view that is used.
    if (c->lock && env().framingTest(out) == kFramingOut) {
      *out = c->last;
      env().framingTest(out);
    }
  } else if (c->lock) {
    env().framingTest(out);
  }
  c->last = *out;
}

// Expects the players' average in out->lookAt and replaces it. Within a segment the parameter
// closes a tenth of the gap per time step: from 10 towards 20 it goes to 11. A new segment is
// entered at once, since parameters of different segments cannot be blended.
void evaluatePath(CameraData* c, int32_t s, float t, CameraView* out) {
  if (s == c->segment) {
    c->parameter += (t - c->parameter) * kPathFollow * step30();
  } else {
    c->segment = s;
    c->parameter = t;
  }
  CAMANIM_setFrame(c->anim, c->segment, c->parameter);
  CAMANIM_getPos(c->anim, &out->position);
  // The distance allowed to the players; 0 stands for the default of 12.
  float limit = CAMANIM_getParam(c->anim, 3);
  if (limit == 0.0f) limit = kPathDefaultDistance;
  const VEC3 d = {out->position.x - out->lookAt.x, out->position.y - out->lookAt.y,
                  out->position.z - out->lookAt.z};
  const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (distance > limit) {
    // Pulls the camera in along its line of sight: at distance 20 with a limit of 12, k is 0.6.
    // This is measured before the aim is raised below.
    const float k = limit / distance;
    out->position = {out->lookAt.x + d.x * k, out->lookAt.y + d.y * k, out->lookAt.z + d.z * k};
  }
  out->lookAt.z += kPathRaise;
  out->fov = CAMANIM_getFov(c->anim);
  out->roll = CAMANIM_getRoll(c->anim);
  const float pull = CAMANIM_getParam(c->anim, 4);
  if (pull > 0.0f) {
    // The target is taken at the wanted place, not the eased one. The frame stays set there, so
    // the offsets read below follow it too.
    CAMANIM_setFrame(c->anim, s, t);
    VEC3 target;
    CAMANIM_getTargetPos(c->anim, &target);
    out->lookAt = lerp(out->lookAt, target, pull);
  }
  out->lookAt.x += CAMANIM_getParam(c->anim, 0);
  out->lookAt.y += CAMANIM_getParam(c->anim, 1);
  out->lookAt.z += CAMANIM_getParam(c->anim, 2);
}

void pathCompute(CameraTarget* t, Camera*, CameraView* out) {
  CameraData* c = cameraOf(t);
  // Without an animation the incoming view passes through unchanged.
  if (!c->anim) {
    c->last = *out;
    return;
  }
  VEC3 average;
  if (env().players(&average) <= 0) {
    HX_CAMERA* render = MODELS_currentCamera();
    if (render) {
      CAM_matrixToLookAt(&render->world, &out->position, &out->lookAt, &out->roll);
      // With no players the view stays where the renderer's camera is. Its field of view is taken
      // once and held until players return, when the cache is emptied.
      if (g_cams.pathFovCache < 0.0f) g_cams.pathFovCache = render->fov;
    }
    out->fov = g_cams.pathFovCache;
  } else {
    g_cams.pathFovCache = -1.0f;
    out->lookAt = average;
    CamAnimPlace place = {0, 0.0f};
    CAMANIM_findClosestTarget(c->anim, &average, &place);
    evaluatePath(c, place.camera, place.frame, out);
    if (c->lock) {
      // A field of view of 0 means that no view has been kept yet, so there is nothing to fall
      // back on.
      if (c->last.fov == 0.0f) {
        env().framingTest(out);
      } else if (env().framingTest(out) == kFramingOut) {
        // Both values are restored before the call, so evaluatePath finds the same segment and a
        // gap of 0 and does not ease. The aim is reset too, because the first call moved it.
        c->segment = c->previousSegment;
        c->parameter = c->previousParameter;
        out->lookAt = average;
        evaluatePath(c, c->previousSegment, c->previousParameter, out);
        // The last resort, when even the former place loses a player.
        if (env().framingTest(out) == kFramingOut) *out = c->last;
      }
    }
  }
  c->last = *out;
  c->previousSegment = c->segment;
  c->previousParameter = c->parameter;
}

// No real segment is -1, so the first evaluation jumps to the closest place instead of easing from
// where the camera was left.
void pathAttach(CameraTarget* t, Camera*) { cameraOf(t)->segment = -1; }

void animCompute(CameraTarget* t, Camera*, CameraView* out) {
  CameraData* c = cameraOf(t);
  if (c->anim) {
    c->parameter += step30();
    CAMANIM_setFrame(c->anim, c->segment, c->parameter);
    out->roll = CAMANIM_getRoll(c->anim);
    CAMANIM_getPos(c->anim, &out->position);
    out->fov = CAMANIM_getFov(c->anim);
    CAMANIM_getTargetPos(c->anim, &out->lookAt);
    VEC3 average;
    // Parameter 4 weighs the players against the animated target: 0 keeps the target, 1 looks at
    // their average.
    if (env().players(&average) > 0) out->lookAt = lerp(out->lookAt, average, CAMANIM_getParam(c->anim, 4));
    // The reference is kept after the call, so the function is called again on a later frame if
    // the node still reports its end.
    if (c->finished > 0 && c->anim->node && ANM_nodeWillEnd(c->anim->node)) SCRIPT_callRef(c->finished, "");
  }
  c->last = *out;
}

bool scriptPlayer() {
  SeArg player = {};
  SE_getGlobal("player", &player);
  // The letter stays 0 when the script has no such global, so both a missing and a null player
  // answer false.
  return player.letter != 0 && player.v.p != nullptr;
}

void stateCompute(CameraTarget* t, Camera* camera, CameraView* out) {
  StateCamData* s = stateOf(t);
  // With state cameras switched off, the first slot is shown directly, without zoom and without
  // touching the kept view.
  if (IV_settings.disableStateCams) {
    CameraTarget* first = s->slots[0];
    if (first && first->view) first->view(first, camera, out);
    return;
  }
  const int32_t i = s->index;
  if (!validState(i)) return;
  // Only the target is reset; the zoom itself eases there below, while a player exists.
  if (g_gameHooks.front.UTIL_activePadPressed() & kZoomResetButton) s->targetZoom[i] = s->zoomDefault[i];
  const bool player = scriptPlayer();
  if (player) {
    float x = 0.0f, y = 0.0f;
    g_gameHooks.front.UTIL_activePadStick(kRightStick, &x, &y);
    // The step grows with the zoom: for a time step of 1 and a full stick the target moves by
    // 0.075 at zoom 1 and by 0.0375 at zoom 0.5.
    s->targetZoom[i] -= step30() * s->zoom[i] * y * kZoomStick;
    s->targetZoom[i] = clampf(s->targetZoom[i], s->zoomMin[i], s->zoomMax[i]);
    // Closes three tenths of the gap per time step, so a jump of the target shows as a smooth
    // zoom.
    s->zoom[i] += (s->targetZoom[i] - s->zoom[i]) * step30() * kZoomFollow;
  }
  // The slot's camera works on a copy that starts from the last view, so an empty slot leaves that
  // view's position and aim in place.
  CameraView work = s->camera.last;
  if (CameraTarget* c = s->slots[i])
    if (c->view) c->view(c, camera, &work);
  out->lookAt = work.lookAt;
  out->fov = work.fov;
  const float zoom = s->zoom[i];
  // Scaling the tangent scales the picture evenly: an angle with tangent 1 (0.785) at zoom 0.5
  // becomes atan(0.5), about 0.464.
  if (zoom != 1.0f) out->fov = std::atan(std::tan(out->fov) * zoom);
  VEC3 average;
  if (zoom < 1.0f && player && env().players(&average) > 0) {
    // Zooming in turns the aim towards the players along a cosine curve. Zoom 0.7 gives w = 0.48
    // and a weight of about 0.47; at 0.375 and below the aim is fully on them.
    const float w = clampf((1.0f - zoom) * kZoomBlendScale, 0.0f, 1.0f);
    out->lookAt = lerp(out->lookAt, raised(average, kZoomRaise), (1.0f - std::cos(w * kPi)) * 0.5f);
  }
  // With limits 0.3 and 1.5 a zoom of 0.9 is stored as 0.5, which stateAttach maps onto the limits
  // of the next state camera.
  const float range = s->zoomMax[i] - s->zoomMin[i];
  // Equal clamps leave no range to place the zoom in.
  g_cams.zoomFraction = range != 0.0f ? (zoom - s->zoomMin[i]) / range : 0.0f;
  out->position = work.position;
  out->roll = work.roll;
  s->camera.last = *out;
}

// Every state starts at the shared zoom place, or at its default while there is none: 0.5 between
// 0.3 and 1.5 gives 0.9. Zoom and target are set alike, so nothing eases after a switch.
void stateAttach(CameraTarget* t, Camera* camera) {
  StateCamData* s = stateOf(t);
  for (int32_t i = 0; i < CAMHELPER_STATES; ++i) {
    const float z = g_cams.zoomFraction == -1.0f
                        ? s->zoomDefault[i]
                        : s->zoomMin[i] + g_cams.zoomFraction * (s->zoomMax[i] - s->zoomMin[i]);
    s->zoom[i] = s->targetZoom[i] = z;
  }
  // All slots are attached, not only the active one, because the index can change later without
  // another attach.
  for (CameraTarget* c : s->slots)
    if (c && c->attach) c->attach(c, camera);
}

// --- Class callbacks ------------------------------------------------------------------

void cameraInit(EntityRec* e) {
  HELPER_base(e)->kind = HELPER_KIND_CAMERA;
  CameraData* c = HELPER_classData<CameraData>(e);
  c->target.attach = nullptr;
  c->target.view = nullptr;
  c->target.script = e->script;
  c->target.owner = e;
  c->segment = -1;
}

// A borrowed animation is only let go, since its owner frees it. The name is this record's own
// copy and is always freed.
void freeAnim(CameraData* c) {
  if (c->anim && !c->borrowed) CAMANIM_free(c->anim);
  c->anim = nullptr;
  c->borrowed = 0;
  if (c->pathName) MEM_free(c->pathName);
  c->pathName = nullptr;
}

void cameraFree(EntityRec* e) {
  CameraData* c = HELPER_classData<CameraData>(e);
  // State cameras keep other helpers' targets: none may keep this one.
  for (SetNode* n = SET_next(&g_cams.stateCameras, nullptr); n; n = SET_next(&g_cams.stateCameras, n)) {
    StateCamData* s = HELPER_classData<StateCamData>(static_cast<EntityRec*>(SET_nodeValue(n)));
    for (CameraTarget*& slot : s->slots)
      if (slot == &c->target) slot = nullptr;
  }
  SET_remove(&g_cams.stateCameras, e);
  // The camera system lets go of the target before the animation and callback behind it are given
  // up.
  CAM_forgetTarget(&c->target);
  freeAnim(c);
  if (c->finished > 0) SCRIPT_unref(c->finished);
  c->finished = 0;
}

void staticInit(EntityRec* e) { HELPER_classData<CameraData>(e)->target.view = staticCompute; }
void pathInit(EntityRec* e) {
  CameraData* c = HELPER_classData<CameraData>(e);
  c->target.view = pathCompute;
  c->target.attach = pathAttach;
}
void animInit(EntityRec* e) {
  CameraData* c = HELPER_classData<CameraData>(e);
  c->target.view = animCompute;
  c->segment = 0;
}
// Starts with empty slots, zoom 1 and limits 0.3 to 1.5. Joining the set at the end is what makes
// stateOf accept the entity.
void stateInit(EntityRec* e) {
  StateCamData* s = HELPER_classData<StateCamData>(e);
  s->camera.target.view = stateCompute;
  s->camera.target.attach = stateAttach;
  s->index = 0;
  for (int32_t i = 0; i < CAMHELPER_STATES; ++i) {
    s->slots[i] = nullptr;
    s->zoom[i] = s->targetZoom[i] = s->zoomDefault[i] = 1.0f;
    s->zoomMin[i] = 0.3f;
    s->zoomMax[i] = 1.5f;
  }
  SET_add(&g_cams.stateCameras, e);
}

// --- Methods ---------------------------------------------------------------------------

EntityRec* selfOf(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  return e;
}

int luaSetAnim(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "Es", &e, &name);
  CameraData* c = cameraOf(e);
  if (!c) return 0;
  // The old animation goes first in every case, so a call without a name, or with an empty one,
  // just clears it.
  freeAnim(c);
  if (name && name[0]) {
    c->anim = CAMANIM_new(name);
    c->pathName = LEVEL_copyName(name);
  }
  return 0;
}

int luaGetAnim(lua_State* L) {
  CameraData* c = cameraOf(selfOf(L));
  // A borrowed animation has no path name, so it is answered like none.
  HELPER_pushName(L, c && c->anim ? c->pathName : nullptr);
  return 1;
}

int luaSetFov(lua_State* L) {
  EntityRec* e = nullptr;
  float degrees = 0.0f;
  SCRIPT_getArgs(L, "EF", &e, &degrees);
  // Scripts speak in degrees, while the record and the views hold radians.
  if (CameraData* c = cameraOf(e)) c->fov = degrees * kDegrees;
  return 0;
}

int luaGetFov(lua_State* L) {
  CameraData* c = cameraOf(selfOf(L));
  lua_pushnumber(L, c ? c->fov * kToDegrees : 0.0f);
  return 1;
}

int luaTrackPlayer(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t on = 0;
  SCRIPT_getArgs(L, "EI", &e, &on);
  if (CameraData* c = cameraOf(e)) c->track = on;
  return 0;
}

int luaIsTrackPlayer(lua_State* L) {
  CameraData* c = cameraOf(selfOf(L));
  HELPER_pushTruth(L, c && c->track);
  return 1;
}

int luaLock(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t on = 0;
  SCRIPT_getArgs(L, "EI", &e, &on);
  CameraData* c = cameraOf(e);
  // Values other than 0 and 1 are ignored. A valid one sends its message each time, even if the
  // lock already has that value.
  if (!c || (on != 0 && on != 1)) return 0;
  MSG_send(on ? FIGHT_SCREEN_ON : FIGHT_SCREEN_OFF);
  c->lock = on;
  return 0;
}

int luaIsLocked(lua_State* L) {
  CameraData* c = cameraOf(selfOf(L));
  HELPER_pushTruth(L, c && c->lock);
  return 1;
}

// Turns the renderer's present view into this camera's own: staticCompute reads the same local
// matrix and fov, so a static camera then shows that view.
int luaSnapshot(lua_State* L) {
  EntityRec* e = selfOf(L);
  CameraData* c = cameraOf(e);
  HX_CAMERA* render = MODELS_currentCamera();
  if (!c || !render) return 0;
  HX_MTXLINK* link = &HELPER_base(e)->link;
  link->local = render->world;
  HX_mtxLinkUpdate(link);
  c->fov = render->fov;
  return 0;
}

int luaSetAnimFrame(lua_State* L) {
  EntityRec* e = nullptr;
  float frame = 0.0f;
  SCRIPT_getArgs(L, "Ef", &e, &frame);
  CameraData* c = cameraOf(e);
  if (!c || !c->anim) return 0;
  // The frame counts within the animation's current segment, and animCompute goes on from there.
  c->segment = c->anim->current;
  c->parameter = frame;
  CAMANIM_setFrame(c->anim, c->segment, c->parameter);
  return 0;
}

int luaSetFinishedCallback(lua_State* L) {
  if (lua_gettop(L) != 2 || !lua_isfunction(L, 2)) SCRIPT_error(L, "invalid argument(s)");
  CameraData* c = cameraOf(selfOf(L));
  if (!c) return 0;
  if (c->finished > 0) SCRIPT_unref(c->finished);
  // lua_ref takes the value on top of the stack, so the function is pushed again first. The former
  // reference was given back above, so a camera holds one at most.
  lua_pushvalue(L, 2);
  c->finished = lua_ref(L, 1);
  return 0;
}

// The state methods take the state index second; one outside the ten
// slots does nothing and its getters answer 0.
StateCamData* stateArgs(lua_State* L, const char* format, int32_t* index, float* a = nullptr, float* b = nullptr) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, format, &e, index, a, b);
  StateCamData* s = stateOf(e);
  return s && validState(*index) ? s : nullptr;
}

int luaSetStateCamera(lua_State* L) {
  EntityRec* e = nullptr;
  EntityRec* camera = nullptr;
  int32_t i = -1;
  SCRIPT_getArgs(L, "EIE", &e, &i, &camera);
  StateCamData* s = stateOf(e);
  // An entity that is no camera gives a null target and so empties the slot.
  if (s && validState(i)) s->slots[i] = CAMHELPER_target(camera);
  return 0;
}

int luaGetStateCamera(lua_State*) { return 0; }

int luaSetStateZoom(lua_State* L) {
  int32_t i = -1;
  float z = 0.0f;
  // Sets only the target, within the state's limits; stateCompute eases the zoom towards it.
  if (StateCamData* s = stateArgs(L, "EIF", &i, &z)) s->targetZoom[i] = clampf(z, s->zoomMin[i], s->zoomMax[i]);
  return 0;
}

int luaSetStateZoomClamp(lua_State* L) {
  int32_t i = -1;
  // NaN marks a limit the script left out, since any ordinary number, 0 included, could be meant.
  // Either limit can thus be changed alone.
  float lo = NAN, hi = NAN;
  StateCamData* s = stateArgs(L, "EIff", &i, &lo, &hi);
  if (!s) return 0;
  if (!std::isnan(lo)) s->zoomMin[i] = lo;
  if (!std::isnan(hi)) s->zoomMax[i] = hi;
  return 0;
}

// The member pointer picks which of the arrays is read, so the getters share one check of camera
// and index.
int pushStateValue(lua_State* L, float (StateCamData::*values)[CAMHELPER_STATES]) {
  int32_t i = -1;
  StateCamData* s = stateArgs(L, "EI", &i);
  lua_pushnumber(L, s ? (s->*values)[i] : 0.0f);
  return 1;
}
int luaGetStateZoomClampMin(lua_State* L) { return pushStateValue(L, &StateCamData::zoomMin); }
int luaGetStateZoomClampMax(lua_State* L) { return pushStateValue(L, &StateCamData::zoomMax); }
int luaGetStateZoomDefault(lua_State* L) { return pushStateValue(L, &StateCamData::zoomDefault); }

int luaSetStateZoomDefault(lua_State* L) {
  int32_t i = -1;
  float z = 0.0f;
  // Clamped by the limits of this moment; later changes of the limits do not adjust it.
  if (StateCamData* s = stateArgs(L, "EIF", &i, &z)) s->zoomDefault[i] = clampf(z, s->zoomMin[i], s->zoomMax[i]);
  return 0;
}

// --- Camera triggers ----------------------------------------------------------------------

void switchCamera(EntityRec* trigger, const char* typeField, const char* cameraField, const char* timeField) {
  const char* type = SCRIPT_getStringField(trigger->script, typeField);
  if (!type || std::strcmp(type, "none") == 0) return;
  const char* name = SCRIPT_getStringField(trigger->script, cameraField);
  CameraTarget* target = CAMHELPER_targetNamed(name);
  Camera* camera = CAM_getList();
  if (!target || !camera) return;
  if (std::strcmp(type, "cutTo") == 0)
    CAM_cutTo(camera, target);
  else if (std::strcmp(type, "moveTo") == 0)
    CAM_blendTo(camera, target, SCRIPT_getNumberField(trigger->script, timeField));
}

int onCameraTrigger(MsgHandle, MsgHandlerHandle h, MsgWord* args) {
  EntityRec* trigger = reinterpret_cast<EntityRec*>(h->userData);
  // A pointer in the first argument selects the entry fields, null the exit fields. The trigger
  // itself comes from the handler's user data.
  if (MSG_argPtr(args, 0))
    switchCamera(trigger, "entryType", "entryCamera", "entryTime");
  else
    switchCamera(trigger, "exitType", "exitCamera", "exitTime");
  return 0;
}

// The method init of a camera trigger: the base class's init makes the
// record, then the trigger becomes a camera trigger.
int cameraTriggerInit(lua_State* L, const char* baseClass) {
  // The class table and then its init function are pushed, the table is removed, and the entity
  // follows as the only argument. The trigger class's own init is thus called although this method
  // hides it.
  lua_getglobal(L, baseClass);
  lua_pushstring(L, "init");
  lua_gettable(L, -2);
  lua_remove(L, -2);
  lua_pushvalue(L, 1);
  script_callStoppable(L, 1, 0, nullptr);
  EntityRec* e = selfOf(L);
  if (!e) return 0;
  // Done after the base init, because the helper record changed here is made by it.
  HELPER_base(e)->flags |= HELPER_SWITCH;
  TRIGGER_addRawHandler(e, onCameraTrigger, e);
  return 0;
}
int luaCameraBoxInit(lua_State* L) { return cameraTriggerInit(L, "BoxClass"); }
int luaCameraPlaneInit(lua_State* L) { return cameraTriggerInit(L, "PlaneClass"); }

const ScriptLibEntry kCameraMethods[] = {{"setAnim", luaSetAnim}, {"getAnim", luaGetAnim}};
const ScriptLibEntry kStaticMethods[] = {
    {"setFOV", luaSetFov},   {"getFOV", luaGetFov},         {"trackplayer", luaTrackPlayer},
    {"istrackplayer", luaIsTrackPlayer}, {"lock", luaLock}, {"islocked", luaIsLocked},
    {"snapshot", luaSnapshot},
};
const ScriptLibEntry kAnimMethods[] = {{"setAnimFrame", luaSetAnimFrame},
                                       {"setFinishedCallback", luaSetFinishedCallback}};
const ScriptLibEntry kStateMethods[] = {
    {"setStateCamera", luaSetStateCamera},
    {"getStateCamera", luaGetStateCamera},
    {"setStateZoom", luaSetStateZoom},
    {"setStateZoomClamp", luaSetStateZoomClamp},
    {"getStateZoomClampMin", luaGetStateZoomClampMin},
    {"getStateZoomClampMax", luaGetStateZoomClampMax},
    {"setStateZoomDefault", luaSetStateZoomDefault},
    {"getStateZoomDefault", luaGetStateZoomDefault},
    {"editorUpdate", SCRIPT_returnZero},
};
const ScriptLibEntry kBoxMethods[] = {{"init", luaCameraBoxInit}};
const ScriptLibEntry kPlaneMethods[] = {{"init", luaCameraPlaneInit}};

// The class fields of the script classes.
const char kClassFields[] =
    "FollowPathCamClass.defInstName = 'fpcam'\n"
    "StateCamClass.defInstName = 'stcam'\n"
    "StateCamClass.stateIndex = 0\n"
    "CameraBoxClass.defInstName = 'cbox'\n"
    "CameraPlaneClass.defInstName = 'cplane'\n"
    "CameraBoxClass.entryType = 'none'\nCameraBoxClass.exitType = 'none'\n"
    "CameraBoxClass.entryTime = 90.0\nCameraBoxClass.exitTime = 90.0\n"
    "CameraPlaneClass.entryType = 'none'\nCameraPlaneClass.exitType = 'none'\n"
    "CameraPlaneClass.entryTime = 90.0\nCameraPlaneClass.exitTime = 90.0\n";

template <size_t N>
int count(const ScriptLibEntry (&)[N]) {
  return static_cast<int>(N);
}

EntityClassDef* classOf(const char* name, const char* base) {
  EntityClassDef* cls = ENTITY_findClass(name);
  return cls ? cls : ENTITY_registerClass(name, base);
}

}  // namespace

// Raising CAMHELPER_STATES or adding fields to StateCamData stops the build here before a record
// could overflow.
static_assert(sizeof(EntityRec) + sizeof(HelperBase) + sizeof(StateCamData) <= GAME_ENTITY_RECORD_SIZE,
              "a state camera fits a record of the helper list");

// Messages and classes have separate guards, because HELPER_shutdownCameras takes back only the
// messages. A later call then declares them again without registering the classes twice.
void HELPER_registerCameras() {
  if (!g_cams.messages) {
    g_cams.messages = true;
    for (const char* name : {FIGHT_SCREEN_ON, FIGHT_SCREEN_OFF})
      if (!MSG_find(name)) MSG_declare(name, nullptr, 0, 0);
  }
  if (g_cams.registered) return;
  EntityClassDef* cls = classOf("CameraClass", "HelperClass");
  // The flag is set only after this test, so a failed attempt can be repeated.
  if (!cls) return;
  g_cams.registered = true;
  g_cams.cameraClass = cls;
  SET_init(&g_cams.stateCameras);
  cls->typeCode = CAMHELPER_TYPE_CODE;
  cls->init = cameraInit;
  cls->free = cameraFree;
  ENTITY_addMethods(cls, kCameraMethods, count(kCameraMethods));
  struct Kind {
    const char* name;
    EntityCallback init;
    const ScriptLibEntry* methods;
    int methodCount;
  } const kinds[] = {
      {"StaticCamera", staticInit, kStaticMethods, count(kStaticMethods)},
      {"FollowPathCamClass", pathInit, nullptr, 0},
      {"AnimCamClass", animInit, kAnimMethods, count(kAnimMethods)},
      {"StateCamClass", stateInit, kStateMethods, count(kStateMethods)},
  };
  for (const Kind& k : kinds) {
    EntityClassDef* c = classOf(k.name, "CameraClass");
    // A class already known under another base is skipped, since isCamera would refuse its
    // entities.
    if (!c || c->base != cls) continue;
    c->typeCode = CAMHELPER_TYPE_CODE;
    c->init = k.init;
    if (k.methods) ENTITY_addMethods(c, k.methods, k.methodCount);
  }
  if (EntityClassDef* c = classOf("CameraBoxClass", "BoxClass")) ENTITY_addMethods(c, kBoxMethods, 1);
  if (EntityClassDef* c = classOf("CameraPlaneClass", "PlaneClass")) ENTITY_addMethods(c, kPlaneMethods, 1);
  // Runs last, because the text assigns to the tables of the classes registered above.
  SCRIPT_runString(kClassFields, "=CameraClass");
}

void HELPER_shutdownCameras() {
  if (!g_cams.messages) return;
  g_cams.messages = false;
  MSG_undeclare(FIGHT_SCREEN_ON);
  MSG_undeclare(FIGHT_SCREEN_OFF);
}

void HELPER_clearCameras() {
  // The set exists only after registration, so it is destroyed only then.
  if (g_cams.registered) SET_destroy(&g_cams.stateCameras);
  // The environment set through CAMHELPER_setEnv survives the reset; the zoom place and cached
  // field of view start empty again.
  const CameraHelperEnv kept = g_cams.env;
  g_cams = CamerasState{false, false, -1.0f, -1.0f, {}, kept, nullptr};
}

void CAMHELPER_setEnv(const CameraHelperEnv* e) {
  // Starting from the defaults means that a null table, or a null call in it, restores the
  // default.
  g_cams.env = defaultEnv();
  if (e && e->framingTest) g_cams.env.framingTest = e->framingTest;
  if (e && e->players) g_cams.env.players = e->players;
}

// The pointer leads into the camera's record and is valid until cameraFree runs, so holders must
// drop it by then.
CameraTarget* CAMHELPER_target(EntityRec* camera) {
  CameraData* c = cameraOf(camera);
  return c ? &c->target : nullptr;
}

CameraTarget* CAMHELPER_targetNamed(const char* name) {
  return CAMHELPER_target(name ? ENTITY_findGlobal(name) : nullptr);
}

// The animation stays the caller's, who must withdraw it with a null call before freeing it. Null
// clears the present one and also answers 1; 0 means that the entity is no camera.
int CAMHELPER_playAnim(EntityRec* camera, CamAnim* anim) {
  CameraData* c = cameraOf(camera);
  if (!c) return 0;
  freeAnim(c);
  if (!anim) return 1;
  c->anim = anim;
  c->borrowed = 1;
  c->segment = anim->current;
  CAMANIM_setExternalTime(anim, 1);
  return 1;
}

CamAnim* CAMHELPER_anim(EntityRec* camera) {
  CameraData* c = cameraOf(camera);
  return c ? c->anim : nullptr;
}

float CAMHELPER_stateZoom(EntityRec* camera, int32_t state) {
  StateCamData* s = stateOf(camera);
  // The eased zoom in use now, not the target it moves to; 0 for a wrong entity or index.
  return s && validState(state) ? s->zoom[state] : 0.0f;
}

float CAMHELPER_zoomFraction() { return g_cams.zoomFraction; }

int CAMHELPER_stateHolds(EntityRec* stateCamera, const CameraTarget* target) {
  StateCamData* s = stateOf(stateCamera);
  if (!s) return 0;
  for (CameraTarget* slot : s->slots)
    if (slot == target) return 1;
  return 0;
}
