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

struct Follow {
  HX_CAMERA* render;
  Camera* camera;
  CameraTarget target;
  VEC3 position;  // where the camera stands
  bool placed;    // placed behind a player once
};
Follow g_follow;

HX_CAMERA* renderCamera() { return g_follow.render; }

// The camera stands on a leash: its ground distance to the player is kept
// between GAME_CAMERA_NEAR and GAME_CAMERA_FAR, so it turns only as the
// player moves and ends up behind a player who runs on; its height follows
// the player's. It is first placed behind the player: a player facing a
// looks along (-sin a, -cos a).
void followView(CameraTarget*, Camera*, CameraView* out) {
  VEC3 centre = {0.0f, 0.0f, 0.0f};
  EntityRec* player = IV_getPlayer();
  const MTX* m = player ? IV_getEntityMatrix(player) : nullptr;
  if (m) centre = {m->m[3][0], m->m[3][1], m->m[3][2]};
  if (!g_follow.placed) {
    const float a = m ? GAME_ext(player)->facing : 0.0f;
    g_follow.position = {centre.x + std::sin(a) * GAME_CAMERA_BACK, centre.y + std::cos(a) * GAME_CAMERA_BACK, 0.0f};
    g_follow.placed = m != nullptr;
  }
  float dx = g_follow.position.x - centre.x, dy = g_follow.position.y - centre.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  if (d < 1e-3f) {
    dx = 0.0f;
    dy = 1.0f;
  } else {
    dx /= d;
    dy /= d;
  }
  const float kept = d < GAME_CAMERA_NEAR ? GAME_CAMERA_NEAR : d > GAME_CAMERA_FAR ? GAME_CAMERA_FAR : d;
  g_follow.position = {centre.x + dx * kept, centre.y + dy * kept, centre.z + GAME_CAMERA_HEIGHT};
  out->position = g_follow.position;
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

HX_CAMERA* GAME_defaultRenderCamera() { return g_follow.render; }
