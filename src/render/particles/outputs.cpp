// The render-state operators and the outputs: each output writes the live
// particles of its system into one temporary immediate-mode batch of the
// current render context.
#include <cmath>

#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/particles/opkit.h"
#include "render/resources/texture.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"

namespace {

const char* const kSource = "hx_pe_op_outputs";
// Still points at the batch after it has ended; a failed begin leaves the earlier value.
HX_IMM* g_lastBatch;

using namespace hx_pe;

// The camera the outputs face: the system's override, else the engine's;
// without either the axes of the identity.
HX_CAMERA* facedCamera(HxPeSystem* s) { return s->cameraOverride ? s->cameraOverride : s->engine->camera; }
// Rows 0, 1 and 2 of the camera's world matrix serve as its x, y and z axes.
VEC3 cameraAxis(HxPeSystem* s, int r) {
  HX_CAMERA* c = facedCamera(s);
  if (c) return row(c->world, r);
  return VEC3{r == 0 ? 1.0f : 0.0f, r == 1 ? 1.0f : 0.0f, r == 2 ? 1.0f : 0.0f};
}

// Nothing is drawn while the restart is pending or nothing lives.
bool quiet(HxPeSystem* s) { return s->restart || s->live <= 0 || !s->capacity; }

// The number of particles an output writes: the live count, never more than
// the slots.
uint32_t drawable(HxPeSystem* s) {
  // A negative count becomes 0 before the cast, which would otherwise turn it into a huge number.
  // With 12 live and 10 slots the result is 10.
  const uint32_t live = s->live > 0 ? static_cast<uint32_t>(s->live) : 0u;
  return live < s->capacity ? live : s->capacity;
}

// The vertex count is fixed before the first vertex is written, so callers work it out beforehand.
// On null the caller must write no vertices and must not end the batch.
HX_IMM* open(int32_t kind, uint32_t count, int32_t key, int32_t line) {
  HX_IMM* b = HX_immBegin(kind, 0, count, 1, nullptr, key, 0, 0, kSource, line);
  if (b) g_lastBatch = b;
  return b;
}

void vertex(VEC3 p, float u, float v, uint32_t colour) {
  HX_immColourPacked(colour);
  HX_immTexCoord(0, u, v);
  HX_immVertex(p.x, p.y, p.z);
}

// Needs the colour stream, so an output that calls this asks for HX_PE_COL in its set-up.
uint32_t colourOf(HxPeSystem* s, uint32_t i) {
  const HxPeColour& c = s->col[i];
  return hx_PE_packColour(c.r, c.g, c.b, c.a);
}

// Calls `fn(i, slot)` for the first `n` live slots in index order.
template <typename Fn>
void eachLive(HxPeSystem* s, uint32_t n, Fn fn) {
  // A life of 0 marks an empty slot. Lives of 0, 5, 0, 2 give the calls (0, 1) and (1, 3), so i is
  // a place among the living and not a fixed number of a particle. Stopping at n keeps within the
  // vertex count of the batch.
  uint32_t i = 0;
  for (uint32_t slot = 0; slot < s->capacity && i < n; slot++)
    if (s->life[slot] != 0.0f) fn(i++, slot);
}

// ---- render states ----

void setRenderStates(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeRenderStates>(op);
  if (!op->initialised) {
    // -1 means that the current context is kept.
    d->contextId = -1;
    d->zTest = 1;
    d->alphaRef = 128;
    d->cull = 2;
    d->priority = 256;
    d->minFilter = 2;
    d->magFilter = 1;
    d->stageOp = 1;
    return hx_PE_opInit(s, op, 0);
  }
  if (s->restart) return;
  // The selection stays in force for the operators after this one; HX_PE_systemUpdate restores the
  // caller's context after the chain.
  if (d->contextId != -1) HX_contextSelect(d->contextId);
  // Comes before the individual settings, which would otherwise be lost.
  HX_stateReset();
  d->zTest ? HX_stateZTestOn() : HX_stateZTestOff();
  d->zWrite ? HX_stateZWriteOn() : HX_stateZWriteOff();
  d->alphaTest ? HX_stateAlphaTestOn() : HX_stateAlphaTestOff();
  HX_stateSetAlphaRef(d->alphaRef);
  HX_stateSetCullMode(d->cull);
  HX_stateSetBlendMode(d->blend);
  d->lighting ? HX_stateLightingOn() : HX_stateLightingOff();
  HX_stateSetTexture(0, d->texture);
  HX_stateSetTexTransform(0, d->texKind, d->texProg);
  HX_stateSetAddressU(0, d->addressU);
  HX_stateSetAddressV(0, d->addressV);
  HX_stateSetMinFilter(0, d->minFilter);
  HX_stateSetMagFilter(0, d->magFilter);
  HX_stateSetStageOp(0, d->stageOp);
  // Outputs read the priority from the system, so this operator must stand before them in the
  // chain.
  s->priority = d->priority;
  // There is no off branch: without fog the state stays as HX_stateReset left it.
  if (d->fog) HX_stateFogOn();
  // Written even when null, which sends the outputs back to the engine's camera.
  s->cameraOverride = d->camera;
}

void renderStatesFree(HxPeSystem*, HxPeOp* op) {
  auto* d = dataOf<HxPeRenderStates>(op);
  // A borrowed texture was never referenced here and must not be released.
  if (d->texture && !d->borrowed) HX_textureRelease(d->texture);
  d->texture = nullptr;
}

// The copy holds its own reference; the back buffer stays borrowed.
void renderStatesDuplicate(HxPeSystem*, HxPeOp* op) {
  auto* d = dataOf<HxPeRenderStates>(op);
  if (d->texture && !d->borrowed) hx_textureAddRef(d->texture);
}

void stateReset(HxPeSystem* s, HxPeOp* op) {
  if (!op->initialised) return hx_PE_opInit(s, op, 0);
  if (!s->restart) HX_stateReset();
}

// ---- outputs ----

void billboards(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeBillboards>(op);
  if (!op->initialised) {
    d->randRot = 1;
    d->size = 0.1f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_AGE | HX_PE_POS | HX_PE_VEL | HX_PE_COL);
  }
  if (quiet(s)) return;
  const uint32_t n = drawable(s);
  if (!open(HX_IMM_TRIANGLES, 6 * n, s->priority, __LINE__)) return;
  const VEC3 X = cameraAxis(s, 0), Y = cameraAxis(s, 1);
  eachLive(s, n, [&](uint32_t i, uint32_t slot) {
    // In radians. The index term sets neighbours apart so that they do not turn in step: rotSpeed
    // 0.1 at age 10 with index 2 gives 3.
    const float angle = d->rotSpeed * s->age[slot] + (d->randRot ? static_cast<float>(i) : 0.0f);
    const float c = std::cos(angle) * d->size, sn = std::sin(angle) * d->size;
    // A and D are perpendicular and reach from the centre to the corners, so size is half the
    // diagonal: size 0.1 gives sides of about 0.14. At angle 0 they are the camera's up and right
    // axes.
    VEC3 A = add(mul(Y, c), mul(X, sn));
    VEC3 D = sub(mul(X, c), mul(Y, sn));
    // Scale is not among the streams requested here; it applies only when something else in the
    // chain has asked for it.
    if (s->scale) {
      A = mul(A, s->scale[slot]);
      D = mul(D, s->scale[slot]);
    }
    const VEC3 P = s->pos[slot];
    const uint32_t col = colourOf(s, slot);
    // Two triangles that share the diagonal from P + A to P - A.
    vertex(add(P, A), 1, 0, col);
    vertex(add(P, D), 1, 1, col);
    vertex(sub(P, A), 0, 1, col);
    vertex(sub(P, A), 0, 1, col);
    vertex(sub(P, D), 0, 0, col);
    vertex(add(P, A), 1, 0, col);
  });
  HX_immEnd();
}

void flatQuad(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeFlatQuad>(op);
  if (!op->initialised) {
    d->size = 10.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_AGE | HX_PE_POS | HX_PE_VEL | HX_PE_COL);
  }
  if (quiet(s)) return;
  const uint32_t n = drawable(s);
  if (!open(HX_IMM_TRIANGLES, 6 * n, s->priority, __LINE__)) return;
  // The orientation comes from the system's own world matrix, so these quads do not turn towards
  // the camera.
  const VEC3 X = row(s->link.world, 0), Z = row(s->link.world, 2);
  eachLive(s, n, [&](uint32_t i, uint32_t slot) {
    const float angle = d->rotSpeed * s->age[slot] + static_cast<float>(i);
    const float c = std::cos(angle), sn = std::sin(angle);
    // Turns the system's x axis about the world's z axis; the z component is unchanged.
    const VEC3 u = {c * X.x - sn * X.y, sn * X.x + c * X.y, X.z};
    // U and V are half sides: with unit axes, size 10 gives a quad 20 units wide.
    const VEC3 U = mul(u, d->size), V = mul(cross(u, Z), d->size);
    const VEC3 P = s->pos[slot];
    const uint32_t col = colourOf(s, slot);
    vertex(add(sub(P, U), V), 0, 0, col);
    vertex(add(add(P, U), V), 1, 0, col);
    vertex(sub(sub(P, U), V), 0, 1, col);
    vertex(sub(sub(P, U), V), 0, 1, col);
    vertex(add(add(P, U), V), 1, 0, col);
    vertex(sub(add(P, U), V), 1, 1, col);
  });
  HX_immEnd();
}

void kite(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeKite>(op);
  if (!op->initialised) {
    d->size = 10.0f;
    d->power = 1.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_AGE | HX_PE_POS | HX_PE_VEL | HX_PE_COL);
  }
  if (quiet(s)) return;
  const uint32_t n = drawable(s);
  if (!open(HX_IMM_TRIANGLES, 6 * n, s->priority, __LINE__)) return;
  const VEC3 Z = cameraAxis(s, 2);
  eachLive(s, n, [&](uint32_t, uint32_t slot) {
    const VEC3 v = s->vel[slot];
    // A particle at rest has a zero direction, which collapses its kite to a single point.
    const VEC3 nv = normalised(v);
    const float k = s->scale ? s->scale[slot] : 1.0f;
    const VEC3 front = mul(nv, d->size * k);
    // Perpendicular to both the flight and the camera's z axis, so the kite shows its face to the
    // viewer and narrows as the flight lines up with that axis.
    const VEC3 side = mul(cross(nv, Z), d->size * k);
    // The tail lengthens with speed: at speed 3 with size 10, power 1 and scale 1 the nose is 10
    // ahead and the tail 13 behind.
    const VEC3 tail = sub(mul(v, -d->power * k), front);
    // Shifts the whole shape along the camera's z axis, to settle its depth against nearby
    // surfaces.
    const VEC3 B = add(s->pos[slot], mul(Z, d->zBias));
    const uint32_t col = colourOf(s, slot);
    vertex(add(B, front), 1, 0, col);
    vertex(add(B, side), 1, 1, col);
    vertex(sub(B, side), 0, 0, col);
    vertex(add(B, side), 1, 1, col);
    vertex(add(B, tail), 0, 1, col);
    vertex(sub(B, side), 0, 0, col);
  });
  HX_immEnd();
}

// Turns a projected point into texture coordinates: x from -1 to 1 becomes u from 0 to 1, and y
// from 1 to -1 becomes v from 1 to 2. It uses the engine's camera even if the system has an
// override. Without a camera the result is (0.5, 1.5).
void project(HxPeSystem* s, VEC3 p, float* u, float* v) {
  VEC3 q = {0, 0, 0};
  if (s->engine->camera) HX_cameraProjectPoint(s->engine->camera, &p, &q);
  *u = (q.x + 1.0f) * 0.5f;
  *v = 1.5f - q.y * 0.5f;
}

void toffee(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeToffee>(op);
  if (!op->initialised) {
    d->size = 10.0f;
    d->power = 1.0f;
    for (int k = 0; k < 4; k++) d->inColour[k] = d->outColour[k] = 255.0f;
    // Only the outer alpha is 0, so by default the shape fades out from its centre to its rim.
    d->outColour[3] = 0.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_AGE | HX_PE_POS | HX_PE_VEL | HX_PE_COL);
  }
  if (quiet(s)) return;
  const uint32_t n = drawable(s);
  if (!open(HX_IMM_TRIANGLES, 12 * n, s->priority, __LINE__)) return;
  const VEC3 Z = cameraAxis(s, 2);
  eachLive(s, n, [&](uint32_t, uint32_t slot) {
    // Reads the colour as an array, which relies on r, g, b and a being four consecutive floats.
    const float* c = &s->col[slot].r;
    float in[4], out[4];
    for (int k = 0; k < 4; k++) {
      // Both colours are on a 0..255 scale, so the product is divided by 255: 255 times 128 gives
      // 128.
      in[k] = d->inColour[k] * c[k] / 255.0f;
      out[k] = d->outColour[k] * c[k] / 255.0f;
    }
    const uint32_t inC = hx_PE_packColour(in[0], in[1], in[2], in[3]);
    const uint32_t outC = hx_PE_packColour(out[0], out[1], out[2], out[3]);
    const VEC3 v = s->vel[slot];
    const VEC3 nv = normalised(v);
    const float k = s->scale ? s->scale[slot] : 1.0f;
    const VEC3 front = mul(nv, d->size * k);
    const VEC3 side = mul(cross(nv, Z), d->size * k);
    const VEC3 back = sub(mul(v, -d->power * k), front);
    const VEC3 Q = add(s->pos[slot], mul(Z, d->zBias));
    const VEC3 pts[4] = {add(Q, front), add(Q, side), add(Q, back), sub(Q, side)};
    float qu, qv;
    // The centre takes its texture from where the point was one velocity earlier, while the rim
    // uses its own projected position. This drags the image along the flight.
    project(s, sub(Q, v), &qu, &qv);
    float pu[4], pv[4];
    for (int k2 = 0; k2 < 4; k2++) project(s, pts[k2], &pu[k2], &pv[k2]);
    // Fans: F S1, S1 Bk, Bk S2, S2 F.
    const int order[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    for (const auto& o : order) {
      vertex(Q, qu, qv, inC);
      vertex(pts[o[0]], pu[o[0]], pv[o[0]], outC);
      vertex(pts[o[1]], pu[o[1]], pv[o[1]], outC);
    }
  });
  HX_immEnd();
}

void strip(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeStrip>(op);
  if (!op->initialised) {
    d->vTile = 1.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_AGE | HX_PE_POS | HX_PE_COL);
  }
  // At least four slots also keep the divisor capacity - 2 below above zero.
  if (s->restart || s->live <= 3 || s->capacity < 4) return;
  const uint32_t n = drawable(s);
  if (!open(HX_IMM_TRISTRIP, n, s->priority, __LINE__)) return;
  // Walks backwards from the cursor, so the strip follows slot order around the ring buffer and
  // not plain index order.
  uint32_t slot = s->cursor % s->capacity, done = 0;
  for (uint32_t k = 0; k < s->capacity && done < n; k++) {
    if (s->life[slot] != 0.0f) {
      // Both coordinates depend on the slot, so the texture stays with its particle while the
      // cursor moves. Slots 50 and 51 form one pair: with capacity 102 and vTile 1 both get v
      // 0.125, with u 0 and 1 for the two edges.
      const float v = static_cast<float>(slot / 2) * d->vTile / static_cast<float>(s->capacity - 2) * 0.5f;
      vertex(s->pos[slot], static_cast<float>(slot & 1), v, colourOf(s, slot));
      done++;
    }
    // Wraps by hand, because subtracting 1 from an unsigned 0 would give a huge index.
    slot = slot == 0 ? s->capacity - 1 : slot - 1;
  }
  HX_immEnd();
}

void stripSegments(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeStripSegments>(op);
  if (!op->initialised) {
    d->perRing = 1;
    d->uTile = d->vTile = 1.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_AGE | HX_PE_POS | HX_PE_COL);
  }
  if (s->restart) return;
  // Done before the checks on live particles, so the texture keeps scrolling while nothing is
  // drawn.
  d->vOffset -= s->step * d->vScroll;
  if (s->live <= 0 || !s->capacity || d->perRing < 1) return;
  const uint32_t a = static_cast<uint32_t>(d->perRing);
  // Rings counted from the live count, never more than the slots hold.
  uint32_t rings = static_cast<uint32_t>(s->live) / a;
  // Lives are not tested slot by slot: rings are taken as consecutive runs of perRing slots behind
  // the cursor, and emission has to keep them whole.
  if (rings > s->capacity / a) rings = s->capacity / a;
  if (rings < 2) return;
  const uint32_t f = d->closed ? a + 1 : a;
  const uint32_t pairs = rings - 1;
  // Each band between two rings takes two vertices per column plus one repeat at either end. Three
  // closed rings of 4 have 5 columns and 2 bands, which makes 2 * 10 + 2 * 2 = 24. The writes
  // below must match this.
  const uint32_t count = pairs * f * 2 + pairs * 2;
  if (!open(HX_IMM_TRISTRIP, count, s->priority, __LINE__)) return;
  const uint32_t cap = s->capacity, cursor = s->cursor % cap;
  // Steps k slots back from the cursor. Adding cap first avoids unsigned underflow: cap 10, cursor
  // 2 and k 5 give slot 7.
  auto slotOf = [&](uint32_t k) { return (cursor + cap - k % cap) % cap; };
  const float t = d->vTile / static_cast<float>(rings - 1);
  // A closed ring of a points has a gaps, an open one a - 1. A single open point has none, and the
  // step is then 0.
  const uint32_t uDiv = d->closed ? a : a - 1;
  const float uStep = uDiv ? d->uTile / static_cast<float>(uDiv) : 0.0f;
  for (uint32_t i = 0; i < pairs; i++) {
    const float vNew = d->vOffset + static_cast<float>(i) * t;
    const float vOld = d->vOffset + static_cast<float>(i + 1) * t;
    float u = 0.0f;
    uint32_t lastSlot = 0;
    float lastV = 0.0f;
    auto put = [&](uint32_t slot, float uu, float vv) {
      // Coordinates stored per particle take precedence over the computed tiling.
      if (s->uv) {
        uu = s->uv[slot].u;
        vv = s->uv[slot].v;
      }
      vertex(s->pos[slot], uu, vv, colourOf(s, slot));
      lastSlot = slot;
      lastV = vv;
    };
    for (uint32_t j = 0; j < a; j++) {
      const uint32_t newer = slotOf(i * a + j), older = slotOf(i * a + j + a);
      put(newer, u, vNew);
      // Repeating the first vertex here and the last one at the end of the band produces triangles
      // without area, which separate the bands inside one strip.
      if (j == 0) put(newer, u, vNew);
      put(older, u, vOld);
      u += uStep;
    }
    // Returns to the ring's first particle with u now at uTile, so the texture does not run
    // backwards across the seam.
    if (d->closed) {
      put(slotOf(i * a), u, vNew);
      put(slotOf(i * a + a), u, vOld);
    }
    put(lastSlot, u, lastV);
  }
  HX_immEnd();
}

void rain(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeRain>(op);
  if (!op->initialised) {
    HX_mtxLinkInit(&d->link);
    d->width = 1.0f;
    d->height = 5.0f;
    d->vScroll = 0.3f;
    d->vStride = 0.1f;
    d->uScale = d->vScale = 1.0f;
    d->direction = {0, 0, 1};
    for (int k = 0; k < 4; k++) d->colour[k] = d->fadeColour[k] = 255.0f;
    d->fadeColour[3] = 0.0f;
    d->nearDist = 1.0f;
    d->middleDist = 2.0f;
    // -1 switches the distance fade off, and every drop then has the plain colour.
    d->farDist = -1.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_POS);
  }
  if (quiet(s)) return;
  const uint32_t n = drawable(s);
  if (!open(HX_IMM_TRIANGLES, 6 * n, 256, __LINE__)) return;
  const VEC3 Z = cameraAxis(s, 2);
  // Half the width, perpendicular to the fall and the camera's z axis, so a drop turns about its
  // direction to face the viewer.
  const VEC3 side = mul(cross(Z, d->direction), d->width / 2.0f);
  const VEC3 up = mul(d->direction, d->height / 2.0f);
  // Without a parent the link's local matrix is used directly. Its translation is the point from
  // which distances are measured.
  const MTX& m = d->link.parent ? d->link.world : d->link.local;
  const VEC3 R = row(m, 3);
  const uint32_t plain = hx_PE_packColour(d->colour[0], d->colour[1], d->colour[2], d->colour[3]);
  eachLive(s, n, [&](uint32_t i, uint32_t slot) {
    const VEC3 P = s->pos[slot];
    uint32_t col = plain;
    if (d->farDist != -1.0f) {
      const VEC3 dv = sub(P, R);
      const float dist = VEC_length(&dv);
      float c[4];
      // With near 1, middle 2 and far 10, a drop at 1.5 is halfway to the full colour, one at 6 is
      // halfway back, and one at 0.5 or 11 has the fade colour.
      if (dist < d->nearDist || dist > d->farDist) {
        for (int k = 0; k < 4; k++) c[k] = d->fadeColour[k];
      } else if (dist < d->middleDist) {
        // The divisor is positive, since dist is at least nearDist and below middleDist.
        float t = (dist - d->nearDist) / (d->middleDist - d->nearDist);
        if (t > 1.0f) t = 1.0f;
        for (int k = 0; k < 4; k++) c[k] = d->fadeColour[k] + t * (d->colour[k] - d->fadeColour[k]);
      } else {
        float t = (dist - d->middleDist) / (d->farDist - d->middleDist);
        if (t > 1.0f) t = 1.0f;
        for (int k = 0; k < 4; k++) c[k] = d->colour[k] + t * (d->fadeColour[k] - d->colour[k]);
      }
      col = hx_PE_packColour(c[0], c[1], c[2], c[3]);
    }
    // Strides shift the texture window from drop to drop so that neighbours do not show the same
    // part.
    const float ua = static_cast<float>(i) * d->uStride + d->uOffset;
    const float va = static_cast<float>(i) * d->vStride + d->vOffset;
    const float ub = ua + d->uScale, vb = va + d->vScale;
    vertex(sub(P, side), ua, va, col);
    vertex(add(sub(P, side), up), ua, vb, col);
    vertex(add(add(P, side), up), ub, vb, col);
    vertex(add(add(P, side), up), ub, vb, col);
    vertex(add(P, side), ub, va, col);
    vertex(sub(P, side), ua, va, col);
  });
  HX_immEnd();
  // Advanced once per drawn batch and not scaled by the step; the early returns above leave it
  // still.
  d->uOffset += d->uScroll;
  d->vOffset += d->vScroll;
}

uint32_t channel(float x) {
  // Held to 0..255 so that no component spills into its neighbour.
  if (!(x > 0.0f)) return 0;
  // Tested before the cast, since converting an out-of-range float to an integer is undefined. The
  // negated test above also sends not-a-number to 0.
  if (x >= 255.0f) return 255;
  return static_cast<uint32_t>(x);
}

}  // namespace

// For example, red 255, green 128, blue 0 and alpha 255 give 0xFFFF8000.
uint32_t hx_PE_packColour(float r, float g, float b, float a) {
  return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

HX_IMM* hx_PE_lastBatch() { return g_lastBatch; }

void hx_PE_registerOutputOps(HxPeOpTable* t) {
  put(t, HX_PE_RENDERSTRIP, strip, sizeof(HxPeStrip));
  put(t, HX_PE_RENDERBILLBOARDS, billboards, sizeof(HxPeBillboards));
  put(t, HX_PE_RENDERSTRIPSEGMENTS, stripSegments, sizeof(HxPeStripSegments));
  put(t, HX_PE_SETRENDERSTATES, setRenderStates, sizeof(HxPeRenderStates));
  // The texture reference needs callbacks of its own, which is why this kind does not use the link
  // pair.
  t->free[HX_PE_SETRENDERSTATES] = renderStatesFree;
  t->duplicate[HX_PE_SETRENDERSTATES] = renderStatesDuplicate;
  put(t, HX_PE_STATERESET, stateReset, sizeof(HxPeStateReset));
  put(t, HX_PE_RENDERTOFFEE, toffee, sizeof(HxPeToffee));
  put(t, HX_PE_RENDERFLATQUAD, flatQuad, sizeof(HxPeFlatQuad));
  put(t, HX_PE_RENDERRAIN, rain, sizeof(HxPeRain));
  // Only the unlink callback is set. HX_PE_systemDuplicate recognises it and clears the copied
  // link, so a duplicated rain starts without a parent.
  t->free[HX_PE_RENDERRAIN] = hx_PE_opUnlinkData;
  put(t, HX_PE_RENDERKITE, kite, sizeof(HxPeKite));
}
