// Lights: spot, directional, point or ambient, placed by a transform link
// (row 2 of its world matrix the direction, row 3 the position), with a
// colour, a range, optional attenuation and projector textures and, for a
// projector, the matrices that project a texture or a rendered map from it.
// Render contexts apply the lights they hold around each rendering:
// directional and point lights take one of four device light slots, an
// ambient light sets the ambient colour, spot lights and projectors only
// serve the projection passes. Lights from model files are registered in
// the resource database under their file name, name and index.
//
// Whoever keeps a light beyond the database (a render context's light set,
// the world's shadow light, a script) registers a freed-light listener:
// HX_lightFree tells every listener before the light goes.
#pragma once
#include <cstdint>

#include "platform/gfx.h"
#include "render/scene/mtxlink.h"

struct HX_TEXTURE;
struct HX_MATERIAL;
struct HX_SURFACE;

enum {
  HX_LIGHT_SPOT = 0,
  HX_LIGHT_DIRECTIONAL = 1,
  HX_LIGHT_POINT = 2,
  HX_LIGHT_AMBIENT = 3,
  HX_LIGHT_NONE = 4,
  HX_LIGHT_SLOTS = 4,
  HX_LIGHT_LISTENERS = 16,
};

struct HX_LIGHT {
  HX_LIGHT* next;  // database list
  char* name;
  char* fileName;  // the model file it came from
  int32_t index;   // within its file
  int16_t refCount;
  HX_MTXLINK link;
  int32_t rememberedOn;
  int32_t on;
  int32_t projector;
  int32_t borderAddress;
  int32_t type;  // HX_LIGHT_*
  float colour[4];
  int32_t value160;  // carried for other users
  float fov;         // radians
  float nearRange, farRange;
  int32_t sceneProjection, objectProjection;
  HX_TEXTURE* projectorTexture;
  HX_TEXTURE* attenuationTexture;
  HX_MATERIAL* projectorMaterial;
  HX_SURFACE* projectorSurface;
  int32_t mapWidth, mapHeight;
  int32_t value264;  // carried for other users
  int32_t receiver;
  int32_t grayscale;
  float aspect;
  MTX projection;
  float staticScale, dynamicScale;
  MTX staticProjection, dynamicProjection;
  int32_t applied;
  uint8_t slot;
  float specular[4];
  PfGfxLight deviceLight;
};

// Empty slots, no light applied, the four device lights disabled.
void HX_lightsInit();
void HX_lightsShutdown();
// A light with the creation values: on, type none, identity matrices.
HX_LIGHT* HX_lightCreate();
// Tells the freed-light listeners, empties the light's slot when it holds
// one, releases its names, textures, material and surface and frees it.
// Lights from model files are freed through DB_releaseLight.
void HX_lightFree(HX_LIGHT* light);

// Freed-light listeners: called with the light (and the listener's user
// data) at the start of HX_lightFree. Registering the same pair twice keeps
// one; at most HX_LIGHT_LISTENERS pairs (a further one is refused: 0).
typedef void (*HxLightFreedFn)(HX_LIGHT* light, void* user);
int HX_lightAddFreeListener(HxLightFreedFn fn, void* user);
void HX_lightRemoveFreeListener(HxLightFreedFn fn, void* user);

void HX_lightOn(HX_LIGHT* light);
void HX_lightOff(HX_LIGHT* light);
int HX_lightIsOn(const HX_LIGHT* light);
void HX_lightSetProjectorScale(HX_LIGHT* light, float dynamicScale, float staticScale);
void HX_lightSetOrthoProjector(HX_LIGHT* light, float width, float height);
void HX_lightSetPerspectiveProjector(HX_LIGHT* light, float fov, float aspect);
void HX_lightSetProjectorMap(HX_LIGHT* light, HX_MATERIAL* material, int32_t width, int32_t height);

// Around each frame's rendering of a render context.
void hx_lightApply(HX_LIGHT* light);
void hx_lightRemove(HX_LIGHT* light);
int32_t HX_lightsActiveCount();
HX_LIGHT* HX_lightInSlot(int32_t n);
