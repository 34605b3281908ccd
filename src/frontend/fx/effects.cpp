#include "frontend/fx/effects.h"

#include <cstring>

#include "frontend/fx/environment.h"
#include "frontend/fx/walleffect.h"
#include "game/hooks/hooks.h"
#include "game/combat/contact.h"
#include "game/main/gamestate.h"
#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/resources/texture.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "render/scene/interp.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "world/clock/task.h"

namespace {

GfxEffectsState g_fx;

constexpr float kCurve1[] = {0.0f, 4.0f, 2.0f, 1.75f, 1.5f, 1.25f, 1.0f};
constexpr float kCurve2[] = {0.0f, 1.0f, 0.6f, 0.45f, 0.3f, 0.15f, 0.0f};
constexpr float kCurve3[] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f};

InterpolatorTable* curve(const float* entries, uint32_t count) {
  InterpolatorTable* t = HX_interpTableCreate(count);
  if (t) std::memcpy(t->entries, entries, count * sizeof(float));
  return t;
}

void resetOverlay() {
  const float start[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  std::memcpy(g_fx.overlay, start, sizeof start);
  std::memcpy(g_fx.overlayTarget, start, sizeof start);
}

// A full-screen quad of two triangles in the overlay colour.
void drawOverlay() {
  if (!(g_fx.overlay[3] > 0.0f)) return;
  HX_stateReset();
  HX_stateSetBlendMode(8);
  HX_stateZTestOff();
  HX_stateZWriteOff();
  if (!HX_immBegin(HX_IMM_TRIANGLES, 1, 6, 0, nullptr, 0, 0, 0, __FILE__, __LINE__)) return;
  const float corners[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& c : corners) {
    HX_immColour(g_fx.overlay[0], g_fx.overlay[1], g_fx.overlay[2], g_fx.overlay[3]);
    HX_immVertex2D(c[0], c[1]);
  }
  HX_immEnd();
}

int cameraHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  gfx_effectsCameraCopy();
  return 0;
}

}  // namespace

void gfx_effectsCameraCopy() {
  HX_CAMERA* cam = g_gameHooks.front.GCAM_getRenderCamera();
  if (!cam) return;
  g_fx.previousCamera = g_fx.camera;
  g_fx.camera = cam->world;
}

GfxEffectsState* gfx_effectsState() { return &g_fx; }

void GFX_init() {
  g_fx = GfxEffectsState{};
  g_fx.lastPassMs = TIME_getGameMs();
  MTX_identity(&g_fx.camera);
  g_fx.previousCamera = g_fx.camera;
  g_fx.focalDistance = 20.0f;
  g_fx.focalAlpha = 0.8f;
  resetOverlay();
  HX_interpInit();
  g_fx.curves[0] = curve(kCurve1, 7);
  g_fx.curves[1] = curve(kCurve2, 7);
  g_fx.curves[2] = curve(kCurve3, 5);
  gfx_envInit();
  TASK_add(gfx_effectsPass, -1, 0);
  if (!MSG_find(CAMERA_POST_UPDATE)) MSG_declare(CAMERA_POST_UPDATE, nullptr, 0, MSG_IMMEDIATE);
  MSG_addHandler(cameraHandler, CAMERA_POST_UPDATE, MSG_HANDLER_NO_ARGS);
  g_fx.noise = HX_textureGet("$(GLOBAL)/FX/textures/highNoise");
  g_fx.started = 1;
}

void GFX_shutdown() {
  if (!g_fx.started) return;
  MSG_removeHandler(cameraHandler, CAMERA_POST_UPDATE);
  gfx_wallEffectFreeAll();
  gfx_envShutdown();
  for (InterpolatorTable*& t : g_fx.curves) {
    HX_interpTableFree(t);
    t = nullptr;
  }
  HX_interpShutdown();
  if (g_fx.noise) HX_textureRelease(g_fx.noise);
  g_fx = GfxEffectsState{};
}

void GFX_stopInterpolators() {
  HX_interpStop(g_fx.overlay);
  gfx_envStopInterpolators();
  resetOverlay();
}

void GFX_screenColorFade(float r, float g, float b, float a, float seconds) {
  const float target[4] = {r, g, b, a};
  std::memcpy(g_fx.overlayTarget, target, sizeof target);
  HX_interpStop(g_fx.overlay);
  if (!(seconds > 0.0f)) {
    std::memcpy(g_fx.overlay, target, sizeof target);
    return;
  }
  const uint32_t now = TIME_getGameMs();
  HX_interpStart(g_fx.overlay, HX_INTERP_FLOAT4, HX_INTERP_CLOCK_GAME, now,
                 now + static_cast<uint32_t>(seconds * 1000.0f), 1, nullptr, target, nullptr);
}

InterpolatorTable* GFX_getCurve(int32_t index) { return index >= 1 && index <= 3 ? g_fx.curves[index - 1] : nullptr; }

float GFX_getFrameTime() { return g_fx.frameTime; }

int gfx_effectsPass(uintptr_t) {
  HX_interpUpdate();
  const uint32_t now = TIME_getGameMs();
  g_fx.frameTime = static_cast<float>(now - g_fx.lastPassMs);
  g_fx.lastPassMs = now;
  if (IV_mainState.pictureHeld || !IV_mainState.inGameLoop || !GFX_envBase()) return 1;
  drawOverlay();
  gfx_envStepFades();
  HX_CAMERA* cam = g_gameHooks.front.GCAM_getRenderCamera();
  const VEC3 eye = {g_fx.camera.m[3][0], g_fx.camera.m[3][1], g_fx.camera.m[3][2]};
  gfx_skyDraw(&eye);
  gfx_wallEffectsDraw(SYS_frameTiming.frameTime, g_fx.noise);
  gfx_fogPlanesDraw(&g_fx.previousCamera, &g_fx.camera, cam ? cam->fov : 0.785398f, SYS_frameTiming.frameTime);
  if (IV_mainState.gameContext) HX_contextSelect(IV_mainState.gameContext);
  return 1;
}
