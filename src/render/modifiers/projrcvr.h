// The projection-receiver modifiers: what the shader generator, the shadow
// pass and the tests share with them.
//
// A receiving draw item collects, during gather, one receiver link per
// projector that falls on it (message 4: an "S" projector, 5: an "A" one).
// Drawing the pass then adds one pass per projector, or per pair of S
// projectors, each with a vertex shader chosen by key
// 24 s + 12 L + 3 c + d (bone weights s 0 to 4, lit L, projector
// configuration c, projector kind d).
#pragma once
#include <cstdint>

#include "platform/gfx.h"

struct HX_LIGHT;

enum {
  HX_PROJRCVR_KEYS = 120,
  HX_PROJRCVR_LINKS = 1024,  // per kind and frame
  HX_PROJRCVR_TEMPLATE = 256,  // declaration template entries, one per element index
};

struct HX_RCVRLINK {
  HX_LIGHT* light;
  int32_t kind;  // 1 S, 0 A
  HX_RCVRLINK* next;
};

// A row of a kind's shader table.
struct HX_PROJRCVR_ROW {
  int32_t s, lit, config, kind;
  char name[40];  // without folder and ".vso"
};

constexpr int32_t hx_projrcvrKey(int32_t s, int32_t lit, int32_t config, int32_t kind) {
  return 24 * s + 12 * lit + 3 * config + kind;
}

// The rows of kind `which` (0 to 2) into `out` (room for 35); answers the count.
int32_t hx_projrcvrRows(int32_t which, HX_PROJRCVR_ROW* out);
// The declaration template of the receivers' shaders: by element index of a
// pass's element records, position (float3), normal (float3), texture
// coordinates 0 and 1 (float2 each) one after the other; every other index
// skipped (type 255).
const PfGfxVertexElement* hx_projrcvrTemplate();
// Links used this frame by kind `which`.
int32_t hx_projrcvrLinkCount(int32_t which);
// The light-reverse flag of kind `which`.
int32_t hx_projrcvrReversed(int32_t which);
// The address mode of a projector stage: wrap (0) when the light's projector
// scale for this kind of object is above 1, else border (3) when the light
// asks for it, else clamp (1).
int32_t hx_projrcvrAddress(const HX_LIGHT* light, int dynamicObject);
