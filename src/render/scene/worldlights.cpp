#include "render/scene/worldlights.h"

#include <cmath>
#include <cstring>

#include "render/resources/light.h"
#include "render/resources/surface.h"
#include "render/resources/texture.h"
#include "shell/core/debug.h"

namespace {

void copyCasters(HX_CASTERS* to, const HX_CASTERS* from) { *to = *from; }

int32_t findSet(const HX_WORLD_LIGHTS* lights, const HX_CASTERS* casters) {
  for (uint32_t k = 0; k < lights->count; ++k)
    if (hx_castersEqual(&lights->sets[k].casters, casters)) return static_cast<int32_t>(k);
  return -1;
}

void copyValues(HX_LIGHTSET* set, const HX_LIGHTSET_DESC* d) {
  set->size = d->size;
  set->position = VEC3{d->position[0], d->position[1], d->position[2]};
  set->shade = d->shade;
  set->distance = d->distance;
  set->nearRange = d->nearRange;
  set->farRange = d->farRange;
  set->everyFrame = d->everyFrame;
}

}  // namespace

int hx_castersEqual(const HX_CASTERS* a, const HX_CASTERS* b) {
  if (a->instanceCount != b->instanceCount || a->objectCount != b->objectCount) return 0;
  for (uint32_t i = 0; i < a->instanceCount && i < HX_LIGHTSET_CASTERS; ++i)
    if (a->instances[i] != b->instances[i]) return 0;
  for (uint32_t i = 0; i < a->objectCount && i < HX_LIGHTSET_CASTERS; ++i)
    if (a->objects[i] != b->objects[i]) return 0;
  return 1;
}

void hx_worldCreateData(void* context, HX_WORLD_LIGHTS* lights) {
  lights->frame = 0;
  lights->period = 1;
  lights->shadowLight = nullptr;
  lights->count = 0;
  lights->context = context;
  SET_init(&lights->objects);
  for (HX_LIGHTSET& s : lights->sets) {
    s.casters.instanceCount = 0;
    s.casters.objectCount = 0;
    s.phase = 0;
    s.visible = 0;
    HX_LIGHT* l = HX_lightCreate();
    l->projector = 1;
    l->borderAddress = 1;
    l->type = HX_LIGHT_DIRECTIONAL;
    for (float& c : l->colour) c = 1.0f;
    l->attenuationTexture = HX_textureGet("$(HX)\\attenuation");
    l->receiver = 0;
    s.light = l;
  }
  for (HX_SHADOWMAP& m : lights->maps) {
    m.owner = -1;
    m.casters.instanceCount = 0;
    m.casters.objectCount = 0;
    HX_SURFACE_DESC d = {5, HX_SHADOWMAP_SIZE, HX_SHADOWMAP_SIZE, PF_GFX_FMT_A8R8G8B8, 0};
    m.surface = HX_surfaceCreate(&d);
    m.texture = m.surface ? HX_textureFromSurface("Shadow map", m.surface) : nullptr;
  }
}

void hx_worldFreeData(HX_WORLD_LIGHTS* lights) {
  SET_destroy(&lights->objects);
  for (HX_LIGHTSET& s : lights->sets) {
    if (!s.light) continue;
    s.light->projectorTexture = nullptr;  // a map's texture, freed with the map
    HX_lightFree(s.light);
    s.light = nullptr;
  }
  for (HX_SHADOWMAP& m : lights->maps) {
    if (m.surface) HX_surfaceRelease(m.surface);
    if (m.texture) HX_textureDestroy(m.texture);
    m.surface = nullptr;
    m.texture = nullptr;
  }
}

void hx_worldClearLights(HX_WORLD_LIGHTS* lights) {
  for (HX_LIGHTSET& s : lights->sets) {
    s.casters.instanceCount = 0;
    s.casters.objectCount = 0;
  }
  lights->count = 0;
}

int hx_worldAddLightSet(HX_WORLD_LIGHTS* lights, const HX_LIGHTSET_DESC* desc) {
  if (desc->casters.instanceCount > HX_LIGHTSET_CASTERS || desc->casters.objectCount > HX_LIGHTSET_CASTERS) {
    DEBUG_print(0, 0, "[HX] A light set of more than %d casters in a list was refused\n", HX_LIGHTSET_CASTERS);
    return 0;
  }
  const int32_t found = findSet(lights, &desc->casters);
  if (found >= 0) {
    copyValues(&lights->sets[found], desc);
    return 1;
  }
  if (lights->count >= HX_LIGHTSETS) {
    DEBUG_print(0, 0, "[HX] A light set past the %d slots was refused\n", HX_LIGHTSETS);
    return 0;
  }
  HX_LIGHTSET& s = lights->sets[lights->count++];
  s.visible = 0;
  s.phase = 0;
  copyCasters(&s.casters, &desc->casters);
  copyValues(&s, desc);
  return 1;
}

void hx_worldRemoveLightSet(HX_WORLD_LIGHTS* lights, const HX_LIGHTSET_DESC* desc) {
  const int32_t found = findSet(lights, &desc->casters);
  if (found < 0) return;
  const auto k = static_cast<uint32_t>(found);
  for (HX_SHADOWMAP& m : lights->maps)
    if (m.owner == found) m.owner = -1;
  lights->sets[k].visible = 0;
  // The slot (a large record with its camera) keeps its projector light at
  // the end of the used slots.
  HX_LIGHTSET removed;
  std::memcpy(static_cast<void*>(&removed), &lights->sets[k], sizeof removed);
  for (uint32_t j = k + 1; j < lights->count; ++j) {
    for (HX_SHADOWMAP& m : lights->maps)
      if (m.owner == static_cast<int32_t>(j)) m.owner = static_cast<int32_t>(j - 1);
    std::memcpy(static_cast<void*>(&lights->sets[j - 1]), &lights->sets[j], sizeof removed);
  }
  std::memcpy(static_cast<void*>(&lights->sets[lights->count - 1]), &removed, sizeof removed);
  lights->count--;
}

void hx_worldSetLightTarget(HX_WORLD_LIGHTS* lights, HX_LIGHT* light) { lights->shadowLight = light; }
void hx_worldAddLightObject(HX_WORLD_LIGHTS* lights, HX_MODEL* instance) { SET_add(&lights->objects, instance); }
void hx_worldRemoveLightObject(HX_WORLD_LIGHTS* lights, HX_MODEL* instance) {
  SET_remove(&lights->objects, instance);
}

void hx_lightDirMatrix(MTX* out, const HX_LIGHT* light, const VEC3* position) {
  VEC3 d = {0, 0, 0};
  const MTX& w = light->link.world;
  if (light->type == HX_LIGHT_DIRECTIONAL) {
    d = VEC3{w.m[2][0], w.m[2][1], w.m[2][2]};
  } else if (light->type == HX_LIGHT_POINT && position) {
    d = VEC3{position->x - w.m[3][0], position->y - w.m[3][1], position->z - w.m[3][2]};
  }
  const VEC3 z = {0, 0, 1};
  VEC3 x;
  VEC_cross(&x, &d, &z);
  if (VEC_length(&x) < 0.00001f) {
    MTX_identity(out);
    out->m[2][2] = d.z >= 0.0f ? -1.0f : 1.0f;
    return;
  }
  VEC3 row0, row1, y, row2;
  VEC_normalize(&row0, &x);
  VEC_cross(&y, &d, &x);
  VEC_normalize(&row1, &y);
  VEC_normalize(&row2, &d);
  out->m[0][0] = row0.x;
  out->m[0][1] = row0.y;
  out->m[0][2] = row0.z;
  out->m[0][3] = 0;
  out->m[1][0] = row1.x;
  out->m[1][1] = row1.y;
  out->m[1][2] = row1.z;
  out->m[1][3] = 0;
  out->m[2][0] = -row2.x;
  out->m[2][1] = -row2.y;
  out->m[2][2] = -row2.z;
  out->m[2][3] = 0;
}

void hx_worldRevalidateMaps(HX_WORLD_LIGHTS* lights) {
  for (HX_SHADOWMAP& m : lights->maps) {
    bool kept = false;
    for (uint32_t k = 0; k < lights->count && !kept; ++k)
      kept = lights->sets[k].visible && hx_castersEqual(&lights->sets[k].casters, &m.casters);
    if (!kept) m.owner = -1;
  }
}

int32_t hx_worldChooseMap(HX_WORLD_LIGHTS* lights, uint32_t set) {
  const auto k = static_cast<int32_t>(set);
  int32_t chosen = -1;
  for (int32_t i = 0; i < HX_SHADOWMAPS; ++i) {
    HX_SHADOWMAP& m = lights->maps[i];
    if (m.owner != k) continue;
    if (chosen < 0 && hx_castersEqual(&m.casters, &lights->sets[set].casters))
      chosen = i;
    else
      m.owner = -1;
  }
  if (chosen >= 0) return chosen;
  for (int32_t i = 0; i < HX_SHADOWMAPS; ++i)
    if (lights->maps[i].owner == -1) {
      lights->maps[i].owner = k;
      copyCasters(&lights->maps[i].casters, &lights->sets[set].casters);
      return i;
    }
  return 0;
}

int hx_worldSetRenders(HX_WORLD_LIGHTS* lights, uint32_t set, int visible) {
  HX_LIGHTSET& s = lights->sets[set];
  const bool newlyVisible = visible && !s.visible;
  s.visible = visible ? 1 : 0;
  if (newlyVisible) return 1;
  return visible && (s.everyFrame || lights->frame % lights->period == s.phase);
}

void hx_worldSchedule(HX_WORLD_LIGHTS* lights) {
  uint32_t visible = 0;
  for (uint32_t k = 0; k < lights->count; ++k) visible += lights->sets[k].visible ? 1 : 0;
  lights->period = visible ? (visible + 3) / 4 : 1;
  uint32_t j = 0;
  for (uint32_t k = 0; k < lights->count; ++k)
    if (lights->sets[k].visible) lights->sets[k].phase = j++ / 4;
}
