// Billboards: camera-facing quads described by the billboard information a
// billboard batch carries from its model file. The block holds two flag
// words (which default values follow, which values each billboard record
// carries), the default values and one record per billboard; every value is
// a little-endian 32-bit word or float. The block is checked once when the
// batch loads, so that drawing never reads past it.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

// Value bits of the two flag words.
enum : uint32_t {
  HX_BB_PUSH = 1u << 1,     // push distance (1 float)
  HX_BB_NORMAL = 1u << 2,   // normal (3 floats)
  HX_BB_COLOUR = 1u << 3,   // ARGB colour (1 word)
  HX_BB_SIZE = 1u << 4,     // width, height
  HX_BB_SIZE2 = 1u << 5,    // second width, height
  HX_BB_SPIN = 1u << 6,     // turns per second
  HX_BB_ANGLE = 1u << 7,    // base angle in turns
  HX_BB_ORIGIN = 1u << 8,   // texture origin u, v
  HX_BB_EXTENT = 1u << 9,   // texture extent u, v
};
// The primitive info of a billboard batch: facing mode in bits 0-3,
// orientation in bits 4-6.
enum : uint32_t { HX_BB_FACING_MASK = 0xF, HX_BB_ORIENT_MASK = 0x70, HX_BB_ORIENT_VERTICAL = 0x30 };
enum { HX_BB_VERTEX_SIZE = 24, HX_BB_QUAD_BYTES = 96 };

// Bytes of the values the flags select (the normal left out when `noNormal`).
uint32_t hx_billboardValueBytes(uint32_t flags, int noNormal);
// 1 when `size` bytes hold both flag words, the default values and `count`
// records for a batch of that facing mode, else 0.
int32_t hx_billboardInfoCheck(const uint8_t* info, uint32_t size, uint32_t count, uint32_t facingMode);

// What the vertex writer needs of the frame.
struct HxBillboardView {
  const MTX* orientation;  // rows 0 to 2 turn the quads, row 2 pushes them
  VEC3 cameraPosition;
  float time;            // seconds of the clock the render state selects
  int32_t cullNone;      // 1: billboards facing away are drawn mirrored
};
// Writes four vertices (x, y, z, ARGB colour, u, v) per visible billboard of
// a checked block into `out` (room for count quads); answers the number of
// billboards written. A billboard without any colour is white; without a size
// it is 1 x 1. A facing mode above 2 ends the program.
uint32_t hx_billboardWrite(const uint8_t* info, uint32_t count, uint32_t primitiveInfo, const HxBillboardView* view,
                           uint8_t* out);
// The orientation of a batch: 0 the camera's world matrix; the vertical mode
// turns only about the world's vertical axis and answers 0 (no matrix) when
// the camera looks straight along it. Any other orientation ends the program.
int32_t hx_billboardOrientation(uint32_t primitiveInfo, const MTX* cameraWorld, MTX* out);
