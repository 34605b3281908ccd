/*
 * Turns the views given by camera targets into the matrix and field of view of renderer cameras.
 * Each GCAM_UPDATE message reaches onUpdate, whose handler carries its camera, and CAM_update asks
 * the target for a view, mixes it with the previous target's view during a blend and writes the
 * result out through CAM_lookAt. CAM_cutTo and CAM_blendTo only record a switch, which shows at
 * the next update. The cameras share the list in g_cam, and CAM_new does its common setup while
 * that list is empty.
 */
#include "world/camera/camera.h"

#include <cmath>
#include <cstring>

#include "render/core/hooks.h"
#include "render/scene/camera.h"
#include "shell/core/memory.h"
#include "world/camera/camscript.h"
#include "world/clock/gameclock.h"

namespace {

constexpr float kPi = 3.14159265f;

struct CameraBase {
  Camera* list;            // the newest camera first
  HX_CAMERA* projection;   // the default projection
  CameraForgetFn forgetHook;  // told of every forgotten target, or null
};

CameraBase g_cam = {nullptr, nullptr, nullptr};

VEC3 axisRow(const MTX& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

// The up vector turned about the view direction by the roll.
void rollUp(VEC3* up, const VEC3& d, float roll) {
  if (roll == 0.0f) return;
  MTX identity, turn;
  MTX_identity(&identity);
  MTX_rotateAxis(&turn, &identity, &d, roll);
  MTX_transformVector(up, &turn, up);
}

void targetView(CameraTarget* target, Camera* camera, CameraView* out) {
  if (target->view)
    target->view(target, camera, out);
  else
    CAM_scriptView(target, camera, out);
}

float lerp(float a, float b, float e) { return a + (b - a) * e; }

int onUpdate(MsgHandle, MsgHandlerHandle handler, MsgWord*) {
  CAM_update(reinterpret_cast<Camera*>(handler->userData));
  return 0;
}

Camera* hookList() { return CAM_getList(); }
HX_CAMERA* hookRenderCamera(Camera* camera) {
  return camera && camera->renderCamera ? camera->renderCamera() : nullptr;
}

}  // namespace

Camera* CAM_new(CameraRenderFn renderCamera, CameraTargetFn targetOf, int32_t userValue, CameraTarget* target) {
  if (!g_cam.list) {
    // If the allocation below fails, the list stays empty and the next call comes through here
    // again; the check then keeps the projection already made.
    if (!g_cam.projection)
      g_cam.projection = HX_cameraCreate(CAM_DEFAULT_FOV, 0.0f, CAM_DEFAULT_NEAR, CAM_DEFAULT_FAR, 0);
    MSG_declare(GCAM_UPDATE, nullptr, 0, MSG_IMMEDIATE);
    CAM_installRenderHooks();
  }
  // The zero fill matters: blend, blendRate and previous start out as "no blend running".
  auto* c = static_cast<Camera*>(MEM_alloc(sizeof(Camera), MEM_ZERO_FILL));
  if (!c) return nullptr;
  c->renderCamera = renderCamera;
  c->targetOf = targetOf;
  c->userValue = userValue;
  c->script = -1;
  c->target = target;
  MTX_identity(&c->matrix);
  CAM_newScriptObject(c);
  c->next = g_cam.list;
  g_cam.list = c;
  c->handler = MSG_addHandler(onUpdate, GCAM_UPDATE, MSG_HANDLER_RAW);
  if (c->handler) c->handler->userData = reinterpret_cast<uintptr_t>(c);
  return c;
}

void CAM_freeAll() {
  while (Camera* c = g_cam.list) {
    g_cam.list = c->next;
    // The handler holds a bare pointer to the camera, so it goes before the camera's memory does.
    if (c->handler) MSG_removeHandle(c->handler);
    CAM_freeScriptObject(c);
    MEM_free(c);
  }
  MSG_undeclare(GCAM_UPDATE);
  CAM_removeRenderHooks();
  if (g_cam.projection) HX_cameraFree(g_cam.projection);
  // Cleared so that a later CAM_new makes a fresh projection. The forget hook stays set.
  g_cam.projection = nullptr;
}

Camera* CAM_getList() { return g_cam.list; }

HX_CAMERA* CAM_defaultProjection() { return g_cam.projection; }

void CAM_cutTo(Camera* camera, CameraTarget* target) {
  // Cutting to the target already held changes nothing, so a blend towards it runs on.
  if (camera->target == target) return;
  camera->target = target;
  camera->blend = 0.0f;
  camera->blendRate = 0.0f;
  camera->previous = nullptr;
  if (target && target->attach) target->attach(target, camera);
}

void CAM_blendTo(Camera* camera, CameraTarget* target, float time) {
  // Also keeps a zero or negative time away from the division below.
  if (time < CAM_TOLERANCE && target != camera->target) {
    CAM_cutTo(camera, target);
    return;
  }
  if (target == camera->target) return;
  if (!camera->target) {
    // Nothing to blend from: the target is taken at once. Going on would
    // blend the target into itself and attach it a second time.
    CAM_cutTo(camera, target);
    return;
  }
  camera->blendRate = 1.0f / time;
  if (target == camera->previous) {
    // Turning back during a blend: the same way home from where it stands.
    camera->previous = camera->target;
    camera->target = target;
    // The ease is symmetric, so mirroring the blend keeps the view from jumping: at 0.25 the old
    // target weighs 0.146; mirrored to 0.75, the new one weighs 0.854 and the other still 0.146.
    camera->blend = 1.0f - camera->blend;
    return;
  }
  camera->previous = camera->target;
  camera->target = target;
  camera->blend = 0.0f;
  if (target && target->attach) target->attach(target, camera);
}

// Cameras keep bare pointers, so call this before a target object goes away. A camera that loses
// its target stands still, since CAM_update returns early.
void CAM_forgetTarget(CameraTarget* target) {
  for (Camera* c = g_cam.list; c; c = c->next) {
    if (c->target == target) c->target = nullptr;
    if (c->previous == target) c->previous = nullptr;
  }
  if (g_cam.forgetHook && target) g_cam.forgetHook(target);
}

void CAM_setForgetHook(CameraForgetFn fn) { g_cam.forgetHook = fn; }

int CAM_update(Camera* camera) {
  if (!camera->target) return 0;
  HX_CAMERA* hx = camera->renderCamera ? camera->renderCamera() : nullptr;
  // Read before the new matrix is written below, so a target's view function finds the matrix from
  // before this update.
  if (hx) camera->matrix = hx->world;
  // A target that gives no view leaves the current one.
  CameraView next = camera->view;
  targetView(camera->target, camera, &next);
  if (camera->blendRate > 0.0f) {
    camera->blend += g_clockTiming.step30 * camera->blendRate;
    if (camera->blend > 1.0f) {
      camera->blend = 0.0f;
      camera->blendRate = 0.0f;
      camera->view = next;
      // Left in place, the old source would make a later blend back to it count as turning back:
      // blend 0 would become 1 and the move would end at once.
      camera->previous = nullptr;
    } else {
      CameraView from = camera->view;
      // When the source was forgotten in mid-blend, the camera's own last view stands in for it,
      // so the camera goes on from where it is.
      if (camera->previous) targetView(camera->previous, camera, &from);
      const float e = (1.0f - std::cos(kPi * camera->blend)) / 2.0f;
      MTX a, b;
      // On failure the view and the renderer camera keep their last state, but blend has already
      // advanced, so the blend can still run out.
      if (CAM_lookAt(&from.position, &from.lookAt, from.roll, &a) != 0 ||
          CAM_lookAt(&next.position, &next.lookAt, next.roll, &b) != 0)
        return -1;
      QUAT qa, qb, q;
      QUAT_fromMatrix(&qa, &a);
      QUAT_fromMatrix(&qb, &b);
      QUAT_slerp(&q, e, &qa, &qb);
      QUAT_normalise(&q);
      MTX turn;
      QUAT_toMatrix(&q, &turn);
      CameraView& v = camera->view;
      v.fov = lerp(from.fov, next.fov, e);
      v.roll = lerp(from.roll, next.roll, e);
      v.position = {lerp(from.position.x, next.position.x, e), lerp(from.position.y, next.position.y, e),
                    lerp(from.position.z, next.position.z, e)};
      // Only the direction is taken from the turned matrix; the roll comes from the linear mix
      // above and is applied by the CAM_lookAt call below.
      const VEC3 forward = axisRow(turn, 2);
      v.lookAt = {v.position.x + forward.x, v.position.y + forward.y, v.position.z + forward.z};
    }
  } else {
    camera->view = next;
  }
  if (hx) {
    MTX m;
    if (CAM_lookAt(&camera->view.position, &camera->view.lookAt, camera->view.roll, &m) == 0) hx->world = m;
    HX_cameraSetFov(hx, camera->view.fov);
  }
  return 0;
}

int CAM_lookAt(const VEC3* position, const VEC3* lookAt, float roll, MTX* out) {
  VEC3 d = {lookAt->x - position->x, lookAt->y - position->y, lookAt->z - position->z};
  if (VEC_length(&d) < CAM_TOLERANCE) return -1;
  VEC_normalize(&d, &d);
  VEC3 up = {0.0f, 0.0f, 1.0f};
  rollUp(&up, d, roll);
  VEC3 x;
  VEC_cross(&x, &up, &d);
  // With d = (0, 0, 1) the cross product of up and d is zero and gives no row 0. The fallback
  // takes the part of the x axis perpendicular to d: w = (0, 1, 0), then x = (1, 0, 0).
  if (VEC_normalize(&x, &x) < CAM_TOLERANCE) {
    // Looking straight up or down: a second up vector along x.
    up = {1.0f, 0.0f, 0.0f};
    rollUp(&up, d, roll);
    VEC3 w;
    VEC_cross(&w, &d, &up);
    VEC_cross(&x, &w, &d);
    if (VEC_normalize(&x, &x) < CAM_TOLERANCE) return -1;
  }
  VEC3 y;
  VEC_cross(&y, &d, &x);
  VEC_normalize(&y, &y);
  const VEC3 rows[4] = {x, y, d, *position};
  for (int r = 0; r < 4; ++r) {
    out->m[r][0] = rows[r].x;
    out->m[r][1] = rows[r].y;
    out->m[r][2] = rows[r].z;
    out->m[r][3] = r == 3 ? 1.0f : 0.0f;
  }
  return 0;
}

int CAM_matrixToLookAt(const MTX* m, VEC3* position, VEC3* lookAt, float* roll) {
  const VEC3 p = axisRow(*m, 3), y = axisRow(*m, 1), z = axisRow(*m, 2);
  *position = p;
  *lookAt = {p.x + z.x, p.y + z.y, p.z + z.z};
  // World up without its part along the view.
  const VEC3 u = {-z.z * z.x, -z.z * z.y, 1.0f - z.z * z.z};
  const float lengths = VEC_length(&y) * VEC_length(&u);
  // Looking straight up or down leaves no up to measure the roll against.
  if (lengths < CAM_TOLERANCE) {
    *roll = 0.0f;
    return 0;
  }
  // Cosine of the angle between row 1 and that up vector. Looking level along x without roll, both
  // are (0, 0, 1), which gives 1 and roll 0. Rounding can push the value past 1 or -1, where acos
  // has no result, hence the limits below.
  const float c = (y.x * u.x + y.y * u.y + y.z * u.z) / lengths;
  *roll = c >= 1.0f ? 0.0f : c <= -1.0f ? kPi : std::acos(c);
  return 0;
}

void CAM_installRenderHooks() {
  // Starts from the current table so that hooks set by others survive; only the two camera slots
  // change.
  HxHooks h = *HX_getHooks();
  h.cameraList = hookList;
  h.cameraRenderCamera = hookRenderCamera;
  HX_setHooks(&h);
}

void CAM_removeRenderHooks() {
  HxHooks h = *HX_getHooks();
  h.cameraList = nullptr;
  h.cameraRenderCamera = nullptr;
  HX_setHooks(&h);
}
