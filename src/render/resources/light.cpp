/*
 * Keeps a table of the lights applied to the graphics device and builds the lights themselves with
 * their projector matrices. A light is created, given a type and values, then passed to
 * hx_lightApply, which claims a slot in the shared table, fills the light's device record and
 * switches it on; hx_lightRemove undoes this after the rendering. The projector setters write the
 * base projection and derive the two scaled copies from it. HX_lightFree tells the listeners first
 * and then takes the light out of its slot, so that the table holds no pointer to freed memory.
 */
#include "render/resources/light.h"

#include <cmath>
#include <cstring>

#include "render/core/pool.h"
#include "render/device/device.h"
#include "render/resources/database.h"
#include "render/resources/material.h"
#include "render/resources/surface.h"
#include "render/resources/texture.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

namespace {

// Function and user data together identify a registration, so one function may be registered
// several times with different data.
struct Listener {
  HxLightFreedFn fn;
  void* user;
};

// The slots refer to lights without owning them. The material keeps its values from one apply to
// the next: a directional light rewrites only the diffuse colour, a point light the ambient,
// specular and power as well.
struct LightState {
  HX_LIGHT* slots[HX_LIGHT_SLOTS];
  uint8_t applied;
  PfGfxMaterial material;
  Listener listeners[HX_LIGHT_LISTENERS];
  int32_t listenerCount;
};
LightState g_lights;

// Without a device this does nothing, so the slot bookkeeping works the same with or without one.
void renderState(uint32_t state, uint32_t value) {
  if (hx_d3dDevice) PF_gfxSetRenderState(hx_d3dDevice, state, value);
}

void enableDeviceLight(uint32_t slot, int32_t on) {
  if (hx_d3dDevice) PF_gfxLightEnable(hx_d3dDevice, slot, on);
}

// The first empty slot; slot 0 when all are taken. The light that held it
// loses its applied state, so that removing it later leaves the new holder
// alone.
uint32_t takeSlot(HX_LIGHT* light) {
  uint32_t slot = 0;
  while (slot < HX_LIGHT_SLOTS && g_lights.slots[slot]) slot++;
  if (slot == HX_LIGHT_SLOTS) {
    slot = 0;
    HX_LIGHT* evicted = g_lights.slots[0];
    evicted->applied = 0;
    // hx_lightApply raises the count again for the new holder: with four lights applied, a fifth
    // takes it to 3 here and back to 4 there.
    g_lights.applied--;
  }
  g_lights.slots[slot] = light;
  return slot;
}

// The scaled projection matrices from the projection matrix.
void rebuildScaled(HX_LIGHT* l) {
  // Both copies start again from the unscaled projection, so repeated calls do not multiply the
  // scales up. A scale of 2 doubles the x and y factors, which halves the width and height the
  // projector covers.
  l->staticProjection = l->projection;
  l->staticProjection.m[0][0] *= l->staticScale;
  l->staticProjection.m[1][1] *= l->staticScale;
  l->dynamicProjection = l->projection;
  l->dynamicProjection.m[0][0] *= l->dynamicScale;
  l->dynamicProjection.m[1][1] *= l->dynamicScale;
}

// Alpha is fixed at 1; the fourth float of the light's colour is not read.
PfGfxColorValue colourOf(const float* c) { return PfGfxColorValue{c[0], c[1], c[2], 1.0f}; }

uint8_t channel(float v) {
  // Clamps before the cast, since converting an out-of-range float to a byte is undefined. 0.5
  // gives 127.5 and so 127; a NaN fails both comparisons and gives 0.
  const float x = v * 255.0f;
  return static_cast<uint8_t>(x >= 255.0f ? 255.0f : x > 0.0f ? x : 0.0f);
}

}  // namespace

void HX_lightsInit() {
  // Only the table is reset: the applied flags inside the lights and the listener list stay as
  // they are, so this belongs where no light is applied.
  std::memset(g_lights.slots, 0, sizeof g_lights.slots);
  g_lights.applied = 0;
  for (uint32_t n = 0; n < HX_LIGHT_SLOTS; ++n) enableDeviceLight(n, 0);
}

void HX_lightsShutdown() {
  HX_lightsInit();
  g_lights.listenerCount = 0;
}

HX_LIGHT* HX_lightCreate() {
  auto* l = static_cast<HX_LIGHT*>(HX_alloc("HX_LIGHT", sizeof(HX_LIGHT), MEM_ZERO_FILL));
  if (!l) DEBUG_ABORT("[HX] Out of memory for a light");
  HX_mtxLinkInit(&l->link);
  l->on = 1;
  l->type = HX_LIGHT_NONE;
  l->sceneProjection = l->objectProjection = 1;
  l->receiver = 1;
  // With an identity projection and scales of 1 the scaled matrices are plain copies, so
  // rebuildScaled is not needed here.
  MTX_identity(&l->projection);
  l->staticScale = l->dynamicScale = 1.0f;
  l->staticProjection = l->dynamicProjection = l->projection;
  return l;
}

int HX_lightAddFreeListener(HxLightFreedFn fn, void* user) {
  for (int32_t i = 0; i < g_lights.listenerCount; ++i)
    if (g_lights.listeners[i].fn == fn && g_lights.listeners[i].user == user) return 1;
  // Tested after the search for duplicates, so a pair that is already registered gets 1 even when
  // the list is full.
  if (g_lights.listenerCount >= HX_LIGHT_LISTENERS) return 0;
  g_lights.listeners[g_lights.listenerCount++] = Listener{fn, user};
  return 1;
}

void HX_lightRemoveFreeListener(HxLightFreedFn fn, void* user) {
  for (int32_t i = 0; i < g_lights.listenerCount; ++i)
    if (g_lights.listeners[i].fn == fn && g_lights.listeners[i].user == user) {
      // Closes the gap and keeps the order: removing entry 1 of 4 moves the 4 - 1 - 1 = 2 entries
      // behind it.
      std::memmove(&g_lights.listeners[i], &g_lights.listeners[i + 1],
                   sizeof(Listener) * static_cast<size_t>(g_lights.listenerCount - i - 1));
      g_lights.listenerCount--;
      return;
    }
}

// The listeners run from last to first, because a removal shifts down only the entries behind it,
// which have been told already. The bound is tested again on each step in case a listener removes
// several. They see the light whole, before anything of it is released.
void HX_lightFree(HX_LIGHT* light) {
  // A listener may remove itself while it is told.
  for (int32_t i = g_lights.listenerCount - 1; i >= 0; --i)
    if (i < g_lights.listenerCount) g_lights.listeners[i].fn(light, g_lights.listeners[i].user);
  if (light->applied) hx_lightRemove(light);
  MEM_free(light->name);
  MEM_free(light->fileName);
  if (light->projectorTexture) {
    if (light->projectorMaterial)
      HX_textureDestroy(light->projectorTexture);  // its own procedural map
    else
      HX_textureRelease(light->projectorTexture);
  }
  if (light->projectorMaterial) DB_releaseMaterial(light->projectorMaterial);
  if (light->projectorSurface) HX_surfaceRelease(light->projectorSurface);
  if (light->attenuationTexture) HX_textureRelease(light->attenuationTexture);
  MEM_free(light);
}

void HX_lightOn(HX_LIGHT* light) { light->on = 1; }
void HX_lightOff(HX_LIGHT* light) { light->on = 0; }
int HX_lightIsOn(const HX_LIGHT* light) { return light->on; }

void HX_lightSetProjectorScale(HX_LIGHT* light, float dynamicScale, float staticScale) {
  light->dynamicScale = dynamicScale;
  light->staticScale = staticScale;
  rebuildScaled(light);
}

void HX_lightSetOrthoProjector(HX_LIGHT* light, float width, float height) {
  std::memset(&light->projection, 0, sizeof light->projection);
  // Width and height are divisors and must not be zero. The negative y factor flips the image
  // vertically.
  light->projection.m[0][0] = 1.0f / width;
  light->projection.m[1][1] = -1.0f / height;
  light->projection.m[2][2] = 1.0f;
  light->projection.m[3][3] = 1.0f;
  light->type = HX_LIGHT_DIRECTIONAL;
  rebuildScaled(light);
}

void HX_lightSetPerspectiveProjector(HX_LIGHT* light, float fov, float aspect) {
  light->aspect = aspect;
  // The root shares the aspect between both axes, so the covered area depends on the angle alone.
  // For a right angle and aspect 4, t is 2 x 1 x 0.5 = 1 and the extents are 4 by 1, the same area
  // as 2 by 2 at aspect 1.
  const float t = 2.0f * std::tan(fov / 2.0f) * std::sqrt(1.0f / aspect);
  std::memset(&light->projection, 0, sizeof light->projection);
  light->projection.m[0][0] = -1.0f / (aspect * t);
  light->projection.m[1][1] = 1.0f / t;
  // The ranges are read at this moment: they must be set before the call and differ from each
  // other, and a later change needs another call.
  light->projection.m[2][2] = light->farRange / (light->farRange - light->nearRange);
  light->projection.m[2][3] = 1.0f;
  light->type = HX_LIGHT_SPOT;
  rebuildScaled(light);
}

void HX_lightSetProjectorMap(HX_LIGHT* light, HX_MATERIAL* material, int32_t width, int32_t height) {
  // HX_lightFree later releases this material, and its presence also tells that function to
  // destroy the projector texture instead of releasing it.
  light->projectorMaterial = material;
  light->mapWidth = width;
  light->mapHeight = height;
  HX_SURFACE_DESC desc = {HX_SURF_COLOUR | HX_SURF_RENDERTARGET, static_cast<int16_t>(width),
                          static_cast<int16_t>(height), PF_GFX_FMT_A8R8G8B8, 0};
  light->projectorSurface = HX_surfaceCreate(&desc);
  if (light->projectorSurface)
    light->projectorTexture = HX_textureFromSurface("Procedural projector map", light->projectorSurface);
}

void hx_lightApply(HX_LIGHT* light) {
  // A second apply without a remove in between changes nothing, and a light marked as projector
  // takes no slot.
  if (!light->on || light->applied || light->projector) return;
  uint32_t slot;
  switch (light->type) {
    case HX_LIGHT_DIRECTIONAL: {
      slot = takeSlot(light);
      // The diffuse term is taken from the vertex colour and the emissive term from this material.
      g_lights.material.diffuse = PfGfxColorValue{0, 0, 0, 1};
      if (hx_d3dDevice) PF_gfxSetMaterial(hx_d3dDevice, &g_lights.material);
      renderState(PF_GFX_RS_EMISSIVEMATERIALSOURCE, PF_GFX_MCS_MATERIAL);
      renderState(PF_GFX_RS_DIFFUSEMATERIALSOURCE, PF_GFX_MCS_COLOR1);
      PfGfxLight& d = light->deviceLight;
      std::memset(&d, 0, sizeof d);
      d.type = PF_GFX_LIGHT_DIRECTIONAL;
      d.diffuse = colourOf(light->colour);
      // The direction is copied now, so moving the link afterwards has no effect on the device
      // until the light is applied again.
      const MTX& w = light->link.world;
      d.direction = PfGfxVector{w.m[2][0], w.m[2][1], w.m[2][2]};
      d.range = 0.0f;
      if (hx_d3dDevice) PF_gfxSetLight(hx_d3dDevice, slot, &d);
      enableDeviceLight(slot, 1);
      break;
    }
    case HX_LIGHT_POINT: {
      slot = takeSlot(light);
      PfGfxMaterial& m = g_lights.material;
      m.diffuse = PfGfxColorValue{0, 0, 0, 1};
      m.ambient = PfGfxColorValue{1, 1, 1, 1};
      m.specular = PfGfxColorValue{1, 1, 1, 1};
      m.power = 8.0f;
      renderState(PF_GFX_RS_EMISSIVEMATERIALSOURCE, PF_GFX_MCS_MATERIAL);
      renderState(PF_GFX_RS_AMBIENTMATERIALSOURCE, PF_GFX_MCS_COLOR1);
      renderState(PF_GFX_RS_DIFFUSEMATERIALSOURCE, PF_GFX_MCS_COLOR1);
      renderState(PF_GFX_RS_SPECULARMATERIALSOURCE, PF_GFX_MCS_COLOR1);
      if (hx_d3dDevice) PF_gfxSetMaterial(hx_d3dDevice, &m);
      PfGfxLight& d = light->deviceLight;
      std::memset(&d, 0, sizeof d);
      d.type = PF_GFX_LIGHT_POINT;
      d.diffuse = colourOf(light->colour);
      d.specular = PfGfxColorValue{light->specular[0], light->specular[1], light->specular[2], light->specular[3]};
      const MTX& w = light->link.world;
      d.position = PfGfxVector{w.m[3][0], w.m[3][1], w.m[3][2]};
      d.range = 5000.0f;
      d.attenuation0 = 0.0f;
      // This is 1/256, so with the other two factors at zero the light falls off in proportion to
      // distance: at 512 units it is half as strong as at 256.
      d.attenuation1 = 0.00390625f;
      d.attenuation2 = 0.0f;
      if (hx_d3dDevice) PF_gfxSetLight(hx_d3dDevice, slot, &d);
      enableDeviceLight(slot, 1);
      break;
    }
    case HX_LIGHT_AMBIENT:
      // An ambient light occupies a table slot too and counts among the four, though it enables no
      // device light.
      slot = takeSlot(light);
      renderState(PF_GFX_RS_AMBIENTMATERIALSOURCE, PF_GFX_MCS_COLOR1);
      // Packs red, green and blue from the high byte down: (1, 0.5, 0) becomes 0xFF7F00.
      renderState(PF_GFX_RS_AMBIENT, static_cast<uint32_t>(channel(light->colour[0])) << 16 |
                                         static_cast<uint32_t>(channel(light->colour[1])) << 8 |
                                         channel(light->colour[2]));
      break;
    default:
      return;  // spot lights act only as projectors
  }
  light->slot = static_cast<uint8_t>(slot);
  g_lights.applied++;
  light->applied = 1;
}

void hx_lightRemove(HX_LIGHT* light) {
  if (!light->applied) return;
  if (light->slot < HX_LIGHT_SLOTS && g_lights.slots[light->slot] == light) g_lights.slots[light->slot] = nullptr;
  // The type chooses what is switched off, so it must still be the one the light was applied with.
  if (light->type == HX_LIGHT_AMBIENT)
    renderState(PF_GFX_RS_AMBIENT, 0);
  else
    enableDeviceLight(light->slot, 0);
  g_lights.applied--;
  light->applied = 0;
}

int32_t HX_lightsActiveCount() { return g_lights.applied; }

HX_LIGHT* HX_lightInSlot(int32_t n) { return n >= 0 && n < HX_LIGHT_SLOTS ? g_lights.slots[n] : nullptr; }
