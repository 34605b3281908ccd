/*
 * Keeps a doubly linked list of wall effects and builds each one's flat triangle fan from its
 * matrix, size and phase when it is drawn. A new effect joins the tail and its colours go to their
 * full values, at once or by interpolators on the game clock. Fading out sends the colours to zero
 * and notes an end time; the draw pass moves the phase on, submits the vertices, then frees the
 * effects whose end time has come. The interpolators write straight into the effect's own colour
 * arrays, so they must be stopped before its memory goes.
 */
#include "frontend/fx/walleffect.h"

#include <cmath>
#include <initializer_list>

#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/scene/interp.h"
#include "shell/core/rand.h"
#include "shell/msg/sysmsg.h"

namespace {

constexpr float kC1[4] = {0.9f, 0.7f, 0.5f, 1.0f};
constexpr float kC2[4] = {0.85f, 0.7f, 1.0f, 1.0f};
constexpr float kC3[4] = {0.2f, 0.4f, 0.6f, 1.0f};
constexpr float kClear[4] = {};
constexpr float kPi = 3.14159265358979f;

GfxWallEffect* g_first = nullptr;
GfxWallEffect* g_last = nullptr;

// Compares addresses only, so a pointer to an effect that has already freed itself can be tested
// without reading it.
bool inList(const GfxWallEffect* e) {
  for (GfxWallEffect* w = g_first; w; w = w->next)
    if (w == e) return true;
  return false;
}

void unlinkAndFree(GfxWallEffect* e) {
  // The interpolators write into this memory, so they stop before the delete. c4 is not in the
  // list because nothing interpolates it.
  for (float* c : {e->c1, e->c2, e->c3}) HX_interpStop(c);
  (e->prev ? e->prev->next : g_first) = e->next;
  (e->next ? e->next->prev : g_last) = e->prev;
  delete e;
}

// Each of the three colours to its value over the fade, or at once.
void colours(GfxWallEffect* e, const float* c1, const float* c2, const float* c3, bool instant) {
  const uint32_t now = TIME_getGameMs();
  float* targets[3] = {e->c1, e->c2, e->c3};
  const float* ends[3] = {c1, c2, c3};
  for (int i = 0; i < 3; i++) {
    // A fade-out can begin while the fade-in still runs; stopping first leaves one writer per
    // colour. It also keeps an instant value from being overwritten.
    HX_interpStop(targets[i]);
    if (instant) {
      for (int k = 0; k < 4; k++) targets[i][k] = ends[i][k];
    } else {
      HX_interpStart(targets[i], HX_INTERP_FLOAT4, HX_INTERP_CLOCK_GAME, now, now + GFX_WALL_FADE_MS, 1, nullptr,
                     ends[i], nullptr);
    }
  }
}

VEC3 along(const VEC3& p, const VEC3& a, float k) { return {p.x + (a.x - p.x) * k, p.y + (a.y - p.y) * k, p.z + (a.z - p.z) * k}; }

struct Uv {
  float u, v;
};
Uv towardsUv(const Uv& p, const Uv& a, float k) { return {p.u + (a.u - p.u) * k, p.v + (a.v - p.v) * k}; }

// Takes the output pointer by reference and moves it on, so the order of the calls is the order of
// the vertices.
void put(GfxWallVertex*& out, const VEC3& p, const float* colour, const Uv& t) {
  out->position = p;
  for (int k = 0; k < 4; k++) out->colour[k] = colour[k];
  out->u = t.u;
  out->v = t.v;
  ++out;
}

}  // namespace

GfxWallEffect* GFX_wallEffectNew(const MTX* matrix, float width, float height, int32_t instant) {
  auto* e = new GfxWallEffect{};
  if (matrix) e->matrix = *matrix;
  e->width = width;
  e->height = height;
  // Scales a 32-bit random number to 0..1, so that effects made together do not shimmer in step.
  e->phase = static_cast<float>(RAND_next()) * (1.0f / 4294967296.0f);
  e->prev = g_last;
  (g_last ? g_last->next : g_first) = e;
  g_last = e;
  colours(e, kC1, kC2, kC3, instant != 0);
  return e;
}

void GFX_wallEffectSetMatrix(GfxWallEffect* e, const MTX* matrix, float width, float height) {
  if (!e || !matrix) return;
  e->matrix = *matrix;
  e->width = width;
  e->height = height;
}

void GFX_wallEffectFadeOut(GfxWallEffect* e) {
  if (!e || !inList(e)) return;
  e->fadeEnd = TIME_getGameMs() + GFX_WALL_FADE_MS;
  // Zero means "not fading", so an end time that wraps to exactly 0 is moved on by a millisecond.
  if (e->fadeEnd == 0) e->fadeEnd = 1;
  colours(e, kClear, kClear, kClear, false);
}

GfxWallEffect* gfx_wallEffectFirst() { return g_first; }

void gfx_wallEffectFreeAll() {
  while (g_first) unlinkAndFree(g_first);
}

void gfx_wallEffectOutline(const GfxWallEffect* e, VEC3 out[7]) {
  // The sines move the outline's heights with the phase. At phase 0 the sides stand at 0.9 h, the
  // points M1 and M2 at 1.2 h and the top at 1.3 h.
  const float a = 5.7f * e->phase;
  const float E = 0.9f + 0.3f * std::sin(a);
  const float H = 1.3f + 0.1f * std::sin(a + kPi);
  const float K = 1.0f + 0.2f * std::sin(a + kPi / 2.0f);
  const float* X = e->matrix.m[0];
  const float* Z = e->matrix.m[2];
  const float* P = e->matrix.m[3];
  const float w = e->width / 2.0f;
  const float h = e->height;
  auto at = [&](float x, float z) {
    return VEC3{P[0] + x * X[0] + z * Z[0], P[1] + x * X[1] + z * Z[1], P[2] + x * X[2] + z * Z[2]};
  };
  out[0] = at(-w, 0.0f);        // L0
  out[1] = at(-w, E * h);       // L1
  out[2] = at(-w / 2, K * h);   // M1
  out[3] = at(0.0f, H * h);     // T
  out[4] = at(w / 2, K * h);    // M2
  out[5] = at(w, E * h);        // R1
  out[6] = at(w, 0.0f);         // R0
}

void gfx_wallEffectGeometry(const GfxWallEffect* e, GfxWallVertex out[GFX_WALL_VERTICES]) {
  VEC3 pts[7];
  gfx_wallEffectOutline(e, pts);
  const VEC3 P = {e->matrix.m[3][0], e->matrix.m[3][1], e->matrix.m[3][2]};
  const float ph = e->phase;
  const Uv tP = {0.7f * ph, ph};
  const Uv u1 = {0.7f * ph, ph + 2.13f};
  const Uv u2 = {0.7f * ph + 0.67f, ph};
  // The inner ring moves between 0.3 and 0.8 of the way out, so it stays inside the outer ring at
  // 0.85.
  const float c = 0.55f + 0.25f * std::sin(7.0f * ph);
  GfxWallVertex* o = out;
  for (int s = 0; s < GFX_WALL_SECTORS; s++) {
    const VEC3& A = pts[s];
    const VEC3& B = pts[s + 1];
    // Alternate sectors swap the two texture points, so neighbours agree on their shared edge:
    // sector 0 ends on u2 and sector 1 starts on it.
    const Uv tA = s % 2 == 0 ? u1 : u2;
    const Uv tB = s % 2 == 0 ? u2 : u1;
    const VEC3 a1 = along(P, A, c), b1 = along(P, B, c), a2 = along(P, A, 0.85f), b2 = along(P, B, 0.85f);
    const Uv sa4 = towardsUv(tP, tA, 0.4f), sa7 = towardsUv(tP, tA, 0.7f);
    const Uv sb4 = towardsUv(tP, tB, 0.4f), sb7 = towardsUv(tP, tB, 0.7f);
    // Five triangles a sector: one from the centre to the inner ring, two across to the outer ring
    // and two out to the outline. Six sectors of 15 vertices fill the 90.
    put(o, P, e->c2, tP), put(o, a1, e->c1, sa4), put(o, b1, e->c1, sb4);
    put(o, a1, e->c1, sa4), put(o, a2, e->c3, sa7), put(o, b1, e->c1, sb4);
    put(o, a2, e->c3, sa7), put(o, b2, e->c3, sb7), put(o, b1, e->c1, sb4);
    put(o, a2, e->c3, sa7), put(o, B, e->c4, tB), put(o, b2, e->c3, sb7);
    put(o, a2, e->c3, sa7), put(o, A, e->c4, tA), put(o, B, e->c4, tB);
  }
}

void gfx_wallEffectsDraw(float frameSeconds, HX_TEXTURE* noise) {
  HX_stateReset();
  HX_stateSetTexture(0, noise);
  HX_stateSetBlendMode(7);
  HX_stateSetStageOp(0, 1);
  HX_stateSetCullMode(0);
  HX_stateZTestOn();
  HX_stateZWriteOff();
  const uint32_t now = TIME_getGameMs();
  GfxWallVertex v[GFX_WALL_VERTICES];
  for (GfxWallEffect* e = g_first; e;) {
    // Read before the body, because the effect may be freed at its end.
    GfxWallEffect* next = e->next;
    // The phase falls by 0.6 a second, so a frame of 0.05 s takes off 0.03.
    e->phase -= 30.0f * frameSeconds * 0.02f;
    gfx_wallEffectGeometry(e, v);
    if (HX_immBegin(HX_IMM_TRIANGLES, 0, GFX_WALL_VERTICES, 1, nullptr, 0, 0, 0, __FILE__, __LINE__)) {
      for (const GfxWallVertex& x : v) {
        HX_immColour(x.colour[0], x.colour[1], x.colour[2], x.colour[3]);
        HX_immTexCoord(0, x.u, x.v);
        HX_immVertex(x.position.x, x.position.y, x.position.z);
      }
      HX_immEnd();
    }
    // The signed difference stays right when the millisecond counter wraps: now 5 against an end
    // of 0xFFFFFFFB gives 10, so the fade has ended.
    if (e->fadeEnd && static_cast<int32_t>(now - e->fadeEnd) >= 0) unlinkAndFree(e);
    e = next;
  }
}
