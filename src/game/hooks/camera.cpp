#include "game/hooks/camera.h"

#include <cmath>

#include "game/combat/contact.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/main/secommands.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "shell/msg/msg.h"
#include "world/camera/camera.h"

#define CAMERA_PRE_UPDATE "CAMERA_PRE_UPDATE"

namespace {

constexpr float kPi = 3.14159265358979f;

struct Follow {
  HX_CAMERA* render;
  Camera* camera;
  CameraTarget target;
  float heading;  // the facing the camera stands behind
  bool placed;    // heading taken from a player once
};
Follow g_follow;

float wrapSigned(float a) {
  while (a > kPi) a -= 2.0f * kPi;
  while (a < -kPi) a += 2.0f * kPi;
  return a;
}

HX_CAMERA* renderCamera() { return g_follow.render; }

// A player facing a looks along (-sin a, -cos a): behind it is
// (sin a, cos a).
void followView(CameraTarget*, Camera*, CameraView* out) {
  VEC3 centre = {0.0f, 0.0f, 0.0f};
  float facing = g_follow.heading;
  EntityRec* player = IV_getPlayer();
  const MTX* m = player ? IV_getEntityMatrix(player) : nullptr;
  if (m) {
    centre = {m->m[3][0], m->m[3][1], m->m[3][2]};
    facing = GAME_ext(player)->facing;
    if (!g_follow.placed) g_follow.heading = facing;
    g_follow.placed = true;
  }
  g_follow.heading = wrapSigned(g_follow.heading + wrapSigned(facing - g_follow.heading) * GAME_CAMERA_FOLLOW);
  const float h = g_follow.heading;
  out->position = {centre.x + std::sin(h) * GAME_CAMERA_BACK, centre.y + std::cos(h) * GAME_CAMERA_BACK,
                   centre.z + GAME_CAMERA_HEIGHT};
  out->lookAt = {centre.x, centre.y, centre.z + GAME_CAMERA_LOOK_HEIGHT};
  out->fov = CAM_DEFAULT_FOV;
  out->roll = 0.0f;
}

}  // namespace

void GAME_defaultCameraInit(float nearPlane, float farPlane) {
  g_follow = Follow();
  g_follow.render = HX_cameraCreate(CAM_DEFAULT_FOV, 0.0f, nearPlane, farPlane, 1);
  if (!g_follow.render) return;
  const int32_t previous = HX_contextGetCurrentId();
  HX_contextSelect(IV_mainState.gameContext);
  HX_contextAddCamera(g_follow.render);
  HX_contextSelect(previous);
  g_follow.target.view = followView;
  g_follow.target.script = -1;
  g_follow.camera = CAM_new(renderCamera, nullptr, 0, &g_follow.target);
  MSG_declare(CAMERA_PRE_UPDATE, nullptr, 0, MSG_IMMEDIATE);
  MSG_declare(CAMERA_POST_UPDATE, nullptr, 0, MSG_IMMEDIATE);
}

void GAME_defaultCameraShutdown() {
  CAM_freeAll();
  if (g_follow.render) {
    const int32_t previous = HX_contextGetCurrentId();
    HX_contextSelect(IV_mainState.gameContext);
    HX_contextRemoveCamera(g_follow.render);
    HX_contextSelect(previous);
    HX_cameraFree(g_follow.render);
  }
  g_follow = Follow();
}

void GAME_defaultCameraUpdate() {
  MSG_send(CAMERA_PRE_UPDATE);
  MSG_send(GCAM_UPDATE);
  MSG_send(CAMERA_POST_UPDATE);
}

int32_t GAME_defaultCameraForward(VEC3* out) {
  if (!g_follow.render) return 0;
  const MTX& m = g_follow.render->world;
  *out = {m.m[2][0], m.m[2][1], m.m[2][2]};
  return 1;
}

Camera* GAME_followCamera() { return g_follow.camera; }
