#include "frontend/fx/environment.h"

#include <algorithm>
#include <cstring>

#include "game/hooks/hooks.h"
#include "game/hooks/rules.h"
#include "level/entities/gament.h"
#include "render/draw/bloom.h"
#include "render/resources/light.h"
#include "render/resources/texture.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "render/scene/interp.h"
#include "render/world/worldcontext.h"
#include "shell/msg/sysmsg.h"
#include "world/loc/location.h"

namespace {

void setColour(float* out, float r, float g, float b, float a) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = a;
}

void freeFogPlanes(GfxFogPlanes* p) {
  if (!p) return;
  if (p->texture) HX_textureRelease(p->texture);
  delete[] p->planes;
  delete p;
}

void freeOne(GfxEnvironment* env) {
  delete env->sky;
  delete env->clouds;
  freeFogPlanes(env->fogPlanes);
  delete env;
}

}  // namespace

GfxEnvironment* GFX_envNew() {
  auto* e = new GfxEnvironment{};
  e->fogFar = 100.0f;
  e->shadow[GFX_SHADOW_INTENSITY] = 1.0f;
  e->shadow[GFX_SHADOW_FOURTH] = 1.0f;
  e->shadow[GFX_SHADOW_NEAR] = 1.0f;
  e->shadow[GFX_SHADOW_FAR] = 10.0f;
  MTX_identity(&e->shadowMatrix);
  e->cameraNear = 1.0f;
  e->cameraFar = 1000.0f;
  e->wind = {1.0f, 0.0f, 0.0f};
  return e;
}

namespace {
LocationGameData* g_locationOverride = nullptr;
}  // namespace

void gfx_envUseLocation(LocationGameData* data) { g_locationOverride = data; }

LocationGameData* gfx_envLocation() {
  if (g_locationOverride) return g_locationOverride;
  LocationBlock* at = BE_getCurrentLoc();
  return at ? static_cast<LocationGameData*>(BE_locUserData(at)) : nullptr;
}

GfxEnvironment* GFX_envBase() {
  LocationGameData* d = gfx_envLocation();
  return d ? static_cast<GfxEnvironment*>(d->environments) : nullptr;
}

GfxEnvironment* GFX_envNewInList() {
  LocationGameData* d = gfx_envLocation();
  if (!d) return nullptr;
  GfxEnvironment* e = GFX_envNew();
  auto** at = reinterpret_cast<GfxEnvironment**>(&d->environments);
  while (*at) at = &(*at)->next;
  *at = e;
  return e;
}

void GFX_envFree(GfxEnvironment* env) {
  if (env) freeOne(env);
}

void GFX_envFreeList(GfxEnvironment* first) {
  while (first) {
    GfxEnvironment* next = first->next;
    freeOne(first);
    first = next;
  }
}

GfxSky* gfx_envSky(GfxEnvironment* env) {
  if (!env->sky) {
    auto* s = new GfxSky{};
    s->on = 1;
    setColour(s->horizon, 0.3f, 0.3f, 0.4f, 0.0f);
    setColour(s->zenith, 0.5f, 0.5f, 0.7f, 0.0f);
    setColour(s->sun, 0.5f, 0.4f, 0.3f, 0.0f);
    s->sunDirection = {1.0f, 0.0f, 0.0f};
    s->radius = 900.0f;
    s->level = 2;
    env->sky = s;
  }
  return env->sky;
}

GfxClouds* gfx_envClouds(GfxEnvironment* env) {
  if (!env->clouds) {
    auto* c = new GfxClouds{};
    c->on = 1;
    c->radius = 200.0f;
    c->height = 80.0f;
    c->depth = 20.0f;
    c->size = 50.0f;
    c->colour[0] = c->colour[1] = c->colour[2] = 0.1f;
    c->alpha = 0.8f;
    env->clouds = c;
  }
  return env->clouds;
}

GfxFogPlanes* gfx_envFogPlanes(GfxEnvironment* env) {
  if (!env->fogPlanes) {
    auto* p = new GfxFogPlanes{};
    p->on = 1;
    p->autoDrift = 1;
    p->density = 0.5f;
    setColour(p->colour, 1.0f, 1.0f, 1.0f, 1.0f);
    env->fogPlanes = p;
  }
  return env->fogPlanes;
}

void gfx_fogPlanesSetCount(GfxFogPlanes* p, int32_t count) {
  if (count < 0) count = 0;
  delete[] p->planes;
  p->planes = count ? new GfxFogPlane[static_cast<size_t>(count)] : nullptr;
  p->count = count;
  for (int32_t i = 0; i < count; i++) {
    const float at = static_cast<float>(i) / static_cast<float>(count);
    p->planes[i] = {at, at, at, 0.0f};
  }
}

void GFX_envCopy(GfxEnvironment* to, const GfxEnvironment* from) {
  if (!to || !from || to == from) return;
  GfxEnvironment* next = to->next;
  GfxSky* sky = to->sky;
  GfxClouds* clouds = to->clouds;
  GfxFogPlanes* planes = to->fogPlanes;
  *to = *from;
  to->next = next;
  delete sky;
  delete clouds;
  freeFogPlanes(planes);
  to->sky = from->sky ? new GfxSky(*from->sky) : nullptr;
  to->clouds = from->clouds ? new GfxClouds(*from->clouds) : nullptr;
  to->fogPlanes = nullptr;
  if (from->fogPlanes) {
    auto* p = new GfxFogPlanes(*from->fogPlanes);
    p->planes = nullptr;
    gfx_fogPlanesSetCount(p, from->fogPlanes->count);
    for (int32_t i = 0; i < p->count; i++) p->planes[i] = from->fogPlanes->planes[i];
    if (p->texture) hx_textureAddRef(p->texture);
    to->fogPlanes = p;
  }
}

// --- Applying and blending ---------------------------------------------------

namespace {

GfxEnvState g_env;

HX_CAMERA* gameCamera() { return g_gameHooks.front.GCAM_getRenderCamera(); }

void fogToCamera(HX_CAMERA* cam) {
  if (!cam) return;
  HX_cameraSetFogColor(cam, g_env.fogColour[0], g_env.fogColour[1], g_env.fogColour[2], g_env.fogColour[3]);
  HX_cameraSetFogFar(cam, g_env.fogFar);
  HX_cameraSetFogNear(cam, g_env.fogNear);
}

float* ambientTarget() { return g_env.ambientLight ? g_env.ambientLight->colour : g_env.ambient; }

void copy4(float* to, const float* from) { std::memcpy(to, from, 4 * sizeof(float)); }

// Sets at once (cut) or blends from the present value to `to`.
void towards(void* target, int32_t kind, const void* to, bool cut, uint32_t now, uint32_t end) {
  HX_interpStop(target);
  if (cut) {
    std::memcpy(target, to, kind == HX_INTERP_FLOAT4 ? 4 * sizeof(float) : sizeof(float));
    return;
  }
  HX_interpStart(target, kind, HX_INTERP_CLOCK_GAME, now, end, 1, nullptr, to, nullptr);
}

void setFogPlanesCopy(const GfxFogPlanes* from) {
  GfxFogPlanes& c = g_env.fogPlanes;
  GfxFogPlane* planes = c.planes;
  c = *from;
  c.texture = nullptr;
  c.planes = planes;
  gfx_fogPlanesSetCount(&c, from->count);
  for (int32_t i = 0; i < c.count; i++) c.planes[i] = from->planes[i];
}

}  // namespace

GfxEnvState* gfx_envState() { return &g_env; }

void gfx_envInit() {
  gfx_envShutdown();
  g_env.defaultEnv = GFX_envNew();
  g_env.store = GFX_envNew();
  g_env.current = g_env.defaultEnv;
  GfxEnvironment scratch{};
  g_env.sky = *gfx_envSky(&scratch);
  g_env.sky.on = 0;
  g_env.clouds = *gfx_envClouds(&scratch);
  g_env.clouds.on = 0;
  g_env.fogPlanes = *gfx_envFogPlanes(&scratch);
  g_env.fogPlanes.on = 0;
  delete scratch.sky;
  delete scratch.clouds;
  delete scratch.fogPlanes;
  g_env.fogFar = 100.0f;
  g_env.wind = {1.0f, 0.0f, 0.0f};
}

void gfx_envShutdown() {
  gfx_envStopInterpolators();
  GFX_envFree(g_env.defaultEnv);
  GFX_envFree(g_env.store);
  delete[] g_env.fogPlanes.planes;
  g_env = GfxEnvState{};
}

void GFX_envApply() { GFX_envApplyTo(GFX_envBase()); }

void GFX_envApplyTo(GfxEnvironment* e) {
  if (!e) {
    g_env.sky.on = 0;
    g_env.fogPlanes.on = 0;
    return;
  }
  g_env.current = e;
  HX_CAMERA* cam = gameCamera();
  if (cam) {
    HX_cameraSetClearColor(cam, e->clearColour[0], e->clearColour[1], e->clearColour[2]);
    HX_cameraSetClearTarget(cam, e->clearOn);
  }
  HX_fxFeedback(e->feedback);
  copy4(g_env.fogColour, e->fogColour);
  g_env.fogNear = e->fogNear;
  g_env.fogFar = e->fogFar;
  if (cam) {
    if (e->fogOn)
      HX_cameraFogOn(cam);
    else
      HX_cameraFogOff(cam);
    fogToCamera(cam);
  }
  g_env.bloomMode = e->bloomOn ? e->bloomMode : 0;
  copy4(g_env.bloomColour, e->bloomColour);
  HX_bloomSetMode(g_env.bloomMode);
  HX_bloomSetColour(e->bloomColour[0], e->bloomColour[1], e->bloomColour[2]);
  HX_bloomSetCutOff(e->bloomCutOff);
  if (cam) {
    cam->clipFar = std::max(e->cameraFar, 2.0f);
    cam->clipNear = std::max(e->cameraNear, 1.0f);
  }
  if (e->sky)
    g_env.sky = *e->sky;
  else
    g_env.sky.on = 0;
  if (e->clouds)
    g_env.clouds = *e->clouds;
  else
    g_env.clouds.on = 0;
  if (e->fogPlanes) {
    setFogPlanesCopy(e->fogPlanes);
  } else {
    g_env.fogPlanes.on = 0;
    g_env.fogPlanes.texture = nullptr;
  }
  g_env.wind = e->wind;
  copy4(ambientTarget(), e->ambient);
  if (g_env.shadowLight) {
    g_env.shadowLight->type = e->shadowPoint ? HX_LIGHT_POINT : HX_LIGHT_DIRECTIONAL;
    g_env.shadowLight->link.local = e->shadowMatrix;
    g_env.shadowLight->link.world = e->shadowMatrix;
    HX_contextCommand(HXW_SET_SHADOW_LIGHT, g_env.shadowLight);
  }
  GameShadowDefaults shadow{};
  shadow.intensity = e->shadow[GFX_SHADOW_INTENSITY];
  shadow.distance = e->shadow[GFX_SHADOW_FOURTH];
  shadow.attenuationFar = e->shadow[GFX_SHADOW_FAR];
  shadow.attenuationNear = e->shadow[GFX_SHADOW_NEAR];
  GAMENT_setShadowDefaults(&shadow);
}

void GFX_envMoveTo(GfxEnvironment* env, float seconds) {
  GfxEnvironment* base = GFX_envBase();
  GfxEnvironment* t = env ? env : base;
  if (!t) return;
  g_env.current = t;
  const bool cut = !(seconds > 0.0f);
  const uint32_t now = TIME_getGameMs();
  const uint32_t end = now + (cut ? 0u : static_cast<uint32_t>(seconds * 1000.0f));
  // 1. ambient light.
  towards(ambientTarget(), HX_INTERP_FLOAT4, t->ambient, cut, now, end);
  // 2. bloom: a cut takes the target's mode as it stands.
  if (cut) {
    HX_interpStop(g_env.bloomColour);
    copy4(g_env.bloomColour, t->bloomColour);
    g_env.bloomFading = 0;
    HX_bloomSetColour(t->bloomColour[0], t->bloomColour[1], t->bloomColour[2]);
  } else {
    static const float kBlack[4] = {};
    if (g_env.bloomMode == 0) copy4(g_env.bloomColour, kBlack);
    towards(g_env.bloomColour, HX_INTERP_FLOAT4, t->bloomMode == 0 ? kBlack : t->bloomColour, false, now, end);
    g_env.bloomFading = 1;
    g_env.bloomEnd = end;
  }
  g_env.bloomMode = t->bloomMode;
  HX_bloomSetMode(t->bloomMode);
  HX_bloomSetCutOff(t->bloomCutOff);
  // 3. sky colours.
  if (t->sky && (cut || (base && base->sky))) {
    towards(g_env.sky.horizon, HX_INTERP_FLOAT4, t->sky->horizon, cut, now, end);
    towards(g_env.sky.zenith, HX_INTERP_FLOAT4, t->sky->zenith, cut, now, end);
    towards(g_env.sky.nadir, HX_INTERP_FLOAT4, t->sky->nadir, cut, now, end);
    towards(g_env.sky.sun, HX_INTERP_FLOAT4, t->sky->sun, cut, now, end);
  }
  // 5. fog.
  towards(g_env.fogColour, HX_INTERP_FLOAT4, t->fogColour, cut, now, end);
  towards(&g_env.fogNear, HX_INTERP_FLOAT1, &t->fogNear, cut, now, end);
  towards(&g_env.fogFar, HX_INTERP_FLOAT1, &t->fogFar, cut, now, end);
  if (cut) {
    g_env.fogFading = 0;
    fogToCamera(gameCamera());
  } else {
    g_env.fogFading = 1;
    g_env.fogEnd = end;
  }
  // 6. fog planes.
  GfxFogPlanes& c = g_env.fogPlanes;
  if (t->fogPlanes) {
    c.on = 1;
    towards(c.colour, HX_INTERP_FLOAT4, t->fogPlanes->colour, cut, now, end);
    towards(&c.density, HX_INTERP_FLOAT1, &t->fogPlanes->density, cut, now, end);
    towards(&c.drift.x, HX_INTERP_FLOAT1, &t->fogPlanes->drift.x, cut, now, end);
    c.drift.y = t->fogPlanes->drift.y;
    c.drift.z = t->fogPlanes->drift.z;
  } else {
    const float zero = 0.0f;
    towards(&c.density, HX_INTERP_FLOAT1, &zero, cut, now, end);
  }
}

void GFX_envCut(GfxEnvironment* env) { GFX_envMoveTo(env, 0.0f); }

void GFX_envStore(GfxEnvironment* record) { GFX_envCopy(record, g_env.current); }

void GFX_envResetToLevel() {
  if (g_env.defaultEnv) GFX_envCut(g_env.defaultEnv);
}

void GFX_setFxLightColor(float r, float g, float b) {
  if (!g_env.fxLight) return;
  g_env.fxLight->colour[0] = r;
  g_env.fxLight->colour[1] = g;
  g_env.fxLight->colour[2] = b;
}

void gfx_envStopInterpolators() {
  void* targets[] = {ambientTarget(),      g_env.bloomColour,       g_env.sky.horizon,    g_env.sky.zenith,
                     g_env.sky.nadir,      g_env.sky.sun,           g_env.fogColour,      &g_env.fogNear,
                     &g_env.fogFar,        g_env.fogPlanes.colour,  &g_env.fogPlanes.density,
                     &g_env.fogPlanes.drift.x};
  for (void* t : targets) HX_interpStop(t);
  g_env.fogFading = 0;
  g_env.bloomFading = 0;
}

void gfx_envStepFades() {
  const uint32_t now = TIME_getGameMs();
  if (g_env.fogFading) {
    fogToCamera(gameCamera());
    if (static_cast<int32_t>(now - g_env.fogEnd) >= 0) g_env.fogFading = 0;
  }
  if (g_env.bloomFading) {
    HX_bloomSetColour(g_env.bloomColour[0], g_env.bloomColour[1], g_env.bloomColour[2]);
    if (static_cast<int32_t>(now - g_env.bloomEnd) >= 0) g_env.bloomFading = 0;
  }
}
