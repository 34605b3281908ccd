// Native functions here are called from scripts and may leave through a
// script error (longjmp): they hold no object with a destructor.
#include "world/camera/camscript.h"

#include "render/scene/camera.h"
#include "script/core/scriptargs.h"
#include "script/core/scriptvector.h"
#include "world/camera/camanim.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

// The two tags lua_newtag hands out: one marks camera tables, the other CamAnim user values. Both
// are 0 until CAM_scriptInit first registers, and a new script state gets new ones.
struct CameraScript {
  int cameraTag;
  int animTag;
};

CameraScript g_cs = {0, 0};

// ---- Camera objects ----------------------------------------------------------

void pushCamera(lua_State* L, void* value) {
  auto* c = static_cast<Camera*>(value);
  // Exactly one value is pushed either way: the object when lua_getref finds it, else nil. A freed
  // camera has script -1 and reads as nil.
  if (!c || c->script <= 0 || !lua_getref(L, c->script)) lua_pushnil(L);
}

int checkCamera(void* out, lua_State* L, int index) {
  if (!lua_istable(L, index) || lua_tag(L, index) != g_cs.cameraTag) return 0;
  // The copy puts the table at a known place, so -2 finds it below the key even when index is
  // negative and counts from the top.
  lua_pushvalue(L, index);
  lua_pushstring(L, "user_data");
  lua_rawget(L, -2);
  // CAM_freeScriptObject sets this field to nil, so a table that a script kept after its camera
  // went is refused here.
  void* p = lua_isuserdata(L, -1) ? lua_touserdata(L, -1) : nullptr;
  lua_pop(L, 2);
  if (!p) return 0;
  *static_cast<Camera**>(out) = static_cast<Camera*>(p);
  return 1;
}

HX_CAMERA* renderOf(Camera* c) { return c->renderCamera ? c->renderCamera() : nullptr; }

int camSetTargetMatrix(lua_State* L) {
  Camera* c = nullptr;
  float* position = nullptr;
  float* lookAt = nullptr;
  float roll = 0.0f;
  SCRIPT_getArgs(L, "CVVf", &c, &position, &lookAt, &roll);
  const VEC3 p = {position[0], position[1], position[2]};
  const VEC3 at = {lookAt[0], lookAt[1], lookAt[2]};
  MTX m;
  HX_CAMERA* hx = renderOf(c);
  // CAM_lookAt answers 0 on success; otherwise m is not used and the render camera keeps its old
  // matrix.
  if (CAM_lookAt(&p, &at, roll, &m) == 0 && hx) hx->world = m;
  return 0;
}

int camGetCurrentCamera(lua_State* L) {
  Camera* c = nullptr;
  SCRIPT_getArgs(L, "C", &c);
  entity_pushObject(L, c->target ? c->target->owner : nullptr);
  return 1;
}

int camGetFov(lua_State* L) {
  Camera* c = nullptr;
  SCRIPT_getArgs(L, "C", &c);
  HX_CAMERA* hx = renderOf(c);
  // Without a render camera the script gets no result rather than an error.
  if (!hx) return 0;
  lua_pushnumber(L, HX_cameraGetFov(hx));
  return 1;
}

// cutTo and moveTo: the entity must be of the camera's target type code.
int switchTarget(lua_State* L, bool blend) {
  Camera* c = nullptr;
  EntityRec* e = nullptr;
  float time = 90.0f;
  SCRIPT_getArgs(L, "Cef", &c, &e, &time);
  // SCRIPT_error leaves by longjmp, so the lines below use e without testing it again.
  if (!e) SCRIPT_error(L, "camera entity not found");
  if (!e->cls || e->cls->typeCode != c->userValue) SCRIPT_error(L, "trying to cut to something not a camera");
  CameraTarget* target = c->targetOf ? c->targetOf(e) : nullptr;
  // An entity that yields no target leaves the camera as it was, without a script error.
  if (!target) return 0;
  if (blend)
    CAM_blendTo(c, target, time);
  else
    CAM_cutTo(c, target);
  return 0;
}

int camCutTo(lua_State* L) { return switchTarget(L, false); }
int camMoveTo(lua_State* L) { return switchTarget(L, true); }

// ---- CameraAnim ----------------------------------------------------------------

CamAnim* toAnim(lua_State* L, int index, bool required) {
  // Untagged user data has tag 0, which would equal animTag before registration, so a zero animTag
  // matches nothing.
  if (lua_isuserdata(L, index) && g_cs.animTag && lua_tag(L, index) == g_cs.animTag)
    return static_cast<CamAnim*>(lua_touserdata(L, index));
  // With required set, a bad argument never comes back as null, so such callers use the result
  // untested.
  if (required) SCRIPT_error(L, "invalid arguments");
  return nullptr;
}

// The collector calls this as the "gc" tag method, with the dying user value as argument 1.
int animGc(lua_State* L) {
  CamAnim* a = toAnim(L, 1, true);
  CAMANIM_free(a);
  return 0;
}

int animNew(lua_State* L) {
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  CamAnim* a = CAMANIM_new(name);
  if (!a) SCRIPT_error(L, "failed to open anim");
  // From here on the collector owns the animation, and animGc frees it once no script holds the
  // value.
  lua_pushusertag(L, a, g_cs.animTag);
  return 1;
}

int animSetFrame(lua_State* L) {
  // Too few arguments are ignored quietly; this test comes before toAnim, which would raise an
  // error.
  if (lua_gettop(L) < 3) return 0;
  CamAnim* a = toAnim(L, 1, true);
  int32_t camera = 0;
  float frame = 0.0f;
  SCRIPT_getArgs(L, "?IF", &camera, &frame);
  CAMANIM_setFrame(a, camera, frame);
  return 0;
}

int pushNumber(lua_State* L, float v) {
  lua_pushnumber(L, v);
  return 1;
}

int animGetFov(lua_State* L) { return pushNumber(L, CAMANIM_getFov(toAnim(L, 1, true))); }
int animGetRoll(lua_State* L) { return pushNumber(L, CAMANIM_getRoll(toAnim(L, 1, true))); }

int animGetParam(lua_State* L) {
  // A wrong first argument gives the script no result here, where GetFov and GetRoll raise an
  // error.
  CamAnim* a = toAnim(L, 1, false);
  if (!a) return 0;
  int32_t column = 0;
  SCRIPT_getArgs(L, "?I", &column);
  return pushNumber(L, CAMANIM_getParam(a, column));
}

int animGetLength(lua_State* L) {
  CamAnim* a = toAnim(L, 1, false);
  if (!a) return 0;
  int32_t camera = 0;
  SCRIPT_getArgs(L, "?i", &camera);
  // With a cameraCount of 2, cameras 0 and 1 give their own bone, while 2 or -1 gives -1 without
  // touching the array.
  const int32_t bone = camera >= 0 && camera < a->cameraCount ? a->cameras[camera].bone : -1;
  return pushNumber(L, CAMANIM_getLength(a, bone));
}

int animGetPos(lua_State* L) {
  VEC3 p;
  CAMANIM_getPos(toAnim(L, 1, true), &p);
  SCRIPT_pushVectorXYZ(L, p.x, p.y, p.z);
  return 1;
}

int animGetTargetPos(lua_State* L) {
  VEC3 p;
  CAMANIM_getTargetPos(toAnim(L, 1, true), &p);
  SCRIPT_pushVectorXYZ(L, p.x, p.y, p.z);
  return 1;
}

int animFindClosestTarget(lua_State* L) {
  CamAnim* a = toAnim(L, 1, true);
  float* point = nullptr;
  SCRIPT_getArgs(L, "?V", &point);
  const VEC3 p = {point[0], point[1], point[2]};
  CamAnimPlace place;
  CAMANIM_findClosestTarget(a, &p, &place);
  // Camera, then frame: the order in which SetFrame takes them.
  lua_pushnumber(L, static_cast<float>(place.camera));
  lua_pushnumber(L, place.frame);
  return 2;
}

int animDrawLine(lua_State*) { return 0; }

const ScriptLibEntry kCameraAnim[] = {
    {"New", animNew},
    {"SetFrame", animSetFrame},
    {"GetFov", animGetFov},
    {"GetRoll", animGetRoll},
    {"GetParam", animGetParam},
    {"GetLength", animGetLength},
    {"GetPos", animGetPos},
    {"GetTargetPos", animGetTargetPos},
    {"FindClosestTarget", animFindClosestTarget},
    {"draw_line", animDrawLine},
};

const ScriptLibEntry kMethods[] = {
    {"setTargetMatrix", camSetTargetMatrix}, {"getCurrentCamera", camGetCurrentCamera},
    {"getFOV", camGetFov},                   {"cutTo", camCutTo},
    {"moveTo", camMoveTo},
};

// True once the registrations of this script state were made: the user
// types are forgotten when a state closes.
bool registered() {
  // The tags in g_cs outlive a closed state and cannot answer this; the type slot can, as long as
  // it holds checkCamera.
  const ScriptUserType* t = script_userType('C');
  return t && t->check == checkCamera;
}

}  // namespace

void CAM_scriptInit() {
  if (!SCRIPT_getState()) return;
  lua_State* L = SCRIPT_lock();
  if (!registered()) {
    g_cs.cameraTag = lua_newtag(L);
    SCRIPT_registerUserType('C', 0, "GCAM_SCREEN", pushCamera, checkCamera);
    g_cs.animTag = lua_newtag(L);
    lua_pushcfunction(L, animGc);
    // This takes the function off the stack. Without the method, collected user values would leave
    // their CamAnim allocated.
    lua_settagmethod(L, g_cs.animTag, "gc");
    SCRIPT_registerLibrary(L, "CameraAnim", kCameraAnim, static_cast<int>(sizeof kCameraAnim / sizeof kCameraAnim[0]));
  }
  SCRIPT_unlock();
}

void CAM_newScriptObject(Camera* camera) {
  if (!SCRIPT_getState()) return;
  // Makes sure cameraTag belongs to the current state before the table below is tagged with it.
  CAM_scriptInit();
  lua_State* L = SCRIPT_lock();
  lua_newtable(L);
  for (const ScriptLibEntry& m : kMethods) {
    lua_pushstring(L, m.name);
    lua_pushcfunction(L, m.func);
    // The table lies below key and value, hence -3; both are popped, which leaves the table on top
    // for the next round.
    lua_rawset(L, -3);
  }
  lua_pushstring(L, "camera_matrix");
  SCRIPT_pushMatrixRef(L, &camera->matrix);
  lua_rawset(L, -3);
  lua_pushstring(L, "user_data");
  lua_pushuserdata(L, camera);
  lua_rawset(L, -3);
  lua_settag(L, g_cs.cameraTag);
  // The camera must not be in the list yet at this point, or the first one would miss its globals.
  if (!CAM_getList()) {
    // lua_setglobal pops its value, so each global takes a copy and the original stays for
    // lua_ref.
    lua_pushvalue(L, -1);
    lua_setglobal(L, "Screen");
    lua_pushvalue(L, -1);
    lua_setglobal(L, "camera");
  }
  // The locked reference keeps the table alive even when no script holds it, and pops it from the
  // stack.
  camera->script = lua_ref(L, 1);
  SCRIPT_unlock();
}

void CAM_freeScriptObject(Camera* camera) {
  if (camera->script <= 0) return;
  // Scripts may still hold camera_matrix, which refers to memory inside this camera.
  SCRIPT_invalidateRefs(&camera->matrix, sizeof camera->matrix);
  lua_State* L = SCRIPT_lock();
  if (L && lua_getref(L, camera->script)) {
    // Scripts may keep the table: it stops naming the camera.
    lua_pushstring(L, "user_data");
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
  if (L) lua_unref(L, camera->script);
  // Makes pushCamera answer nil and a second call of this function return at once.
  camera->script = -1;
  SCRIPT_unlock();
}

void CAM_scriptView(CameraTarget* target, Camera* camera, CameraView* out) {
  float* position = nullptr;
  float* lookAt = nullptr;
  float fov = CAM_DEFAULT_FOV;
  float roll = 0.0f;
  if (SCRIPT_callMethod(target->script, "updateCam", "VVFF=C", &position, &lookAt, &fov, &roll, camera) != 0) return;
  out->fov = fov;
  out->roll = roll;
  // Without a position or look-at point the caller's own values stay, so out must be filled in
  // before the call.
  if (position) out->position = {position[0], position[1], position[2]};
  if (lookAt) out->lookAt = {lookAt[0], lookAt[1], lookAt[2]};
}
