// The light block of a world render context: up to 256 light sets, each a
// small group of shadow casters around a position with its own projector
// light and shadow camera, and 16 shadow maps of 256 x 256 texels that the
// sets take while they are visible. The game adds, updates and removes sets
// by their caster lists; the shadow pass renders the maps on a rotating
// schedule (at most four sets a frame) and tags the receivers.
#pragma once
#include <cstdint>

#include "render/scene/camera.h"
#include "shell/core/maths.h"
#include "shell/core/set.h"

struct HX_LIGHT;
struct HX_MODEL;
struct HX_OBJECT;
struct HX_TEXTURE;
struct HX_SURFACE;

enum {
  HX_LIGHTSETS = 256,
  HX_SHADOWMAPS = 16,
  HX_LIGHTSET_CASTERS = 16,
  HX_SHADOWMAP_SIZE = 256,
};

// Two caster lists: model instances and object instances.
struct HX_CASTERS {
  uint32_t instanceCount;
  HX_MODEL* instances[HX_LIGHTSET_CASTERS];
  uint32_t objectCount;
  HX_OBJECT* objects[HX_LIGHTSET_CASTERS];
};

struct HX_LIGHTSET {
  HX_CAMERA camera;  // the shadow camera
  uint32_t phase;    // the frame slot of the rotating update
  int32_t everyFrame;
  int32_t visible;   // the shadow camera overlapped the view last time
  HX_LIGHT* light;   // the projector light, owned by the slot
  HX_CASTERS casters;
  float size;  // the projection is 2 x size wide and high
  VEC3 position;
  float shade;  // the grey the casters are drawn with
  float distance;
  float nearRange, farRange;
};

struct HX_SHADOWMAP {
  int32_t owner;  // the set using the map, -1 when free
  HX_CASTERS casters;  // the owner's lists when it took the map
  HX_TEXTURE* texture;  // "Shadow map"
  HX_SURFACE* surface;
};

// What the game passes to add, update or remove a set.
struct HX_LIGHTSET_DESC {
  HX_CASTERS casters;
  float size;
  float position[3];
  float shade, distance, nearRange, farRange;
  int32_t everyFrame;
};

struct HX_WORLD_LIGHTS {
  uint32_t frame;
  uint32_t period;
  HX_LIGHT* shadowLight;
  uint32_t count;  // sets in slots 0 to count - 1
  HX_LIGHTSET sets[HX_LIGHTSETS];
  HX_SHADOWMAP maps[HX_SHADOWMAPS];
  void* context;  // the owning world context
  PointerSet objects;  // model instances that receive projections besides the scene
};

// A new block: counter 0, period 1, no shadow light, no sets, an empty
// light-object set; every slot gets its projector light (border addressing,
// directional, white, the "$(HX)\attenuation" texture, receiver word 0) and
// every map its 256 x 256 target surface and "Shadow map" texture.
void hx_worldCreateData(void* context, HX_WORLD_LIGHTS* lights);
void hx_worldFreeData(HX_WORLD_LIGHTS* lights);
// Every set's caster counts to 0 and the set count to 0.
void hx_worldClearLights(HX_WORLD_LIGHTS* lights);
// Updates the set with the same caster lists, or adds one. 0 (nothing
// written) for a list of more than 16 entries or a 257th set.
int hx_worldAddLightSet(HX_WORLD_LIGHTS* lights, const HX_LIGHTSET_DESC* desc);
// Removes the set with the same caster lists: its maps are freed, the sets
// after it move down with their maps renumbered, and its slot (with its
// projector light) goes to the end.
void hx_worldRemoveLightSet(HX_WORLD_LIGHTS* lights, const HX_LIGHTSET_DESC* desc);
void hx_worldSetLightTarget(HX_WORLD_LIGHTS* lights, HX_LIGHT* light);
void hx_worldAddLightObject(HX_WORLD_LIGHTS* lights, HX_MODEL* instance);
void hx_worldRemoveLightObject(HX_WORLD_LIGHTS* lights, HX_MODEL* instance);

// Whether two caster lists are equal, count and element by element.
int hx_castersEqual(const HX_CASTERS* a, const HX_CASTERS* b);
// The projector orientation for a shadow light (and, for a point light, the
// position it shines on; null for none). Rows 0 to 2 only.
void hx_lightDirMatrix(MTX* out, const HX_LIGHT* light, const VEC3* position);

// The shadow pass of one frame: nothing while shadows are off or without a
// shadow light; else each set's projector and shadow camera placed, the maps
// of the sets due this frame rendered, the schedule renewed, and the
// receivers of each visible set's projector told (message 4) through the
// context's scene processors and the light objects; messages 0 and 1 to the
// shadow-aware modifier kinds around it.
void hx_worldRender(HX_WORLD_LIGHTS* lights);

// Steps of the shadow pass.
// Keeps a map's owner only while some set that was visible has the map's lists.
void hx_worldRevalidateMaps(HX_WORLD_LIGHTS* lights);
// The map set k draws into: its own map with its lists (other maps it owns
// are freed), else the first free map (taken), else map 0 (not taken).
int32_t hx_worldChooseMap(HX_WORLD_LIGHTS* lights, uint32_t set);
// Whether set k renders its map this frame, given whether it is visible now.
// Stores the visible flag.
int hx_worldSetRenders(HX_WORLD_LIGHTS* lights, uint32_t set, int visible);
// Period = visible sets / 4 rounded up (at least 1); the j-th visible set
// gets phase j / 4.
void hx_worldSchedule(HX_WORLD_LIGHTS* lights);
