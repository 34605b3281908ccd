// The standard context types the game creates: the FX context (the game's
// "FX", which also keeps a 128 x 128 copy of the current frame for effects,
// and runs the bloom pass) and the plain context (the game's "uiScreens").
//
// Each camera's draw items are sorted into material buckets in ascending
// sort key, and the immediate-mode camera batches are drawn between the
// buckets by their own sort keys. The buckets and item links are carved from
// storage shared by all contexts of a type, counted in records and grown
// before a camera's sort when it holds more draw items than it has room for.
#pragma once
#include <cstdint>

#include "render/resources/surface.h"

struct HX_CONTEXT;
struct HX_CONTEXT_ELEMENT;
struct HX_MATERIAL;
struct HX_TEXTURE;

struct HxItemLink {
  void* item;  // a draw item
  HxItemLink* next;
};

struct HxBucket {
  HX_MATERIAL* material;
  HxItemLink* links;  // newest first
  HxBucket* next;
};

// The buckets and links a type's contexts carve for one camera at a time.
struct HxScratch {
  HxBucket* buckets;
  HxItemLink* links;
  uint32_t capacity;  // records of each kind
  uint32_t bucketsUsed, linksUsed;
};

struct HX_STDCONTEXT {
  HxBucket* buckets;  // the current camera's, null outside the render callback
  // FX type only.
  HX_SURFACE_DESC desc;
  HX_SURFACE* surface;
  HX_TEXTURE* texture;
};

// A type's shared state: the scratch storage (present while a context of
// the type lives) and the count of live contexts.
struct HxStdType {
  HxScratch scratch;
  int32_t live;
};
extern HxStdType hx_fxType, hx_plainType;

// The FX type's callbacks.
int32_t HX_fxContextCreate(HX_CONTEXT* context);
void HX_fxContextGather(HX_CONTEXT* context);
void HX_fxContextRender(HX_CONTEXT* context);
void HX_fxContextDestroy(HX_CONTEXT* context);
// The plain type's callbacks.
int32_t HX_plainContextCreate(HX_CONTEXT* context);
void HX_plainContextGather(HX_CONTEXT* context);
void HX_plainContextRender(HX_CONTEXT* context);
void HX_plainContextDestroy(HX_CONTEXT* context);
// Installs one type's callbacks (the finish one too) on the current context.
void HX_fxContextSetType();
void HX_plainContextSetType();

// The FX texture of the current context; null when the current context is
// not an FX context.
HX_TEXTURE* HX_fxGetTexture();

// The material a draw item is drawn with, or null to leave it out.
typedef HX_MATERIAL* (*HxItemMaterialFn)(void* item);
// Draws one bucket's items with its material.
typedef void (*HxBucketDrawFn)(HxBucket* bucket);

// The gather's first steps: an element per camera of the context at the
// front of the frame list, then per camera its frustum and each loaded,
// enabled processor's pass with the mask-update flag.
void hx_stdGatherCameras(HX_CONTEXT* context);
// Sorts the draw items under the camera element into buckets, in ascending
// signed sort key with a new bucket before those of an equal key, each
// item pushed on the front of its bucket's links; answers the first bucket.
// Every material with items holds its bucket until hx_stdDrawBuckets.
HxBucket* hx_stdSortCamera(HxScratch* scratch, HX_CONTEXT_ELEMENT* cameraElement, HxItemMaterialFn materialOf);
// Draws the buckets in order, with the immediate-mode batches of each key
// range before the bucket that ends it and the rest after the last, and
// clears every material's bucket.
void hx_stdDrawBuckets(HxBucket* head, HxBucketDrawFn draw);
// Draws one bucket: each pass of its material (the pass's modifier begins it
// when it has a pass-begin callback), then each item with its object's world
// matrix (dynamic objects) or the identity, through the item's modifier for
// the pass when it has one.
void hx_stdDrawBucket(HxBucket* bucket);
// Makes room for `items` records of each kind (answers 0 when the pool has
// none, and the storage is then empty); frees it with a count of 0.
int32_t hx_stdScratchReserve(HxScratch* scratch, uint32_t items);
void hx_stdScratchFree(HxScratch* scratch);
