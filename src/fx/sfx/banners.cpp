/*
 * Simulates and draws strips of cloth. SFX_bannerCreate builds a looping random wave, the control
 * nodes that index into it, then the sampled edges and the bounds. In a frame, sfx_bannersFrame
 * goes through the global list: an active, unpaused banner moves its nodes along the wave and
 * resamples its edges, and is then drawn if its sphere passes the camera test. Instances own no
 * cloth; they draw the banner's samples with their own look and are freed with it. The location
 * hooks find their banners by the block stored at creation.
 */
#include "fx/sfx/banners.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "fx/particles/maths.h"
#include "fx/sfx/sfx.h"
#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/resources/texture.h"
#include "render/scene/camera.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "world/camera/camera.h"
#include "world/collision/vec.h"
#include "world/loc/location.h"

namespace {

constexpr int32_t kBlendMode = 8;
constexpr int32_t kStageOp = 1;
constexpr uint8_t kAlphaRef = 0x80;
// Floor for the divisor in shadeOf; SFX_bannerCreate raises smaller values to it, zero and
// negative ones included.
constexpr float kMinShadeIntensity = 0.01f;

struct BannerState {
  SfxBanner* list;
};
BannerState g_banners;

// Zero filling matters: list pointers start null, phase starts at 0, and makeWave reads
// wave[0].perp before it has written it.
void* zeroed(size_t bytes) { return MEM_alloc(static_cast<uint32_t>(bytes), MEM_ZERO_FILL | 3); }

HX_TEXTURE* loadTexture(const char* name) {
  if (!name || !*name) return nullptr;
  // The prefix takes 12 characters, so the longest name of 259 with prefix and terminator needs
  // 272 of the 276 bytes.
  char path[SFX_BANNER_TEXTURE_NAME + 16];
  STR_printfN(path, sizeof path, "$(FX)/Flags/%s", name);
  return HX_textureGet(path);
}

// Nulls the caller's pointer, so a repeated release does nothing and loadTextures can tell that
// the texture is due again.
void release(HX_TEXTURE*& texture) {
  if (texture) HX_textureRelease(texture);
  texture = nullptr;
}

// A value beyond +limit or -limit is reflected back inside.
float reflect(float v, float limit) {
  if (v > limit) return 2.0f * limit - v;
  if (v < -limit) return -2.0f * limit - v;
  return v;
}

void makeWave(SfxBanner* b) {
  const SfxBannerParams& p = b->params;
  const uint32_t n = b->waveLength;
  // The last tenth of the loop, or the last fifth with 33 entries or fewer, steers back toward the
  // first entry to keep the wrap from last to first small. With 16 entries those are 13 to 15.
  const float threshold = 1.0f / static_cast<float>(n) > 0.03f ? 0.8f : 0.9f;
  for (uint32_t i = 0; i < n; ++i) {
    const float q = static_cast<float>(i) / static_cast<float>(n);
    const float m = i ? b->wave[i - 1].perp : 0.0f;
    const float h = b->wave[0].perp;
    const bool negative = PART_randomInt(0, 100) < 50;
    const float speed = PART_randomRange(p.speedPerpMin, p.speedPerpMax);
    float c;
    if (q < threshold)
      c = negative ? -speed : speed;
    else if (std::fabs(m - h) > p.speedPerpMax)
      c = m > h ? -speed : speed;
    else
      c = negative ? -0.5f * speed : 0.5f * speed;
    const float d = p.dispPerpMax;
    // Reflects the walk at the upper limit: with d 10, m 9 and c 3, c becomes -1 and perp 8
    // instead of 12. The lower limit below mirrors this.
    if (c + m > d) c = -(c - (d - m) * 2.0f);
    float perp = m + c;
    if (perp < -d) perp = m - (c - (-m - d) * 2.0f);
    SfxBannerWave& w = b->wave[i];
    w.perp = perp;
    if (q < 0.5f) {
      w.parr = PART_randomRange(p.speedParrMin, p.speedParrMax);
      w.latt = PART_randomRange(p.speedLattMin, p.speedLattMax);
      if (negative) {
        w.parr = -w.parr;
        w.latt = -w.latt;
      }
      w.latt = reflect(w.latt, p.dispLattMax);
    } else {
      // The second half repeats the first with the sign turned, so parr and latt sum to zero over
      // the loop and the positions SFX_bannerUpdate accumulates do not drift. This needs an even
      // n, which four entries per node gives.
      w.parr = -b->wave[i - n / 2].parr;
      w.latt = -b->wave[i - n / 2].latt;
    }
  }
}

void makeNodes(SfxBanner* b) {
  const SfxBannerParams& p = b->params;
  const int32_t n = b->nodeCount;
  float sag = 0.0f;
  SfxBannerNode* last = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    auto* node = static_cast<SfxBannerNode*>(zeroed(sizeof(SfxBannerNode)));
    // x runs evenly from 0 to length: 300 over 4 nodes gives 0, 100, 200 and 300. Creation refuses
    // fewer than 4 nodes, so the divisor is at least 3.
    node->top.x = node->bottom.x = p.length / static_cast<float>(n - 1) * static_cast<float>(i);
    node->top.y = -0.5f * PART_randomRange(p.widthMin, p.widthMax);
    node->bottom.y = 0.5f * PART_randomRange(p.widthMin, p.widthMax);
    if (b->flags & SFX_BANNER_GRAVITY) {
      sag += p.weight;
      node->top.y -= sag;
      node->bottom.y -= sag;
    }
    // Node 0 stays at z 0 and the update skips it, so that end is fixed. On the other nodes top
    // and bottom start n entries apart, a quarter of the loop, so the edges wave differently.
    if (i > 0) {
      node->wave1 = i;
      node->wave2 = n + i;
      node->top.z = b->wave[i].perp;
      node->bottom.z = b->wave[n + i].perp;
      if (b->flags & SFX_BANNER_GRAVITY_PERP) {
        sag += p.weight;
        node->top.z -= sag;
        node->bottom.z -= sag;
      }
    }
    node->prev = last;
    if (last)
      last->next = node;
    else
      b->nodes = node;
    last = node;
  }
}

const SfxBannerNode* nodeAt(const SfxBanner* b, int32_t i) {
  if (i < 0) i = 0;
  if (i > b->nodeCount - 1) i = b->nodeCount - 1;
  const SfxBannerNode* node = b->nodes;
  for (int32_t k = 0; k < i && node->next; ++k) node = node->next;
  return node;
}

float shadeOf(const SfxBannerParams& p, float z) {
  // k goes from 0.5 at rest to 1 at full displacement, so with shadeIntensity 1 the shade goes
  // from 0.25 to 1. The test avoids a division by zero when there is no displacement range.
  const float k = p.dispPerpMax > 0.0f ? (std::fabs(z) + p.dispPerpMax) / (2.0f * p.dispPerpMax) : 1.0f;
  const float shade = k * k / p.shadeIntensity;
  return shade > 1.0f ? 1.0f : shade;
}

// The edge samples: each span of four neighbouring nodes (ends repeated)
// gives samples / (nodes + 1) points of the cubic B-spline.
void sampleEdges(SfxBanner* b, bool shades) {
  const int32_t spans = b->nodeCount + 1;
  // SFX_bannerCreate makes samples a multiple of spans and at least spans, so perSpan is not 0.
  const uint32_t perSpan = b->samples / static_cast<uint32_t>(spans);
  // With 5 points per span the step is 13 and t takes 0, 13, 26, 39 and 52. Counts up to 64 come
  // out exact; 65 gives step 1 and only 64 points, and the loop after the spans fills the
  // shortfall.
  const float step = 65.0f / static_cast<float>(perSpan);
  uint32_t s = 0;
  for (int32_t j = 0; j < spans; ++j) {
    // nodeAt clamps the indices, so the first span reads node 0 three times and the last span the
    // final node three times, which pulls the curve out to both ends of the cloth.
    const SfxBannerNode* q[4] = {nodeAt(b, j - 2), nodeAt(b, j - 1), nodeAt(b, j), nodeAt(b, j + 1)};
    for (float t = 0.0f; t < 64.0f && s < b->samples; t += step) {
      const int32_t row = static_cast<int32_t>(t);
      const float frac = t - static_cast<float>(row);
      const float* w0 = PART_bsplineRow(row);
      const float* w1 = PART_bsplineRow(row + 1);
      VEC3 top = {}, bottom = {};
      for (int32_t k = 0; k < 4; ++k) {
        const float w = w0[k] + (w1[k] - w0[k]) * frac;
        top = coll::madd(top, q[k]->top, w);
        bottom = coll::madd(bottom, q[k]->bottom, w);
      }
      b->top[s] = top;
      b->bottom[s] = bottom;
      if (shades) {
        b->topShade[s] = shadeOf(b->params, top.z);
        b->bottomShade[s] = shadeOf(b->params, bottom.z);
      }
      ++s;
    }
  }
  // Repeats the last sample; s > 0 guards the read of s - 1.
  for (; s < b->samples && s > 0; ++s) {
    b->top[s] = b->top[s - 1];
    b->bottom[s] = b->bottom[s - 1];
    b->topShade[s] = b->topShade[s - 1];
    b->bottomShade[s] = b->bottomShade[s - 1];
  }
  b->topLength = 0.0f;
  // drawStrip adds up the same measure over the same points, so its running sum ends at this total
  // and u at 1; change both together.
  for (uint32_t i = 1; i < b->samples; ++i) b->topLength += VEC_distanceSquared(&b->top[i], &b->top[i - 1]);
}

VEC3 placed(const VEC3& p, const MTX* m) { return m ? coll::point(p, m) : p; }

// The longer diagonal of the four corners gives the centre and the radius.
void boundOf(const VEC3& firstTop, const VEC3& firstBottom, const VEC3& lastTop, const VEC3& lastBottom,
             float scale, VEC3* centre, float* radius) {
  const VEC3 d1 = coll::sub(lastBottom, firstTop), d2 = coll::sub(lastTop, firstBottom);
  const bool first = VEC_lengthSquared(&d1) >= VEC_lengthSquared(&d2);
  const VEC3& from = first ? firstTop : firstBottom;
  const VEC3& d = first ? d1 : d2;
  *centre = coll::madd(from, d, 0.5f * scale);
  *radius = 0.5f * scale * VEC_length(&d);
}

// The draw test reads these spheres, so a matrix or scale changed from outside counts for
// visibility only after the next tick or new instance.
void updateBounds(SfxBanner* b) {
  const SfxBannerNode* first = b->nodes;
  const SfxBannerNode* last = nodeAt(b, b->nodeCount - 1);
  const MTX* m = (b->flags & SFX_BANNER_USE_MATRIX) ? &b->matrix : nullptr;
  boundOf(placed(first->top, m), placed(first->bottom, m), placed(last->top, m), placed(last->bottom, m), 1.0f,
          &b->centre, &b->radius);
  for (SfxBannerInst* in = b->instances; in; in = in->next)
    boundOf(placed(first->top, &in->matrix), placed(first->bottom, &in->matrix), placed(last->top, &in->matrix),
            placed(last->bottom, &in->matrix), in->scaleX, &in->centre, &in->radius);
}

struct StripLook {
  HX_TEXTURE* texture;
  float brightness;
  uint32_t flags;
  const MTX* matrix;  // null: banner space as it is
  VEC3 scale;
};

void drawStrip(const SfxBanner* b, const StripLook& look) {
  HX_stateReset();
  HX_stateSetAddressU(0, 1);
  HX_stateSetAddressV(0, 1);
  HX_stateSetStageOp(0, kStageOp);
  HX_stateSetAlphaRef(kAlphaRef);
  HX_stateAlphaTestOn();
  HX_stateSetBlendMode(kBlendMode);
  HX_stateSetTexture(0, look.texture);
  HX_stateZTestOn();
  HX_stateZWriteOn();
  HX_stateSetFog(1);
  if (!HX_immBegin(HX_IMM_TRISTRIP, 0, 4 * b->samples, 1, nullptr, SFX_BANNER_SORT_KEY, 0, 0, __FILE__, __LINE__))
    return;
  const bool flipU = (look.flags & SFX_BANNER_FLIP_HORIZ) != 0;
  const float vTop = (look.flags & SFX_BANNER_FLIP_VERT) ? 0.0f : 1.0f;
  const float vBottom = 1.0f - vTop;
  const uint32_t alpha = hx_channelByte(b->params.opacity) << 24;
  auto colour = [&](float shade) {
    const uint32_t g = hx_channelByte(shade * look.brightness);
    return alpha | g << 16 | g << 8 | g;
  };
  auto point = [&](const VEC3& p) {
    // Scale comes first, in banner space; after the matrix it would also scale the instance's
    // position.
    const VEC3 s = {p.x * look.scale.x, p.y * look.scale.y, p.z * look.scale.z};
    return look.matrix ? coll::point(s, look.matrix) : s;
  };
  auto vertex = [&](const VEC3& p, float shade, float u, float v) {
    const VEC3 at = point(p);
    HX_immColourPacked(colour(shade));
    HX_immTexCoord(0, u, v);
    HX_immVertex(at.x, at.y, at.z);
  };
  float along = 0.0f;
  float uPrev = flipU ? 1.0f : 0.0f;
  for (uint32_t i = 1; i < b->samples; ++i) {
    along += VEC_distanceSquared(&b->top[i], &b->top[i - 1]);
    float u = b->topLength > 0.0f ? along / b->topLength : 0.0f;
    if (flipU) u = 1.0f - u;
    // Bottom pair, then top pair makes a quad of two triangles. The triangles that join it to the
    // next quad coincide with ones drawn anyway, so no degenerate vertices are needed.
    vertex(b->bottom[i - 1], b->bottomShade[i - 1], uPrev, vBottom);
    vertex(b->bottom[i], b->bottomShade[i], u, vBottom);
    vertex(b->top[i - 1], b->topShade[i - 1], uPrev, vTop);
    vertex(b->top[i], b->topShade[i], u, vTop);
    uPrev = u;
  }
  HX_immEnd();
}

void loadTextures(SfxBanner* b) {
  // Only missing textures are loaded, so activating a banner that loaded its own at creation takes
  // no second reference.
  if (!b->texture) b->texture = loadTexture(b->textureName);
  for (SfxBannerInst* in = b->instances; in; in = in->next)
    if (!in->texture) in->texture = loadTexture(in->textureName);
}

void releaseTextures(SfxBanner* b) {
  release(b->texture);
  for (SfxBannerInst* in = b->instances; in; in = in->next) release(in->texture);
}

void freeBanner(SfxBanner* b) {
  // Textures go first because this walks the instances, which are freed next.
  releaseTextures(b);
  for (SfxBannerInst* in = b->instances; in;) {
    SfxBannerInst* next = in->next;
    MEM_free(in);
    in = next;
  }
  for (SfxBannerNode* n = b->nodes; n;) {
    SfxBannerNode* next = n->next;
    MEM_free(n);
    n = next;
  }
  for (void* p : {static_cast<void*>(b->top), static_cast<void*>(b->bottom), static_cast<void*>(b->topShade),
                  static_cast<void*>(b->bottomShade), static_cast<void*>(b->wave)})
    if (p) MEM_free(p);
  if (b->prev)
    b->prev->next = b->next;
  else
    g_banners.list = b->next;
  if (b->next) b->next->prev = b->prev;
  MEM_free(b);
}

}  // namespace

SfxBanner* SFX_bannerCreate(const char* name, const char* texture, int32_t nodes, uint32_t samples,
                            const SfxBannerParams* params, uint32_t flags) {
  if (!name || !params || nodes < 4 || SFX_findBanner(name)) return nullptr;
  const uint32_t spans = static_cast<uint32_t>(nodes) + 1;
  // Rounds up to a multiple of spans: 8 nodes make 9 spans, and 50 samples become 54. 0 would stay
  // 0, so the next line raises it to 9.
  samples = (samples + spans - 1) / spans * spans;
  if (samples < spans) samples = spans;
  auto* b = static_cast<SfxBanner*>(zeroed(sizeof(SfxBanner)));
  if (!b) return nullptr;
  b->location = BE_getCurrentLoc();
  STR_copyN(b->name, name, SFX_BANNER_NAME);
  STR_copyN(b->textureName, texture ? texture : "", SFX_BANNER_TEXTURE_NAME);
  b->params = *params;
  // A banner whose wind speed was never set blows at 1: its step and its
  // phase need a period of at least one tick.
  if (b->params.windSpeed < 1) b->params.windSpeed = 1;
  b->params.windStep = 1.0f / static_cast<float>(b->params.windSpeed);
  if (b->params.shadeIntensity < kMinShadeIntensity) b->params.shadeIntensity = kMinShadeIntensity;
  MTX_identity(&b->matrix);
  b->samples = samples;
  b->flags = flags;
  b->nodeCount = nodes;
  b->waveLength = 4u * static_cast<uint32_t>(nodes);
  b->wave = static_cast<SfxBannerWave*>(zeroed(sizeof(SfxBannerWave) * b->waveLength));
  b->top = static_cast<VEC3*>(zeroed(sizeof(VEC3) * samples));
  b->bottom = static_cast<VEC3*>(zeroed(sizeof(VEC3) * samples));
  b->topShade = static_cast<float*>(zeroed(sizeof(float) * samples));
  b->bottomShade = static_cast<float*>(zeroed(sizeof(float) * samples));
  // The order is fixed: nodes take their z from the wave, and samples are taken from the nodes.
  makeWave(b);
  makeNodes(b);
  sampleEdges(b, true);
  b->texture = loadTexture(b->textureName);
  b->next = g_banners.list;
  if (b->next) b->next->prev = b;
  g_banners.list = b;
  updateBounds(b);
  return b;
}

SfxBannerInst* SFX_bannerInstCreate(SfxBanner* banner, const char* name, const char* texture, const MTX* matrix,
                                    uint32_t flags) {
  if (!banner || !name) return nullptr;
  // Instance names are looked up over all banners. A match is returned as it is, even from another
  // banner, and the remaining arguments are ignored.
  for (SfxBanner* b = g_banners.list; b; b = b->next)
    for (SfxBannerInst* in = b->instances; in; in = in->next)
      if (std::strcmp(in->name, name) == 0) return in;
  auto* in = static_cast<SfxBannerInst*>(zeroed(sizeof(SfxBannerInst)));
  if (!in) return nullptr;
  STR_copyN(in->name, name, SFX_BANNER_NAME);
  if (matrix)
    in->matrix = *matrix;
  else
    MTX_identity(&in->matrix);
  in->scaleX = in->scaleY = in->scaleZ = 1.0f;
  in->brightness = banner->params.brightness;
  in->flags = flags;
  STR_copyN(in->textureName, texture && *texture ? texture : banner->textureName, SFX_BANNER_TEXTURE_NAME);
  in->texture = loadTexture(in->textureName);
  // Appends at the tail, so instances are drawn in the order they were made.
  SfxBannerInst** link = &banner->instances;
  SfxBannerInst* prev = nullptr;
  while (*link) {
    prev = *link;
    link = &(*link)->next;
  }
  in->prev = prev;
  *link = in;
  updateBounds(banner);
  return in;
}

void SFX_bannerUpdate(SfxBanner* b) {
  if (!b) return;
  // f is how far the nodes have moved from their wave entry toward the one before it: with
  // windSpeed 4 it is 0, 0.25, 0.5, 0.75. On the last tick the indices step back by one, so the
  // next f of 0 starts at the entry just approached. The wave thus travels away from node 0.
  const float f = static_cast<float>(b->phase) * b->params.windStep, g = 1.0f - f;
  const bool lastTick = b->params.windSpeed == b->phase + 1;
  const int32_t length = static_cast<int32_t>(b->waveLength);
  auto before = [length](int32_t i) { return i == 0 ? length - 1 : i - 1; };
  for (SfxBannerNode* n = b->nodes ? b->nodes->next : nullptr; n; n = n->next) {
    const SfxBannerWave& bw = b->wave[n->wave1];
    const SfxBannerWave& e = b->wave[before(n->wave1)];
    const SfxBannerWave& d = b->wave[n->wave2];
    const SfxBannerWave& p = b->wave[before(n->wave2)];
    // z is set afresh, while x and y below accumulate and rely on makeWave's opposite halves to
    // come back.
    n->top.z = f * e.perp + g * bw.perp;
    n->bottom.z = f * p.perp + g * d.perp;
    n->top.x += g * bw.parr + f * e.parr;
    n->bottom.x += g * d.parr + f * p.parr;
    const float sideways = g * d.latt + f * p.latt;
    n->top.y += sideways;
    n->bottom.y += sideways;
    if (lastTick) {
      n->wave1 = before(n->wave1);
      n->wave2 = before(n->wave2);
    }
  }
  if (++b->phase >= b->params.windSpeed) b->phase = 0;
  updateBounds(b);
  sampleEdges(b, true);
}

void SFX_bannerDraw(SfxBanner* b) {
  Camera* current = CAM_getList();
  HX_CAMERA* camera = current && current->renderCamera ? current->renderCamera() : nullptr;
  if (!b || !camera) return;
  if (b->texture && HX_cameraSphereTest(&b->centre, b->radius, camera) > 0)
    drawStrip(b, {b->texture, b->params.brightness, b->flags,
                  (b->flags & SFX_BANNER_USE_MATRIX) ? &b->matrix : nullptr, {1, 1, 1}});
  // Instances are tested on their own, so they can show when the banner itself has no texture or
  // is out of view.
  for (SfxBannerInst* in = b->instances; in; in = in->next)
    if (in->texture && HX_cameraSphereTest(&in->centre, in->radius, camera) > 0)
      drawStrip(b, {in->texture, in->brightness, in->flags, &in->matrix, {in->scaleX, in->scaleY, in->scaleZ}});
}

SfxBanner* SFX_findBanner(const char* name) {
  if (!name) return nullptr;
  for (SfxBanner* b = g_banners.list; b; b = b->next)
    if (std::strcmp(b->name, name) == 0) return b;
  return nullptr;
}

void SFX_bannerPauseAll(int32_t paused) {
  // Values other than 0 and 1 change nothing, and a banner made after this call is not paused by
  // it.
  for (SfxBanner* b = g_banners.list; b; b = b->next) {
    if (paused == 1) b->flags |= SFX_BANNER_PAUSED;
    if (paused == 0) b->flags &= ~SFX_BANNER_PAUSED;
  }
}

SfxBanner* SFX_bannerList() { return g_banners.list; }

void SFX_bannerFreeAll() {
  while (g_banners.list) freeBanner(g_banners.list);
}

void SFX_bannerOnActivate(LocationBlock* block, void*) {
  for (SfxBanner* b = g_banners.list; b; b = b->next)
    if (b->location == block) {
      b->flags |= SFX_BANNER_ACTIVE;
      loadTextures(b);
    }
}

void SFX_bannerOnDormant(LocationBlock* block, void*) {
  for (SfxBanner* b = g_banners.list; b; b = b->next)
    if (b->location == block) {
      // Nodes and phase are kept, so the cloth goes on from the same shape when the location is
      // active again.
      b->flags &= ~SFX_BANNER_ACTIVE;
      releaseTextures(b);
    }
}

void SFX_bannerOnFree(LocationBlock* block, void*) {
  for (SfxBanner* b = g_banners.list; b;) {
    SfxBanner* next = b->next;
    if (b->location == block) freeBanner(b);
    b = next;
  }
}

void sfx_bannersFrame(int32_t moveCloth) {
  for (SfxBanner* b = g_banners.list; b; b = b->next) {
    if (!(b->flags & SFX_BANNER_ACTIVE)) continue;
    // A paused banner, or a frame with moveCloth 0, is still drawn, in its last shape.
    if (moveCloth && !(b->flags & SFX_BANNER_PAUSED)) SFX_bannerUpdate(b);
    SFX_bannerDraw(b);
  }
}

void sfx_bannersPause(int32_t paused) { SFX_bannerPauseAll(paused); }
