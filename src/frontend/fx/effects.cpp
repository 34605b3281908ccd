/*
 * Draws the screen effects over the game's scene and keeps their state between frames. GFX_init
 * builds the curves, camera and lights, then hooks in a frame task and a camera message handler.
 * Each camera update goes through gfx_effectsCameraCopy, and gfx_effectsPass steps the
 * interpolators and draws. The state is g_fx plus a linked list of script quads; the environment's
 * share sits behind gfx_envState. An interpolator is known by the address it writes, so the one on
 * a target is stopped before a new value or blend is put there. GFX_shutdown stops such writers
 * before it frees their targets.
 */
#include "frontend/fx/effects.h"

#include <cmath>
#include <cstring>

#include "frontend/fx/environment.h"
#include "frontend/fx/gfxlib.h"
#include "frontend/fx/walleffect.h"
#include "game/hooks/hooks.h"
#include "game/combat/contact.h"
#include "game/main/gamestate.h"
#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/particles/particles.h"
#include "render/resources/light.h"
#include "render/resources/texture.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "render/scene/interp.h"
#include "render/scene/stdcontext.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "world/clock/task.h"

namespace {

GfxEffectsState g_fx;
GfxQuad* g_firstQuad = nullptr;
GfxQuad* g_lastQuad = nullptr;

// Takes quads off the head until none is left. The link leaves its tree before the quad's memory
// goes, and the one texture reference the quad holds is given back. The prev pointers are not
// repaired on the way, since the whole list goes.
void freeQuads() {
  while (GfxQuad* q = g_firstQuad) {
    g_firstQuad = q->next;
    HX_mtxLinkUnlink(&q->link);
    if (q->texture) HX_textureRelease(q->texture);
    delete q;
  }
  g_lastQuad = nullptr;
}

// Draws in list order, which is the order of creation, so where blended quads overlap the newer
// one is drawn later. A quad whose batch cannot be opened is skipped and the rest still draw.
void drawQuads() {
  for (GfxQuad* q = g_firstQuad; q; q = q->next) {
    GfxQuadVertex v[6];
    gfx_quadGeometry(q, v);
    HX_stateReset();
    HX_stateSetTexture(0, q->texture);
    HX_stateSetBlendMode(q->blendMode);
    HX_stateSetCullMode(0);
    if (!HX_immBegin(HX_IMM_TRIANGLES, 0, 6, 1, nullptr, 0, 0, 0, __FILE__, __LINE__)) continue;
    for (const GfxQuadVertex& x : v) {
      HX_immColour(q->colour[0], q->colour[1], q->colour[2], q->colour[3]);
      HX_immTexCoord(0, x.u, x.v);
      HX_immVertex(x.position.x, x.position.y, x.position.z);
    }
    HX_immEnd();
  }
}

constexpr float kCurve1[] = {0.0f, 4.0f, 2.0f, 1.75f, 1.5f, 1.25f, 1.0f};
constexpr float kCurve2[] = {0.0f, 1.0f, 0.6f, 0.45f, 0.3f, 0.15f, 0.0f};
constexpr float kCurve3[] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f};

// The count must match the array's length, since that many floats are copied. A failed allocation
// gives null, which GFX_getCurve then passes on to its caller.
InterpolatorTable* curve(const float* entries, uint32_t count) {
  InterpolatorTable* t = HX_interpTableCreate(count);
  if (t) std::memcpy(t->entries, entries, count * sizeof(float));
  return t;
}

// Both the shown colour and its target go back, so neither keeps a trace of an earlier fade. Alpha
// 0 makes drawOverlay return at once.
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
  // Corners in screen space from -1 to 1, independent of the camera; the two triangles share the
  // diagonal from (1, -1) to (-1, 1).
  const float corners[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& c : corners) {
    HX_immColour(g_fx.overlay[0], g_fx.overlay[1], g_fx.overlay[2], g_fx.overlay[3]);
    HX_immVertex2D(c[0], c[1]);
  }
  HX_immEnd();
}

// The focal plane: the FX context's small copy of the frame laid over the
// scene at the focal distance, white with the focal alpha. Drawn in the FX
// context (current), whose camera follows the game camera; nothing without
// that context's frame copy.
void drawFocalPlane() {
  HX_CAMERA* cam = g_fx.fxCamera;
  if (!g_fx.focalOn || !cam) return;
  HX_TEXTURE* frame = HX_fxGetTexture();
  if (!frame) return;
  GfxQuadVertex v[6];
  gfx_focalPlaneGeometry(&cam->world, cam->fov, g_fx.focalDistance, v);
  HX_stateReset();
  HX_stateSetTexture(0, frame);
  HX_stateSetBlendMode(8);
  HX_stateSetCullMode(0);
  if (!HX_immBegin(HX_IMM_TRIANGLES, 0, 6, 1, nullptr, 0, 0, 0, __FILE__, __LINE__)) return;
  for (const GfxQuadVertex& x : v) {
    HX_immColour(1.0f, 1.0f, 1.0f, g_fx.focalAlpha);
    HX_immTexCoord(0, x.u, x.v);
    HX_immVertex(x.position.x, x.position.y, x.position.z);
  }
  HX_immEnd();
}

// Runs step with the context `id` current (not at all without it), then
// makes the previous context current again.
template <class Step>
void inContext(int32_t id, Step step) {
  const int32_t previous = HX_contextGetCurrentId();
  if (HX_contextSelect(id)) step();
  HX_contextSelect(previous);
}

// A light of the effects: its type, grey colour and alpha, held by the
// render context `context`.
HX_LIGHT* makeLight(int32_t type, float grey, float alpha, int32_t context) {
  HX_LIGHT* l = HX_lightCreate();
  l->type = type;
  l->colour[0] = l->colour[1] = l->colour[2] = grey;
  l->colour[3] = alpha;
  inContext(context, [l] { HX_contextAddLight(l); });
  return l;
}

int cameraHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  gfx_effectsCameraCopy();
  return 0;
}

}  // namespace

void gfx_effectsCameraCopy() {
  HX_CAMERA* cam = g_gameHooks.front.GCAM_getRenderCamera();
  if (!cam) return;
  // The old matrix must be saved before the new one is stored: gfx_fogPlanesDraw takes the
  // camera's motion from the difference of the two. Without a render camera both stay as they
  // were.
  g_fx.previousCamera = g_fx.camera;
  g_fx.camera = cam->world;
  if (HX_CAMERA* fx = g_fx.fxCamera) {
    const GfxEnvState* env = gfx_envState();
    fx->world = cam->world;
    fx->fov = cam->fov;
    HX_cameraSetFogColor(fx, env->fogColour[0], env->fogColour[1], env->fogColour[2], env->fogColour[3]);
    HX_cameraSetFogNear(fx, env->fogNear);
    HX_cameraSetFogFar(fx, env->fogFar);
  }
  // The particle engine follows the render camera: its billboards face it.
  if (auto* engine = static_cast<HxPeEngine*>(IV_mainState.particleEngine)) {
    HX_PE_setMatrix(engine, cam->world);
    HX_PE_setCamera(engine, cam);
  }
}

GfxEffectsState* gfx_effectsState() { return &g_fx; }

GfxQuad* GFX_quadNew() {
  auto* q = new GfxQuad{};
  q->height = q->width = 1.0f;
  q->blendMode = 8;
  for (float& c : q->colour) c = 1.0f;
  HX_mtxLinkInit(&q->link);
  // Appends at the tail. An empty list has no last quad, and then the new one becomes the first as
  // well.
  q->prev = g_lastQuad;
  (g_lastQuad ? g_lastQuad->next : g_firstQuad) = q;
  g_lastQuad = q;
  return q;
}

void GFX_quadSetTexture(GfxQuad* q, const char* name) {
  if (!q) return;
  // The new texture is fetched before the old one is released, so setting the same name again does
  // not drop the last reference in between.
  HX_TEXTURE* t = name ? HX_textureGet(name) : nullptr;
  if (q->texture) HX_textureRelease(q->texture);
  q->texture = t;
}

void GFX_quadSetParent(GfxQuad* q, HX_MTXLINK* parent) {
  if (q && parent) HX_mtxLinkAttach(&q->link, parent);
}

void GFX_quadSetTransform(GfxQuad* q, const MTX* m) {
  if (!q || !m) return;
  // The link is updated after its local matrix changes because gfx_quadGeometry reads the world
  // matrix, not the local one.
  q->link.local = *m;
  HX_mtxLinkUpdate(&q->link);
}

void GFX_quadSetSize(GfxQuad* q, float width, float height) {
  if (!q) return;
  q->width = width;
  q->height = height;
}

void GFX_quadSetColor(GfxQuad* q, float r, float g, float b, float a) {
  if (!q) return;
  q->colour[0] = r, q->colour[1] = g, q->colour[2] = b, q->colour[3] = a;
}

GfxQuad* gfx_quadFirst() { return g_firstQuad; }

void gfx_quadGeometry(const GfxQuad* q, GfxQuadVertex out[6]) {
  const float* X = q->link.world.m[0];
  const float* Z = q->link.world.m[2];
  const float* P = q->link.world.m[3];
  // Only the width is halved, as the link stands at the middle of the bottom edge. With width 2
  // and height 1 the corners run from x = -1 to 1 and from z = 0 to 1 in the link's axes.
  const float w = q->width / 2.0f, h = q->height;
  auto at = [&](float x, float z, float u, float v) {
    return GfxQuadVertex{{P[0] + x * X[0] + z * Z[0], P[1] + x * X[1] + z * Z[1], P[2] + x * X[2] + z * Z[2]}, u, v};
  };
  const GfxQuadVertex tl = at(-w, h, 0, 0), tr = at(w, h, 1, 0), bl = at(-w, 0, 0, 1), br = at(w, 0, 1, 1);
  out[0] = tl, out[1] = tr, out[2] = bl;
  out[3] = tr, out[4] = br, out[5] = bl;
}

void GFX_enableFocalPlane(float distance, float alpha) {
  g_fx.focalOn = 1;
  g_fx.focalDistance = distance;
  g_fx.focalAlpha = alpha;
}

void GFX_disableFocalPlane() { g_fx.focalOn = 0; }

void gfx_focalPlaneGeometry(const MTX* camera, float fov, float distance, GfxQuadVertex out[6]) {
  const float* X = camera->m[0];
  const float* Y = camera->m[1];
  const float* Z = camera->m[2];
  const float* E = camera->m[3];
  // The plane fills the view at any distance. For a field of view of 0.785398 and distance 20, w =
  // tan(0.3927) x 20, about 8.28, and h about 6.21, a 4:3 picture.
  const float w = std::tan(fov / 2.0f) * distance, h = 0.75f * w;
  // The view turns the camera's X axis round: +X lies on the picture's left.
  auto at = [&](float x, float y, float u, float v) {
    VEC3 p;
    p.x = E[0] + distance * Z[0] + x * X[0] + y * Y[0];
    p.y = E[1] + distance * Z[1] + x * X[1] + y * Y[1];
    p.z = E[2] + distance * Z[2] + x * X[2] + y * Y[2];
    return GfxQuadVertex{p, u, v};
  };
  const GfxQuadVertex tl = at(w, h, 0, 0), tr = at(-w, h, 1, 0), bl = at(w, -h, 0, 1), br = at(-w, -h, 1, 1);
  out[0] = tl, out[1] = tr, out[2] = bl;
  out[3] = tr, out[4] = br, out[5] = bl;
}

void GFX_init() {
  g_fx = GfxEffectsState{};
  // Starting from the present time keeps the first pass from reporting the whole game time so far
  // as one frame.
  g_fx.lastPassMs = TIME_getGameMs();
  // Identity matrices stand in until the first camera update. A zeroed matrix has no inverse, and
  // the fog planes need that of the previous camera.
  MTX_identity(&g_fx.camera);
  g_fx.previousCamera = g_fx.camera;
  g_fx.focalDistance = 20.0f;
  g_fx.focalAlpha = 0.8f;
  resetOverlay();
  HX_interpInit();
  g_fx.curves[0] = curve(kCurve1, 7);
  g_fx.curves[1] = curve(kCurve2, 7);
  g_fx.curves[2] = curve(kCurve3, 5);
  // Must come before the lights are made: it clears the whole environment state, light pointers
  // included. The interpolators must be up already, as it also stops the environment's.
  gfx_envInit();
  // The FX context's camera (a quarter turn of view, fog on, no clearing)
  // starts where the game camera stands, and its light is white.
  HX_CAMERA* game = g_gameHooks.front.GCAM_getRenderCamera();
  g_fx.fxCamera = HX_cameraCreate(0.785398f, 0.0f, 1.0f, 1000.0f, 0);
  if (HX_CAMERA* fx = g_fx.fxCamera) {
    HX_cameraSetClearTarget(fx, 0);
    HX_cameraSetClearDepth(fx, 0);
    HX_cameraFogOn(fx);
    if (game) {
      fx->world = game->world;
      fx->fov = game->fov;
    }
    inContext(IV_mainState.fxContext, [fx] { HX_contextAddCamera(fx); });
  }
  // The lights the environments set: the FX context's, and the game
  // context's ambient light and the shadow light it hands to the world.
  GfxEnvState* env = gfx_envState();
  env->fxLight = makeLight(HX_LIGHT_AMBIENT, 1.0f, 1.0f, IV_mainState.fxContext);
  env->ambientLight = makeLight(HX_LIGHT_AMBIENT, 0.0f, 0.0f, IV_mainState.gameContext);
  env->shadowLight = makeLight(HX_LIGHT_DIRECTIONAL, 0.0f, 0.0f, IV_mainState.gameContext);
  if (auto* engine = static_cast<HxPeEngine*>(IV_mainState.particleEngine); engine && game)
    HX_PE_setMatrix(engine, game->world);
  TASK_add(gfx_effectsPass, -1, 0);
  // The message may have been declared elsewhere already, so it is declared here only when it
  // cannot be found; a handler needs it to exist.
  if (!MSG_find(CAMERA_POST_UPDATE)) MSG_declare(CAMERA_POST_UPDATE, nullptr, 0, MSG_IMMEDIATE);
  MSG_addHandler(cameraHandler, CAMERA_POST_UPDATE, MSG_HANDLER_NO_ARGS);
  GFX_registerScriptLib();
  g_fx.noise = HX_textureGet("$(GLOBAL)/FX/textures/highNoise");
  g_fx.started = 1;
}

void GFX_shutdown() {
  // Without a finished GFX_init there is nothing to undo. The reset of g_fx at the end clears the
  // flag, so a second call does nothing.
  if (!g_fx.started) return;
  MSG_removeHandler(cameraHandler, CAMERA_POST_UPDATE);
  // The engine holds a pointer to the render camera from the last camera update, so it is cleared
  // here.
  if (auto* engine = static_cast<HxPeEngine*>(IV_mainState.particleEngine)) HX_PE_setCamera(engine, nullptr);
  freeQuads();
  gfx_wallEffectFreeAll();
  // The environments' interpolators stop before the lights they write go; a
  // freed light leaves every context and the world's shadow light.
  GfxEnvState* env = gfx_envState();
  // The pointers are taken out first because gfx_envShutdown resets the state that holds them.
  HX_LIGHT* lights[] = {env->fxLight, env->ambientLight, env->shadowLight};
  gfx_envShutdown();
  for (HX_LIGHT* l : lights)
    if (l) HX_lightFree(l);
  for (InterpolatorTable*& t : g_fx.curves) {
    HX_interpTableFree(t);
    t = nullptr;
  }
  HX_interpShutdown();
  if (g_fx.noise) HX_textureRelease(g_fx.noise);
  if (HX_CAMERA* fx = g_fx.fxCamera) {
    inContext(IV_mainState.fxContext, [fx] { HX_contextRemoveCamera(fx); });
    HX_cameraFree(fx);
  }
  g_fx = GfxEffectsState{};
}

void GFX_stopInterpolators() {
  HX_interpStop(g_fx.overlay);
  gfx_envStopInterpolators();
  gfx_cloudsStop();
  resetOverlay();
}

void GFX_screenColorFade(float r, float g, float b, float a, float seconds) {
  const float target[4] = {r, g, b, a};
  std::memcpy(g_fx.overlayTarget, target, sizeof target);
  // A fade still running would go on writing the overlay and undo the value set here, so it ends
  // first, for an instant change too.
  HX_interpStop(g_fx.overlay);
  // Written this way round so that zero, a negative time and NaN all count as an instant change.
  if (!(seconds > 0.0f)) {
    std::memcpy(g_fx.overlay, target, sizeof target);
    return;
  }
  // Seconds become whole milliseconds of game time: 0.5 ends the blend at now + 500. The blend
  // starts from whatever colour the overlay shows now, even midway through another fade.
  const uint32_t now = TIME_getGameMs();
  HX_interpStart(g_fx.overlay, HX_INTERP_FLOAT4, HX_INTERP_CLOCK_GAME, now,
                 now + static_cast<uint32_t>(seconds * 1000.0f), 1, nullptr, target, nullptr);
}

InterpolatorTable* GFX_getCurve(int32_t index) { return index >= 1 && index <= 3 ? g_fx.curves[index - 1] : nullptr; }

float GFX_getFrameTime() { return g_fx.frameTime; }

int gfx_effectsPass(uintptr_t) {
  // The blends and the frame time are stepped before the test below, so they keep going while
  // nothing is drawn and a fade does not resume late.
  HX_interpUpdate();
  const uint32_t now = TIME_getGameMs();
  // An unsigned difference, so it stays right when the millisecond counter wraps round to 0.
  g_fx.frameTime = static_cast<float>(now - g_fx.lastPassMs);
  g_fx.lastPassMs = now;
  if (IV_mainState.pictureHeld || !IV_mainState.inGameLoop || !GFX_envBase()) return 1;
  drawOverlay();
  gfx_envStepFades();
  HX_CAMERA* cam = g_gameHooks.front.GCAM_getRenderCamera();
  // Row 3 of a matrix is its position, here the eye. The sky dome is centred on it.
  const VEC3 eye = {g_fx.camera.m[3][0], g_fx.camera.m[3][1], g_fx.camera.m[3][2]};
  gfx_skyDraw(&eye);
  gfx_wallEffectsDraw(SYS_frameTiming.frameTime, g_fx.noise);
  gfx_fogPlanesDraw(&g_fx.previousCamera, &g_fx.camera, cam ? cam->fov : 0.785398f, SYS_frameTiming.frameTime);
  // The focal plane and the screen quads go to the FX context.
  const int32_t previous = HX_contextGetCurrentId();
  // On success the FX context stays current for the quads below. If it cannot be selected, the
  // focal plane is left out and the quads are drawn in the context that was current before.
  if (HX_contextSelect(IV_mainState.fxContext))
    drawFocalPlane();
  else
    HX_contextSelect(previous);
  drawQuads();
  // Leaves the game context current whichever of the two branches was taken.
  HX_contextSelect(IV_mainState.gameContext);
  return 1;
}
