/*
 * Turns weapon matrices into ribbons and draws them as triangle strips. SFX_trailInit has to run
 * first, because trails and segments are cut from the pool it starts. SFX_trailAddPoint puts new
 * segments at the head of the active list, drawing fades and sinks them, and SFX_trailRelease
 * reads the faded alpha to decide when the stroke is over. The active and free lists together hold
 * a trail's whole capacity. A paused trail is still drawn, but it is not sampled, faded or
 * released.
 */
#include "fx/sfx/trails.h"

#include <cmath>
#include <cstring>

#include "fx/particles/library.h"
#include "fx/particles/maths.h"
#include "fx/sfx/sfx.h"
#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/resources/material.h"
#include "render/resources/texture.h"
#include "render/scene/context.h"
#include "render/scene/stdcontext.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"

namespace {

constexpr int32_t kSortTextured = 130;
constexpr int32_t kSortPlain = 128;
constexpr int32_t kBlendMode = 8;
constexpr int32_t kStageOp = 1;
constexpr int32_t kTexTransformProgram = 4;
constexpr float kFrameScale = 0.85f;
constexpr float kAlphaGone = 0.00001f;

// The trail pool: a bump pointer over one block.
struct TrailPool {
  uint8_t* start;
  uint8_t* position;
  uint32_t size;
  uint32_t free;
};

struct TrailState {
  TrailPool pool;
  uint32_t* frameProgram;  // scale by 0.85, then end
  SfxTrail* list;
  HX_IMM* lastBatch;
};

TrailState g_trails;

// Rounds the size up to 16 bytes, so 20 bytes take 32. A pool that was never started aborts just
// like a full one. Single cuts are not given back.
void* poolTake(uint32_t bytes) {
  // Records hold pointers: keep every cut on a pointer boundary.
  const uint32_t n = (bytes + 15u) & ~15u;
  TrailPool& p = g_trails.pool;
  if (!p.start || n > p.free) DEBUG_ABORT("FX_TRAIL_MEMPOOL out of memory, too many trails?");
  void* out = p.position;
  // The block is reused after a shut-down, so old contents have to be wiped here; SFX_trailCreate
  // relies on null links and zero counts.
  std::memset(out, 0, n);
  p.position += n;
  p.free -= n;
  return out;
}

void startPool() {
  if (g_trails.pool.start) return;
  MEM_groupCreate("FX_TRAIL_MEMORY");
  MEM_pushGroup("FX_TRAIL_MEMORY");
  void* block = MEM_alloc(SFX_TRAIL_POOL_BYTES, MEM_ZERO_FILL | 3);
  MEM_popGroup();
  if (!block) return;
  g_trails.pool.start = g_trails.pool.position = static_cast<uint8_t*>(block);
  g_trails.pool.size = g_trails.pool.free = SFX_TRAIL_POOL_BYTES;
}

void buildFrameProgram() {
  if (g_trails.frameProgram) return;
  // A first pass with null yields the word counts that size the block; the second pass writes the
  // program.
  const int32_t words = HX_texProgScale(nullptr, kFrameScale) + HX_texProgEnd(nullptr);
  auto* program = static_cast<uint32_t*>(MEM_alloc(static_cast<uint32_t>(words) * sizeof(uint32_t), MEM_ZERO_FILL));
  if (!program) return;
  const int32_t scale = HX_texProgScale(program, kFrameScale);
  HX_texProgEnd(program + scale);
  g_trails.frameProgram = program;
}

VEC3 edgePoint(const VEC3& offset, const MTX& m) {
  VEC3 out;
  MTX_transformPoint(&offset, &m, &out);
  return out;
}

void pushNewest(SfxTrail* t, SfxTrailSegment* s) {
  s->prev = nullptr;
  s->next = t->head;
  if (t->head)
    t->head->prev = s;
  else
    t->tail = s;
  t->head = s;
  t->count++;
}

SfxTrailSegment* takeFree(SfxTrail* t) {
  SfxTrailSegment* s = t->free;
  if (s) t->free = s->next;
  return s;
}

// The oldest active segment back to the free list.
void dropOldest(SfxTrail* t) {
  SfxTrailSegment* s = t->tail;
  if (!s) return;
  t->tail = s->prev;
  if (t->tail)
    t->tail->next = nullptr;
  else
    t->head = nullptr;
  t->count--;
  // longest is left alone, so brightness keeps the scale of the whole stroke.
  t->totalLength -= s->length;
  s->prev = nullptr;
  s->next = t->free;
  t->free = s;
}

// The step count between the last sample and this one: more steps the more
// the weapon turned.
int32_t stepCount(const SfxTrail* t, const MTX& m) {
  if (t->subdivision < 2) return 5;
  // For unscaled matrices the sum is 3 when the weapon has not turned, 1 after a quarter turn and
  // 0 after 120 degrees. With subdivision 20 that gives 1 step (raised from 0), 13 and 20.
  // Position is not read, so a move without a turn yields one step.
  float d = 0.0f;
  for (int32_t axis = 0; axis < 3; ++axis)
    for (int32_t c = 0; c < 3; ++c) d += m.m[axis][c] * t->previous.m[axis][c];
  const int32_t n = PART_roundToInt(static_cast<float>(t->subdivision) * (1.0f - std::fabs(d * 0.3333f)));
  return n < 1 ? 1 : n;
}

// Starts a stroke with a single segment for later samples to measure from; nothing is drawn until
// there are two.
void firstSample(SfxTrail* t, const MTX& m) {
  SfxTrailSegment* s = takeFree(t);
  if (!s) return;
  s->a = edgePoint(t->edgeA, m);
  s->b = edgePoint(t->edgeB, m);
  s->alpha = 1.0f;
  s->length = 0.0f;
  pushNewest(t, s);
  t->longest = 0.0f;
}

void laterSamples(SfxTrail* t, const MTX& m, int32_t exact) {
  const int32_t n = stepCount(t, m);
  int32_t taken = 0;
  for (int32_t k = 0; k < n; ++k) {
    // With n = 4 the samples fall at 0.25, 0.5, 0.75 and 1, the last at the new matrix.
    float at = static_cast<float>(taken + 1) / static_cast<float>(n);
    if (at > 1.0f) at = 1.0f;
    MTX between;
    if (exact)
      MTX_lerpOrthonormal(&between, &t->previous, &m, at, 1);
    else
      MTX_interpolate(&between, &t->previous, &m, at);
    SfxTrailSegment* s = takeFree(t);
    if (!s) continue;
    ++taken;
    s->a = edgePoint(t->edgeA, between);
    s->b = edgePoint(t->edgeB, between);
    s->alpha = 1.0f;
    // Measured before pushNewest, while head is still the previous sample.
    s->length = t->head ? VEC_distanceSquared(&s->b, &t->head->b) : 0.0f;
    pushNewest(t, s);
    if (s->length > t->longest) t->longest = s->length;
    t->totalLength += s->length;
    // A trail of 50 thus ends each sample with at most 49 active segments, leaving one free for
    // the next step. A stop-when-full trail of 25 is cut back to 24 and takes no more samples
    // until release clears the full bit.
    if (t->count >= t->capacity) {
      dropOldest(t);
      if (t->flags & SFX_TRAIL_STOP_WHEN_FULL) {
        t->flags |= SFX_TRAIL_FULL;
        break;
      }
    }
  }
}

HX_TEXTURE* loadTexture(const char* name) {
  if (!name || !*name) return nullptr;
  char path[PART_PATH_SIZE];
  PART_joinPath(path, PART_texturePath(), name);
  return HX_textureGet(path);
}

void vertex(const VEC3& p, uint32_t argb, bool coords, float u, float v) {
  HX_immColourPacked(argb);
  if (coords) HX_immTexCoord(0, u, v);
  HX_immVertex(p.x, p.y, p.z);
}

uint32_t packColour(float red, float green, float blue, float alpha) {
  return hx_channelByte(alpha) << 24 | hx_channelByte(red) << 16 | hx_channelByte(green) << 8 | hx_channelByte(blue);
}

// Writes two vertices per segment from newest to oldest, then ages the segment. Fading therefore
// depends on being drawn: at a fade step of 0.15 a fresh segment reaches alpha 0 after seven
// draws.
void drawTrail(SfxTrail* t, HX_TEXTURE* frameTexture) {
  if (t->count < 2 || t->kind == SFX_TRAIL_KIND_CAPTURE) return;
  float red, green, blue;
  SFX_trailColour(t->kind, &red, &green, &blue);
  const bool frameKind = t->kind == SFX_TRAIL_KIND_FRAME;
  HX_stateReset();
  HX_stateSetBlendMode(kBlendMode);
  HX_stateSetStageOp(0, kStageOp);
  HX_stateSetAddressU(0, 1);
  HX_stateSetAddressV(0, 1);
  if (frameKind) HX_stateSetTexTransform(0, kTexTransformProgram, g_trails.frameProgram);
  HX_stateZWriteOff();
  HX_stateSetFog(1);
  uint32_t texSets = 0;
  int32_t sortKey = kSortPlain;
  if (t->texture || frameTexture) {
    HX_stateSetTexture(0, frameKind ? frameTexture : t->texture);
    texSets = 1;
    sortKey = kSortTextured;
  }
  HX_IMM* batch = HX_immBegin(HX_IMM_TRISTRIP, 0, 2u * static_cast<uint32_t>(t->count), texSets, nullptr, sortKey,
                              0, 0, __FILE__, __LINE__);
  if (!batch) return;
  g_trails.lastBatch = batch;
  const bool coords = t->texture != nullptr && texSets != 0;
  const bool paused = (t->flags & SFX_TRAIL_PAUSED) != 0;
  float before = 0.0f;
  for (SfxTrailSegment* s = t->head; s; s = s->next) {
    // Longer gaps are fainter: with longest 4, a length of 1 keeps 0.75 of its alpha and a length
    // of 4 keeps none. The test avoids a division by zero when the weapon has not moved.
    const float fall = t->longest != 0.0f ? s->length / t->longest : 0.0f;
    const uint32_t argb = packColour(red, green, blue, (1.0f - fall) * s->alpha);
    // A stroke of segments that all lie on one point has no length to
    // spread the texture over: it starts at u = 0.
    const float u = t->totalLength > 0.0f ? before / t->totalLength : 0.0f;
    vertex(s->a, argb, coords, u, 1.0f);
    vertex(s->b, argb, coords, u, 0.0f);
    // Added after the vertices, so the newest segment sits at u = 0: lengths 3, 1 and 0 give u =
    // 0, 0.75 and 1.
    before += s->length;
    if (paused) continue;
    s->alpha -= t->fadeStep;
    if (s->alpha < 0.0f) s->alpha = 0.0f;
    s->a.z -= t->sinkStep;
    s->b.z -= t->sinkStep;
  }
  HX_immEnd();
}

struct Preset {
  const char* name;
  int32_t capacity;
  VEC3 a, b;
  int8_t release;
  const char* texture;
  int32_t kind;
  uint32_t flags;
};
constexpr Preset kPresets[] = {
    {"sword_trail_1", 50, {0, 0, 0}, {0, 0, 1.2f}, 15, nullptr, 9, 0},
    {"sword_trail_2", 50, {0, 0, 0}, {0, 0, 1.2f}, 15, nullptr, 9, 0},
    {"sword_blood_trail_1", 25, {0.05f, 0, 0.7f}, {0.1f, 0, 1.8f}, 0, "Shape3", 3, SFX_TRAIL_STOP_WHEN_FULL},
    {"sword_blood_trail_2", 25, {0.05f, 0, 0.7f}, {0.1f, 0, 1.8f}, 0, "Shape3", 3, SFX_TRAIL_STOP_WHEN_FULL},
};
constexpr float kPresetFade = 0.15f;
constexpr int32_t kPresetSubdivision = 20;

}  // namespace

void SFX_trailInit() {
  startPool();
  buildFrameProgram();
  sfx_addFrameHandler();
  // The pool has to exist by now, or the first cut aborts. The steps above do nothing when
  // repeated, but the presets are made again on each call and take more of the pool.
  for (const Preset& p : kPresets)
    SFX_trailCreate(p.name, p.capacity, &p.a, &p.b, kPresetFade, p.release, 0.0f, kPresetSubdivision, p.texture,
                    p.kind, p.flags);
}

SfxTrail* SFX_trailCreate(const char* name, int32_t capacity, const VEC3* edgeA, const VEC3* edgeB, float fadeStep,
                          int8_t releaseCount, float sinkStep, int32_t subdivision, const char* texture,
                          int32_t kind, uint32_t flags) {
  if (capacity < 0) capacity = 0;
  auto* t = static_cast<SfxTrail*>(poolTake(sizeof(SfxTrail)));
  auto* segments =
      static_cast<SfxTrailSegment*>(poolTake(static_cast<uint32_t>(capacity) * sizeof(SfxTrailSegment)));
  // Runs backwards so that the free list hands out segments in array order.
  for (int32_t k = capacity - 1; k >= 0; --k) {
    segments[k].next = t->free;
    t->free = &segments[k];
  }
  t->capacity = capacity;
  t->edgeA = edgeA ? *edgeA : VEC3{};
  t->edgeB = edgeB ? *edgeB : VEC3{};
  t->fadeStep = fadeStep;
  t->releaseCount = releaseCount;
  t->sinkStep = sinkStep;
  t->subdivision = subdivision;
  STR_copyN(t->name, name ? name : "", SFX_TRAIL_NAME);
  t->kind = kind;
  t->flags = flags;
  t->texture = loadTexture(texture);
  // Newest first, so SFX_findTrail returns the latest of several trails with one name.
  t->next = g_trails.list;
  if (t->next) t->next->prev = t;
  g_trails.list = t;
  return t;
}

SfxTrail* SFX_findTrail(const char* name) {
  if (!name) return nullptr;
  for (SfxTrail* t = g_trails.list; t; t = t->next)
    if (std::strcmp(t->name, name) == 0) return t;
  return nullptr;
}

void SFX_trailAddPoint(SfxTrail* t, const MTX* weapon, int32_t exact) {
  if (!t || !weapon || (t->flags & (SFX_TRAIL_PAUSED | SFX_TRAIL_FULL))) return;
  t->flags |= SFX_TRAIL_SAMPLING;
  if (t->count == 0)
    firstSample(t, *weapon);
  else
    laterSamples(t, *weapon, exact);
  // Stored last, because laterSamples blends from the former matrix.
  t->previous = *weapon;
}

// Ends a stroke over several calls. With a release count of 15, 49 segments go as 15, 15, 15 and
// 4, and the fifth call, which drops nothing, closes the stroke. With a count of 0 and a fade
// step, the call waits until the newest segment, which has faded least, is practically invisible.
void SFX_trailRelease(SfxTrail* t) {
  if (!t || (t->flags & SFX_TRAIL_PAUSED) || !(t->flags & SFX_TRAIL_SAMPLING)) return;
  bool dropped = false;
  if (t->releaseCount > 0 && t->count > 0) {
    const int32_t n = t->releaseCount < t->count ? t->releaseCount : t->count;
    for (int32_t k = 0; k < n; ++k) dropOldest(t);
    dropped = true;
  }
  if (t->fadeStep > 0.0f && t->head && t->head->alpha > kAlphaGone) return;
  if (dropped) return;
  t->flags &= ~(SFX_TRAIL_SAMPLING | SFX_TRAIL_FULL);
  // Hands the whole active list to the free list in one splice.
  if (t->tail) {
    t->tail->next = t->free;
    t->free = t->head;
  }
  t->head = t->tail = nullptr;
  t->count = 0;
  t->totalLength = 0.0f;
  t->longest = 0.0f;
}

int32_t SFX_trailTestFlag(const SfxTrail* t, uint32_t bits) { return t && (t->flags & bits) ? 1 : 0; }

void SFX_trailSetOffsets(SfxTrail* t, const VEC3* a, const VEC3* b) {
  if (!t) return;
  if (a) t->edgeA = *a;
  if (b) t->edgeB = *b;
}

void SFX_trailPauseAll(int32_t paused) {
  for (SfxTrail* t = g_trails.list; t; t = t->next) {
    if (paused == 1) t->flags |= SFX_TRAIL_PAUSED;
    if (paused == 0) t->flags &= ~SFX_TRAIL_PAUSED;
  }
}

void SFX_trailColour(int32_t kind, float* red, float* green, float* blue) {
  struct Row {
    int32_t kind;
    float r, g, b;
  };
  static constexpr Row kColours[] = {{1, 0, 0, 0},       {2, 0.75f, 0.75f, 0.75f}, {3, 0.55f, 0, 0},
                                     {5, 0.3f, 0.3f, 0.3f}, {6, 0, 0, 1},          {7, 1, 1, 0},
                                     {8, 0, 1, 0},       {9, 1.0f, 0.95f, 0.9f}};
  *red = *green = *blue = 1.0f;
  // A kind without a row, such as 4, stays white.
  for (const Row& r : kColours)
    if (r.kind == kind) {
      *red = r.r;
      *green = r.g;
      *blue = r.b;
    }
}

void SFX_trailDrawAll() {
  bool any = false;
  // Leaves the render context untouched when no trail has enough segments for a strip.
  for (SfxTrail* t = g_trails.list; t && !any; t = t->next) any = t->count >= 2;
  if (!any) return;
  HX_CONTEXT* previous = HX_contextGetCurrent();
  HX_contextSelectByName("FX");
  HX_TEXTURE* frameTexture = HX_fxGetTexture();
  for (SfxTrail* t = g_trails.list; t; t = t->next) drawTrail(t, frameTexture);
  HX_contextSelect(previous ? previous->id : -1);
}

// Rewinds the pool without freeing it, so SfxTrail pointers held elsewhere must not be used after
// this call.
void SFX_trailShutdown() {
  for (SfxTrail* t = g_trails.list; t; t = t->next)
    if (t->texture) HX_textureRelease(t->texture);
  g_trails.list = nullptr;
  g_trails.lastBatch = nullptr;
  TrailPool& p = g_trails.pool;
  p.position = p.start;
  p.free = p.size;
}

void sfx_trailPoolRelease() {
  // Runs first because the trails it walks live in the block freed next.
  SFX_trailShutdown();
  if (g_trails.pool.start) MEM_free(g_trails.pool.start);
  if (g_trails.frameProgram) MEM_free(g_trails.frameProgram);
  g_trails = TrailState();
}

SfxTrail* SFX_trailList() { return g_trails.list; }
uint32_t SFX_trailPoolFree() { return g_trails.pool.free; }
HX_IMM* sfx_trailLastBatch() { return g_trails.lastBatch; }
