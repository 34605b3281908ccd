// The world render context: the render-context type that draws the game
// world. It holds up to eight scene files (a model file with its octree),
// the lights and objects the game adds, the light sets with their shadow
// maps, the projector lights' receivers and the decals. Every other module
// talks to it through HX_contextCommand while it is the current context,
// with the commands below.
//
// Each camera's visible draw items are sorted into material buckets in
// ascending sort key (a new bucket before those of an equal key, the items
// of a bucket newest first) and drawn with the immediate-mode batches of the
// key ranges between them. The buckets and links come from storage shared by
// every world context, counted in records and grown before a camera's sort.
// Main thread only.
#pragma once
#include <cstdint>

#include "render/resources/database.h"
#include "render/scene/worldlights.h"
#include "render/world/decals.h"

struct HX_CONTEXT;
struct HX_PROCESSOR;
struct HX_MODEL;
struct HX_LIGHT;
struct HxBucket;

enum {
  HXW_LOAD_SCENE = 1,
  HXW_UNLOAD_SCENE = 2,
  HXW_SHOW_SCENE = 3,
  HXW_HIDE_SCENE = 4,
  HXW_QUERY_SCENE = 5,
  HXW_LOAD_SCENE_ASYNC = 6,
  HXW_HXD_LOADED = 7,
  HXW_SCENE_STREAMED = 8,
  HXW_PAUSE_SCENE = 9,
  HXW_RESUME_SCENE = 10,
  HXW_CANCEL_SCENE = 11,
  HXW_CLEAR_LIGHTSETS = 12,
  HXW_SET_LIGHTSET = 13,
  HXW_REMOVE_LIGHTSET = 14,
  HXW_SET_SHADOW_LIGHT = 15,
  HXW_ADD_LIGHT_OBJECT = 16,
  HXW_REMOVE_LIGHT_OBJECT = 17,
  HXW_SET_DECAL_BUDGET = 22,
  HXW_CLEAR_DECALS = 23,
  HXW_REMOVE_OWNER = 24,
  HXW_LOCK_OWNER = 25,
  HXW_UNLOCK_OWNER = 26,
  HXW_ADD_DECAL = 27,
  HXW_SCENES = 8,
  HXW_NAME_SIZE = 255,
};

struct HX_WORLD_SCENE {
  char name[HXW_NAME_SIZE];  // empty when free
  int32_t used;  // taken, a pending asynchronous load included
  HX_PROCESSOR* processor;
  int32_t loadId;  // -1 when none
  HX_MODEL* model;
  int32_t loaded;
  uint32_t lightCount;
  HX_LIGHT** lights;  // the model file's lights, held by the slot
};

struct HX_WORLD_DATA {
  uint8_t sceneCount;
  HX_WORLD_SCENE scenes[HXW_SCENES];
  HX_WORLD_LIGHTS lights;
  HX_WORLD_LISTS lists;
  HxBucket* buckets;  // the current camera's, null outside the render callback
};

// Argument of command 5.
struct HX_WORLD_SCENE_QUERY {
  const char* name;
  int32_t loaded;  // written when a slot has the name
};

// The callbacks. Create answers the number of live world contexts.
int32_t HX_worldContextCreate(HX_CONTEXT* context);
void HX_worldContextGather(HX_CONTEXT* context);
void HX_worldContextRender(HX_CONTEXT* context);
void HX_worldContextDestroy(HX_CONTEXT* context);
// Commands 1 to 27 (see the enumeration); any other kind, and a command
// naming no slot, does nothing. Commands 1 and 6 are refused when every slot
// is taken or a slot already has the name. Answers null.
void* HX_worldContextCommand(HX_CONTEXT* context, int32_t kind, void* data);
// Installs the six callbacks on the current context.
void HX_worldContextSetType();
// The world data of a context, or null when it is not a world context.
HX_WORLD_DATA* HX_worldContextData(HX_CONTEXT* context);

// Completion callbacks of the asynchronous scene load.
void hx_worldHxdLoaded(HxdCompletion record);
void hx_worldSceneStreamed(const char* path, void* context);
