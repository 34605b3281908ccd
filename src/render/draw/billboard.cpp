/*
 * Turns the data block of a billboard batch into quads ready for drawing. hx_billboardInfoCheck
 * has to accept a block before hx_billboardWrite walks it, because the writer reads on without
 * testing any bound. Both rely on one value order: hx_billboardValueBytes counts what readValues
 * consumes, so a change to one needs the same change in the other. hx_billboardOrientation
 * supplies the matrix that the writer takes through its view, and its answer of 0 means there is
 * no matrix to draw with.
 */
#include "render/draw/billboard.h"

#include <cmath>
#include <cstring>

#include "shell/core/bytes.h"
#include "shell/core/debug.h"

namespace {

// Values of one billboard, defaults first, then its own.
struct Values {
  float push = 0.0f;
  VEC3 normal = {0.0f, 0.0f, 0.0f};
  uint32_t colour = 0xFFFFFFFFu;
  float w = 1.0f, h = 1.0f;
  float w2 = 1.0f, h2 = 1.0f;
  bool size2 = false;
  float spin = 0.0f, angle = 0.0f;
  float ou = 0.0f, ov = 0.0f, eu = 1.0f, ev = 1.0f;
};

// Moves the caller's pointer on by four bytes, so successive calls walk the block.
float getF(const uint8_t*& p) {
  const uint32_t u = BYTES_getU32(p);
  p += 4;
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// Reads the values the flags select, in their order.
void readValues(const uint8_t*& p, uint32_t flags, int noNormal, Values* v) {
  // The order of these tests is the layout of the block; a value whose flag is clear takes no
  // bytes and keeps what v held before.
  if (flags & HX_BB_PUSH) v->push = getF(p);
  if ((flags & HX_BB_NORMAL) && !noNormal) {
    v->normal.x = getF(p);
    v->normal.y = getF(p);
    v->normal.z = getF(p);
  }
  if (flags & HX_BB_COLOUR) {
    v->colour = BYTES_getU32(p);
    p += 4;
  }
  if (flags & HX_BB_SIZE) {
    v->w = getF(p);
    v->h = getF(p);
  }
  if (flags & HX_BB_SIZE2) {
    v->w2 = getF(p);
    v->h2 = getF(p);
  }
  if (flags & HX_BB_SPIN) v->spin = getF(p);
  if (flags & HX_BB_ANGLE) v->angle = getF(p);
  if (flags & HX_BB_ORIGIN) {
    v->ou = getF(p);
    v->ov = getF(p);
  }
  if (flags & HX_BB_EXTENT) {
    v->eu = getF(p);
    v->ev = getF(p);
  }
}

// Scales all four channels, alpha included, by k / 256. With k = 256 a channel of 255 stays 255,
// with k = 128 it becomes 127; a k above 256 could spill into the next channel.
uint32_t scaleColour(uint32_t c, uint32_t k) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) out |= ((((c >> s) & 0xFFu) * k) >> 8) << s;
  return out;
}

void putVertex(uint8_t*& out, const VEC3& p, uint32_t colour, float u, float v) {
  const float f[3] = {p.x, p.y, p.z};
  std::memcpy(out, f, 12);
  std::memcpy(out + 12, &colour, 4);
  std::memcpy(out + 16, &u, 4);
  std::memcpy(out + 20, &v, 4);
  out += HX_BB_VERTEX_SIZE;
}

}  // namespace

// A colour and a size, for example, make 1 + 2 words, so 12 bytes.
uint32_t hx_billboardValueBytes(uint32_t flags, int noNormal) {
  uint32_t words = 0;
  if (flags & HX_BB_PUSH) words += 1;
  if ((flags & HX_BB_NORMAL) && !noNormal) words += 3;
  if (flags & HX_BB_COLOUR) words += 1;
  if (flags & HX_BB_SIZE) words += 2;
  if (flags & HX_BB_SIZE2) words += 2;
  if (flags & HX_BB_SPIN) words += 1;
  if (flags & HX_BB_ANGLE) words += 1;
  if (flags & HX_BB_ORIGIN) words += 2;
  if (flags & HX_BB_EXTENT) words += 2;
  return 4 * words;
}

int32_t hx_billboardInfoCheck(const uint8_t* info, uint32_t size, uint32_t count, uint32_t facingMode) {
  if (!info || size < 8) return 0;
  const uint32_t defaults = BYTES_getU32(info), own = BYTES_getU32(info + 4);
  // The 12 bytes are the position each record starts with. Records of facing mode 0 carry no
  // normal even when their flag is set, while the defaults do, hence the 0 in the next line.
  const uint64_t record = 12 + hx_billboardValueBytes(own, facingMode == 0);
  // The sum is made in 64 bits so that a huge count cannot wrap round to a small need. No defaults
  // and two records with only a colour need 8 + 0 + 16 * 2 = 40 bytes.
  const uint64_t need = 8 + static_cast<uint64_t>(hx_billboardValueBytes(defaults, 0)) + record * count;
  return need <= size ? 1 : 0;
}

int32_t hx_billboardOrientation(uint32_t primitiveInfo, const MTX* cameraWorld, MTX* out) {
  const uint32_t orient = primitiveInfo & HX_BB_ORIENT_MASK;
  if (orient == 0) {
    *out = *cameraWorld;
    return 1;
  }
  if (orient != HX_BB_ORIENT_VERTICAL) DEBUG_ABORT("[HX] Billboard 'Axis Lock' mode not supported yet!");
  const float x = cameraWorld->m[2][0], y = cameraWorld->m[2][1];
  // Without a horizontal part there is no direction to turn towards, and the division below would
  // be by zero.
  if (x == 0.0f && y == 0.0f) return 0;
  const float len = std::sqrt(x * x + y * y);
  const float xn = x / len, yn = y / len;
  std::memset(out, 0, sizeof *out);
  // The rows stay perpendicular unit vectors with row 1 upright. A camera row 2 of (3, 4, z) gives
  // row 2 = (0.6, 0.8, 0) and row 0 = (-0.8, 0.6, 0).
  out->m[0][0] = -yn;
  out->m[0][1] = xn;
  out->m[1][2] = 1.0f;
  out->m[2][0] = xn;
  out->m[2][1] = yn;
  out->m[3][3] = 1.0f;
  return 1;
}

uint32_t hx_billboardWrite(const uint8_t* info, uint32_t count, uint32_t primitiveInfo, const HxBillboardView* view,
                           uint8_t* out) {
  const uint32_t facing = primitiveInfo & HX_BB_FACING_MASK;
  if (facing > 2)
    DEBUG_ABORT("[HX] Encountered unsupported BILLBOARD primitive info! (id=0x%08x)", primitiveInfo);
  const uint32_t defaultFlags = BYTES_getU32(info), ownFlags = BYTES_getU32(info + 4);
  const bool bothSizes = ((defaultFlags | ownFlags) & HX_BB_SIZE2) != 0;
  const uint8_t* p = info + 8;
  Values defaults;
  readValues(p, defaultFlags, 0, &defaults);
  const MTX& m = *view->orientation;
  const VEC3 pushAxis = {m.m[2][0], m.m[2][1], m.m[2][2]};
  const float twoPi = 6.2831855f;
  uint32_t written = 0;
  for (uint32_t i = 0; i < count; i++) {
    VEC3 pos;
    pos.x = getF(p);
    pos.y = getF(p);
    pos.z = getF(p);
    // Each record starts again from the defaults, so nothing carries over from the billboard
    // before.
    Values v = defaults;
    readValues(p, ownFlags, facing == 0, &v);
    if (!bothSizes) {
      v.w2 = v.w;
      v.h2 = v.h;
    }
    uint32_t colour = v.colour;
    float hw = v.w / 2, hh = v.h / 2;
    if (facing != 0) {
      const VEC3 d = {view->cameraPosition.x - pos.x, view->cameraPosition.y - pos.y,
                      view->cameraPosition.z - pos.z};
      float s = v.normal.x * d.x + v.normal.y * d.y + v.normal.z * d.z;
      if (s <= 0.0f) {
        // The record has been read in full by now, so skipping it leaves p at the next one.
        if (!view->cullNone) continue;
        s = -s;
      }
      const float len = VEC_length(&d);
      float f = len > 0.0f ? s / len : 0.0f;
      // A normal longer than unit length (or not a number) must not push a
      // channel past its 8 bits.
      if (!(f >= 0.0f)) f = 0.0f;
      if (f > 1.0f) f = 1.0f;
      // The fourth power makes the fade steeper: 0.5 becomes 0.0625.
      if (facing == 2) f = f * f * f * f;
      colour = scaleColour(colour, static_cast<uint32_t>(f * 256.0f));
      if (bothSizes) {
        // Blends from the first size when seen edge-on to the second when seen face-on. Widths 2
        // and 4 with f = 0.5 give a half width of 1.5.
        hw = (1 - f) * v.w / 2 + f * v.w2 / 2;
        hh = (1 - f) * v.h / 2 + f * v.h2 / 2;
      }
    }
    // Spin and angle count whole turns: 0.5 seconds at a spin of 1 is half a turn.
    const float a = view->time * v.spin * twoPi + v.angle * twoPi;
    const float c = std::cos(a), sn = std::sin(a);
    const VEC3 r0 = {c * hw, sn * hw, 0.0f}, u0 = {-sn * hh, c * hh, 0.0f};
    VEC3 R, U;
    MTX_transformVector(&r0, &m, &R);
    MTX_transformVector(&u0, &m, &U);
    VEC3 P = pos;
    // The push comes after the facing test, which therefore uses the unpushed position.
    if (v.push != 0.0f) {
      P.x += v.push * pushAxis.x;
      P.y += v.push * pushAxis.y;
      P.z += v.push * pushAxis.z;
    }
    const VEC3 q0 = {P.x + R.x + U.x, P.y + R.y + U.y, P.z + R.z + U.z};
    const VEC3 q1 = {P.x - R.x + U.x, P.y - R.y + U.y, P.z - R.z + U.z};
    const VEC3 q2 = {P.x + R.x - U.x, P.y + R.y - U.y, P.z + R.z - U.z};
    const VEC3 q3 = {P.x - R.x - U.x, P.y - R.y - U.y, P.z - R.z - U.z};
    // The texture origin sits at the +R +U corner; u grows towards -R and v towards -U.
    putVertex(out, q0, colour, v.ou, v.ov);
    putVertex(out, q1, colour, v.ou + v.eu, v.ov);
    putVertex(out, q2, colour, v.ou, v.ov + v.ev);
    putVertex(out, q3, colour, v.ou + v.eu, v.ov + v.ev);
    written++;
  }
  return written;
}
