#include "frontend/fx/environment.h"

#include "game/hooks/rules.h"
#include "render/resources/texture.h"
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

LocationGameData* gfx_envLocation() {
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
